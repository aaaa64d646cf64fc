/*
 * Implements the script commands that create, free, open, close, resize and reconfigure displays.
 * Each command checks its arguments, reduces them to ids, numbers or a stack index, and returns
 * the result of the function that does the work. Creating, freeing, opening and closing take an
 * id, while the others act on the current display. An options index of 0 means that none were
 * given.
 */
#include "display/lifecycle/lifecycle_commands.h"

#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "display/display_commands.h"
#include "display/display_routing.h"
#include "display/graphics/scaled_size.h"
#include "display/lifecycle/display_attributes.h"
#include "display/lifecycle/display_close.h"
#include "display/lifecycle/display_create.h"
#include "display/lifecycle/display_open.h"
#include "display/lifecycle/display_size.h"
#include "display/monitors.h"
#include "scene/bgpic.h"
#include "surface/display.h"

namespace {

// An explicit nil counts as omitted, so a script can skip an optional argument and still give a
// later one.
bool Given(vcState* L, int index) { return GetValueType(L, index) != VMT_NONE && GetValueType(L, index) != VMT_NIL; }

// A side of ChangeDisplaySize: a number, or a percentage of the picture's side.
int32_t SizeArg(vcState* L, int index, int32_t pictureSide) {
    // With a picture side of 640, "50%" gives 320.
    if (GetValueType(L, index) == VMT_STRING) {
        int fraction = 0;
        return ToInt32Saturated(CheckPercentArg(L, index, pictureSide, 1, &fraction));
    }
    return ToInt32Saturated(CheckNumber(L, index));
}

}  // namespace

int CmdCreateDisplay(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const vcObjectId id = CheckNewObjectId(L, 1);
    const bool automatic = id.pointer != nullptr;
    const int32_t number = id.number;
    int table = 0;
    if (Given(L, 2)) {
        CheckTable(L, 2);
        table = 2;
    }
    vcDisplay* d;
    if (vcErrorCode err = CreateDisplayFromTable(L, number, automatic, table, &d)) return err;
    return PushNewObjectId(L, d);
}

int CmdFreeDisplay(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return DeleteDisplay(L, CheckObjectId(L, 1), 1);
}

int CmdOpenDisplay(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    int options = 0;
    // A table and a number both travel as index 2, and OpenDisplayById tells them apart.
    // CheckNumber runs here only for its type check.
    if (GetValueType(L, 2) == VMT_TABLE) options = 2;
    else if (Given(L, 2)) {
        CheckNumber(L, 2);
        options = 2;
    }
    return OpenDisplayById(L, id, options);
}

int CmdCloseDisplay(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return CloseDisplayById(L, CheckObjectId(L, 1));
}

int CmdChangeDisplaySize(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    // Centring an open window adds the frame to its width and height, so the frame sizes must be
    // known before the resize.
    if (!d->frameSizesKnown)
        if (vcErrorCode err = UpdateWindowFrameSizes(d)) return err;
    // Percentages and the aspect ratio refer to the picture, whose size can differ from the
    // window's under a scale mode.
    const int32_t pictureW = d->bgpic ? d->bgpic->width : d->width;
    const int32_t pictureH = d->bgpic ? d->bgpic->height : d->height;
    int32_t width = SizeArg(L, 1, pictureW), height = SizeArg(L, 2, pictureH);
    int32_t x = DISPLAY_CENTER, y = DISPLAY_CENTER, smooth = 0;
    if (GetValueType(L, 3) == VMT_TABLE) {
        GetTableFieldInt(L, 3, "x", &x, nullptr);
        GetTableFieldInt(L, 3, "y", &y, nullptr);
        GetTableFieldInt(L, 3, "smooth", &smooth, nullptr);
    } else if (Given(L, 3)) {
        smooth = ToInt32Saturated(CheckNumber(L, 3));
    }
    // Native sides are resolved first because the aspect ratio needs a real number for the other
    // side: a 640 x 480 picture at native width on a 1920-wide monitor gets height 1440.
    if (width == DISPLAY_NATIVE || height == DISPLAY_NATIVE) {
        int32_t mw = 0, mh = 0;
        if (vcErrorCode err = GetMonitorGeometry(d, nullptr, nullptr, &mw, &mh)) return err;
        if (width == DISPLAY_NATIVE) width = mw;
        if (height == DISPLAY_NATIVE) height = mh;
    }
    if (width == KEEPASPRAT || height == KEEPASPRAT)
        if (vcErrorCode err = ComputeScaledSize(pictureW, pictureH, &width, &height)) return err;
    // Sides below 1 are refused there with ERR_WRONGUSAGE.
    return ChangeDisplaySize(L, d, width, height, x, y, smooth);
}

int CmdSetDisplayAttributes(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    CheckTable(L, 1);
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    // Cleared before the worker runs, so the saved placement is dropped even when the worker
    // fails; ChangeDisplaySize drops it only on success.
    d->windowPlacementSaved = 0;
    return SetDisplayAttributesWorker(L, 1, d, 0);
}

int CmdChangeDisplayMode(vcState* L) {
    CheckArgCount(L, 1, 4, 0, 0);
    const int32_t mode = ToInt32Saturated(CheckNumber(L, 1));
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    // Omitted sides fall back to the window's size, not the picture's.
    const int32_t width = Given(L, 2) ? ToInt32Saturated(CheckNumber(L, 2)) : d->width;
    const int32_t height = Given(L, 3) ? ToInt32Saturated(CheckNumber(L, 3)) : d->height;
    int table = 0;
    if (Given(L, 4)) {
        CheckTable(L, 4);
        table = 4;
    }
    return ChangeDisplayMode(L, d, mode, width, height, table);
}
