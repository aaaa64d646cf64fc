/*
 * Turns script arguments into calls on the text-object routines and hands the id of a newly made
 * object back to the script. Creating fills a record on the stack from the text and its options;
 * the object gets its own copy, so the record can end with the command. Copying clones an object
 * that is looked up first. Freeing, drawing, scaling and turning pass the id on, and the routine
 * behind them does the lookup.
 */
#include "text/text_object_commands.h"

#include "brush/object_args.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/graphics/attributes.h"
#include "text/font_attributes.h"
#include "text/font_cache.h"
#include "text/fonts/font_layer.h"
#include "text/text_layout.h"
#include "text/text_object.h"
#include "text/text_output_commands.h"

namespace {

int32_t IntArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }

}  // namespace

int CmdCreateTextObject(vcState* L) {
    CheckArgCount(L, 2, 5, 0, 0);
    vcObjectId id = CheckNewObjectId(L, 1);
    const char* text = CheckLString(L, 2, nullptr);
    vcTextRecord record;
    InitTextRecord(&record, text);
    bool table = false;
    if (vcErrorCode err = ReadTextOptions(L, 3, &record, &table)) return err;
    vcTextObject* made = nullptr;
    if (vcErrorCode err = CreateTextObjectFromRecord(L, &id, &record, &made)) return err;
    return PushNewObjectId(L, made);
}

int CmdDisplayTextObject(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    // The null transform makes the drawing routine read the options in argument 4 itself, over the
    // object's own scale and turn.
    return DisplayTextObjectAt(L, 0, id, IntArg(L, 2), IntArg(L, 3), nullptr, 0);
}

int CmdFreeTextObject(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return FreeTextObjectById(L, CheckObjectId(L, 1), 1);
}

int CmdCopyTextObject(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId sourceId = CheckObjectId(L, 1);
    vcObjectId dest = CheckNewObjectId(L, 2);
    vcTextObject* source = nullptr;
    if (vcErrorCode err = FindTextObjectById(L, sourceId, &source)) return err;
    // The source is found before anything is freed, so a missing source leaves the object at the
    // destination number alone. Copying a number onto itself is refused, because the free would
    // destroy the source before it is cloned. An automatic id names no existing object, so it
    // skips both steps.
    if (!dest.pointer) {
        if (dest == sourceId) return ERR_WRONGUSAGE;
        if (vcErrorCode err = FreeTextObjectById(L, dest, 0)) return err;
    }
    vcTextObject* made = nullptr;
    if (vcErrorCode err = CloneTextObjectForLayers(L, source, &dest, &made)) return err;
    return PushNewObjectId(L, made);
}

int CmdScaleTextObject(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    return TransformTextObject(L, CheckObjectId(L, 1), 0);
}

int CmdRotateTextObject(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    return TransformTextObject(L, CheckObjectId(L, 1), 1);
}

int GetTextObjectAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcTextObject* o = nullptr;
    if (vcErrorCode err = FindTextObjectById(L, id, &o)) return err;
    switch (attribute) {
    case ATTRWIDTH: PushNumber(L, o->width); return 1;
    case ATTRHEIGHT: PushNumber(L, o->height); return 1;
    case ATTRTEXT: PushString(L, o->record && o->record->text ? o->record->text : ""); return 1;
    // What is not answered above is asked of the font the text was laid out with, or of the
    // default font when the record has none.
    default: {
        const vcFont* font = o->record ? o->record->style.font : nullptr;
        return PushFontAttribute(L, font ? font : GetFontLayerState()->defaultFont, attribute);
    }
    }
}

// GetAttribute answers text objects here.
[[maybe_unused]] const bool kTextObjectAttributeRow =
    (SetAttributeReader(OBJTYPE_TEXTOBJECT, GetTextObjectAttribute), true);
