// Loader lists: which loaders ("inbuilt", "native", "plugin", "default" or a
// plugin's module name) may serve a request, and the plugins a list names.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"

// The loaded plugin of a module name (the plugin list fills it in); null
// until then, so a list names no plugin.
void SetLoadedPluginFinder(vcPluginInfo* (*find)(const char* moduleName));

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
// Whether a walk of a loader list passes the plugin by: disabled, waiting
// for the applet to require it (flag bit 0x1 of its capability's word), not
// allowed by the list, or (with listedRule) entered by a list that this one
// is not.
bool SkipLoaderPlugin(const vcPluginInfo* info, const char* loaders, uint32_t capability, bool listedRule);
// Loader kinds beside plugins: the built-in code and the platform's own.
constexpr intptr_t LOADER_INBUILT = 0;
constexpr intptr_t LOADER_NATIVE = 1;
// "inbuilt" for LOADER_INBUILT, "native" for LOADER_NATIVE, else the module
// name of the plugin (a vcPluginInfo) the loader word holds.
const char* GetLoaderName(intptr_t loader);
