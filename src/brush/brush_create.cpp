/*
 * Makes brushes of one colour for scripts, and copies of existing brushes for callers such as the
 * detaching of layers. CmdCreateBrush settles all arguments and the display first, then deletes an
 * old brush of the same number, then lets CreateBrushBitMaps do the work. DuplicateBrush collects
 * the copied bitmaps and user data before AddBrush links the new record, so a failure never leaves
 * a half-made brush in the list.
 */
#include "brush/brush_create.h"

#include "brush/brush.h"
#include "core/runtime/object_data.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "media/codecs/image_source.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "surface/effects/copy_bitmap.h"

int CmdCreateBrush(vcState* L) {
    CheckArgCount(L, 3, 5, 0, 0);
    vcObjectId id = CheckNewObjectId(L, 1);
    const int32_t width = ToInt32Saturated(CheckNumber(L, 2));
    const int32_t height = ToInt32Saturated(CheckNumber(L, 3));
    const uint32_t color = GetStackTop(L) >= 4 ? ToUInt32Saturated(CheckNumber(L, 4)) : 0u;
    // Comes before DeleteBrush, so a call with a bad size does not cost the script its existing
    // brush.
    if (width < 1 || height < 1) return ERR_BADDIMENSIONS;
    int32_t wantAlpha = 0, wantMask = 0, clear = 0, hardware = 0, smooth = 0;
    vcObjectId displayId{};
    if (GetStackTop(L) >= 5) {
        CheckTable(L, 5);
        int present = 0;
        // Options the table lacks keep their initial 0; present is not looked at.
        GetTableFieldInt(L, 5, "alphachannel", &wantAlpha, &present);
        GetTableFieldInt(L, 5, "mask", &wantMask, &present);
        GetTableFieldInt(L, 5, "clear", &clear, &present);
        GetTableFieldInt(L, 5, "hardware", &hardware, &present);
        GetTableFieldInt(L, 5, "smoothscale", &smooth, &present);
        GetTableFieldObjectId(L, 5, "display", &displayId, &present);
    }
    if (wantAlpha && wantMask) return ERR_WRONGUSAGE;
    vcDisplay* display = nullptr;
    // The display matters only for a hardware brush; for a software one the option is ignored.
    if (hardware)
        if (vcErrorCode err = GetDisplayForBitMaps(displayId, &display)) return err;
    // Only a script-chosen number can already be in use; an automatic id names no older brush. Not
    // strict, because usually there is nothing to delete, while a locked brush or the current
    // output device still stops the command.
    if (!id.pointer)
        if (vcErrorCode err = DeleteBrush(L, id, 0)) return err;
    vcBrush* made = nullptr;
    if (vcErrorCode err = CreateBrushBitMaps(&id, width, height, color, wantMask, wantAlpha, clear, 0, hardware,
                                             smooth, display, &made))
        return err;
    return PushNewObjectId(L, made);
}

vcErrorCode DuplicateBrush(vcState* L, vcBrush* source, vcObjectId* destId, int hardware, int smoothScale,
                           vcDisplay* display, vcBrush** out) {
    if (!(DisplayAdapterFlags() & DISPLAYADAPTER_VIDEOBITMAPS)) hardware = 0;
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    if (int32_t err = CopyBitMapArea(source->bitmap, source->mask, source->alpha, 0, 0, source->width,
                                     source->height, hardware, smoothScale, source->display, display, &bitmap,
                                     &mask, &alpha))
        return err;
    // The copies belong to this function until AddBrush succeeds, so both later error paths free
    // them.
    auto freeCopies = [&] {
        if (bitmap) FreeColorBitMap(bitmap);
        if (mask) FreeMask(mask);
        if (alpha) FreeAlphaChannel(alpha);
    };
    vcObjectDataEntry* data = nullptr;
    if (vcErrorCode err = CopyObjectDataEntries(L, source->dataList, &data)) {
        freeCopies();
        return err;
    }
    const bool video = IsAdapterVideoBitMap(bitmap);
    // A copy of a software vector brush is a plain bitmap brush; a copy
    // shares the image source (with a reference of its own) exactly when it
    // keeps it.
    const int32_t kind = source->hardware ? source->kind : BRUSHKIND_BITMAP;
    const bool keepsSource = kind == BRUSHKIND_VECTOR && source->source;
    const vcObjectId displayId = display ? GetObjectHeaderId(display) : vcObjectId{};
    vcBrush* b = nullptr;
    if (vcErrorCode err = AddBrush(destId, kind, source->width,
                                   source->height, source->width, source->transformed,
                                   keepsSource ? source->source : nullptr, bitmap, source->keyColor, mask, alpha,
                                   display ? &displayId : nullptr, &b)) {
        FreeObjectDataEntries(L, data);
        freeCopies();
        return err;
    }
    if (video) {
        b->hardware = 1;
        b->display = display;
        // A hardware source hands on its recorded bits; for a software source they follow from the
        // planes the copy came with.
        b->hardwareExtras = source->hardware ? source->hardwareExtras
                                             : (mask ? BRUSHHW_MASK : 0u) | (alpha ? BRUSHHW_ALPHA : 0u);
    } else {
        // AddBrush stored the id of any display given, which must not stay on a software copy.
        b->displayId = {};
    }
    b->smoothScale = source->smoothScale;
    b->loader = source->loader;
    b->dataList = data;
    // Taken only after AddBrush succeeded, so the error paths have no reference to give back.
    // FreeBrushContents releases one for each brush that holds the source.
    if (keepsSource) RetainImageSource(b->source);
    if (out) *out = b;
    return 0;
}
