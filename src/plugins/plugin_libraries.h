// What a loaded plugin offers to scripts: its command libraries (beside the
// built-in ones), the formats of its savers as constants ("imgfmt_",
// "anmfmt_", "smpfmt_"), and the file types it describes.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"

struct vcPluginNode;

// For a loaded node: its command library (unless the plugin registers it
// only when required), then the formats of each saver capability; the
// first error ends it. A deferred node gives 0.
vcErrorCode ActivatePlugin(vcState* L, vcPluginNode* node);
// Registers every library of the plugin: constants and commands as asked,
// then InitLibrary when commands were registered (its result is returned).
// ERR_INTERNAL for a method-table name over 63 characters; an error raised
// inside is returned as its code.
vcErrorCode RegisterPluginLibrary(vcState* L, vcPluginNode* node, uint32_t registerConstants,
                                  uint32_t registerCommands);
// Two passes of the plugin's register entry point: count, then store the
// formats (into *formats, two zeroed entries at the end) and register
// prefix + name = format id. 0 or ERR_MEM.
vcErrorCode RegisterSaverFormats(vcState* L, const char* prefix, vcRegisterSaverFn registerFormat, void** formats,
                                 uint32_t moreFlags, vcPluginInfo* info);
// FreeLibrary of every plugin whose library was opened (shutdown, while the
// VM is still open).
void FreePluginLibraries(vcState* L);
// Appends a file type to the plugin's list (vcSysBase slot 19): 1, or 0
// without memory.
int32_t AddPluginFileType(vcPluginInfo* info, uint32_t type, const char* name, const char* mimeType,
                          const char* extensions, uint32_t formatId, uint32_t flags);
