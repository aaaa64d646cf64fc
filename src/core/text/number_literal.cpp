#include "core/text/number_literal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads hex digits at *p and advances past them; the value wraps like the
// unsigned 32-bit word it fills. False when there is no digit.
bool ReadHexNumber(const char** p, double* value) {
    uint32_t v = 0;
    const char* start = *p;
    for (int d; (d = HexDigit(**p)) >= 0; ++*p) v = v * 16u + static_cast<uint32_t>(d);
    *value = v;
    return *p != start;
}

}  // namespace

double ParseNumberLiteral(const char* text, int* consumed, vcErrorCode* error) {
    const char* p = text;
    bool negative = false;
    *error = 0;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    double result = 0;
    if (*p == '$') {
        ++p;
        if (*p == '-') {
            negative = true;  // "$-10" and "-$-10" are negative as well
            ++p;
        }
        if (!ReadHexNumber(&p, &result)) {
            *error = ERR_SYNTAXERROR;
            *consumed = static_cast<int>(p - text);
            return 0;
        }
    } else if (*p == '%') {
        ++p;
        uint32_t v = 0;
        for (; *p == '0' || *p == '1'; ++p) v = v * 2u + static_cast<uint32_t>(*p - '0');
        result = v;
    } else if (*p == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        if (!ReadHexNumber(&p, &result)) {
            *error = ERR_SYNTAXERROR;
            *consumed = static_cast<int>(p - text);
            return 0;
        }
    } else {
        if (!(IsDigit(*p) || (*p == '.' && IsDigit(p[1])))) {
            *error = ERR_VALUEEXPECTED;
            *consumed = 0;
            return 0;
        }
        const char* start = p;
        while (IsDigit(*p)) ++p;
        if (*p == '.') {
            ++p;
            while (IsDigit(*p)) ++p;
        }
        if (*p == 'e' || *p == 'E') {
            const char* e = p + 1;
            if (*e == '+' || *e == '-') ++e;
            if (IsDigit(*e)) {
                while (IsDigit(*e)) ++e;
                p = e;
            }
        }
        // strtod on a bounded copy: the caller's text may go on with more
        // characters that strtod would also accept (hex floats, "inf").
        std::string digits(start, static_cast<size_t>(p - start));
        result = std::strtod(digits.c_str(), nullptr);
    }
    *consumed = static_cast<int>(p - text);
    return negative ? -result : result;
}
