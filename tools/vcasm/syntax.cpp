/*
 * Turns assembly text into tokens, bytes and numbers, and turns bytes and numbers back into text.
 * A line is first cut into raw tokens that keep their quotes and escapes, and a string token is
 * decoded in a separate step. The two writers depend on the readers: quoting emits only escapes
 * the decoder knows, and number formatting tests its output by parsing it again. Doubles travel as
 * 64-bit patterns, so the sign of zero and NaN payloads survive. Failure is reported by returning
 * false, and no state is kept between calls.
 */
#include "vcasm/syntax.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A comma counts as a blank, so "R0,R1" and "R0 , R1" split alike and a doubled comma adds no
// empty token.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == ','; }

// Returns -1 for a non-digit. Callers with a smaller base must also check the upper bound, as
// ParseAsmInteger does.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// memcpy copies the representation without breaking the aliasing rules that a pointer cast would.
double BitsToDouble(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint64_t DoubleToBits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// "nan" stands for exactly this pattern, with SIGN_BIT added for "-nan"; other NaNs need the bits:
// form.
constexpr uint64_t QUIET_NAN_BITS = 0x7FF8000000000000ull;
constexpr uint64_t SIGN_BIT = 0x8000000000000000ull;

}  // namespace

bool SplitAsmLine(std::string_view line, std::vector<std::string>* tokens, std::string* error) {
    tokens->clear();
    size_t i = 0;
    while (i < line.size()) {
        if (IsSpace(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == ';') break;
        std::string token;
        // A token may mix plain and quoted parts, so K"a; b" stays whole: blanks and semicolons
        // end a token only outside quotes.
        while (i < line.size() && !IsSpace(line[i]) && line[i] != ';') {
            if (line[i] != '"') {
                token += line[i++];
                continue;
            }
            // The scan steps over a backslash together with the next character, so \" does not
            // close the string. The bound on i + 1 keeps a final backslash from moving past the
            // end.
            size_t start = i++;
            while (i < line.size() && line[i] != '"') i += (line[i] == '\\' && i + 1 < line.size()) ? 2 : 1;
            if (i >= line.size()) {
                *error = "unterminated string";
                return false;
            }
            ++i;
            token.append(line.substr(start, i - start));
        }
        tokens->push_back(std::move(token));
    }
    return true;
}

// On failure, out may already hold the bytes decoded so far.
bool DecodeAsmString(std::string_view token, std::string* out, std::string* error) {
    out->clear();
    if (token.size() < 2 || token.front() != '"' || token.back() != '"') {
        *error = "expected a quoted string";
        return false;
    }
    std::string_view body = token.substr(1, token.size() - 2);
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        // A bare quote inside the body means the string closed early, as in "a"b"c".
        if (c == '"') {
            *error = "unexpected text after a string";
            return false;
        }
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        // Reached when the last quote was itself escaped, as in "abc\", so the string never
        // closed.
        if (++i >= body.size()) {
            *error = "unterminated string";
            return false;
        }
        switch (body[i]) {
            case 'n': out->push_back('\n'); break;
            case 't': out->push_back('\t'); break;
            case 'r': out->push_back('\r'); break;
            case '\\': out->push_back('\\'); break;
            case '"': out->push_back('"'); break;
            case '0': out->push_back('\0'); break;
            case 'x': {
                int hi = i + 1 < body.size() ? HexDigit(body[i + 1]) : -1;
                int lo = i + 2 < body.size() ? HexDigit(body[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    *error = "\\x needs two hex digits";
                    return false;
                }
                // \x41 gives 4 * 16 + 1 = 65, the letter A. The loop's own increment then moves
                // past the second digit.
                out->push_back(char(hi * 16 + lo));
                i += 2;
                break;
            }
            default:
                *error = std::string("unknown escape \\") + body[i];
                return false;
        }
    }
    return true;
}

std::string QuoteAsmString(std::string_view bytes) {
    std::string out = "\"";
    for (char c : bytes) {
        // Without the unsigned copy, a byte such as 0xE9 could be negative and print as more than
        // two hex digits.
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\0': out += "\\0"; break;
            default:
                if (u >= 0x20 && u < 0x7F) {
                    out.push_back(c);
                } else {
                    // Four characters and the terminator fill the buffer. The fixed two digits
                    // keep a following character such as 'F' from being read as part of the
                    // escape.
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02X", u);
                    out += hex;
                }
        }
    }
    out += '"';
    return out;
}

bool ParseAsmNumber(std::string_view text, uint64_t* bits) {
    if (text.substr(0, 5) == "bits:") {
        std::string_view hex = text.substr(5);
        // Exactly 16 digits after a lower-case 0x, so the shifts below fill 64 bits and lose none.
        if (hex.size() != 18 || hex.substr(0, 2) != "0x") return false;
        uint64_t v = 0;
        for (char c : hex.substr(2)) {
            int d = HexDigit(c);
            if (d < 0) return false;
            v = v << 4 | uint64_t(d);
        }
        *bits = v;
        return true;
    }
    bool negative = !text.empty() && text[0] == '-';
    std::string_view body = (negative || (!text.empty() && text[0] == '+')) ? text.substr(1) : text;
    if (body == "nan") {
        *bits = QUIET_NAN_BITS | (negative ? SIGN_BIT : 0);
        return true;
    }
    if (body == "inf") {
        *bits = DoubleToBits(negative ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
    // strtod alone would also take "infinity", "nan(...)" and leading blanks.
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.')) return false;
    // strtod needs a terminated string, which a string_view does not promise.
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(copy.c_str(), &end);
    // Requires the whole text to be consumed, so "1.5x" is refused.
    if (end != copy.c_str() + copy.size()) return false;
    *bits = DoubleToBits(d);
    return true;
}

std::string FormatAsmNumber(uint64_t bits) {
    double d = BitsToDouble(bits);
    if (std::isnan(d)) {
        // Compared without the sign, so both signs of the plain NaN get the short form.
        if ((bits & ~SIGN_BIT) == QUIET_NAN_BITS) return (bits & SIGN_BIT) ? "-nan" : "nan";
        char buf[32];
        std::snprintf(buf, sizeof buf, "bits:0x%016llX", static_cast<unsigned long long>(bits));
        return buf;
    }
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buf[64];
    // 0.1 already reads back at 15 digits, while 0.1 + 0.2 needs 17 (0.30000000000000004).
    // Seventeen digits are enough for any finite double. Comparing bits rather than values keeps
    // -0 distinct from 0.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        uint64_t back;
        if (ParseAsmNumber(buf, &back) && back == bits) break;
    }
    return buf;
}

bool ParseAsmInteger(std::string_view text, int64_t* value) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A lone "0x" is too short to match, stays decimal and fails on the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Bounded so the value cannot overflow; no field needs more than 32 bits.
    if (text.empty() || text.size() > 15) return false;
    int64_t v = 0;
    for (char c : text) {
        // HexDigit also accepts letters, so d >= base is what refuses "1f" in decimal; "-0x1F"
        // gives -31.
        int d = HexDigit(c);
        if (d < 0 || d >= base) return false;
        v = v * base + d;
    }
    *value = negative ? -v : v;
    return true;
}

bool IsAsmIdentifier(std::string_view text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Digits are allowed only after the first character: "r1" passes and "1r" does not.
        if (!(std::isalpha(c) || c == '_' || (i > 0 && std::isdigit(c)))) return false;
    }
    return true;
}
