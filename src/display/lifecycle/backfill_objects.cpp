#include "display/lifecycle/backfill_objects.h"

#include "brush/bgpic_create.h"
#include "core/applet/applet.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/runtime_attrs.h"
#include "core/vm/api.h"
#include "core/vm/value.h"
#include "display/monitors.h"
#include "scene/bgpic.h"
#include "surface/display.h"

namespace {

// Calls the command registered under `name` (lower case) with the
// arguments push() pushes (it returns their count); with `made` the id the
// command returns for a new object goes there. 0, the command's error, or
// ERR_UNSUPPORTEDFEAT when no library registered the command (or there is
// no VM). Textures and pictures are brush and bgpic commands, reached
// through the globals as a script reaches them; their errors are the
// caller's result, not the script's error handler's.
template <typename Push>
vcErrorCode CallCommand(vcState* L, const char* name, vcObjectId* made, Push push) {
    if (!L) return ERR_UNSUPPORTEDFEAT;
    const int top = GetStackTop(L);
    PushString(L, name);
    GetTable(L, VM_GLOBALSINDEX);
    if (GetValueType(L, -1) != VMT_FUNCTION) {
        SetStackTop(L, top);
        return ERR_UNSUPPORTEDFEAT;
    }
    const int nargs = push();
    vcErrorCode err = ProtectedCommandCall(L, nargs, made ? 1 : 0);
    if (!err && made) *made = {0, GetValueType(L, -1) == VMT_LIGHTUSERDATA ? GetUserData(L, -1) : nullptr};
    SetStackTop(L, top);
    return err;
}

// The brush of a texture or picture: loaded from "brushfile" (quietly, with
// a picture's transparent colour) or copied from brush "brush".
vcErrorCode MakeBackfillBrush(vcState* L, const vcBackfillOptions* backfill, vcObjectId* brush) {
    if (!backfill->brushFile[0]) {
        const vcErrorCode err = CallCommand(L, "copybrush", brush, [&] {
            PushNumber(L, backfill->brush);
            PushNil(L);
            return 2;
        });
        // Without the brush library there is no brush to find.
        return err == ERR_UNSUPPORTEDFEAT ? ObjectNotFound({backfill->brush, nullptr}, ERR_FINDBRUSH) : err;
    }
    uint32_t quiet = 0;
    GetRuntimeAttrs(nullptr, RTATTR_QUIET, &quiet, 0u);
    SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
    vcErrorCode err = CallCommand(L, "loadbrush", brush, [&] {
        PushNil(L);
        PushString(L, backfill->brushFile);
        if (backfill->kind != 4 || backfill->pictureTransparency == -1) return 2;
        PushNumber(L, backfill->pictureTransparency);
        return 3;
    });
    SetRuntimeAttrs(nullptr, RTATTR_QUIET, quiet, 0u);
    return err;
}

}  // namespace

vcErrorCode CreateBackfillObjects(vcState* L, vcDisplay* d, const vcBackfillOptions* backfill,
                                  int32_t* titleHeight) {
    *titleHeight = 0;
    int32_t mw = 0, mh = 0;
    if (vcErrorCode err = GetMonitorGeometry(d, nullptr, nullptr, &mw, &mh)) return err;
    // The built-in back end reports no title bar over full-screen windows.
    const int32_t width = mw, height = mh - *titleHeight;
    const uint32_t colour = backfill->startColor == 0xFFFFFFFFu ? 0 : backfill->startColor;
    if (backfill->kind == 3 || backfill->kind == 4) {
        vcObjectId brush{};
        if (vcErrorCode err = MakeBackfillBrush(L, backfill, &brush)) return err;
        d->backfillBrushId = brush;
        auto pushBrush = [&] { return PushObjectId(L, brush); };
        if (backfill->kind == 4 && backfill->scalePicture)
            if (vcErrorCode err = CallCommand(L, "scalebrush", nullptr, [&] {
                    pushBrush();
                    PushNumber(L, width);
                    PushNumber(L, height);
                    PushNumber(L, backfill->smoothScale);
                    return 4;
                }))
                return err;
        vcObjectId bgpic{};
        vcErrorCode err = backfill->kind == 3 ? CallCommand(L, "createtexturedbgpic", &bgpic, [&] {
            PushNil(L);
            pushBrush();
            PushNumber(L, width);
            PushNumber(L, height);
            return 4;
        })
                                              : CallCommand(L, "createbgpic", &bgpic, [&] {
            PushNil(L);
            PushNumber(L, width);
            PushNumber(L, height);
            PushNumber(L, colour);
            return 4;
        });
        if (err) return err;
        d->backfillBGPicId = bgpic;
        if (backfill->kind == 4) return DrawBrushOntoBGPic(L, brush, bgpic, backfill->pictureX, backfill->pictureY);
        return 0;
    }
    vcBGPicFill fill{};
    if (backfill->kind == 2) {
        fill.type = FILLGRADIENT;
        fill.gradient.style = 2;
        fill.gradient.startColor = backfill->startColor;
        fill.gradient.endColor = backfill->endColor;
        fill.gradient.centerX = fill.gradient.centerY = fill.gradient.balance = 0.5;
    } else {
        fill.type = FILLCOLOR;
        fill.color = colour;
    }
    vcBGPic* b = nullptr;
    if (vcErrorCode err = CreateFillBGPic({0, d}, &fill, width, height, &b)) return err;
    d->backfillBGPicId = GetObjectHeaderId(b);
    return 0;
}

void FreeBackfillBrush(vcState* L, vcDisplay* d) {
    if (!d->backfillBrushId.number && !d->backfillBrushId.pointer) return;
    const vcObjectId brush = d->backfillBrushId;
    d->backfillBrushId = vcObjectId{};
    // Gone already (the script may free every brush) is no error here.
    CallCommand(L, "freebrush", nullptr, [&] { return PushObjectId(L, brush); });
}
