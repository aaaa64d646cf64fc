/*
 * Formats runtime output and tracks whether a progress line is still open. PrintFileMessage may
 * leave a line ending in dots; PrintProgressDone or PrintProgressFailed completes it, or
 * EndPendingProgressLine breaks it before unrelated output. The quiet flag silences progress lines
 * and their closing words, not the general print functions.
 */
#include "core/runtime/console.h"

#include <cstdarg>
#include <cstdio>

#include "core/errors/error_messages.h"
#include "core/errors/message_text.h"
#include "core/host/console.h"
#include "core/runtime/player_settings.h"
#include "core/runtime/runtime_attrs.h"
#include "core/streams/virtual_names.h"

namespace {

// A line printed with dots and not ended yet.
struct vcConsoleState {
    bool progressPending = false;
};

vcConsoleState& ConsoleState() {
    static vcConsoleState state;
    return state;
}

bool Quiet() { return GetRuntimeAttrState()->quietFlag != 0; }

void PrintWord(int32_t id) {
    if (Quiet()) return;
    ConsoleState().progressPending = false;
    const char* word = GetMessageText(id);
    // A missing message text still ends the line.
    PrintToConsole("%s\n", word ? word : "");
}

}  // namespace

void PrintToConsole(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintConsole(format, args);
    va_end(args);
    // Progress text ending in dots has no newline, so a buffered stream could hold it back without
    // this flush.
    if (PlayerSettings()->forceFlush) fflush(stdout);
}

void PrintTextToConsole(const char* text, size_t length) {
    WriteConsoleText(stdout, text, length);
    if (PlayerSettings()->forceFlush) fflush(stdout);
}

void PrintErrorToConsole(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintConsoleError(format, args);
    va_end(args);
}

void PrintFileMessage(const char* format, const char* file, int dots) {
    if (Quiet() || !format) return;
    char line[512];
    if (file) {
        FormatMessageText(line, sizeof line, format, GetFileDisplayName(file), 0);
    } else {
        CopyMessageText(line, sizeof line, format);
    }
    // The finished line is passed as an argument, not as the format, so a '%' in a file name is
    // not interpreted.
    PrintToConsole(dots ? "%s..." : "%s\n", line);
    ConsoleState().progressPending = dots != 0;
}

void PrintProgressDone() { PrintWord(MSG_DONE); }

void PrintProgressFailed() { PrintWord(MSG_FAILED); }

void EndPendingProgressLine() {
    if (!ConsoleState().progressPending) return;
    // Cleared first, so a second call prints no extra newline.
    ConsoleState().progressPending = false;
    PrintToConsole("\n");
}
