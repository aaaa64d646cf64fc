#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/startup/options.h"

namespace {

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
// A line ends at LF, at CR LF, or at a CR alone.
bool EndsLine(const char* p) { return *p == '\n' || (*p == '\r' && p[1] != '\n'); }

constexpr size_t kMaxNameLength = 127;

// "true", "on", "yes" in any case, or a decimal number other than 0.
int FlagValue(const char* value) {
    if (!strcasecmp(value, "true") || !strcasecmp(value, "on") || !strcasecmp(value, "yes")) return 1;
    char* end = nullptr;
    double n = std::strtod(value, &end);
    return end != value && n != 0 ? 1 : 0;
}

}  // namespace

vcErrorCode ParseConfigText(char* text, vcOptionValues* values, vcExtraArgList* extra, vcOptionFault* fault) {
    vcOptionFault unused{};
    if (!fault) fault = &unused;
    int32_t line = 1;
    auto syntaxError = [&] {
        fault->configLine = line;
        return ERR_INISYNTAX;
    };
    char* p = text;
    for (;;) {
        for (; IsBlank(*p) || IsLineEnd(*p); ++p)
            if (EndsLine(p)) ++line;
        if (*p == 0) return 0;
        if (*p == '#' || *p == '[') {
            while (*p && !IsLineEnd(*p)) ++p;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(*p))) return syntaxError();
        char* name = p;
        while (IsNameChar(*p)) {
            if (static_cast<size_t>(p - name) >= kMaxNameLength) return syntaxError();
            ++p;
        }
        size_t nameLength = static_cast<size_t>(p - name);
        while (IsBlank(*p)) ++p;
        if (*p != '=') return syntaxError();
        ++p;
        while (IsBlank(*p)) ++p;

        char* value;
        char* next;
        const int32_t entryLine = line;
        if (*p == '"') {
            value = ++p;
            while (*p && *p != '"' && !IsLineEnd(*p)) ++p;
            if (*p != '"') return syntaxError();
            *p = 0;
            next = p + 1;
        } else {
            value = p;
            while (*p && !IsLineEnd(*p)) ++p;
            next = p;
            char* end = p;
            while (end > value && IsBlank(end[-1])) --end;
            // The line end itself is skipped as a separator afterwards, so it
            // may become the terminator; a value ending the text already has one.
            if (*end) {
                if (end == next) {
                    if (EndsLine(end)) ++line;
                    ++next;
                }
                *end = 0;
            }
        }
        name[nameLength] = 0;  // a blank or the '=' that has been read already
        const vcOptionDef* def = FindOptionDef(name, nameLength);
        vcErrorCode err = 0;
        if (def) {
            values->slot[def->slot] = def->takesValue ? reinterpret_cast<uintptr_t>(value)
                                                      : static_cast<uintptr_t>(FlagValue(value));
            values->line[def->slot] = entryLine;
        } else {
            err = AppendExtraArg(extra, name, nameLength, value);
        }
        if (err) return err;
        p = next;
    }
}
