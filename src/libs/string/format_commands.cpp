// FormatStr: printf-style conversions of the command's further arguments.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "libs/string/string_commands.h"

namespace {

// Counts the bytes from the percent sign through the letter. Width and precision give at most 7
// bytes with the percent sign, point and letter, so up to 11 flag characters fit.
constexpr size_t FORMAT_SPEC_MAX = 18;
constexpr size_t FORMAT_OUTPUT_SIZE = 512;  // one conversion gives at most 511 bytes

// Reads at most two digits at *j; false on a third.
bool SkipDigits(const char* f, size_t length, size_t* j) {
    // No digit at all also counts as success and leaves *j where it was, which makes width and
    // precision optional.
    int count = 0;
    while (*j < length && f[*j] >= '0' && f[*j] <= '9') {
        if (++count > 2) return false;
        ++*j;
    }
    return true;
}

// A newline becomes a backslash followed by the newline itself. NUL is written with all three
// digits, so a digit that follows it in the text can't be read as part of the escape.
void AppendQuoted(std::string* out, const char* s, size_t length) {
    out->push_back('"');
    for (size_t i = 0; i < length; ++i) {
        char c = s[i];
        if (c == '"' || c == '\\' || c == '\n') {
            out->push_back('\\');
            out->push_back(c);
        } else if (c == '\0') {
            out->append("\\000");
        } else {
            out->push_back(c);
        }
    }
    out->push_back('"');
}

}  // namespace

// Each conversion handed to snprintf is checked first: flags from
// "-+ #0", two-digit width and precision and one known letter, so script
// text never reaches snprintf as a format of its own.
int CmdFormatStr(vcState* L) {
    CheckArgCount(L, 1, 0, 0, 0);
    size_t length;
    const char* f = CheckLString(L, 1, &length);
    std::string out;
    int arg = 1;
    for (size_t i = 0; i < length;) {
        // The search goes by length, so NUL bytes in the format are copied to the output like
        // other text.
        const char* percent = static_cast<const char*>(std::memchr(f + i, '%', length - i));
        size_t stop = percent ? static_cast<size_t>(percent - f) : length;
        out.append(f + i, stop - i);
        i = stop;
        if (i == length) break;
        if (i + 1 < length && f[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        // strchr also finds the terminator of its own string, so a NUL byte in the format has to
        // be ruled out before the call.
        size_t j = i + 1;
        while (j < length && f[j] != '\0' && std::strchr("-+ #0", f[j])) ++j;
        if (!SkipDigits(f, length, &j)) return ERR_WRONGUSAGE;
        bool precision = j < length && f[j] == '.';
        if (precision) {
            ++j;
            if (!SkipDigits(f, length, &j)) return ERR_WRONGUSAGE;
        }
        // This bounds the memcpy below, since the flag loop itself has no limit. It also catches a
        // format that ends before its letter, such as a lone percent sign at the end.
        if (j >= length || j + 1 - i > FORMAT_SPEC_MAX) return ERR_WRONGUSAGE;
        char letter = f[j];
        char spec[FORMAT_SPEC_MAX + 1];
        std::memcpy(spec, f + i, j + 1 - i);
        spec[j + 1 - i] = '\0';
        i = j + 1;
        // The first conversion therefore reads argument 2, the one after the format.
        ++arg;
        char text[FORMAT_OUTPUT_SIZE];
        int n;
        switch (letter) {
        case 'd': case 'i': case 'c':
            n = std::snprintf(text, sizeof text, spec, ToInt32Saturated(CheckNumber(L, arg)));
            break;
        case 'o': case 'u': case 'x': case 'X':
            n = std::snprintf(text, sizeof text, spec, CheckInteger(L, arg));
            break;
        case 'e': case 'E': case 'f': case 'g': case 'G':
            n = std::snprintf(text, sizeof text, spec, CheckNumber(L, arg));
            break;
        case 's': {
            size_t sLength;
            const char* s = CheckLString(L, arg, &sLength);
            // A width is at most 99, so a string of 100 bytes or more needs no padding and is
            // appended whole, past the limit of the text buffer. With a precision, snprintf writes
            // at most 99 bytes of it.
            if (sLength >= 100 && !precision) {
                out.append(s, sLength);
                continue;
            }
            n = std::snprintf(text, sizeof text, spec, s);
            break;
        }
        case 'q': {
            size_t sLength;
            const char* s = CheckLString(L, arg, &sLength);
            AppendQuoted(&out, s, sLength);
            continue;
        }
        default:
            return ERR_WRONGUSAGE;
        }
        // snprintf returns the length it wanted to write, which may exceed the buffer, so the
        // count is capped at 511; a negative result adds nothing. The longest plain number, the
        // most negative double under "%.99f", takes 1 + 309 + 1 + 99 = 410 bytes.
        if (n > 0) out.append(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
    }
    PushLString(L, out.data(), out.size());
    return 1;
}
