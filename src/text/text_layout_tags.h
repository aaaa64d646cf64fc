// The inline format tags of laid-out text: [b], [i], [u], [color=v],
// [shadow=colour,size,direction], [edge=colour,size] and their closing
// forms [/b] ... [/color]. Names compare without regard to case; values
// are numbers ($FF, %101, 0x1F, 12.5) or constants (#RED).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;
struct vcTextStyle;

// The colours that open [color] tags pushed; one entry per '[' of the text
// plus one is always enough.
struct vcColourStack {
    uint32_t* entries;
    size_t count;
};

// One tag value at text: the number, with *consumed the bytes used.
// *error: 0, ERR_VALUEEXPECTED (a string constant, a quote, no number),
// or LookupConstantName's ERR_SYNTAXERROR and ERR_FINDCST. Values from
// 2^31 up are unsigned 32-bit numbers (colours keep their top byte).
uint32_t ParseTagValue(vcState* L, const char* text, int* consumed, vcErrorCode* error);

// Reads the tag that text starts just after its '[' and applies it to
// the style (and the colour stack). *consumed: the bytes through its ']'.
// 0, ERR_UNKTEXTFMT, ERR_SQBRACKETCLOSE, ERR_TEXTARG, ERR_TEXTSYNTAX (a
// closing colour tag with nothing open), ERR_WRONGUSAGE (a shadow size
// outside 1..64 or a border size outside 1..8) or a value error.
vcErrorCode ReadTextTag(vcState* L, const char* text, vcTextStyle* style, vcColourStack* colours,
                        size_t* consumed);
