/*
 * Decodes, encodes, steps over, counts and validates UTF-8 in raw byte buffers. The decoders are
 * lenient; the strict rules live in ValidateUtf8String, on which the strict counts rest. The
 * decoders differ on broken sequences: DecodeUtf8Char and DecodeUtf8CharN consume the partial
 * sequence, while DecodeUtf8Bounded takes just its first byte. Code that walks the same text twice
 * should therefore use the same decoder both times.
 */
#include "core/text/encoding_utf8.h"

#include <cstring>

namespace {

// Subtracted after accumulating value * 64 + byte, by trailing-byte count;
// the arithmetic wraps modulo 2^32 for the long forms.
constexpr uint32_t kUtf8Offsets[6] = {0, 0x3080, 0xE2080, 0x3C82080, 0xFA082080u, 0x82082080u};

}  // namespace

// A continuation byte gives 0, as it then stands alone. Leads from 0xF8 up give 4 or 5, lengths
// that ValidateUtf8String refuses.
int Utf8TrailingCount(uint8_t lead) {
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

uint32_t DecodeUtf8Char(const char* s, size_t* pos) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s) + *pos;
    int want = Utf8TrailingCount(p[0]);
    uint32_t value = p[0];
    int taken = 0;
    // A NUL is no continuation byte, so this never reads past the terminator.
    while (taken < want && IsUtf8Continuation(p[taken + 1])) {
        value = value * 64 + p[taken + 1];
        ++taken;
    }
    *pos += 1 + static_cast<size_t>(taken);
    // The offset goes by the bytes taken, not announced, and strips all marker bits at once: C3 A9
    // gives 0xC3 * 64 + 0xA9 = 0x3169, and less 0x3080 that is 0xE9.
    return value - kUtf8Offsets[taken];
}

uint32_t DecodeUtf8CharN(const char* s, size_t* pos, size_t len) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s) + *pos;
    // With *pos at or past len this subtraction would wrap and the bound would be lost.
    size_t room = len - *pos - 1;
    int want = Utf8TrailingCount(p[0]);
    uint32_t value = p[0];
    int taken = 0;
    while (taken < want && static_cast<size_t>(taken) < room && IsUtf8Continuation(p[taken + 1])) {
        value = value * 64 + p[taken + 1];
        ++taken;
    }
    *pos += 1 + static_cast<size_t>(taken);
    return value - kUtf8Offsets[taken];
}

int DecodeUtf8Bounded(const char* p, const char* end, uint32_t* code) {
    if (p >= end) {
        *code = 0;
        return 0;
    }
    const uint8_t* s = reinterpret_cast<const uint8_t*>(p);
    size_t room = static_cast<size_t>(end - p);
    int trailing = Utf8TrailingCount(s[0]);
    uint32_t value = s[0];
    // A sequence that would cross end counts as broken before its continuation bytes are read; -1
    // skips the loop and leads to the one-byte result below.
    if (static_cast<size_t>(trailing) >= room) trailing = -1;
    for (int i = 1; trailing > 0 && i <= trailing; ++i) {
        if (!IsUtf8Continuation(s[i])) {
            trailing = -1;
            break;
        }
        value = value * 64 + s[i];
    }
    if (trailing <= 0) {
        *code = s[0];
        return 1;
    }
    *code = value - kUtf8Offsets[trailing];
    return 1 + trailing;
}

const char* NextUtf8Char(const char* p, const char* end) {
    uint32_t code;
    return p + DecodeUtf8Bounded(p, end, &code);
}

const char* PrevUtf8Char(const char* start, const char* p) {
    if (p <= start) return start;
    // Goes back at least one byte, then over continuation bytes to a lead byte, stopping at start
    // if none turns up.
    --p;
    while (p > start && IsUtf8Continuation(static_cast<uint8_t>(*p))) --p;
    return p;
}

int EncodeUtf8Char(char* buf, uint32_t code) {
    uint8_t* b = reinterpret_cast<uint8_t*>(buf);
    int n;
    if (code < 0x80) {
        b[0] = static_cast<uint8_t>(code);
        n = 1;
    } else if (code < 0x800) {
        b[0] = static_cast<uint8_t>(0xC0 | (code >> 6));
        b[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        n = 2;
    } else if (code < 0x10000) {
        // U+20AC gives 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, the bytes E2 82 AC. Surrogates are
        // encoded like the other values of this range.
        b[0] = static_cast<uint8_t>(0xE0 | (code >> 12));
        b[1] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
        b[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        n = 3;
    } else if (code < 0x110000) {
        b[0] = static_cast<uint8_t>(0xF0 | (code >> 18));
        b[1] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
        b[2] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
        b[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        n = 4;
    } else {
        n = 0;
    }
    b[n] = 0;
    return n;
}

size_t GetUtf8Offset(const char* s, ptrdiff_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
    size_t i = 0;
    for (; n > 0 && p[i]; --n) {
        ++i;
        for (int k = 0; k < 3 && IsUtf8Continuation(p[i]); ++k) ++i;
    }
    return i;
}

size_t CountUtf8Chars(const char* s, size_t len) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
    size_t count = 0, i = 0;
    while (i < len) {
        ++count;
        ++i;
        for (int k = 0; k < 3 && i < len && IsUtf8Continuation(p[i]); ++k) ++i;
    }
    return count;
}

size_t CountUtf8CharsRange(const char* start, const char* end) {
    size_t count = 0;
    const char* p = start;
    while (p < end) {
        ++count;
        if (static_cast<uint8_t>(*p) < 0xC0) {
            ++p;
        } else {
            uint32_t code;
            p += DecodeUtf8Bounded(p, end, &code);
        }
    }
    return count;
}

int ValidateUtf8String(const char* s, size_t len, size_t* count) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
    size_t chars = 0, i = 0;
    int ok = 1;
    while (i < len) {
        // Runs of ASCII, most text, eight bytes at a time.
        while (len - i >= 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            // A set top bit means a non-ASCII byte among the eight; the code below then takes one
            // character and the outer loop tries whole words again.
            if (word & 0x8080808080808080ull) break;
            i += 8;
            chars += 8;
        }
        if (i == len) break;
        uint8_t lead = p[i];
        int trailing = Utf8TrailingCount(lead);
        // 0x80 to 0xBF cannot lead, 0xC0 and 0xC1 could only encode values below 0x80, and leads
        // above 0xF4 lie past U+10FFFF. The last test catches a sequence cut by len, so p[i + k]
        // stays inside the buffer.
        if ((lead >= 0x80 && lead <= 0xC1) || lead > 0xF4 || static_cast<size_t>(trailing) >= len - i) {
            ok = 0;
            break;
        }
        uint32_t value = lead;
        for (int k = 1; k <= trailing && ok; ++k) {
            uint8_t b = p[i + k];
            uint8_t lo = 0x80, hi = 0xBF;
            // Only the first continuation byte has narrower limits: they exclude overlong forms
            // after E0 and F0, surrogates after ED and values past U+10FFFF after F4. E0 9F BF is
            // refused, E0 A0 80 is U+0800.
            if (k == 1) {
                if (lead == 0xE0) lo = 0xA0;
                else if (lead == 0xED) hi = 0x9F;
                else if (lead == 0xF0) lo = 0x90;
                else if (lead == 0xF4) hi = 0x8F;
            }
            if (b < lo || b > hi) ok = 0;
            value = value * 64 + b;
        }
        if (!ok) break;
        value -= kUtf8Offsets[trailing];
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            ok = 0;
            break;
        }
        i += 1 + static_cast<size_t>(trailing);
        ++chars;
    }
    if (count) *count = chars;
    return ok;
}

size_t CountUtf8StrictN(const char* s, size_t len, int* error) {
    size_t count = 0;
    int ok = ValidateUtf8String(s, len, &count);
    if (error) *error = ok ? 0 : 1;
    return ok ? count : 0;
}

size_t CountUtf8Strict(const char* s, int* error) { return CountUtf8StrictN(s, std::strlen(s), error); }
