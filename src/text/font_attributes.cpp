/*
 * Answers font queries by pushing one value to the script. A single switch serves both font
 * objects, looked up by id, and the current font. The initialiser at the end registers a reader
 * for each route.
 */
#include "text/font_attributes.h"

#include "core/vm/api.h"
#include "display/graphics/attributes.h"
#include "text/font_cache.h"
#include "text/fonts/font_layer.h"

int IsFontAttribute(int32_t attribute) { return attribute >= ATTRFONTASCENDER && attribute <= ATTRFONTAA; }

int PushFontAttribute(vcState* L, const vcFont* font, int32_t attribute) {
    if (!font) return ERR_UNKNOWNATTR;
    switch (attribute) {
    case ATTRFONTASCENDER: PushNumber(L, font->baseline); return 1;
    // A height of 20 with a baseline of 15 gives 5.
    case ATTRFONTDESCENDER: PushNumber(L, font->height - font->baseline); return 1;
    case ATTRFONTNAME: PushString(L, font->name); return 1;
    case ATTRFONTSIZE: PushNumber(L, font->size); return 1;
    case ATTRFONTSCALABLE: PushNumber(L, font->scalable); return 1;
    case ATTRFONTAA: PushNumber(L, font->antiAlias); return 1;
    default: return ERR_UNKNOWNATTR;
    }
}

int GetFontObjectAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcFontObject* object;
    if (vcErrorCode err = FindFontById(id, &object)) return err;
    return PushFontAttribute(L, object->font, attribute);
}

// GetAttribute answers fonts, and a display's current font, here.
[[maybe_unused]] const bool kFontAttributeRows =
    (SetAttributeReader(OBJTYPE_FONT, GetFontObjectAttribute),
     SetCurrentFontAttributeReader([](vcState* L, int32_t attribute) {
         // -1 marks an attribute that is not about fonts, as distinct from ERR_UNKNOWNATTR, which
         // PushFontAttribute returns for a null font.
         return IsFontAttribute(attribute) ? PushFontAttribute(L, GetCurrentFont(), attribute) : -1;
     }),
     true);
