#include "libs/dos/dos_library.h"

#include <cstdlib>
#include <cstring>

#include "core/errors/error_messages.h"
#include "core/runtime/console.h"
#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/streams/dir_stream.h"
#include "core/streams/file_stream.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "core/startup/temp_files.h"
#include "libs/dos/directories.h"
#include "libs/dos/dos_commands.h"
#include "libs/dos/dos_files.h"
#include "libs/dos/programs.h"
#include "libs/dos/virtual_files.h"
#include "platform/memory.h"

const char* const DOS_FILE_ITERATOR = "FILE*";
const char* const DOS_DIR_ITERATOR = "DIR*";

namespace {

const vcCommandEntry kDosCommands[] = {
    {"OpenFile", CmdOpenFile},
    {"CloseFile", CmdCloseFile},
    {"Eof", CmdEof},
    {"FilePos", CmdFilePos},
    {"Seek", CmdSeek},
    {"FileLength", CmdFileLength},
    {"FlushFile", CmdFlushFile},
    {"SetIOMode", CmdSetIOMode},
    {"UseCarriageReturn", CmdUseCarriageReturn},
    {"ReadChr", CmdReadChr},
    {"ReadByte", CmdReadByte},
    {"ReadBytes", CmdReadBytes},
    {"ReadString", CmdReadString},
    {"ReadLine", CmdReadLine},
    {"ReadShort", CmdReadShort},
    {"ReadInt", CmdReadInt},
    {"ReadFloat", CmdReadFloat},
    {"WriteChr", CmdWriteChr},
    {"WriteByte", CmdWriteByte},
    {"WriteBytes", CmdWriteBytes},
    {"WriteString", CmdWriteString},
    {"WriteLine", CmdWriteLine},
    {"WriteShort", CmdWriteShort},
    {"WriteInt", CmdWriteInt},
    {"WriteFloat", CmdWriteFloat},
    {"FileLines", CmdFileLines},
    {"FileToString", CmdFileToString},
    {"StringToFile", CmdStringToFile},
    {"ApplyPatch", CmdApplyPatch},
    {"DefineVirtualFile", CmdDefineVirtualFile},
    {"DefineVirtualFileFromString", CmdDefineVirtualFileFromString},
    {"UndefineVirtualStringFile", CmdUndefineVirtualStringFile},
    {"GetAsset", CmdGetAsset},
    {"ReadTable", CmdReadTable},
    {"WriteTable", CmdWriteTable},
    {"ReadFunction", CmdReadFunction},
    {"WriteFunction", CmdWriteFunction},
    {"CompressFile", CmdCompressFile},
    {"DecompressFile", CmdDecompressFile},
    {"MD5", CmdMD5},
    {"CRC32", CmdCRC32},
    {"OpenDirectory", CmdOpenDirectory},
    {"CloseDirectory", CmdCloseDirectory},
    {"NextDirectoryEntry", CmdNextDirectoryEntry},
    {"RewindDirectory", CmdRewindDirectory},
    {"CountDirectoryEntries", CmdCountDirectoryEntries},
    {"GetDirectoryEntry", CmdGetDirectoryEntry},
    {"DirectoryItems", CmdDirectoryItems},
    {"ReadDirectory", CmdReadDirectory},
    {"MonitorDirectory", CmdMonitorDirectory},
    {"MatchPattern", CmdMatchPattern},
    {"Exists", CmdExists},
    {"IsDirectory", CmdIsDirectory},
    {"FileSize", CmdFileSize},
    {"HaveVolume", CmdHaveVolume},
    {"GetVolumeInfo", CmdGetVolumeInfo},
    {"GetVolumeName", CmdGetVolumeName},
    {"FullPath", CmdFullPath},
    {"PathPart", CmdPathPart},
    {"FilePart", CmdFilePart},
    {"MakeDirectory", CmdMakeDirectory},
    {"GetCurrentDirectory", CmdGetCurrentDirectory},
    {"ChangeDirectory", CmdChangeDirectory},
    {"FileAttributes", CmdFileAttributes},
    {"GetFileAttributes", CmdGetFileAttributes},
    {"SetFileAttributes", CmdSetFileAttributes},
    {"Rename", CmdRename},
    {"DeleteFile", CmdDeleteFile},
    {"CopyFile", CmdCopyFile},
    {"MoveFile", CmdMoveFile},
    {"GetEnv", CmdGetEnv},
    {"SetEnv", CmdSetEnv},
    {"UnsetEnv", CmdUnsetEnv},
    {"GetTempFileName", CmdGetTempFileName},
    {"Execute", CmdExecute},
    {"Run", CmdRun},
    {nullptr, nullptr},
};

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kDosCommandDocs[] = {
    {"OpenFile", "id, file[, mode = #MODE_READ[, options]]", "automatic id when id is Nil", "1045, 1052, 1055", "adapter"},
    {"CloseFile", "file", "", "1179", nullptr},
    {"Eof", "file", "1 when the position has reached the file size, else 0", "1179", nullptr},
    {"FilePos", "file", "the current position", "1179", nullptr},
    {"Seek", "file, position, mode = #SEEK_BEGINNING", "", "1179", nullptr},
    {"FileLength", "file", "the size in bytes", "1179", nullptr},
    {"FlushFile", "file", "", "1179", nullptr},
    {"SetIOMode", "mode: IO_BUFFERED or IO_UNBUFFERED", "", "", nullptr},
    {"UseCarriageReturn", "flag (number, non-zero = on)", "", "", nullptr},
    {"ReadChr", "file, encoding = the default encoding", "the character code", "1179", nullptr},
    {"ReadByte", "file", "the byte", "1179", nullptr},
    {"ReadBytes", "file, length (0: the rest of the file)", "the string", "1179", nullptr},
    {"ReadString", "file, length (0: the rest of the file), encoding = the default encoding", "the string", "1179", nullptr},
    {"ReadLine", "file", "the line", "1179", nullptr},
    {"ReadShort", "file, swap = 0", "the value", "1179", nullptr},
    {"ReadInt", "file, swap = 0", "the value", "1179", nullptr},
    {"ReadFloat", "file, bytes = 8, swap = 0", "the value", "1179", nullptr},
    {"WriteChr", "file, character code, encoding = the default encoding", "", "1179", nullptr},
    {"WriteByte", "file, value", "", "1179", nullptr},
    {"WriteBytes", "file, string, length (0 = all)", "", "1179", nullptr},
    {"WriteString", "file, string, length (0 = all), encoding = the default encoding", "", "1179", nullptr},
    {"WriteLine", "file, string", "", "1179", nullptr},
    {"WriteShort", "file, value, swap = 0", "", "1179", nullptr},
    {"WriteInt", "file, value, swap = 0", "", "1179", nullptr},
    {"WriteFloat", "file, value, bytes = 8, swap = 0", "", "1179", nullptr},
    {"FileLines", "file name", "an iterator function", "1045", nullptr},
    {"FileToString", "file name", "the contents, the length", "1045", nullptr},
    {"StringToFile", "string, file name", "", "1052", nullptr},
    {"ApplyPatch", "source file, patch file, destination file (open files)[, progress function]", "", "1179", nullptr},
    {"DefineVirtualFile", "file name, offset, length, name", "the virtual file name", "", nullptr},
    {"DefineVirtualFileFromString", "string, name, writeable = 0", "the virtual file name", "", nullptr},
    {"UndefineVirtualStringFile", "virtual file name", "", "", nullptr},
    {"GetAsset", "name", "the same name", "", nullptr},
    {"ReadTable", "file", "the table", "1179", nullptr},
    {"WriteTable", "file, table, text mode = 0, no line breaks = 0", "", "1179", nullptr},
    {"ReadFunction", "file", "the function", "1179", nullptr},
    {"WriteFunction", "file, function, text mode = 0, no line breaks = 0", "", "1179", nullptr},
    {"CompressFile", "source file name, destination file name", "the number of bytes written to the destination (8 + the zlib stream)", "1045", nullptr},
    {"DecompressFile", "source file name, destination file name", "the number of bytes of unpacked data written to the destination", "1045", nullptr},
    {"MD5", "file name", "the digest as 32 lower-case hexadecimal digits", "1045", nullptr},
    {"CRC32", "file name", "the checksum as an unsigned number 0 ... 4294967295", "1045", nullptr},
    {"OpenDirectory", "id, path[, options]", "automatic id when id is Nil", "1286", "adapter, recursive"},
    {"CloseDirectory", "directory", "", "1318", nullptr},
    {"NextDirectoryEntry", "directory", "an attribute table with an extra field \"name\", or nothing at the end", "1318", nullptr},
    {"RewindDirectory", "directory", "", "1318", nullptr},
    {"CountDirectoryEntries", "directory, what = #COUNTFILES", "the count", "1318", nullptr},
    {"GetDirectoryEntry", "directory, name", "a path or virtual name for the entry", "1318", nullptr},
    {"DirectoryItems", "path", "an iterator returning name and attribute table", "1286", nullptr},
    {"ReadDirectory", "path, table for files, table for directories, sort = 1", "number of files, number of directories", "1286", nullptr},
    {"MonitorDirectory", "id, path[, options]", "automatic id when id is Nil", "", "all, userdata"},
    {"MatchPattern", "string, pattern list", "1 or 0", "", nullptr},
    {"Exists", "name", "1 or 0", "", nullptr},
    {"IsDirectory", "name", "1 or 0", "", nullptr},
    {"FileSize", "name", "size, or -1", "", nullptr},
    {"HaveVolume", "volume name", "1 or 0", "", nullptr},
    {"GetVolumeInfo", "volume name, FREESPACE or USEDSPACE", "the number", "", nullptr},
    {"GetVolumeName", "volume name", "the name", "", nullptr},
    {"FullPath", "directory, file", "the joined path", "", nullptr},
    {"PathPart", "path", "the directory part", "", nullptr},
    {"FilePart", "path", "the file part", "", nullptr},
    {"MakeDirectory", "path", "", "1084", nullptr},
    {"GetCurrentDirectory", "", "the absolute current directory", "", nullptr},
    {"ChangeDirectory", "path", "", "1286", nullptr},
    {"FileAttributes", "file", "attribute table with path, streaming, noseek", "1179", nullptr},
    {"GetFileAttributes", "name[, adapter]", "attribute table with path and virtual", "1045", nullptr},
    {"SetFileAttributes", "name, table", "", "1286", "flags, time, lastaccesstime"},
    {"Rename", "old name, new name", "", "1145", nullptr},
    {"DeleteFile", "name, callback, user value, pattern, filter directories = 1", "", "", nullptr},
    {"CopyFile", "source, destination directory, new name, callback, user value, pattern, filter directories = 1", "", "1045", nullptr},
    {"MoveFile", "source, destination, callback, user value", "", "1045", nullptr},
    {"GetEnv", "variable name", "the value and 1, or the empty string and 0 when the variable is not set", "", nullptr},
    {"SetEnv", "name, value", "", "", nullptr},
    {"UnsetEnv", "name", "", "", nullptr},
    {"GetTempFileName", "", "a new unique file name", "", nullptr},
    {"Execute", "command line[, reset input = 1]", "", "1579", nullptr},
    {"Run", "command line[, reset input = 1[, userdata]]", "", "1579", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const vcConstantEntry kDosConstants[] = {
    {"FREESPACE", nullptr, 1},
    {"USEDSPACE", nullptr, 0},
    {"EOF", nullptr, -1},
    {"MODE_READWRITE", nullptr, 1004},
    {"MODE_WRITE", nullptr, 1006},
    {"MODE_READ", nullptr, 1005},
    {"COPYFILE_STATUS", nullptr, 0},
    {"COPYFILE_OVERWRITE", nullptr, 1},
    {"COPYFILE_UNPROTECT", nullptr, 2},
    {"MOVEFILE_UNPROTECT", nullptr, 0},
    {"MOVEFILE_COPY", nullptr, 1},
    {"MOVEFILE_DELETE", nullptr, 2},
    {"DELETEFILE_STATUS", nullptr, 0},
    {"DELETEFILE_UNPROTECT", nullptr, 1},
    {"IO_BUFFERED", nullptr, 0},
    {"IO_UNBUFFERED", nullptr, 1},
    {"SEEK_CURRENT", nullptr, 0},
    {"SEEK_BEGINNING", nullptr, 1},
    {"SEEK_END", nullptr, 2},
    {"COUNTFILES", nullptr, 0},
    {"COUNTBOTH", nullptr, 2},
    {"FILEATTR_READ_USR", nullptr, 1},
    {"FILEATTR_WRITE_USR", nullptr, 2},
    {"FILEATTR_DELETE_USR", nullptr, 4},
    {"FILEATTR_EXECUTE_USR", nullptr, 8},
    {"FILEATTR_PURE", nullptr, 16},
    {"FILEATTR_ARCHIVE", nullptr, 32},
    {"FILEATTR_SCRIPT", nullptr, 64},
    {"FILEATTR_HIDDEN", nullptr, 128},
    {"FILEATTR_SYSTEM", nullptr, 256},
    {"FILEATTR_READ_GRP", nullptr, 512},
    {"FILEATTR_WRITE_GRP", nullptr, 1024},
    {"FILEATTR_EXECUTE_GRP", nullptr, 2048},
    {"FILEATTR_READ_OTH", nullptr, 4096},
    {"FILEATTR_WRITE_OTH", nullptr, 8192},
    {"FILEATTR_EXECUTE_OTH", nullptr, 16384},
    {"FILEATTR_READONLY", nullptr, 32768},
    {"FILEATTR_NORMAL", nullptr, 65536},
    {"DOSTYPE_FILE", nullptr, 0},
    {"DOSTYPE_DIRECTORY", nullptr, 1},
    {"COUNTDIRECTORIES", nullptr, 1},
    {nullptr, nullptr, 0},
};

vcDosLibState& LibState() {
    static vcDosLibState state = {};
    return state;
}

int CollectDirIterator(vcState* L) {
    auto** slot = static_cast<vcDirStream**>(GetTypedUserData(L, 1, DOS_DIR_ITERATOR));
    if (slot && *slot) {
        CloseDirStream(*slot);
        *slot = nullptr;
    }
    return 0;
}

// A metatable whose __index is itself, with its collector.
void RegisterIteratorType(vcState* L, const char* name, vcCommandFn collect) {
    NewMetaTable(L, name);
    PushString(L, "__index");
    PushValue(L, -2);
    SetTableRaw(L, -3);
    PushString(L, "__gc");
    PushNativeClosure(L, collect, 0);
    SetTableRaw(L, -3);
    SetStackTop(L, -2);
}

}  // namespace

vcDosLibState* GetDosLibState() { return &LibState(); }

vcErrorCode OpenDosLibrary(vcState* L) {
    vcDosLibState& state = LibState();
    state.ioMode = IO_BUFFERED;
    state.useCarriageReturn = 0;
    RegisterIteratorType(L, DOS_FILE_ITERATOR, CollectFileIterator);
    RegisterIteratorType(L, DOS_DIR_ITERATOR, CollectDirIterator);
    RegisterLibrary(L, "dos", kDosCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kDosCommands, "dos", kDosCommandDocs)) return err;
    RegisterConstants(L, kDosConstants, 0);
    if (vcErrorCode err = RegisterObjectList(&state.fileList)) return err;
    return RegisterObjectList(&state.directoryList);
}

namespace {

// What a script wrote and never saw fail must not vanish in silence: a file
// that cannot be flushed or closed now is named on the console.
void CloseAtShutdown(vcState* L, vcFile* file) {
    const bool writing = file->access != FILEACCESS_READ;
    char* name = nullptr;
    vcFileInfo info;
    if (writing && ExamineFileStream(file->stream, &info) && info.path)
        name = CopyHostText(info.path, std::strlen(info.path));
    if (FreeFileRecord(L, file) && writing) {
        char message[256];
        FormatErrorMessage(ERR_CLOSEFILE, message, sizeof message);
        PrintErrorToConsole("WARNING: %s (%s)\n", message, name ? name : "");
    }
    FreeHostMem(name);
}

}  // namespace

int FreeAllDosObjects(vcState* L) {
    vcDosLibState& state = LibState();
    while (vcObjectHeader* h = TakeFirstObject(&state.fileList)) CloseAtShutdown(L, static_cast<vcFile*>(h));
    DeleteTempFilesOf(TEMPFILE_DOS);
    while (vcObjectHeader* h = TakeFirstObject(&state.directoryList))
        FreeDirectoryRecord(L, static_cast<vcDirectory*>(h));
    FreeAllStringFiles(L);
    FreeAllRunRequests(L);
    free(state.lineBuffer);
    state.lineBuffer = nullptr;
    state.lineCapacity = 0;
    return 0;
}
