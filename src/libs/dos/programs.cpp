/*
 * Splits command lines, creates temporary files, copies linked programs out to real files that the
 * system can start, and tears down run requests. The temporary file list does two jobs: it is the
 * clean-up record for shutdown, and CopyLinkedProgram looks in it by source name to reuse an
 * earlier copy. Run requests form a singly linked list in the library state; a request is taken
 * off that list before its thread is stopped and its block freed.
 */
#include "libs/dos/programs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/applet/linked_plugins.h"
#include "core/errors/error_state.h"
#include "core/host/host_fileops.h"
#include "core/host/host_path.h"
#include "core/host/sysinfo.h"
#include "core/runtime/memory.h"
#include "core/runtime/temp_files.h"
#include "core/streams/file_stream.h"
#include "core/streams/virtual_names.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "libs/dos/dos_library.h"
#include "platform/programs.h"
#include "platform/run_request.h"

namespace {

constexpr size_t COPY_BLOCK = 16384;
constexpr size_t PATH_SIZE = 1024;

// Closes the source stream on whichever return path CopyLinkedProgram takes after opening it.
struct StreamCloser {
    vcFileStream* stream = nullptr;
    ~StreamCloser() { CloseFileStream(stream); }
};

// Stores the name the error message is about and hands the code back, so a caller can fail in one
// return statement.
vcErrorCode Refuse(vcErrorCode code, const char* name) {
    SetErrorString(name);
    return code;
}

// Creates `name` in `dir` exclusively (read and write, as the stream over
// the descriptor needs) with mode 0700; the
// descriptor, or -1 with errno.
int CreateProgramFile(const char* dir, const char* name, char* path, size_t size) {
    // snprintf returns the length it wanted without the terminator, so a result equal to size
    // already means a cut path. errno is set by hand because the caller tells failures apart by
    // it.
    if (std::snprintf(path, size, "%s/%s", dir, name) >= static_cast<int>(size)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    char system[PATH_SIZE];
    if (!ConvertPathToHost(path, system, sizeof system, 1)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // O_EXCL makes an existing name fail with EEXIST, which CopyLinkedProgram takes as the cue for
    // a sub-directory. O_CLOEXEC keeps this writable descriptor out of programs started in the
    // meantime.
    return open(system, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
}

// Another linked file of the same name took the private directory's name:
// a fresh sub-directory holds this one, listed after the file so that
// shutdown empties it before removing it.
int CreateInSubDirectory(const char* dir, const char* name, char* path, size_t size, char* subDir) {
    if (std::snprintf(subDir, PATH_SIZE, "%s/run.XXXXXX", dir) >= static_cast<int>(PATH_SIZE)) return -1;
    char system[PATH_SIZE];
    // mkdtemp fills in the X characters of the host form only, so subDir has to be brought into
    // line afterwards.
    if (!ConvertPathToHost(subDir, system, sizeof system, 1) || !mkdtemp(system)) return -1;
    // The six random characters are ASCII and sit at the end of both forms.
    std::memcpy(subDir + std::strlen(subDir) - 6, system + std::strlen(system) - 6, 6);
    int fd = CreateProgramFile(subDir, name, path, size);
    // On -1 the caller returns at once without looking at subDir, so the empty directory has to go
    // here.
    if (fd < 0) rmdir(system);
    return fd;
}

vcErrorCode CopyStream(vcFileStream* in, vcFileStream* out) {
    auto* buffer = static_cast<char*>(AllocHostMem(COPY_BLOCK, 0));
    // Running an empty copy would not run the program.
    if (!buffer) return ERR_MEM;
    vcErrorCode err = 0;
    for (;;) {
        size_t got = ReadFileStream(in, buffer, COPY_BLOCK);
        if (got == 0) break;
        // A short write counts as a failure; the caller then deletes the partial copy.
        if (WriteFileStream(out, buffer, got) != got) {
            err = ERR_WRITE;
            break;
        }
    }
    FreeHostMem(buffer);
    return err;
}

vcDosLibState& Lib() { return *GetDosLibState(); }

}  // namespace

// For the line "my prog" -x, with the quotes, start points at m, length is 7 and arguments ends up
// at -x. Without the quotes the program would be my and the arguments prog" and onwards. With
// nothing but spaces behind the program, arguments stays null.
vcErrorCode SplitCommandLine(const char* line, char* program, size_t size, const char** arguments) {
    *arguments = nullptr;
    if (!*line) return ERR_WRONGUSAGE;
    const char* start = line;
    const char* end;
    const char* rest;
    if (*line == '"') {
        start = line + 1;
        end = std::strchr(start, '"');
        if (!end || end == start) return ERR_WRONGUSAGE;
        rest = end + 1;
    } else {
        end = std::strchr(line, ' ');
        if (!end) end = line + std::strlen(line);
        rest = end;
    }
    size_t length = static_cast<size_t>(end - start);
    // A length equal to size is refused too, since the terminator needs one more byte.
    if (length >= size) return ERR_WRONGUSAGE;
    std::memcpy(program, start, length);
    program[length] = '\0';
    while (*rest == ' ') ++rest;
    if (*rest) *arguments = rest;
    return 0;
}

vcErrorCode AddTempFile(char* name, size_t size) {
    if (MakeTempFileName(name, size) != 0) return Refuse(ERR_WRITEFILE, GetSysInfoState()->tempDirPath);
    if (!AddTempFileEntry(name, nullptr, TEMPFILE_DOS)) {
        // The file already exists by now; unlisted, it would not be found at shutdown.
        DeleteHostFile(name);
        return ERR_MEM;
    }
    return 0;
}

vcErrorCode CopyLinkedProgram(const char* chunkName, char* path, size_t size) {
    // A second call for the same chunk name returns the path of the first copy, which must still
    // fit the caller's buffer.
    if (const char* copy = FindTempFileBySource(chunkName)) {
        if (!CopyStringBounded(path, size, copy)) return Refuse(ERR_WRITEFILE, copy);
        return 0;
    }
    char name[PATH_SIZE];
    CopyStringBounded(name, sizeof name, GetFileDisplayName(chunkName));
    // These names would address a directory instead of a file inside it.
    if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return Refuse(ERR_WRITEFILE, name);
    StreamCloser in;
    in.stream = OpenFileStream(chunkName, FILESTREAM_READ, nullptr);
    if (!in.stream) return Refuse(ERR_READFILE, name);
    const char* dir = GetRunPrivateDir();
    if (!dir) return Refuse(ERR_WRITEFILE, name);
    char subDir[PATH_SIZE] = "";
    int fd = CreateProgramFile(dir, name, path, size);
    if (fd < 0 && errno == EEXIST) fd = CreateInSubDirectory(dir, name, path, size, subDir);
    if (fd < 0) return Refuse(ERR_WRITEFILE, name);
    vcFileStream* out = OpenFileStreamDescriptor(fd, path);
    vcErrorCode err = ERR_MEM;
    // The descriptor belongs to the stream once that exists; without one it must be closed here.
    if (!out) close(fd);
    else err = CopyStream(in.stream, out);
    // Closing can still fail on data not yet written out, so its result counts, but an earlier
    // error keeps precedence.
    if (out && CloseFileStream(out) != 1 && !err) err = ERR_WRITE;
    // Listed only when whole, so a later run never starts a broken copy.
    if (!err && (!AddTempFileEntry(path, chunkName, TEMPFILE_DOS) ||
                 (subDir[0] && !AddTempFileEntry(subDir, nullptr, TEMPFILE_DOS))))
        err = ERR_MEM;
    if (err) {
        // A listed file goes at shutdown; the rest goes now.
        if (!FindTempFileBySource(chunkName)) DeleteHostFile(path);
        if (subDir[0]) DeleteHostFile(subDir);
    }
    return err;
}

void FreeRunRequest(vcState* L, vcRunRequest* request) {
    // The thread must be stopped before the block it works with is freed.
    StopExternalProgramThread(request);
    if (request->userValue >= 0 && L) ReleaseRef(L, VM_REGISTRYINDEX, request->userValue);
    FreeHostMem(request);
}

void RemoveRunRequest(vcState* L, vcRunRequest* request) {
    // Walks the link fields themselves, so removing the first request needs no special case. The
    // pointer is only compared until it is found; nothing is read through it before that.
    for (vcRunRequest** link = &Lib().runRequests; *link; link = &(*link)->next) {
        if (*link != request) continue;
        *link = request->next;
        FreeRunRequest(L, request);
        return;
    }
}

void FreeAllRunRequests(vcState* L) {
    while (vcRunRequest* request = Lib().runRequests) {
        // The head moves on before the request is freed, because next lies inside the freed block.
        Lib().runRequests = request->next;
        FreeRunRequest(L, request);
    }
}
