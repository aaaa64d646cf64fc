/*
 * Script commands that choose where drawing goes and that run the double buffer. Each one checks
 * its argument count, reads its arguments with their defaults, and passes them on to the scene
 * functions, whose result it returns. Commands that act on the current display fetch it first and
 * return the error if that fails.
 */
#include "brush/output_commands.h"

#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "display/display_commands.h"
#include "scene/bgpic.h"
#include "scene/double_buffer.h"
#include "scene/output_selection.h"
#include "surface/display.h"

namespace {

// Shared by the mask and alpha commands, which differ only in outputKind. The arguments are id,
// type and frame, with a brush as the default type.
int SelectPlane(vcState* L, uint32_t outputKind) {
    CheckArgCount(L, 1, 3, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t type = OptInteger(L, 2, OBJTYPE_BRUSH);
    // An animation has no default frame, so leaving out the third argument is an error instead of
    // frame 0.
    if (type == OBJTYPE_ANIM && GetStackTop(L) < 3) return ERR_MISSINGPARAMTR;
    const int32_t frame = OptInteger(L, 3, 0);
    return SelectOutputTarget(L, uint32_t(type), id, outputKind, frame, 0, 0);
}

}  // namespace

int CmdSelectBrush(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t mode = OptInteger(L, 2, SELMODE_NORMAL);
    const int32_t combo = OptInteger(L, 3, 0);
    return SelectOutputTarget(L, OBJTYPE_BRUSH, id, OUTPUTKIND_BRUSH, 0, mode, combo);
}

int CmdSelectMask(vcState* L) { return SelectPlane(L, OUTPUTKIND_MASK); }

int CmdSelectAlphaChannel(vcState* L) { return SelectPlane(L, OUTPUTKIND_ALPHA); }

int CmdSelectBGPic(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    const int32_t mode = OptInteger(L, 2, SELMODE_LAYERS);
    const int32_t combo = OptInteger(L, 3, 0);
    // Layers is the default mode. Every other mode draws into the picture itself and so needs a
    // real id.
    if (mode != SELMODE_LAYERS) return SelectOutputTarget(L, OBJTYPE_BGPIC, CheckObjectId(L, 1), OUTPUTKIND_BRUSH,
                                                          0, mode, combo);
    vcBGPic* bgpic = nullptr;
    // Nil is accepted in layers mode only and passes a null bgpic on to SelectBGPicLayers.
    if (GetValueType(L, 1) != VMT_NIL)
        if (vcErrorCode err = FindBGPicById(L, CheckObjectId(L, 1), &bgpic, 0)) return err;
    return SelectBGPicLayers(L, bgpic);
}

int CmdEndSelect(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    // Refused while double buffering is active, which CmdEndDoubleBuffer ends, and when output
    // already goes to the display.
    if (d->doubleBufferActive || d->outputKind == OUTPUTKIND_DISPLAY) return ERR_WRONGUSAGE;
    return EndOutputSelection(L, d, 0);
}

int CmdBeginDoubleBuffer(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    const int32_t hardware = ToInt32Saturated(OptNumber(L, 1, 0));
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    return BeginDoubleBuffer(L, d, hardware);
}

int CmdFlip(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    // Without an argument sync is 1. Numbers outside the 32-bit range are held at its limits.
    const int32_t sync = ToInt32Saturated(OptNumber(L, 1, 1));
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    return FlipDoubleBuffer(L, d, sync);
}

int CmdEndDoubleBuffer(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    return StopDoubleBuffering(L, d);
}
