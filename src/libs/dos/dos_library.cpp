/*
 * Registers the dos commands, constants, iterator types and attribute readers with the runtime,
 * holds the library's shared state and tears it down at the end. OpenDosLibrary resets the
 * settings, installs the metatables and tables, sets the hooks for events and raw sample reading,
 * and registers the file and directory lists. From then on the attribute readers and
 * FindReadableFile look records up by id. FreeAllDosObjects empties the same lists, closing files
 * before it deletes temporary ones, and drops the line buffer. The state is static, so teardown
 * leaves it empty rather than destroyed.
 */
#include "libs/dos/dos_library.h"

#include <cstdlib>
#include <cstring>

#include "core/errors/error_messages.h"
#include "core/runtime/console.h"
#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/temp_files.h"
#include "core/streams/adapters.h"
#include "core/streams/dir_stream.h"
#include "core/streams/file_stream.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "display/events/library_events.h"
#include "display/graphics/attributes.h"
#include "libs/dos/directories.h"
#include "libs/dos/dos_commands.h"
#include "libs/dos/dos_files.h"
#include "libs/dos/programs.h"
#include "libs/dos/virtual_files.h"
#include "media/audio/raw_sample_sources.h"

// Each name has to match in two places: RegisterIteratorType files the metatable under it, and a
// collector such as CollectDirIterator has GetTypedUserData check the value against it before the
// pointer is used.
const char* const DOS_FILE_ITERATOR = "FILE*";
const char* const DOS_DIR_ITERATOR = "DIR*";

namespace {

// OpenCommandTable gets no row count, so the row of null pointers must stay last. Each row starts
// with the name scripts call and its handler, then text on the arguments and the result; a new
// command needs a row here as well as its declaration in dos_commands.h.
const vcCommandRow kDosCommands[] = {
    {"OpenFile", CmdOpenFile, "id, file[, mode = #MODE_READ[, options]]", "automatic id when id is Nil; #MODE_WRITE creates or empties the file (a writeable virtual file too); a file still open under the id is closed first, and when that close fails its error is answered and nothing opens", "1005, 1045, 1052, 1055, 1530", "adapter"},
    {"CloseFile", CmdCloseFile, "file", "", "1179", nullptr},
    {"Eof", CmdEof, "file", "1 when the position has reached the file size, else 0", "1179", nullptr},
    {"FilePos", CmdFilePos, "file", "the current position", "1179", nullptr},
    {"Seek", CmdSeek, "file, position, mode = #SEEK_BEGINNING", "none; a position past the end of a file open for writing (#MODE_WRITE or #MODE_READWRITE) moves to the end: a script that writes records out of order writes the bytes of the gap itself; a position before the start fails and the position stays", "1179, 1529", nullptr},
    {"FileLength", CmdFileLength, "file", "the size in bytes", "1179", nullptr},
    {"FlushFile", CmdFlushFile, "file", "", "1179", nullptr},
    {"SetIOMode", CmdSetIOMode, "mode: IO_BUFFERED or IO_UNBUFFERED", "", "", nullptr},
    {"UseCarriageReturn", CmdUseCarriageReturn, "flag (number, non-zero = on)", "", "", nullptr},
    {"ReadChr", CmdReadChr, "file, encoding = the default encoding", "the character code", "1179", nullptr},
    {"ReadByte", CmdReadByte, "file", "the byte", "1179", nullptr},
    {"ReadBytes", CmdReadBytes, "file, length (0: the rest of the file)", "the string", "1179", nullptr},
    {"ReadString", CmdReadString, "file, length (0: the rest of the file), encoding = the default encoding", "the string", "1179", nullptr},
    {"ReadLine", CmdReadLine, "file", "the line", "1179", nullptr},
    {"ReadShort", CmdReadShort, "file, swap = 0", "the value", "1179", nullptr},
    {"ReadInt", CmdReadInt, "file, swap = 0", "the value", "1179", nullptr},
    {"ReadFloat", CmdReadFloat, "file, bytes = 8, swap = 0", "the value", "1179", nullptr},
    {"WriteChr", CmdWriteChr, "file, character code, encoding = the default encoding", "", "1179", nullptr},
    {"WriteByte", CmdWriteByte, "file, value", "", "1179", nullptr},
    {"WriteBytes", CmdWriteBytes, "file, string, length (0 = all)", "", "1179", nullptr},
    {"WriteString", CmdWriteString, "file, string, length (0 = all), encoding = the default encoding", "", "1179", nullptr},
    {"WriteLine", CmdWriteLine, "file, string", "", "1179", nullptr},
    {"WriteShort", CmdWriteShort, "file, value, swap = 0", "", "1179", nullptr},
    {"WriteInt", CmdWriteInt, "file, value, swap = 0", "", "1179", nullptr},
    {"WriteFloat", CmdWriteFloat, "file, value, bytes = 8, swap = 0", "", "1179", nullptr},
    {"FileLines", CmdFileLines, "file name", "an iterator function", "1045", nullptr},
    {"FileToString", CmdFileToString, "file name", "the contents, the length", "1045", nullptr},
    {"StringToFile", CmdStringToFile, "string, file name", "", "1052", nullptr},
    {"ApplyPatch", CmdApplyPatch, "source file, patch file, destination file (open files)[, progress function]", "", "1179", nullptr},
    {"DefineVirtualFile", CmdDefineVirtualFile, "file name, offset, length, name", "the virtual file name", "", nullptr},
    {"DefineVirtualFileFromString", CmdDefineVirtualFileFromString, "string, name, writeable = 0", "the virtual file name", "", nullptr},
    {"UndefineVirtualStringFile", CmdUndefineVirtualStringFile, "virtual file name", "", "", nullptr},
    {"GetAsset", CmdGetAsset, "name", "the same name", "", nullptr},
    {"ReadTable", CmdReadTable, "file", "the table", "1179", nullptr},
    {"WriteTable", CmdWriteTable, "file, table, text mode = 0, no line breaks = 0", "", "1179", nullptr},
    {"ReadFunction", CmdReadFunction, "file", "the function", "1179", nullptr},
    {"WriteFunction", CmdWriteFunction, "file, function, text mode = 0, no line breaks = 0", "", "1179", nullptr},
    {"CompressFile", CmdCompressFile, "source file name, destination file name", "the number of bytes written to the destination (8 + the zlib stream)", "1045", nullptr},
    {"DecompressFile", CmdDecompressFile, "source file name, destination file name", "the number of bytes of unpacked data written to the destination", "1045", nullptr},
    {"MD5", CmdMD5, "file name", "the digest as 32 lower-case hexadecimal digits", "1045", nullptr},
    {"CRC32", CmdCRC32, "file name", "the checksum as an unsigned number 0 ... 4294967295", "1045", nullptr},
    {"OpenDirectory", CmdOpenDirectory, "id, path[, options]", "automatic id when id is Nil", "1286", "adapter, recursive"},
    {"CloseDirectory", CmdCloseDirectory, "directory", "", "1318", nullptr},
    {"NextDirectoryEntry", CmdNextDirectoryEntry, "directory", "an attribute table with an extra field \"name\", or nothing at the end", "1318", nullptr},
    {"RewindDirectory", CmdRewindDirectory, "directory", "", "1318", nullptr},
    {"CountDirectoryEntries", CmdCountDirectoryEntries, "directory, what = #COUNTFILES", "the count", "1318", nullptr},
    {"GetDirectoryEntry", CmdGetDirectoryEntry, "directory, name", "a path or virtual name for the entry", "1318", nullptr},
    {"DirectoryItems", CmdDirectoryItems, "path", "an iterator returning name and attribute table", "1286", nullptr},
    {"ReadDirectory", CmdReadDirectory, "path, table for files, table for directories, sort = 1", "number of files, number of directories", "1286", nullptr},
    {"MonitorDirectory", CmdMonitorDirectory, "id, path[, options]", "automatic id when id is Nil", "", "all, userdata"},
    {"MatchPattern", CmdMatchPattern, "string, pattern list", "1 or 0", "", nullptr},
    {"Exists", CmdExists, "name", "1 or 0", "", nullptr},
    {"IsDirectory", CmdIsDirectory, "name", "1 or 0", "", nullptr},
    {"FileSize", CmdFileSize, "name", "size, or -1", "", nullptr},
    {"HaveVolume", CmdHaveVolume, "volume name", "1 or 0", "", nullptr},
    {"GetVolumeInfo", CmdGetVolumeInfo, "volume name, FREESPACE or USEDSPACE", "the number", "", nullptr},
    {"GetVolumeName", CmdGetVolumeName, "volume name", "the name", "", nullptr},
    {"FullPath", CmdFullPath, "directory, file", "the joined path", "", nullptr},
    {"PathPart", CmdPathPart, "path", "the directory part", "", nullptr},
    {"FilePart", CmdFilePart, "path", "the file part", "", nullptr},
    {"MakeDirectory", CmdMakeDirectory, "path", "", "1084", nullptr},
    {"GetCurrentDirectory", CmdGetCurrentDirectory, "", "the absolute current directory", "", nullptr},
    {"ChangeDirectory", CmdChangeDirectory, "path", "", "1286", nullptr},
    {"FileAttributes", CmdFileAttributes, "file", "attribute table with path, streaming, noseek", "1179", nullptr},
    {"GetFileAttributes", CmdGetFileAttributes, "name[, adapter]", "attribute table with path and virtual", "1045", nullptr},
    {"SetFileAttributes", CmdSetFileAttributes, "name, table", "", "1286", "flags, time, lastaccesstime"},
    {"Rename", CmdRename, "old name, new name", "", "1145", nullptr},
    {"DeleteFile", CmdDeleteFile, "name, callback, user value, pattern, filter directories = 1", "", "", nullptr},
    {"CopyFile", CmdCopyFile, "source, destination directory, new name, callback, user value, pattern, filter directories = 1", "", "1045", nullptr},
    {"MoveFile", CmdMoveFile, "source, destination, callback, user value", "", "1045", nullptr},
    {"GetEnv", CmdGetEnv, "variable name", "the value and 1, or the empty string and 0 when the variable is not set", "", nullptr},
    {"SetEnv", CmdSetEnv, "name, value", "", "", nullptr},
    {"UnsetEnv", CmdUnsetEnv, "name", "", "", nullptr},
    {"GetTempFileName", CmdGetTempFileName, "", "a new unique file name", "", nullptr},
    {"Execute", CmdExecute, "command line[, reset input = 1]", "", "1579", nullptr},
    {"Run", CmdRun, "command line[, reset input = 1[, userdata]]", "", "1579", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The values must agree with the enumerators the C++ code uses: MODE_READ is 1005 here and in
// dos_files.h, and GetFileAttribute answers a file's openMode as that number, so a script can
// compare it with these names. The FILEATTR_* values are separate bits from 1 to 65536 and can be
// combined, such as 1 + 2 = 3 for FILEATTR_READ_USR with FILEATTR_WRITE_USR. RegisterConstants
// gets no count either, so the row with the null name stays last.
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

// Zeroed before its first use and the same object ever after, so the line buffer starts as null
// with capacity 0 whichever function asks first.
vcDosLibState& LibState() {
    static vcDosLibState state = {};
    return state;
}

// Runs as the __gc of a directory iterator. A null slot holds no stream to close; clearing the
// slot after closing keeps a second run from closing the same stream twice.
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
    // With the key on top the metatable is at -2, and this pushes it as its own __index value. Key
    // and value together then put it at -3, the index given to SetTableRaw.
    PushValue(L, -2);
    SetTableRaw(L, -3);
    PushString(L, "__gc");
    PushNativeClosure(L, collect, 0);
    SetTableRaw(L, -3);
    // Drops the metatable, so the stack ends at the height it had on entry.
    SetStackTop(L, -2);
}

}  // namespace

vcDosLibState* GetDosLibState() { return &LibState(); }

namespace {

// A sample's raw data read from an open file.
vcErrorCode FindReadableFile(vcObjectId id, void** out) {
    vcFile* f = nullptr;
    if (vcErrorCode err = FindFileById(id, &f)) return err;
    if (!(f->access & (FILEACCESS_READ | FILEACCESS_READWRITE))) return ERR_WRITEONLY;
    *out = f->stream;
    // The stream is lent, not handed over: the file record still owns it, so the pointer is valid
    // only while the file stays open.
    return 0;
}

size_t ReadFileBytes(void* stream, uint8_t* data, size_t bytes) {
    return ReadDosBytes(static_cast<vcFileStream*>(stream), data, bytes);
}

// GetAttribute rows of files and directories.
int PushAdapterName(vcState* L, const char* name) {
    // A null name is answered as "inbuilt"; both callers also pass null for a record without a
    // stream. The 1 returned is the number of values pushed.
    PushString(L, name ? name : "inbuilt");
    return 1;
}

// One int carries both outcomes: the count of values pushed, as PushAdapterName answers 1, or an
// error code. The mode answered is the MODE_* number kept in the record, not the access derived
// from it.
int GetFileAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcFile* f;
    if (vcErrorCode err = FindFileById(id, &f)) return err;
    if (attribute == ATTRMODE) return PushAttributeNumber(L, f->openMode);
    if (attribute == ATTRADAPTER) return PushAdapterName(L, f->stream ? GetFileAdapterName(f->stream) : nullptr);
    return ERR_UNKNOWNATTR;
}

int GetDirectoryAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcDirectory* d;
    if (vcErrorCode err = FindDirectoryById(id, &d)) return err;
    // The adapter name is the one attribute a directory answers here. The id is looked up first,
    // so an unknown id is reported ahead of an unknown attribute.
    if (attribute != ATTRADAPTER) return ERR_UNKNOWNATTR;
    return PushAdapterName(L, d->stream ? GetDirAdapterName(d->stream) : nullptr);
}

}  // namespace

vcErrorCode OpenDosLibrary(vcState* L) {
    vcDosLibState& state = LibState();
    // Static state keeps its values between openings, so both settings are put back to their
    // defaults and an I/O mode chosen earlier does not carry over.
    state.ioMode = IO_BUFFERED;
    state.useCarriageReturn = 0;
    RegisterIteratorType(L, DOS_FILE_ITERATOR, CollectFileIterator);
    RegisterIteratorType(L, DOS_DIR_ITERATOR, CollectDirIterator);
    if (vcErrorCode err = OpenCommandTable(L, "dos", kDosCommands)) return err;
    RegisterConstants(L, kDosConstants, 0);
    // The hooks are function pointers held outside the library; through the two raw sample
    // entries, audio code can find an open file by id and read from it.
    GetLibraryEventHooks()->runEnded = RemoveRunRequest;
    GetRawSampleSources()->findReadableFile = FindReadableFile;
    GetRawSampleSources()->readFile = ReadFileBytes;
    SetAttributeReader(OBJTYPE_FILE, GetFileAttribute);
    SetAttributeReader(OBJTYPE_DIRECTORY, GetDirectoryAttribute);
    // The lists are members of the static state, so the registered addresses stay valid until the
    // process ends. An error with the file list ends the opening before the directory list is
    // registered.
    if (vcErrorCode err = RegisterObjectList(&state.fileList)) return err;
    return RegisterObjectList(&state.directoryList);
}

namespace {

// What a script wrote and never saw fail must not vanish in silence: a file
// that cannot be flushed or closed now is named on the console.
void CloseAtShutdown(vcState* L, vcFile* file) {
    // Write-only and read/write files both count; a read-only file has no written data to lose, so
    // its close error is not reported.
    const bool writing = file->access != FILEACCESS_READ;
    char* name = nullptr;
    vcFileInfo info;
    // The name has to be copied now, as the stream that supplies it is gone once FreeFileRecord
    // returns. It stays null when no path is known, and the warning then shows empty brackets.
    if (writing && ExamineFileStream(file->stream, &info) && info.path)
        name = CopyHostText(info.path, std::strlen(info.path));
    // The release stands left of && so that it runs for read-only files too; the other way round
    // they would never be freed.
    if (FreeFileRecord(L, file) && writing) {
        char message[256];
        FormatErrorMessage(ERR_CLOSEFILE, message, sizeof message);
        PrintErrorToConsole("WARNING: %s (%s)\n", message, name ? name : "");
    }
    FreeHostMem(name);
}

}  // namespace

int FreeAllDosObjects(vcState* L) {
    // TakeFirstObject takes a record off the list before it is freed, so the loop ends at an empty
    // list and no freed record stays linked.
    vcDosLibState& state = LibState();
    while (vcObjectHeader* h = TakeFirstObject(&state.fileList)) CloseAtShutdown(L, static_cast<vcFile*>(h));
    // This waits until the listed files are closed: a host such as Windows can refuse to delete a
    // file that is still open.
    DeleteTempFilesOf(TEMPFILE_DOS);
    while (vcObjectHeader* h = TakeFirstObject(&state.directoryList))
        FreeDirectoryRecord(L, static_cast<vcDirectory*>(h));
    // String files go after the file list is emptied, so no file from that list still has a stream
    // open on one.
    FreeAllStringFiles(L);
    FreeAllRunRequests(L);
    // The state outlives this call, so pointer and capacity are reset together: a capacity left
    // at, say, 4096 would make ReadTextLine skip the allocation and copy a shorter line through a
    // null pointer.
    FreeHostMem(state.lineBuffer);
    state.lineBuffer = nullptr;
    state.lineCapacity = 0;
    return 0;
}
