/*
 * Carries out script commands that free a brush, set the mask mode and alpha intensity, and read a
 * brush's attributes. Freeing and reading go by id through DeleteBrush and FindBrushById; the two
 * blit settings touch no brush and go to the runtime attributes instead.
 */
#include "brush/brush_commands.h"

#include "brush/brush.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/runtime_attrs.h"
#include "core/streams/loader_lists.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/graphics/graphics_library.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace {

// Attribute codes the brush rows answer.
enum : int32_t {
    ATTRWIDTH = 0,
    ATTRHEIGHT = 1,
    ATTRTRANSPARENTCOLOR = 5,
    ATTRTYPE = 9,
    ATTRHASMASK = 16,
    ATTRHASALPHA = 17,
    ATTRHARDWARE = 73,
    ATTRDISPLAY = 85,
    ATTRLOADER = 91,
};

}  // namespace

int CmdFreeBrush(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    // Strict, so freeing a brush that does not exist is reported to the script.
    return DeleteBrush(L, CheckObjectId(L, 1), 1);
}

int CmdSetMaskMode(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    SetRuntimeAttrs(nullptr, uint32_t(GRAPHICSTAG_MASKMODE), uint32_t(ToInt32Saturated(CheckNumber(L, 1))), 0u);
    return 0;
}

int CmdSetAlphaIntensity(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const double level = CheckPercentArg(L, 1, 255, 0, nullptr);
    const int32_t value = ToInt32Saturated(level);
    // Checked before anything is set, so a level out of range leaves the current intensity as it
    // was.
    if (value < ALPHAINTENSITY_VANILLACOPY || value > 255) return ERR_WRONGUSAGE;
    SetRuntimeAttrs(nullptr, uint32_t(GRAPHICSTAG_ALPHAINTENSITY), uint32_t(value), 0u);
    return 0;
}

// Reads without FIND_MODIFY, so a locked brush can be asked too and layers are not detached.
// FIND_HARDWARE lets hardware brushes answer.
int GetBrushAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcBrush* b;
    // A brush the script freed is gone for it, also while layers keep it.
    if (vcErrorCode err = FindBrushById(L, id, &b, FIND_HARDWARE)) return err;
    switch (attribute) {
    case ATTRWIDTH: PushNumber(L, b->width); return 1;
    case ATTRHEIGHT: PushNumber(L, b->height); return 1;
    case ATTRTRANSPARENTCOLOR: PushNumber(L, b->keyColor); return 1;
    case ATTRTYPE: PushNumber(L, b->kind); return 1;
    case ATTRHASMASK:
        // A hardware brush may have no separate planes, so its hardwareExtras bits answer instead
        // of the pointers; the alpha case does the same.
        PushNumber(L, b->hardware ? (b->hardwareExtras & BRUSHHW_MASK) != 0 : b->mask != nullptr);
        return 1;
    case ATTRHASALPHA:
        PushNumber(L, b->hardware ? (b->hardwareExtras & BRUSHHW_ALPHA) != 0 : b->alpha != nullptr);
        return 1;
    case ATTRHARDWARE: PushNumber(L, b->hardware); return 1;
    case ATTRDISPLAY:
        if (b->display) return PushObjectId(L, GetObjectHeaderId(b->display));
        PushNumber(L, -1);
        return 1;
    // The loader field holds an integer stored in a pointer, so it is converted back and not
    // dereferenced.
    case ATTRLOADER: PushString(L, GetLoaderName(reinterpret_cast<intptr_t>(b->loader))); return 1;
    default: return ERR_UNKNOWNATTR;
    }
}
