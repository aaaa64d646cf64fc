// Path and file-system commands: wildcards, existence and size, volumes,
// path parts, directory creation, the current directory and file
// attributes.
#include <cstring>

#include "core/applet/linked_files.h"
#include "core/errors/error_state.h"
#include "core/host/host_fileops.h"
#include "core/host/host_stat.h"
#include "core/runtime/table_fields.h"
#include "core/streams/dir_stream.h"
#include "core/streams/file_stream.h"
#include "core/streams/paths.h"
#include "core/streams/virtual_names.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "libs/dos/directories.h"
#include "libs/dos/dos_commands.h"
#include "libs/dos/dos_files.h"
#include "libs/dos/wildcard.h"
#include "libs/system/dates.h"

namespace {

constexpr size_t PATH_SIZE = 1024;
constexpr size_t ADAPTER_LIST_SIZE = 256;

// Returns 1 as the number of values pushed. Commands hand back an error code through the same int,
// and 0 when they succeed without a value.
int PushResult(vcState* L, double value) {
    PushNumber(L, value);
    return 1;
}

// Information on a name through the host or an adapter; false when there
// is nothing.
bool PathExists(const char* name, vcPathInfo* info) { return *name && GetPathInfo(name, info, 1); }

// The host's information of a name (dates as time values), through a
// directory stream; false when it cannot be examined.
bool ExamineName(const char* name, const char* adapters, vcFileInfo* info, char* path, size_t size) {
    vcDirStream* stream = OpenDirStream(name, DIRSTREAM_READ | DIRSTREAM_ADAPTERS, adapters);
    if (!stream) return false;
    // ExamineDirStream returns 0 for success, while ExamineFileStream reports success as non-zero.
    bool ok = ExamineDirStream(stream, info) == 0;
    // The path comes from the open stream, so it is fetched before the close; on failure the
    // caller's buffer is not written.
    if (ok && path) GetDirStreamPath(stream, path, size);
    CloseDirStream(stream);
    return ok;
}

// Reads the date field into values[index]: 0, or ERR_INVALIDDATE.
vcErrorCode ReadDateField(vcState* L, const char* field, time_t* values, int index, bool* given) {
    char text[DATE_TEXT_SIZE];
    // A missing field is no error: values and given stay untouched, so the caller keeps the time
    // it put there.
    if (!GetTableFieldString(L, 2, field, text, sizeof text, nullptr)) return 0;
    *given = true;
    vcTimeFields fields;
    if (!ParseDateString(text, &fields) || !FieldsToTimeValue(&fields, values, index)) return ERR_INVALIDDATE;
    return 0;
}

}  // namespace

int CmdMatchPattern(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const char* string = CheckLString(L, 1, nullptr);
    const char* patterns = CheckLString(L, 2, nullptr);
    // The string is the script's first argument, but the pattern list goes first in this call.
    return PushResult(L, MatchPatternList(patterns, string));
}

int CmdExists(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* name = CheckFileNameArg(L, 1, 0, nullptr);
    vcPathInfo info;
    return PushResult(L, PathExists(name, &info) ? 1 : 0);
}

int CmdIsDirectory(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* name = CheckLString(L, 1, nullptr);
    vcPathInfo info;
    // A name that cannot be found is an error here, not a 0, so a script can tell it from a plain
    // file.
    if (!PathExists(name, &info)) return ERR_STAT;
    return PushResult(L, info.type == 1 ? 1 : 0);
}

int CmdFileSize(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* name = CheckLString(L, 1, nullptr);
    vcPathInfo info;
    // Missing names, empty names and directories all give -1 without an error, which keeps them
    // apart from an empty file with size 0.
    if (!PathExists(name, &info) || info.type == 1) return PushResult(L, -1);
    return PushResult(L, static_cast<double>(info.size));
}

int CmdHaveVolume(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* name = CheckLString(L, 1, nullptr);
    vcPathInfo info;
    return PushResult(L, PathExists(name, &info) ? 1 : 0);
}

int CmdGetVolumeInfo(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const char* name = CheckLString(L, 1, nullptr);
    double which = CheckNumber(L, 2);
    if (!*name) return ERR_WRONGUSAGE;
    int64_t freeBytes = 0, totalBytes = 0;
    GetVolumeSizes(name, &freeBytes, &totalBytes);
    // A non-zero selector asks for free space and 0 for used space: with 1000 bytes in total and
    // 300 free, the results are 300 and 700.
    return PushResult(L, static_cast<double>(which != 0 ? freeBytes : totalBytes - freeBytes));
}

int CmdGetVolumeName(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* name = CheckLString(L, 1, nullptr);
    if (!*name) return ERR_WRONGUSAGE;
    char text[PATH_SIZE];
    GetVolumeNameStub(name, text, sizeof text);
    PushString(L, text);
    return 1;
}

int CmdFullPath(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const char* dir = CheckLString(L, 1, nullptr);
    const char* file = CheckLString(L, 2, nullptr);
    char path[PATH_SIZE];
    // Checked before the unbounded strcpy. The 1 allows for a separator and >= keeps a byte for
    // the NUL: lengths of 1000 and 22 come to 1023 and pass, 1000 and 23 are refused.
    if (std::strlen(dir) + 1 + std::strlen(file) >= sizeof path) return ERR_MEM;
    std::strcpy(path, dir);
    JoinPath(path, file, sizeof path);
    PushString(L, path);
    return 1;
}

int CmdPathPart(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    size_t length;
    const char* path = CheckLString(L, 1, &length);
    if (IsChunkFileName(path)) return ERR_WRONGUSAGE;
    // The directory part keeps its separator.
    const char* file = FindFilePart(path);
    // FindFilePart may stop on the separator itself. Stepping over it puts it into the pushed
    // part: with the slash of "dir/name" at offset 3, the length becomes 4.
    if (*file == '/' || *file == '\\') ++file;
    PushLString(L, path, static_cast<size_t>(file - path));
    return 1;
}

int CmdFilePart(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    PushString(L, GetFileDisplayName(CheckLString(L, 1, nullptr)));
    return 1;
}

int CmdMakeDirectory(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* path = CheckLString(L, 1, nullptr);
    if (!*path) return ERR_WRONGUSAGE;
    return MakeDirectoryPath(path);
}

int CmdGetCurrentDirectory(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    char path[PATH_SIZE];
    GetCurrentDirPath(path, sizeof path);
    PushString(L, path);
    return 1;
}

int CmdChangeDirectory(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return ChangeCurrentDir(CheckLString(L, 1, nullptr));
}

int CmdFileAttributes(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_NONE, &file)) return err;
    vcFileInfo info;
    if (!ExamineFileStream(file->stream, &info)) return ERR_STAT;
    PushAttributeTable(L, info);
    SetTableFieldString(L, "path", info.path ? info.path : "");
    SetTableFieldInt(L, "streaming", (file->stream->adapterFlags & 1) ? 1 : 0);
    SetTableFieldInt(L, "noseek", (file->stream->adapterFlags & FILESTREAM_NOSEEK) ? 1 : 0);
    return 1;
}

// Tries the name as a directory stream first and opens it as a file when that fails, so a name
// that can be read but not examined that way still gets its table.
int CmdGetFileAttributes(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const char* name = CheckFileNameArg(L, 1, 0, nullptr);
    char adapters[ADAPTER_LIST_SIZE + 1];
    const char* list = nullptr;
    // A nil second argument counts as absent and leaves list null.
    if (GetStackTop(L) >= 2 && GetValueType(L, 2) != VMT_NIL) {
        CopyStringBounded(adapters, sizeof adapters, CheckLString(L, 2, nullptr));
        list = adapters;
    }
    vcFileInfo info;
    // Starts empty, as the file fallback may succeed without supplying a path.
    char path[PATH_SIZE] = "";
    if (!ExamineName(name, list, &info, path, sizeof path)) {
        vcFileStream* stream = OpenFileStream(name, FILESTREAM_READ | FILESTREAM_ADAPTERS, list);
        if (!stream) {
            SetErrorString(name);
            return ERR_READFILE;
        }
        bool ok = ExamineFileStream(stream, &info) != 0;
        // Copied before the close, since the string may belong to the stream.
        if (ok && info.path) CopyStringBounded(path, sizeof path, info.path);
        CloseFileStream(stream);
        if (!ok) {
            SetErrorString(name);
            return ERR_EXAMINE;
        }
    }
    bool chunk = IsChunkFileName(name) != 0;
    PushAttributeTable(L, info);
    // A name that IsChunkFileName accepts is reported as given, in place of the path found.
    SetTableFieldString(L, "path", chunk ? name : path);
    SetTableFieldInt(L, "virtual", chunk ? 1 : 0);
    return 1;
}

int CmdSetFileAttributes(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const char* name = CheckLString(L, 1, nullptr);
    CheckTable(L, 2);
    if (IsChunkFileName(name)) return ERR_WRONGUSAGE;
    vcFileInfo info;
    // The name must be examined first, because its present times are the defaults for the dates
    // below.
    if (!*name || !ExamineName(name, nullptr, &info, nullptr, 0)) {
        SetErrorString(name);
        return ERR_LOCK2;
    }
    // Index 0 is the access time and 1 the modification time. SetHostFileDate takes both, so
    // starting from the present values lets a table with one date keep the other.
    time_t times[2] = {static_cast<time_t>(info.accessTime), static_cast<time_t>(info.modifyTime)};
    uint32_t flags;
    // Without a flags field the protection is left alone.
    if (GetTableFieldUInt(L, 2, "flags", &flags, nullptr) && !SetHostFileProtection(name, flags))
        return ERR_SETFILEATTR;
    bool dated = false;
    if (vcErrorCode err = ReadDateField(L, "time", times, 1, &dated)) return err;
    if (vcErrorCode err = ReadDateField(L, "lastaccesstime", times, 0, &dated)) return err;
    // With neither date given, the file's times are not written at all.
    if (dated && !SetHostFileDate(name, times)) return ERR_SETFILEDATE;
    return 0;
}
