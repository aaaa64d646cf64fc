/*
 * Joins the arguments into one text, splits such a text into options and values, and derives the
 * name of an applet's .ini file. ParseCommandLine works in place: it writes zeros into the text
 * and stores pointers to the tokens in the option slots, so the text must outlive them. An option
 * or unknown name waits in a variable until its value comes, and at most one of the two is waiting
 * at a time.
 */
#include <cctype>
#include <cstring>

#include "core/startup/options.h"

namespace {

// The cast matters: isalnum is undefined for a negative char.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Appends text to out within size, keeping the terminating NUL; false when
// it had to be cut.
bool Append(char* out, size_t size, size_t* used, const char* text) {
    // One byte is kept for the zero, so size must be at least 1; a size of 4 holds three
    // characters.
    for (; *text && *used + 1 < size; ++text) out[(*used)++] = *text;
    out[*used] = 0;
    return *text == 0;
}

}  // namespace

int JoinCommandLine(int argc, char** argv, char* out, size_t size) {
    // Not even the zero fits, so this succeeds only when there is nothing to join.
    if (size == 0) return argc <= 1;
    size_t used = 0;
    out[0] = 0;
    bool whole = true;
    for (int i = 1; i < argc && whole; ++i) {
        if (i > 1) whole = Append(out, size, &used, " ");
        if (argv[i][0] == '-') {
            whole = whole && Append(out, size, &used, argv[i]);
        } else {
            // The quotes keep an argument with blanks in one piece: -w 640 "my game" becomes -w
            // "640" "my game".
            whole = whole && Append(out, size, &used, "\"") && Append(out, size, &used, argv[i]) &&
                    Append(out, size, &used, "\"");
        }
    }
    return whole ? 1 : 0;
}

vcErrorCode ParseCommandLine(char* text, vcOptionValues* values, vcExtraArgList* extra, vcOptionFault* fault) {
    vcOptionFault unused{};
    if (!fault) fault = &unused;
    const vcOptionDef* waitingOption = nullptr;
    vcExtraArg* waitingExtra = nullptr;
    // An option that never got its value is what the error names.
    auto withoutValue = [&] {
        fault->slots[0] = waitingOption->slot;
        return ERR_ARGS;
    };
    char* p = text;
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (*p == 0) return waitingOption ? withoutValue() : 0;
        if (*p == '-') {
            // A dash always starts an option here, so a value such as -5 must be quoted.
            if (waitingOption) return withoutValue();
            waitingExtra = nullptr;  // an option leaves a waiting unknown name without value
            char* name = ++p;
            while (IsNameChar(*p)) ++p;
            size_t length = static_cast<size_t>(p - name);
            // Noted before the separator is overwritten with a zero, after which the end of the
            // text could no longer be told from the end of the name.
            bool lastOption = *p == 0;
            if (!lastOption) {
                *p++ = 0;  // exactly one separator character after the name
                while (IsBlank(*p)) ++p;
            }
            const vcOptionDef* def = FindOptionDef(name, length);
            if (def) {
                if (!def->takesValue) values->slot[def->slot] = 1;
                else if (!lastOption) waitingOption = def;
            } else {
                if (vcErrorCode err = AppendExtraArg(extra, name, length, nullptr)) return err;
                // The entry just appended is the tail; the next bare token becomes its value.
                waitingExtra = extra->tail;
            }
            if (lastOption) return 0;
            continue;
        }
        // Only one bare argument is allowed.
        const bool second = !waitingOption && !waitingExtra && values->slot[VC_OPTION_APPLET_SLOT];
        char* token;
        if (*p == '"') {
            // Blanks and dashes inside the quotes belong to the token, which ends at the next
            // quote.
            token = ++p;
            char* close = std::strchr(p, '"');
            if (!close) {
                fault->argument = token;
                return ERR_ARGS;
            }
            *close = 0;
            p = close + 1;
        } else {
            token = p;
            while (*p && !IsBlank(*p)) ++p;
            // Steps past the separator, but at the end of the text p stays on the zero so that the
            // loop stops there.
            if (*p) *p++ = 0;
        }
        // Checked only now, when the token has been cut off and the fault can name it alone.
        if (second) {
            fault->argument = token;
            return ERR_ARGS;
        }
        if (waitingOption) {
            values->slot[waitingOption->slot] = reinterpret_cast<uintptr_t>(token);
            waitingOption = nullptr;
        } else if (waitingExtra) {
            if (vcErrorCode err = SetExtraArgValue(waitingExtra, token)) return err;
            waitingExtra = nullptr;
        } else {
            values->slot[VC_OPTION_APPLET_SLOT] = reinterpret_cast<uintptr_t>(token);
        }
    }
}

int MakeConfigFileName(const char* appletPath, char* out, size_t size) {
    size_t length = std::strlen(appletPath);
    size_t filePart = 0;
    for (size_t i = 0; i < length; ++i)
        if (appletPath[i] == '/' || appletPath[i] == '\\' || appletPath[i] == ':') filePart = i + 1;
    size_t stem = length;
    // Stops at the start of the file name, so a dot in a directory does not count: "a.d/game"
    // gives "a.d/game.ini" and "a.d/game.app" the same.
    for (size_t i = length; i > filePart; --i) {
        if (appletPath[i - 1] == '.') {
            stem = i - 1;
            break;
        }
    }
    // The 5 is ".ini" and its zero; "game.app" has a stem of 4 and needs a size of 9.
    if (stem + 5 > size) return 0;  // refuse rather than cut the name
    std::memcpy(out, appletPath, stem);
    std::memcpy(out + stem, ".ini", 5);
    return 1;
}
