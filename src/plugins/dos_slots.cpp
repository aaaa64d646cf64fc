/*
 * Translates between the plugin's file interface and the host's file streams, directory streams
 * and special file names. Mode bits are mapped on the way in; on the way out, results are gathered
 * in a local host record and then copied into the plugin's structure. DosPathInfo and
 * DosExamineStream share SetInfoTexts, which decides who owns the returned strings. Success is not
 * reported alike throughout: most record-filling calls return 1, while DosWriteFile and
 * DosMakeTempName return host codes where 0 is success.
 */
#include "plugins/dos_slots.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/host_stat.h"
#include "core/host/sysinfo.h"
#include "core/streams/dir_stream.h"
#include "core/streams/file_stream.h"
#include "core/streams/memory_file.h"
#include "core/streams/paths.h"
#include "core/streams/virtual_names.h"
#include "core/text/strings_bounded.h"

// DosMakeVirtualName copies the whole record into a buffer it has checked only against this
// constant.
static_assert(sizeof(vcMemoryFileSpec) <= size_t(PLUGINVIRTUAL_MEMORYNAMESIZE), "memory names fit the plugin's buffer");

namespace {

void CopyDate(const vcAdapterDate& from, uint32_t* to) {
    for (int i = 0; i < 6; ++i) to[i] = from.fields[i];
}

// Fills six words in the order second, minute, hour, day, month, year. The month stays zero-based
// but the year is complete: 5 March 2024, 14:30:00 becomes 0, 30, 14, 5, 2, 2024. If libc cannot
// convert the time, the words are left as they were.
void DateOfTime(time_t when, bool utc, uint32_t* to) {
    struct tm t {};
    if (!(utc ? gmtime_r(&when, &t) : localtime_r(&when, &t))) return;
    const int fields[6] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year + 1900};
    for (int i = 0; i < 6; ++i) to[i] = uint32_t(fields[i]);
}

// Path and comment: new copies (the plugin frees them) or the two host
// buffers the next call overwrites. 0 when memory is short.
int SetInfoTexts(const char* path, const char* comment, uint32_t flags, vcPluginFileInfo* out) {
    // Both buffers serve DosPathInfo and DosExamineStream alike, so on one thread a call to either
    // replaces the texts returned by the other.
    thread_local char pathBuffer[1024];
    thread_local char commentBuffer[256];
    if (flags & PLUGININFO_ALLOCATE) {
        char* p = path ? strdup(path) : nullptr;
        char* c = comment && comment[0] ? strdup(comment) : nullptr;
        // Either both copies succeed or neither is handed out; free accepts the null one. A null
        // path or an empty comment is not a failure and simply stays null.
        if ((path && !p) || (comment && comment[0] && !c)) {
            std::free(p);
            std::free(c);
            return 0;
        }
        out->fullPath = p;
        out->comment = c;
        return 1;
    }
    // Unlike the allocated form, a missing path becomes an empty string here, not null.
    CopyStringBounded(pathBuffer, sizeof pathBuffer, path ? path : "");
    CopyStringBounded(commentBuffer, sizeof commentBuffer, comment ? comment : "");
    out->fullPath = pathBuffer;
    out->comment = comment && comment[0] ? commentBuffer : nullptr;
    return 1;
}

void FillDirEntry(const vcFileInfo& info, const char* name, uint32_t isDirectory, vcPluginDirEntry* out) {
    out->name = name;
    out->isDirectory = isDirectory;
    out->size = info.size;
    out->protection = info.protection;
}

void CopyOut(char* buffer, int32_t size, const char* text) {
    if (buffer && size > 0) CopyStringBounded(buffer, size_t(size), text);
}

}  // namespace

// PLUGINOPEN_WRITE is tested first and wins if both write bits are set; with neither, the stream
// is opened for reading. The adapter bit is inverted: plugins ask to leave adapters out, the host
// asks to let them in.
uint32_t PluginOpenMode(uint32_t bits) {
    uint32_t mode = (bits & PLUGINOPEN_WRITE)       ? FILESTREAM_WRITE
                    : (bits & PLUGINOPEN_READWRITE) ? FILESTREAM_READWRITE
                                                    : FILESTREAM_READ;
    if (bits & PLUGINOPEN_EMULATESEEK) mode |= FILESTREAM_EMULATESEEK;
    if (!(bits & PLUGINOPEN_NOADAPTERS)) mode |= FILESTREAM_ADAPTERS;
    if (bits & PLUGINOPEN_LATIN1NAME) mode |= FILESTREAM_LATIN1NAME;
    return mode;
}

vcFileStream* DosOpen(const char* name, uint32_t bits) { return DosOpenTagged(name, bits, nullptr); }

vcFileStream* DosOpenTagged(const char* name, uint32_t bits, const vcTagItem* tags) {
    if (!name) return nullptr;
    const char* adapters = nullptr;
    // The list ends at tag 0 or may be null. If tag 1 occurs more than once, the last value
    // counts.
    for (const vcTagItem* t = tags; t && t->tag; ++t)
        if (t->tag == 1) adapters = reinterpret_cast<const char*>(t->value);
    return OpenFileStreamNative(name, PluginOpenMode(bits), adapters);
}

int64_t DosSeek(vcFileStream* stream, int32_t position, int32_t mode) {
    // Going through uint32_t keeps the upper half of the range usable from the beginning: the bit
    // pattern of -2147483648 becomes offset 2147483648. In the other modes -1 stays one byte back.
    const int64_t offset = mode == SEEKMODE_BEGINNING ? int64_t(uint32_t(position)) : int64_t(position);
    return SeekFileStream(stream, offset, mode);
}

vcDirStream* DosOpenDir(const char* name, uint32_t bits) {
    if (!name) return nullptr;
    uint32_t mode = DIRSTREAM_READ;
    if (bits & PLUGINDIR_WRITELOCK) mode += 1;
    if (!(bits & PLUGINDIR_NOADAPTERS)) mode += DIRSTREAM_ADAPTERS;
    return OpenDirStream(name, mode, nullptr);
}

int32_t DosExamineDir(vcDirStream* stream, vcPluginDirEntry* out) {
    vcFileInfo info = {};
    // ExamineDirStream signals success with 0, whereas NextDirStreamEntry below signals it with a
    // non-zero result. The entry for the directory itself carries a null name.
    if (!stream || !out || ExamineDirStream(stream, &info) != 0) return 0;
    FillDirEntry(info, nullptr, info.isDirectory, out);
    return 1;
}

int32_t DosNextEntry(vcDirStream* stream, int32_t native, vcPluginDirEntry* out) {
    if (!stream || !out) return 0;
    vcFileInfo info = {};
    const char* name = nullptr;
    uint32_t isDirectory = 0;
    if (!NextDirStreamEntry(stream, native, &name, &isDirectory, &info)) return 0;
    FillDirEntry(info, name, isDirectory, out);
    return 1;
}

const char* DosFindFilePart(const char* path) { return FindFilePart(path); }

// Returns 1 in either case; the offset tells them apart. A chunk name yields its container with
// the real offset and length, and any other name is copied back unchanged with -1 for both. Each
// output pointer may be null.
int32_t DosChunkFileInfo(const char* name, char* buffer, int32_t size, int64_t* offset, int64_t* length) {
    uint64_t chunkOffset = 0, chunkSize = 0;
    char stored[1024], container[1024];
    if (name && IsChunkFileName(name) &&
        ParseChunkFileName(name, &chunkOffset, &chunkSize, stored, sizeof stored, container, sizeof container,
                           nullptr, 0, nullptr)) {
        if (offset) *offset = int64_t(chunkOffset);
        if (length) *length = int64_t(chunkSize);
        CopyOut(buffer, size, container);
        return 1;
    }
    if (offset) *offset = -1;
    if (length) *length = -1;
    CopyOut(buffer, size, name ? name : "");
    return 1;
}

int32_t DosPathInfo(const char* path, uint32_t flags, vcPluginFileInfo* out) {
    if (!path || !out) return 0;
    vcPathInfo info = {};
    if (!GetPathInfo(path, &info, (flags & PLUGININFO_NOADAPTERS) ? 0 : 1)) return 0;
    out->type = info.type;
    out->size = info.size;
    out->protection = info.protection;
    CopyDate(info.modifyDate, out->modifyDate);
    CopyDate(info.accessDate, out->accessDate);
    CopyDate(info.thirdDate, out->thirdDate);
    // The other fields are already filled at this point, so a result of 0 for lack of memory can
    // leave a partly written record.
    return SetInfoTexts(info.fullPath, info.comment, flags, out);
}

int32_t DosExamineStream(vcFileStream* stream, uint32_t flags, vcPluginFileInfo* out) {
    if (!stream || !out) return 0;
    vcFileInfo info = {};
    if (!ExamineFileStream(stream, &info)) return 0;
    out->type = info.isDirectory;
    out->size = info.size;
    out->protection = info.protection;
    // Both dates come from the modification time: modifyDate in local time, accessDate in UTC.
    // thirdDate repeats the local one.
    DateOfTime(time_t(info.modifyTime), false, out->modifyDate);
    DateOfTime(time_t(info.modifyTime), true, out->accessDate);
    std::memcpy(out->thirdDate, out->modifyDate, sizeof out->thirdDate);
    return SetInfoTexts(info.path, info.comment, flags, out);
}

vcErrorCode DosWriteFile(const char* name, const void* data, int32_t length, uint32_t flags) {
    // Null data is accepted with length 0, which writes an empty file.
    if (!name || length < 0 || (length > 0 && !data)) return ERR_WRONGUSAGE;
    if (flags & PLUGINWRITE_DIRECT) {
        vcFileStream* out = OpenFileStreamNative(name, FILESTREAM_WRITE | FILESTREAM_REPLACE, nullptr);
        if (!out) {
            SetErrorString(name);
            return ERR_WRITEFILE;
        }
        // A short write counts as ERR_WRITE; FinishFileStream receives the stream together with
        // that outcome.
        const size_t written = WriteFileStream(out, data, size_t(length));
        return FinishFileStream(out, written == size_t(length) ? 0 : ERR_WRITE);
    }
    // A virtual file over the buffer, copied like any other file.
    vcMemoryFileSpec spec;
    MakeMemoryFileName(&spec, data, size_t(length));
    vcFileStream* in = OpenFileStreamNative(spec.text, FILESTREAM_READ, nullptr);
    if (!in) return ERR_MEM;
    vcErrorCode err = CopyFileContents("foobar.dat", nullptr, name, in);
    CloseFileStream(in);
    return err;
}

int32_t DosParseChunkName(const char* name, vcPluginChunkName* out) {
    if (!name || !out || !IsChunkFileName(name)) return 0;
    uint64_t offset = 0, size = 0;
    char stored[1024], container[1024], extension[256];
    vcMemoryFile* memory = nullptr;
    if (!ParseChunkFileName(name, &offset, &size, stored, sizeof stored, container, sizeof container, extension,
                            sizeof extension, &memory))
        return 0;
    CopyOut(out->name, out->nameSize, stored);
    CopyOut(out->extension, out->extensionSize, extension);
    CopyOut(out->hint, out->hintSize, container);
    // Points at the memory file's own block, not at a copy, and is null when the name does not
    // refer to one.
    out->memoryBlock = memory ? memory->data : nullptr;
    out->offset = offset;
    out->size = size;
    return 1;
}

// The buffer has to hold 1024 bytes, as no size is passed in.
int32_t DosMakeTempName(char* buffer) { return MakeTempFileName(buffer, 1024); }

int32_t DosMakeVirtualName(const vcPluginVirtualFile* file) {
    if (!file || !file->buffer || file->bufferSize <= 0) return 0;
    if (file->kind == PLUGINVIRTUAL_MEMORY) {
        // The whole record is copied, not just its text, so a smaller buffer is refused however
        // short the name is.
        if (file->bufferSize < PLUGINVIRTUAL_MEMORYNAMESIZE) return 0;
        vcMemoryFileSpec spec;
        MakeMemoryFileName(&spec, file->data, size_t(file->size));
        std::memcpy(file->buffer, &spec, sizeof spec);
        return 1;
    }
    if (file->kind != PLUGINVIRTUAL_LINKED || !file->container) return 0;
    char shown[300];
    // Only the extension matters in this made-up name: "png" gives "foo.png", and null gives
    // "foo.".
    std::snprintf(shown, sizeof shown, "foo.%s", file->extension ? file->extension : "");
    return MakeChunkFileName(shown, file->buffer, size_t(file->bufferSize), int64_t(file->offset), file->size, 0,
                             file->container);
}

// The tag list is accepted but not read.
int32_t DosMakeTempNameTagged(char* buffer, int32_t size, const vcTagItem*) {
    if (!buffer || size <= 0) return 0;
    // A name that could not be made is no success.
    return MakeTempFileName(buffer, size_t(size)) == 0 ? 1 : 0;
}
