#include "core/host/console.h"

#include <cstdio>

#include "core/runtime/memory.h"
#include "core/text/encoding.h"
#include "core/text/encoding_convert.h"

namespace {

// Formats into a block of exactly the needed length; null when it cannot.
char* FormatToBlock(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    int len = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (len < 0) return nullptr;
    char* block = static_cast<char*>(AllocHostMem(static_cast<size_t>(len) + 1, 0));
    if (!block) return nullptr;
    va_list real;
    va_copy(real, args);
    std::vsnprintf(block, static_cast<size_t>(len) + 1, format, real);
    va_end(real);
    return block;
}

}  // namespace

void PrintConsole(const char* format, va_list args) { PrintConsoleStream(stdout, format, args); }

void PrintConsoleStream(std::FILE* stream, const char* format, va_list args) {
    if (GetUtf8Mode() == 0) {
        // ISO 8859-1 text goes out as UTF-8, the console's encoding.
        char* text = FormatToBlock(format, args);
        char* utf8 = text ? ConvertLatin1ToUtf8(text) : nullptr;
        FreeHostMem(text);
        if (utf8) {
            std::fputs(utf8, stream);
            FreeHostMem(utf8);
            return;
        }
    }
    va_list copy;
    va_copy(copy, args);
    std::vfprintf(stream, format, copy);
    va_end(copy);
}

void WriteConsoleText(std::FILE* stream, const char* text, size_t length) {
    if (GetUtf8Mode() != 0) {
        std::fwrite(text, 1, length, stream);
        return;
    }
    // ISO 8859-1 goes out as UTF-8, a piece at a time: a byte becomes at
    // most two, and the piece ends in a NUL.
    char piece[8192];
    constexpr size_t kPieceSource = (sizeof piece - 1) / 2;
    for (size_t done = 0; done < length;) {
        const size_t n = length - done < kPieceSource ? length - done : kPieceSource;
        std::fwrite(piece, 1, Latin1ToUtf8N(text + done, piece, n), stream);
        done += n;
    }
}

void PrintConsoleError(const char* format, va_list args) {
    std::fflush(stdout);
    PrintConsoleStream(stderr, format, args);
    std::fflush(stderr);
}

void PrintConsoleErrorF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintConsoleError(format, args);
    va_end(args);
}

void UseLineBufferedOutput() {
    // setvbuf belongs before the first output: once a process.
    static const bool done = std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ) == 0;
    (void)done;
}

int PrepareConsole() { return 0; }

void ReleaseConsole() {}
