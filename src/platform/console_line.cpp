#include "platform/console_line.h"

#include <cerrno>
#include <cstring>

#include "core/startup/termination.h"
#include "core/text/encoding_convert.h"
#include "platform/memory.h"

vcErrorCode ReadConsoleLine(std::FILE* in, int latin1, char** line) {
    int ended = 0;
    return ReadConsoleLineOrEnd(in, latin1, line, &ended);
}

vcErrorCode ReadConsoleLineOrEnd(std::FILE* in, int latin1, char** line, int* ended) {
    *ended = 0;
    char* text = static_cast<char*>(AllocHostMem(CONSOLE_LINE_MAX + 1, 1));
    if (!text) return ERR_MEM;
    while (!std::fgets(text, CONSOLE_LINE_MAX + 1, in)) {
        text[0] = 0;
        if (!std::ferror(in) || errno != EINTR) {
            *ended = 1;
            break;
        }
        std::clearerr(in);
        // A termination signal ends the wait; any other one waits on.
        if (TerminationSignal()) {
            FreeHostMem(text);
            return ERR_USERABORT;
        }
    }
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = 0;
    if (latin1) {
        char* converted = ConvertUtf8ToLatin1(text);
        FreeHostMem(text);
        if (!converted) return ERR_TEXTCONVERT;
        text = converted;
    }
    *line = text;
    return 0;
}
