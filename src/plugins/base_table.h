// The base table: the player's functions that every plugin receives in
// InitPlugin, one header and sixteen sub-tables in their fixed order. Every
// slot holds a function of the player, of a linked library, or an adapter
// between the plugin's view and the player's; no slot is ever null.
#pragma once

#include "core/abi/vcplugin.h"

const vcAPIBase* GetAPIBase();
