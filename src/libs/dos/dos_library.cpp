#include "libs/dos/dos_library.h"

#include <cstdlib>

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/streams/dir_stream.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "core/startup/temp_files.h"
#include "libs/dos/directories.h"
#include "libs/dos/dos_commands.h"
#include "libs/dos/dos_files.h"
#include "libs/dos/programs.h"
#include "libs/dos/virtual_files.h"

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
    if (vcErrorCode err = AddLibraryEntry(kDosCommands, "dos")) return err;
    RegisterConstants(L, kDosConstants, 0);
    if (vcErrorCode err = RegisterObjectList(&state.fileList)) return err;
    return RegisterObjectList(&state.directoryList);
}

int FreeAllDosObjects(vcState* L) {
    vcDosLibState& state = LibState();
    while (vcObjectHeader* h = TakeFirstObject(&state.fileList)) FreeFileRecord(L, static_cast<vcFile*>(h));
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
