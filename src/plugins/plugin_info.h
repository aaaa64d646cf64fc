// The record through which the player and a plugin meet, with the
// capability bits and entry-point layouts: all defined by the plugin kit,
// which plugins compile as well.
#pragma once

#include "core/runtime/tag_item.h"
#include "plugins/kit/vcplugin.h"
