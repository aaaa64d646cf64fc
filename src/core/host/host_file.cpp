#include "core/host/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/host/created_files.h"
#include "core/host/host_encoding.h"
#include "core/host/host_replace.h"
#include "core/host/host_stat.h"
#include "core/host/program_path.h"
#include "core/host/stoppable_io.h"
#include "core/runtime/memory.h"
#include "core/streams/paths.h"
#include "core/text/strings_bounded.h"

namespace {

constexpr char kProgDir[] = "PROGDIR:";

constexpr size_t kReadBlock = 64 * 1024;

void TargetPathOf(vcHostFile* file, uint32_t raw) {
    char* back = raw || !HostNamesNeedConversion() ? nullptr : NameFromSystem(file->replace->target);
    CopyStringBounded(file->path, sizeof file->path, back ? back : file->replace->target);
    FreeHostMem(back);
}

void DropReplace(vcHostFile* file) {
    if (!file->replace) return;
    DropHostReplace(file->replace);
    FreeHostMem(file->replace);
    file->replace = nullptr;
}

vcHostFile* NewRecord(uint32_t flags) {
    vcHostFile* file = static_cast<vcHostFile*>(AllocHostMem(sizeof(vcHostFile), 1));
    if (file) file->openFlags = flags;
    return file;
}

// open(2) rather than fopen so that an update never truncates and a missing
// file is created only when it does not exist (O_CREAT without O_TRUNC).
// Reading opens never wait: a FIFO without a writer would block in open.
bool OpenOrdinary(vcHostFile* file, const char* name, uint32_t flags) {
    int oflags;
    const char* mode;
    if (flags & HOSTFILE_WRITE) {
        oflags = O_WRONLY | O_CREAT | O_TRUNC;
        mode = "wb";
    } else if (flags & HOSTFILE_READWRITE) {
        oflags = O_RDWR | O_CREAT;
        mode = "r+b";
    } else {
        oflags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
        mode = "rb";
    }
    char* system = ConvertPathToSystem(name, flags & HOSTFILE_RAWNAME);
    const char* path = system ? system : name;
    // A temporary file of this run opens only as the file that was made.
    int fd = OpenCreatedFile(path, oflags);
    if (fd == CREATEDFILE_NOTOURS && (flags & HOSTFILE_WRITE) && (flags & HOSTFILE_REPLACE)) {
        file->replace = static_cast<vcHostReplace*>(AllocHostMem(sizeof(vcHostReplace), 0));
        fd = file->replace ? OpenHostReplace(path, file->replace, true) : -1;
    } else if (fd == CREATEDFILE_NOTOURS && (oflags & O_WRONLY)) {
        fd = OpenForWritingStoppably(path, oflags | O_CLOEXEC, 0666);
    } else if (fd == CREATEDFILE_NOTOURS) {
        fd = open(path, oflags | O_CLOEXEC, 0666);
    }
    FreeHostMem(system);
    if (fd < 0) {
        FreeHostMem(file->replace);
        file->replace = nullptr;
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || !(file->stream = fdopen(fd, mode))) {
        close(fd);
        DropReplace(file);
        return false;
    }
    if (oflags & O_NONBLOCK) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A reader that takes nothing must not hold a termination signal up.
    if ((oflags & O_WRONLY) && S_ISFIFO(st.st_mode)) file->stoppableWrites = PrepareStoppableWrites(fd) ? 1 : 0;
    // Large files read line by line or in small pieces cost a system call
    // per block; a larger block makes that cost small beside the copying.
    // The C library takes a size only with a buffer, so the record owns one.
    if (!(flags & (HOSTFILE_WRITE | HOSTFILE_READWRITE)) && S_ISREG(st.st_mode) && st.st_size > off_t(kReadBlock)) {
        file->readBlock = static_cast<char*>(AllocHostMem(kReadBlock, 0));
        if (file->readBlock) setvbuf(file->stream, file->readBlock, _IOFBF, kReadBlock);
    }
    return true;
}

// Closes the stream and frees the buffer it read into; false when the
// close reports an error.
bool CloseStream(vcHostFile* file) {
    bool ok = fclose(file->stream) == 0;
    FreeHostMem(file->readBlock);
    file->readBlock = nullptr;
    file->stream = nullptr;
    return ok;
}

// The host form of a name: "PROGDIR:" joined, backslashes turned. False
// when it does not fit.
bool HostNameOf(const char* name, uint32_t flags, char* host, size_t size) {
    char joined[VC_HOST_NAME_SIZE];
    if (std::strncmp(name, kProgDir, sizeof kProgDir - 1) == 0) {
        const char* rest = name + sizeof kProgDir - 1;
        if (!GetProgramDirPath(joined, sizeof joined, flags & HOSTFILE_RAWNAME)) return false;
        if (std::strlen(joined) + 1 + std::strlen(rest) >= sizeof joined) return false;
        JoinPath(joined, rest, sizeof joined);
        name = joined;
    }
    return ConvertPathToHost(name, host, size, 0) != nullptr;
}

// libc's rule for update streams: a read after a write, or a write after a
// read, must be separated by a positioning call.
void SwitchDirection(vcHostFile* file, bool toWrite) {
    bool needed = toWrite ? file->lastWasWrite == 0 : file->lastWasWrite != 0;
    if (!needed) return;
    if (file->stream) fseeko(file->stream, 0, SEEK_CUR);
    file->lastWasWrite = toWrite ? 1 : 0;
}

int64_t RangeLeft(const vcHostFile* file) {
    return file->position < file->size ? file->size - file->position : 0;
}

// The first '\n' in [p, end), and whether a '\r' stands before it: one
// pass where two searches would each walk the line.
char* FindLineEnd(char* p, char* end, bool* hasCR) {
    bool cr = false;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n'), ret = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        const unsigned crs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ret)));
        if (ends) {
            *hasCR = cr || (crs & ((ends & -ends) - 1));
            return p + __builtin_ctz(ends);
        }
        cr = cr || crs;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\n') {
            *hasCR = cr;
            return p;
        }
        cr = cr || *p == '\r';
    }
    return nullptr;
}

// Files of /proc and the like report size 0 and still hold bytes: one byte
// read tells them from an empty file. Their size is untold until a read
// comes back short.
void ProbeUntoldSize(vcHostFile* file) {
    struct stat st;
    if (fstat(fileno(file->stream), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const int c = getc(file->stream);
    if (c != EOF && ungetc(c, file->stream) == c) {
        file->size = -1;
        file->sizeUntold = 1;
    }
    // An empty file left its end-of-file mark, which glibc keeps.
    clearerr(file->stream);
}

// A read that came back short at the end of a file read only tells where
// it ends: the size of an untold file, or of one that holds less than it
// said (sysfs, or a file cut short since it was opened).
void NoteReadEnd(vcHostFile* file) {
    if (file->linked || (file->openFlags & (HOSTFILE_WRITE | HOSTFILE_READWRITE)) || !feof(file->stream)) return;
    if (file->size < 0 ? file->sizeUntold != 0 : file->position < file->size) file->size = file->position;
}

}  // namespace

vcHostFile* OpenHostFile(const char* name, uint32_t flags) {
    if (std::strncmp(name, ":::chunk", 8) == 0) return nullptr;
    char host[VC_HOST_NAME_SIZE];
    if (!HostNameOf(name, flags, host, sizeof host)) return nullptr;

    vcHostFile* file = NewRecord(flags);
    if (!file) return nullptr;
    if (!OpenOrdinary(file, host, flags)) {
        FreeHostMem(file);
        return nullptr;
    }
    // Resolved after the open, so that a file the open created has its path.
    if (!ResolveHostPath(host, file->path, flags & HOSTFILE_RAWNAME)) file->path[0] = '\0';
    // A whole-file write makes its file only at the end: the name it will have.
    if (!file->path[0] && file->replace) TargetPathOf(file, flags & HOSTFILE_RAWNAME);
    file->size = fseeko(file->stream, 0, SEEK_END) == 0 ? static_cast<int64_t>(ftello(file->stream)) : -1;
    fseeko(file->stream, 0, SEEK_SET);
    if (file->size == 0 && !(flags & (HOSTFILE_WRITE | HOSTFILE_READWRITE))) ProbeUntoldSize(file);
    return file;
}

vcHostFile* OpenHostFileDescriptor(int fd, const char* path) {
    vcHostFile* file = NewRecord(HOSTFILE_READWRITE);
    if (!file) return nullptr;
    struct stat st;
    file->stream = fstat(fd, &st) == 0 ? fdopen(fd, "r+b") : nullptr;
    if (!file->stream) {
        FreeHostMem(file);
        return nullptr;
    }
    CopyStringBounded(file->path, sizeof file->path, path);
    file->size = st.st_size;
    file->position = static_cast<int64_t>(ftello(file->stream));
    return file;
}

int GetHostFileKind(const char* name) {
    char host[VC_HOST_NAME_SIZE];
    if (std::strncmp(name, ":::chunk", 8) == 0 || !HostNameOf(name, 0, host, sizeof host)) return HOSTFILEKIND_NONE;
    char* system = ConvertPathToSystem(host, 0);
    // stat opens nothing: no wait on a FIFO, no side effect of a device.
    struct stat st;
    bool known = stat(system ? system : host, &st) == 0;
    FreeHostMem(system);
    if (!known) return HOSTFILEKIND_NONE;
    return S_ISREG(st.st_mode) ? HOSTFILEKIND_REGULAR : HOSTFILEKIND_OTHER;
}

vcHostFile* OpenHostFileRange(const char* linkedName, const char* containerPath,
                              int64_t offset, int64_t size, uint32_t flags) {
    int64_t end;
    if (flags & (HOSTFILE_WRITE | HOSTFILE_READWRITE)) return nullptr;
    if (offset < 0 || size < 0 || __builtin_add_overflow(offset, size, &end)) return nullptr;
    vcHostFile* file = NewRecord(flags);
    if (!file) return nullptr;
    file->linked = 1;
    file->rangeStart = offset;
    file->size = size;
    if (!CopyStringBounded(file->path, sizeof file->path, linkedName)) {
        FreeHostMem(file);
        return nullptr;
    }
    if (containerPath[0] == '\0') return file;
    if (!OpenOrdinary(file, containerPath, HOSTFILE_READ | (flags & HOSTFILE_RAWNAME)) ||
        fseeko(file->stream, offset, SEEK_SET) != 0) {
        if (file->stream) CloseStream(file);
        FreeHostMem(file);
        return nullptr;
    }
    return file;
}

int CloseHostFile(vcHostFile* file) {
    if (!file) return 1;
    int ok = !file->stream || CloseStream(file);
    DropReplace(file);
    FreeHostMem(file);
    return ok ? 1 : 0;
}

vcErrorCode FinishHostFile(vcHostFile* file) {
    if (!file) return 0;
    vcErrorCode err = 0;
    if (file->stream) {
        // A whole-file write that lost bytes on the way is not complete,
        // whether or not its writer looked.
        if (file->replace && (ferror(file->stream) || file->lostWrite)) err = ERR_WRITE;
        // The last buffered bytes fail here on a full disk: a write error.
        if (fflush(file->stream) != 0) err = ERR_WRITE;
        if (!CloseStream(file) && !err) err = ERR_CLOSEFILE;
    }
    if (file->replace && !err && !CommitHostReplace(file->replace)) err = ERR_WRITEFILE;
    DropReplace(file);
    FreeHostMem(file);
    return err;
}

size_t ReadHostFile(vcHostFile* file, void* buffer, size_t count) {
    if (file->linked && static_cast<uint64_t>(RangeLeft(file)) < count) count = static_cast<size_t>(RangeLeft(file));
    if (!file->stream || count == 0) return 0;
    SwitchDirection(file, false);
    size_t n = fread(buffer, 1, count, file->stream);
    file->position += static_cast<int64_t>(n);
    if (n < count) NoteReadEnd(file);
    return n;
}

size_t ReadHostFileUntil(vcHostFile* file, void* buffer, size_t count, int delimiter) {
    if (file->linked && static_cast<uint64_t>(RangeLeft(file)) < count) count = static_cast<size_t>(RangeLeft(file));
    if (!file->stream || count == 0) return 0;
    SwitchDirection(file, false);
    auto* out = static_cast<unsigned char*>(buffer);
    size_t n = 0;
    FILE* f = file->stream;
    // One lock for the run of bytes instead of one per byte.
    flockfile(f);
    while (n < count) {
#ifdef __GLIBC__
        // What the stream holds already is searched and copied as a block:
        // a long line costs what copying its bytes costs.
        if (f->_IO_read_ptr < f->_IO_read_end) {
            size_t run = std::min(count - n, static_cast<size_t>(f->_IO_read_end - f->_IO_read_ptr));
            const void* hit = std::memchr(f->_IO_read_ptr, delimiter, run);
            if (hit) run = static_cast<size_t>(static_cast<const char*>(hit) - f->_IO_read_ptr) + 1;
            std::memcpy(out + n, f->_IO_read_ptr, run);
            f->_IO_read_ptr += run;
            n += run;
            if (hit) break;
            continue;
        }
#endif
        // Refills the stream's buffer.
        int c = getc_unlocked(f);
        if (c == EOF) break;
        out[n++] = static_cast<unsigned char>(c);
        if (c == delimiter) break;
    }
    funlockfile(f);
    file->position += static_cast<int64_t>(n);
    if (n < count && (n == 0 || out[n - 1] != delimiter)) NoteReadEnd(file);
    return n;
}

const char* TakeBufferedHostFileLine(vcHostFile* file, size_t* length, bool* hasCR) {
#ifdef __GLIBC__
    if (!file->stream || file->linked || file->lastWasWrite) return nullptr;
    // glibc's read window: what getc takes from next, and where it ends.
    FILE* f = file->stream;
    char* start = f->_IO_read_ptr;
    if (start >= f->_IO_read_end) return nullptr;
    char* hit = FindLineEnd(start, f->_IO_read_end, hasCR);
    if (!hit) return nullptr;
    f->_IO_read_ptr = hit + 1;
    *length = static_cast<size_t>(hit + 1 - start);
    file->position += static_cast<int64_t>(*length);
    return start;
#else
    (void)file, (void)length, (void)hasCR;
    return nullptr;
#endif
}

namespace {

// Writes through the descriptor of a file with stoppable writes.
size_t WriteStoppablyTo(vcHostFile* file, const void* buffer, size_t count) {
    const size_t n = WriteStoppably(fileno(file->stream), buffer, count);
    if (n < count) file->lostWrite = 1;
    return n;
}

}  // namespace

size_t WriteHostFile(vcHostFile* file, const void* buffer, size_t count) {
    if (!file->stream || file->linked || count == 0) return 0;
    SwitchDirection(file, true);
    size_t n = file->stoppableWrites ? WriteStoppablyTo(file, buffer, count) : fwrite(buffer, 1, count, file->stream);
    file->position += static_cast<int64_t>(n);
    if (file->position > file->size) file->size = file->position;
    return n;
}

int GetCharHostFile(vcHostFile* file) {
    if (file->linked && file->position >= file->size) return -1;
    if (!file->stream) return -1;
    SwitchDirection(file, false);
    int c = fgetc(file->stream);
    if (c == EOF) {
        NoteReadEnd(file);
        return -1;
    }
    file->position += 1;
    return c;
}

int PutCharHostFile(vcHostFile* file, int byte) {
    if (!file->stream || file->linked) return 0;
    SwitchDirection(file, true);
    if (file->stoppableWrites) {
        const unsigned char b = static_cast<unsigned char>(byte);
        if (WriteStoppablyTo(file, &b, 1) != 1) return 0;
    } else if (fputc(byte, file->stream) != (byte & 0xFF)) {
        return 0;
    }
    if (file->size == file->position) file->size += 1;
    file->position += 1;
    return 1;
}

int64_t SeekHostFile(vcHostFile* file, int64_t offset, int mode) {
    int64_t old = file->position;
    int64_t base = file->rangeStart;
    if (mode == HOSTSEEK_CURRENT) base += file->position;
    else if (mode == HOSTSEEK_END) base += file->size;
    int64_t target;
    if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? INT64_MIN : INT64_MAX;
    int64_t end = file->rangeStart + file->size;
    bool clampEnd = file->linked || (file->openFlags & (HOSTFILE_WRITE | HOSTFILE_READWRITE));
    if (clampEnd && target > end) target = end;
    // Nothing lies before the start of the range (or of the file): such a
    // target is refused and the position stays, so a wrong offset never
    // lets the next write land on the first bytes.
    if (target < file->rangeStart) return -1;
    if (!file->stream) {
        file->position = target - file->rangeStart;
        return old;
    }
    if (target == file->rangeStart + file->position) {
        // Nothing moves, so the stream is not asked: a reader keeps its
        // buffer (only the end-of-file mark goes, as a seek clears it), a
        // pipe tells where it is, and a writer still switches direction
        // through SwitchDirection.
        if (!file->lastWasWrite) clearerr(file->stream);
        return old;
    }
    // A pipe cannot go back: the writers that patch their headers must hear it.
    if (fseeko(file->stream, target, SEEK_SET) != 0) return -1;
    file->lastWasWrite = 0;
    file->position = target - file->rangeStart;
    return old;
}

int64_t GetHostFileSize(const vcHostFile* file) { return file->size; }

int IsHostFileEof(const vcHostFile* file) {
    if (file->size < 0 && file->sizeUntold) return 0;
    return file->position >= file->size ? 1 : 0;
}

int FlushHostFile(vcHostFile* file) {
    return !file->stream || fflush(file->stream) == 0 ? 1 : 0;
}

int StatHostFile(vcHostFile* file, vcFileInfo* info) {
    std::memset(info, 0, sizeof *info);
    struct stat st;
    if (file->stream && fstat(fileno(file->stream), &st) == 0) StatToFileInfo(&st, info);
    if (file->linked) info->size = file->size;
    info->path = file->path;
    return 1;
}
