/*
 * Reads the link /proc/self/exe and keeps the path in static storage for later calls.
 * GetProgramDir copies it out, converted to Latin-1 when UTF-8 mode is off and `raw` is not set.
 * GetProgramDirPath then cuts the caller's copy, so the kept path stays whole.
 */
#include "core/host/program_path.h"

#include <unistd.h>

#include <cstring>

#include "core/runtime/memory.h"
#include "core/streams/paths.h"
#include "core/text/encoding.h"
#include "core/text/encoding_convert.h"
#include "core/text/strings_bounded.h"

namespace {

vcProgramPathState programPathState;

const char* ProgramDir() {
    char* dir = programPathState.programDir;
    if (dir[0] == '\0') {
        ssize_t n = readlink("/proc/self/exe", dir, sizeof programPathState.programDir - 1);
        // A path that fills the buffer may have been cut: treat it as unknown.
        if (n <= 0 || static_cast<size_t>(n) >= sizeof programPathState.programDir - 1) n = 0;
        // readlink writes no terminator. After a failure this leaves the buffer empty, so the next
        // call tries again.
        dir[n] = '\0';
    }
    return dir;
}

}  // namespace

int GetProgramDir(char* buffer, size_t size, int raw) {
    const char* dir = ProgramDir();
    char* latin1 = nullptr;
    if (!raw && GetUtf8Mode() == 0 && dir[0] != '\0') {
        latin1 = ConvertUtf8ToLatin1(dir);
        if (!latin1) dir = "";
        else dir = latin1;
    }
    int fitted = dir[0] != '\0' && CopyStringBounded(buffer, size, dir);
    // Freed only after the copy, since `dir` may point into the converted string.
    FreeHostMem(latin1);
    if (!fitted) {
        if (size) buffer[0] = '\0';
        return 0;
    }
    return 1;
}

int GetProgramDirPath(char* buffer, size_t size, int raw) {
    if (!GetProgramDir(buffer, size, raw)) return 0;
    *FindFilePart(buffer) = '\0';
    return 1;
}
