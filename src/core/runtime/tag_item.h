// Tag lists: {tag, value} pairs ending with tag 0. Values are pointer-sized
// so that a tag can carry an address. Plugins build the same lists, so the
// record is the plugin kit's.
#pragma once

#include "plugins/kit/vcplugin.h"
