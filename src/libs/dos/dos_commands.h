// Command handlers of the dos library. They read their arguments, call the
// cores in dos_files.h, serialise.h, base64.h, md5.h, packed_stream.h and
// virtual_files.h, and push results.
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
