// Finding plugins: the directory of unpacked linked plugins first, then the
// program's "Plugins" folder (or, for a linked program, its own folder).
// Files ending in ".vcp" (any case) are loaded at once, or deferred when
// their name begins with "_" or the skip list names them; a deferred plugin
// loads when an applet requires it by name.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"

struct vcPluginNode;

// Scans both directories; with `count` given only counts the plugin files
// (added to *count). The skip list is zero-separated names ending with an
// empty name, or null. 0, or ERR_USERABORT when the start-up was stopped.
vcErrorCode ScanPlugins(const char* programPath, const char* skipList, uint32_t* count);
// One directory; a directory that cannot be opened holds no plugins. A
// plugin that fails to load is reported ("failed" and the reason) and the
// scan goes on.
vcErrorCode ScanPluginDir(const char* directory, const char* skipList, uint32_t* count);
// Loads one file. ERR_USERABORT when a plugin of that name is present
// already (loaded, or deferred while loadDeferred is 0; the node goes to
// *node); a deferred node of that name is loaded now when loadDeferred is
// 1. Otherwise OpenPluginBinary's result.
vcErrorCode AddPluginFile(const char* path, uint32_t loadDeferred, vcPluginNode** node);
// Makes the plugin `name` (".vcp" optional) available at least at
// version.revision: loads it when deferred, registers a library kept for
// this moment, and calls its RequirePlugin once. ERR_REQUIREPLUGIN
// ("name.vcp" or "name.vcp v.r" in the message buffer), a load error, or
// RequirePlugin's result.
vcErrorCode RequirePluginByName(vcState* L, const char* name, int32_t version, int32_t revision,
                                uint32_t skipRequire, uint32_t adaptersOnly, uint32_t registerLibraryNow,
                                vcPluginOption* options, uint32_t* requireFlags);
