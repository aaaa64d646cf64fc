// The plugin list: one node per plugin file found, in the order found.
// A node holds a handle once its plugin is loaded; deferred files wait
// without one until an applet requires them. The handle owns the info
// record and the shared object.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"
#include "core/vm/value.h"

struct vcPluginHandle {
    uint32_t capabilities;  // word 0 of the info record after InitPlugin
    vcPluginInfo* info;
    // The shared object; null for a record made inside the process (tests),
    // which the caller owns.
    void* library;
};

constexpr int PLUGIN_NAME_SIZE = 256;
constexpr int PLUGIN_PATH_SIZE = 1024;

struct vcPluginNode {
    vcPluginNode* next;
    uint32_t capabilities;   // 0 until loaded
    vcPluginHandle* handle;  // null while deferred
    char name[PLUGIN_NAME_SIZE];  // file name with extension, without a leading "_"
    char path[PLUGIN_PATH_SIZE];
    uint32_t required;       // RequirePlugin has been called
};

struct vcPluginListState {
    vcPluginNode* pluginList;
};
vcPluginListState* GetPluginListState();

// The file name of a path: the part behind its last '/'.
const char* FileNameOf(const char* path);

// Appends a zeroed node with the name and path; null without memory.
vcPluginNode* AppendPluginNode(const char* name, const char* path);
// The node of that file name (without regard to case), or null.
vcPluginNode* FindPluginNode(const char* name);
// The node whose loaded plugin has this record, or null.
vcPluginNode* FindPluginNodeByInfo(const vcPluginInfo* info);

vcPluginInfo* GetPluginInfo(vcPluginHandle* handle);

// The loaded plugins for plugins (vcPluginBase): one allocation of
// {next, info} elements in list order; null when none is loaded or memory
// is short.
vcPluginArrayElement* GetPluginArray();
void FreePluginArray(vcPluginArrayElement* array);
void SetPluginDisabled(vcPluginInfo* info, intptr_t value);
void SetPluginUserWord2(vcPluginInfo* info, intptr_t value);
intptr_t GetPluginUserWord(vcPluginInfo* info);

// A record made inside the process (tests, in-process adapters) entered as
// a loaded plugin under its module name. 0 or ERR_MEM.
int AddLoadedPlugin(vcPluginInfo* info);
// Drops its node; the record is not closed.
void RemoveLoadedPlugin(vcPluginInfo* info);
// The first loaded, enabled plugin whose module name equals the name
// without regard to case; null when there is none.
vcPluginInfo* FindLoadedPlugin(const char* moduleName);
// Forgets every node without calling any plugin (tests).
void ResetLoadedPlugins();

// LoadPlugin's request: the file (".vcp" added), the least version and
// revision, and the options handed to the plugin's RequirePlugin.
struct vcPluginLoadRequest {
    const char* file = nullptr;
    int32_t version = 0;
    int32_t revision = 0;
    uint32_t skipRequire = 0;
    vcPluginOption* extra = nullptr;
};
// Loading a plugin file belongs to the plugin host, which sets the loader
// when the program starts; the system library's LoadPlugin calls it.
using vcPluginFileLoader = vcErrorCode (*)(vcState* L, const vcPluginLoadRequest& request);
void SetPluginFileLoader(vcPluginFileLoader load);
// The loader's result; ERR_UNSUPPORTEDFEAT when no plugin host is linked.
vcErrorCode LoadPluginFile(vcState* L, const vcPluginLoadRequest& request);
