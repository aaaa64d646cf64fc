// The font rows of GetAttribute: the same answers for displays (their
// current font), layers, text objects and font objects.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcFont;
struct vcState;

enum : int32_t {
    ATTRFONTASCENDER = 30,
    ATTRFONTDESCENDER = 31,
    ATTRFONTNAME = 32,
    ATTRFONTSIZE = 33,
    ATTRFONTSCALABLE = 34,
    ATTRFONTAA = 35,
};

// 1 when `attribute` is one of the font attributes.
int IsFontAttribute(int32_t attribute);
// Pushes the answer of a font attribute (1 value): the ascender is the
// font's baseline, the descender its height minus that. ERR_UNKNOWNATTR
// for any other attribute.
int PushFontAttribute(vcState* L, const vcFont* font, int32_t attribute);
// A font object (type FONT) by id: FindFontById's errors, else as above.
int GetFontObjectAttribute(vcState* L, vcObjectId id, int32_t attribute);
