// Conversions between numbers, strings and nil, and message formatting.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/vm/errors.h"
#include "core/vm/ops.h"
#include "core/vm/state.h"
#include "core/vm/string.h"

namespace {

// strtoul of the 32-bit build: magnitudes beyond 32 bits saturate, a minus
// sign negates modulo 2^32.
bool ReadHex32(const char* digits, const char** end, double* out) {
    char* e = nullptr;
    errno = 0;
    unsigned long long r = std::strtoull(digits, &e, 16);
    *end = e;
    // strtoull has already applied the sign in 64 bits, so the text is scanned again for a minus
    // to recover the magnitude. For "-1", r is 2^64 - 1, the magnitude 1 and the value 0xFFFFFFFF.
    const char* p = digits;
    while (std::isspace(static_cast<unsigned char>(*p))) p++;
    bool negative = *p == '-';
    unsigned long long magnitude = negative ? 0ull - r : r;
    uint32_t value;
    // Saturation comes before the sign: both "100000000" and "-100000000" give 0xFFFFFFFF.
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull) value = 0xFFFFFFFFu;
    else value = negative ? uint32_t(0u - uint32_t(magnitude)) : uint32_t(magnitude);
    *out = value;
    return true;
}

void PushInternal(vcState* L, vcString* s) {
    EnsureStack(L, 1);
    SetString(L->top, s);
    L->top++;
}

void PushInternalNumber(vcState* L, double n) {
    EnsureStack(L, 1);
    SetNumber(L->top, n);
    L->top++;
}

}  // namespace

// Returns 1 only when the whole text is a number, apart from blanks around it; on 0, out is left
// untouched. "$FF" and "0xFF" both give 255. A bare "0x" goes to strtod, which stops at the x, so
// it is refused.
int StringToNumber(const char* s, double* out) {
    if (!s || !*s) return 0;
    const char* end;
    double result;
    if (s[0] == '$') {
        ReadHex32(s + 1, &end, &result);
    } else if (s[0] == '0' && s[1] == 'x' && s[2] != '\0') {
        ReadHex32(s + 2, &end, &result);
    } else {
        char* e = nullptr;
        result = std::strtod(s, &e);
        end = e;
    }
    // strtod leaves end at s when it read nothing. Without this test, a text of blanks alone would
    // pass the skip below and count as 0.
    if (end == s) return 0;
    while (std::isspace(static_cast<unsigned char>(*end))) end++;
    if (*end != '\0') return 0;
    *out = result;
    return 1;
}

// Returns o itself for a number, scratch for a converted nil or string, and null when there is no
// number. The operand is never changed, and the result may live only as long as scratch.
const vcValue* ValueToNumber(const vcValue* o, vcValue* scratch) {
    double n;
    switch (o->type) {
        case VMT_NUMBER: return o;
        case VMT_NIL: SetNumber(scratch, 0); return scratch;
        case VMT_STRING: {
            const vcString* s = ToString(o);
            // A string whose terminator was written over is read from a copy.
            int ok = StringTerminated(s) ? StringToNumber(StringData(s), &n)
                                         : StringToNumber(std::string(StringData(s), s->length).c_str(), &n);
            if (!ok) return nullptr;
            SetNumber(scratch, n);
            return scratch;
        }
        default: return nullptr;
    }
}

// Converts in place, so the caller's slot holds the string afterwards. Nil becomes the empty
// string; other types are left alone, with 0 returned for those that are not strings already or
// not.
int NumberToString(vcState* L, vcValue* o) {
    if (o->type == VMT_NUMBER) {
        char text[64];
        int n = std::snprintf(text, sizeof text, "%.14g", o->v.n);
        SetString(o, InternString(L, text, size_t(n)));
        return 1;
    }
    if (o->type == VMT_NIL) {
        SetString(o, InternString(L, "", 0));
        return 1;
    }
    return 0;
}

// The position of the highest set bit: 1 gives 0 and 1000 gives 9. Zero is handled apart because
// __builtin_clz is undefined for it.
int Log2(uint32_t x) { return x == 0 ? -1 : 31 - __builtin_clz(x); }

void ChunkId(char* out, const char* source, size_t bufferSize) {
    if (bufferSize == 0) return;
    out[0] = '\0';
    if (source[0] == '=') {
        std::snprintf(out, bufferSize, "%s", source + 1);
    } else if (source[0] == '@') {
        source++;
        // Long file names keep their end, the telling part. With a buffer of 60, keep is 52, and
        // three dots, 52 characters and the NUL take 56.
        size_t keep = bufferSize > 8 ? bufferSize - 8 : 0;
        size_t length = std::strlen(source);
        if (length > keep) std::snprintf(out, bufferSize, "...%s", source + length - keep);
        else std::snprintf(out, bufferSize, "%s", source);
    } else {
        size_t length = std::strcspn(source, "\n");
        // The fixed text around the source needs 9 characters before it, 5 after it with the dots,
        // and a NUL, 15 in all. A buffer of 60 leaves room for 43 characters of source, 58 in
        // total.
        size_t room = bufferSize > 17 ? bufferSize - 17 : 0;
        bool cut = false;
        if (length > room) {
            length = room;
            cut = true;
        }
        // Also marks a source that goes on after its first line, even when that line fits.
        if (source[length] != '\0') cut = true;
        std::snprintf(out, bufferSize, "[string \"%.*s%s\"]", int(length), source, cut ? "..." : "");
    }
}

// Pushes the literal stretches and the arguments as separate stack values, then joins them. For
// "%d items" with 3 these are "", "", 3 and " items", so pieces is 4. The joined string stays on
// top of the stack, and the returned pointer refers to its text.
const char* FormatVMString(vcState* L, const char* format, va_list args) {
    int pieces = 1;
    PushInternal(L, InternString(L, "", 0));
    for (;;) {
        const char* e = std::strchr(format, '%');
        if (!e) break;
        PushInternal(L, InternString(L, format, size_t(e - format)));
        pieces++;
        switch (e[1]) {
            case 's': {
                const char* s = va_arg(args, const char*);
                PushInternal(L, InternCString(L, s ? s : "(null)"));
                pieces++;
                break;
            }
            case 'c': {
                char c = char(va_arg(args, int));
                PushInternal(L, InternString(L, &c, 1));
                pieces++;
                break;
            }
            case 'd': PushInternalNumber(L, va_arg(args, int)); pieces++; break;
            case 'f': PushInternalNumber(L, va_arg(args, double)); pieces++; break;
            case '%': PushInternal(L, InternString(L, "%", 1)); pieces++; break;
            default: break;  // unknown directives are dropped with their '%'
        }
        // With a '%' at the very end, e + 2 would step past the NUL.
        if (e[1] == '\0') {
            format = e + 1;
            break;
        }
        format = e + 2;
    }
    PushInternal(L, InternCString(L, format));
    pieces++;
    ConcatStackValues(L, pieces, int(L->top - L->base) - 1);
    // Only the lowest piece's slot remains, which now holds the joined text.
    L->top -= pieces - 1;
    return StringText(L, ToString(L->top - 1));
}
