// Command handlers of the dos library. They read their arguments, call the
// cores in dos_files.h, serialise.h, base64.h, md5.h, packed_stream.h,
// virtual_files.h, directories.h, wildcard.h, file_tree.h and programs.h,
// and push results.
#pragma once

struct vcState;

// Files: opening, position and settings.
int CmdOpenFile(vcState* L);
int CmdCloseFile(vcState* L);
int CmdEof(vcState* L);
int CmdFilePos(vcState* L);
int CmdSeek(vcState* L);
int CmdFileLength(vcState* L);
int CmdFlushFile(vcState* L);
int CmdSetIOMode(vcState* L);
int CmdUseCarriageReturn(vcState* L);

// Reads and writes.
int CmdReadChr(vcState* L);
int CmdReadByte(vcState* L);
int CmdReadBytes(vcState* L);
int CmdReadString(vcState* L);
int CmdReadLine(vcState* L);
int CmdReadShort(vcState* L);
int CmdReadInt(vcState* L);
int CmdReadFloat(vcState* L);
int CmdWriteChr(vcState* L);
int CmdWriteByte(vcState* L);
int CmdWriteBytes(vcState* L);
int CmdWriteString(vcState* L);
int CmdWriteLine(vcState* L);
int CmdWriteShort(vcState* L);
int CmdWriteInt(vcState* L);
int CmdWriteFloat(vcState* L);

// Whole files.
int CmdFileLines(vcState* L);
int CmdFileToString(vcState* L);
int CmdStringToFile(vcState* L);
int CmdApplyPatch(vcState* L);
// The "FILE*" metatable's __gc.
int CollectFileIterator(vcState* L);

// Stored tables and functions.
int CmdReadTable(vcState* L);
int CmdWriteTable(vcState* L);
int CmdReadFunction(vcState* L);
int CmdWriteFunction(vcState* L);

// Packed files and checksums.
int CmdCompressFile(vcState* L);
int CmdDecompressFile(vcState* L);
int CmdMD5(vcState* L);
int CmdCRC32(vcState* L);

// Virtual files.
int CmdDefineVirtualFile(vcState* L);
int CmdDefineVirtualFileFromString(vcState* L);
int CmdUndefineVirtualStringFile(vcState* L);
int CmdGetAsset(vcState* L);

// Directories.
int CmdOpenDirectory(vcState* L);
int CmdCloseDirectory(vcState* L);
int CmdNextDirectoryEntry(vcState* L);
int CmdRewindDirectory(vcState* L);
int CmdCountDirectoryEntries(vcState* L);
int CmdGetDirectoryEntry(vcState* L);
int CmdDirectoryItems(vcState* L);
int CmdReadDirectory(vcState* L);
int CmdMonitorDirectory(vcState* L);

// Paths, existence, volumes and attributes.
int CmdMatchPattern(vcState* L);
int CmdExists(vcState* L);
int CmdIsDirectory(vcState* L);
int CmdFileSize(vcState* L);
int CmdHaveVolume(vcState* L);
int CmdGetVolumeInfo(vcState* L);
int CmdGetVolumeName(vcState* L);
int CmdFullPath(vcState* L);
int CmdPathPart(vcState* L);
int CmdFilePart(vcState* L);
int CmdMakeDirectory(vcState* L);
int CmdGetCurrentDirectory(vcState* L);
int CmdChangeDirectory(vcState* L);
int CmdFileAttributes(vcState* L);
int CmdGetFileAttributes(vcState* L);
int CmdSetFileAttributes(vcState* L);

// Copy, move, delete and rename.
int CmdRename(vcState* L);
int CmdDeleteFile(vcState* L);
int CmdCopyFile(vcState* L);
int CmdMoveFile(vcState* L);

// Environment, temporary files and other programs.
int CmdGetEnv(vcState* L);
int CmdSetEnv(vcState* L);
int CmdUnsetEnv(vcState* L);
int CmdGetTempFileName(vcState* L);
int CmdExecute(vcState* L);
int CmdRun(vcState* L);
