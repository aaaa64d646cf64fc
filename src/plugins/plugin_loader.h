// Opening and closing plugin files. Opening one: the shared object, its two
// mandatory exports, InitPlugin with the base table, the name and
// host-version checks, and the exports each capability bit promises. Loader
// plugins then enter the loader list of their capability unless they asked
// to serve only where a list names them.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcPluginHandle;

// 0 with the capability word and a new handle, or ERR_MEM, ERR_DLOPEN
// (the dynamic loader's text, or the file name of a path that does not fit),
// ERR_LOADPLUGIN (display name), ERR_NEWVCPLUGIN ("%d.%d"), ERR_PLUGINSYMBOL
// (export name), ERR_PLUGINTYPE (capabilities in hexadecimal), or the loader
// list's error. A failure after InitPlugin accepted calls ClosePlugin; every
// failure closes the shared object again, takes the plugin out of every
// adapter list and puts back the adapters it replaced.
vcErrorCode OpenPluginBinary(const char* path, uint32_t* capabilities, vcPluginHandle** handle);

// Takes the plugin out of every adapter list and every adapter it is
// installed as, ClosePlugin (through the bridge for kind 2), then closes
// the shared object and frees the record and the handle.
void UnloadPlugin(vcPluginHandle* handle);
// Every node in list order: the host-owned file types and saver arrays of
// a loaded plugin, the plugin itself, the node. Clears the display adapter.
void UnloadAllPlugins();

// The capability bits the host knows.
constexpr uint32_t PLUGINCAPS_KNOWN = 0x7FFFF;
