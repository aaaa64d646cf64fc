/*
 * Finds the running executable through the /proc/self/exe link and keeps its path in
 * programPathState. GetProgramDir hands out that whole path, file name included, and
 * GetProgramDirPath cuts the file name off the caller's copy.
 */
#include "platform/program_path.h"

#include <unistd.h>

#include <cstring>

#include "core/paths.h"
#include "core/strings_bounded.h"

namespace {

vcProgramPathState programPathState;

const char* ProgramDir() {
    char* dir = programPathState.programDir;
    // An empty string means not known yet, so a failed read is tried again on the next call.
    if (dir[0] == '\0') {
        ssize_t n = readlink("/proc/self/exe", dir, sizeof programPathState.programDir - 1);
        // A path that fills the buffer may have been cut: treat it as unknown.
        if (n <= 0 || static_cast<size_t>(n) >= sizeof programPathState.programDir - 1) n = 0;
        // readlink writes no terminator; the byte held back above leaves room for it.
        dir[n] = '\0';
    }
    return dir;
}

}  // namespace

vcProgramPathState* GetProgramPathState() { return &programPathState; }

void ResetProgramPathState() { programPathState = vcProgramPathState{}; }

int GetProgramDir(char* buffer, size_t size, int /*raw*/) {
    const char* dir = ProgramDir();
    if (dir[0] == '\0' || !CopyStringBounded(buffer, size, dir)) {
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
