// vcDOSBase: file streams, directory streams and file names for plugins.
// Adapters turn the plugin's mode bits into the host's, widen positions,
// and copy file information into the plugin's records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"

struct vcDirStream;
struct vcFileStream;

// The host mode of the plugin's mode bits of slots 0 and 32.
uint32_t PluginOpenMode(uint32_t bits);
vcFileStream* DosOpen(const char* name, uint32_t bits);
// Slot 2: from the start the position counts unsigned, from the current
// position or the end signed. The position before the move, or -1.
int64_t DosSeek(vcFileStream* stream, int32_t position, int32_t mode);
vcDirStream* DosOpenDir(const char* name, uint32_t bits);
int32_t DosExamineDir(vcDirStream* stream, vcPluginDirEntry* out);
int32_t DosNextEntry(vcDirStream* stream, int32_t native, vcPluginDirEntry* out);
const char* DosFindFilePart(const char* path);
int32_t DosChunkFileInfo(const char* name, char* buffer, int32_t size, int64_t* offset, int64_t* length);
int32_t DosPathInfo(const char* path, uint32_t flags, vcPluginFileInfo* out);
int32_t DosExamineStream(vcFileStream* stream, uint32_t flags, vcPluginFileInfo* out);
vcErrorCode DosWriteFile(const char* name, const void* data, int32_t length, uint32_t flags);
int32_t DosParseChunkName(const char* name, vcPluginChunkName* out);
int32_t DosMakeTempName(char* buffer);
vcFileStream* DosOpenTagged(const char* name, uint32_t bits, const vcTagItem* tags);
int32_t DosMakeVirtualName(const vcPluginVirtualFile* file);
int32_t DosMakeTempNameTagged(char* buffer, int32_t size, const vcTagItem* tags);
