// Loader lists: which loaders ("inbuilt", "native", "plugin", "default" or a
// plugin's module name) may serve a request, and the plugins a list names.
// The plugin list itself belongs to the plugin loader; until it exists the
// loaded plugins are entered here with AddLoadedPlugin.
#pragma once

#include <cstdint>

#include "plugins/plugin_info.h"

// Enters a loaded plugin, in load order (the plugin loader's list later).
int AddLoadedPlugin(vcPluginInfo* info);
void RemoveLoadedPlugin(vcPluginInfo* info);
// The first loaded, enabled plugin whose module name equals the name
// without regard to case; null when there is none.
vcPluginInfo* FindLoadedPlugin(const char* moduleName);

// Enters the plugins that a "|"-separated list names in the loader list of
// the capability (once each) and marks them activatedByList. Nothing for a
// null, empty or "default" list or a bit without a list.
void ActivateLoaders(const char* list, uint32_t capability);
// 1 when the list lets the loader serve; "native" and "inbuilt" only when
// named; other names when named or, with the wildcard, when "plugin" is.
int IsLoaderAllowed(const char* list, const char* name, uint32_t wildcard);
// 0 for a null, empty or "default" list, else IsLoaderAllowed without the
// wildcard.
int IsLoaderListed(const char* list, const char* name);
// 1 for a null or empty name, "default", "inbuilt" or "native".
int IsBuiltinLoaderName(const char* name);

// Back to no loaded plugins (tests, shutdown).
void ResetLoadedPlugins();
