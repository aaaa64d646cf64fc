// The base table: the player's functions that every plugin receives in
// InitPlugin, one header and sixteen sub-tables in their fixed order. A slot
// whose service is not built yet holds a placeholder that returns the slot's
// failure value; no slot is ever null.
#pragma once

#include "plugins/kit/vcplugin.h"

const vcAPIBase* GetAPIBase();

// The placeholders' failure values, for tests: 0 (also null and "nothing"),
// -1, ERR_UNSUPPORTEDFEAT, or 0.0 for slots that return a double.
enum vcPlaceholderKind : char {
    PLACEHOLDER_ZERO = 'z',
    PLACEHOLDER_MINUSONE = 'm',
    PLACEHOLDER_UNSUPPORTED = 'u',
    PLACEHOLDER_DOUBLE = 'd',
};
// The kind of a slot's placeholder, or 0 when the slot holds a real
// function (sub-table by its position in the header, 0 = vcCRTBase).
char GetPlaceholderKind(int subTable, int slot);
