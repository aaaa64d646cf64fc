// vcVMBase: the VM's stack and argument API for plugins. Most slots are the
// API's own functions; these adapters fill the plugin's records and supply
// arguments a plugin does not pass.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"

// Slot 56: the object id of the argument into the caller's record.
vcPluginObjectId* VmCheckObjectId(vcPluginObjectId* out, vcState* L, int index);
// Slot 66: the index of the first equal entry, -1 when none is or the list
// is missing.
int VmFindStringInList(const char* s, const char* const* list);
// Slot 68: a file name argument (fonts are not looked up).
const char* VmCheckFileNameArg(vcState* L, int index);
