#include "platform/console_line.h"

#include <cerrno>
#include <cstring>

#include "core/host/poll_wait.h"
#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/text/encoding_convert.h"

namespace {

// Whether stdio already holds input it has read (glibc's read window).
bool HoldsInput(const std::FILE* in) { return in->_IO_read_ptr < in->_IO_read_end; }

// Until reading will not block, or false when a termination signal came.
bool WaitForInput(std::FILE* in) {
    const int fd = fileno(in);
    while (!TerminationSignal()) {
        if (fd < 0 || HoldsInput(in)) return true;
        // The wait ends on a termination signal, wherever it landed.
        const int ready = PollDescriptor(fd, POLLIN, -1, nullptr);
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    }
    return false;
}

}  // namespace

vcErrorCode ReadConsoleLine(std::FILE* in, int latin1, char** line) {
    int ended = 0;
    return ReadConsoleLineOrEnd(in, latin1, line, &ended);
}

vcErrorCode ReadConsoleLineOrEnd(std::FILE* in, int latin1, char** line, int* ended) {
    *ended = 0;
    char* text = static_cast<char*>(AllocHostMem(CONSOLE_LINE_MAX + 1, 1));
    if (!text) return ERR_MEM;
    for (;;) {
        if (WaitForInput(in) && std::fgets(text, CONSOLE_LINE_MAX + 1, in)) break;
        // A termination signal ends the wait; any other one waits on.
        if (TerminationSignal()) {
            FreeHostMem(text);
            return ERR_USERABORT;
        }
        text[0] = 0;
        if (!std::ferror(in) || errno != EINTR) {
            *ended = 1;
            break;
        }
        std::clearerr(in);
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
