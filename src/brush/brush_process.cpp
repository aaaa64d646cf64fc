/*
 * Looks up a brush for changing and swaps its bitmaps once a change is done. FindBrushToChange
 * runs the output test before the lookup, and ReplaceBrushBitMaps then takes ownership of the new
 * planes.
 */
#include "brush/brush_process.h"

#include "brush/brush.h"
#include "surface/bitmap.h"

vcErrorCode CheckBrushNotOutput(vcObjectId id) { return IsBrushOutputDevice(id) ? ERR_MODIFYABR : 0; }

vcErrorCode FindBrushToChange(vcState* L, vcObjectId id, vcBrush** out, uint32_t flags) {
    *out = nullptr;
    if (vcErrorCode err = CheckBrushNotOutput(id)) return err;
    return FindBrushById(L, id, out, flags);
}

vcErrorCode FindBrushToChange(vcState* L, vcObjectId id, vcBrush** out) {
    return FindBrushToChange(L, id, out, FIND_MODIFY | FIND_NOVECTOR);
}

void ReplaceBrushBitMaps(vcBrush* b, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width,
                         int32_t height) {
    ClearBrushHardwareIfSoftware(b, bitmap);
    // Only pointers that differ are freed, so a caller can hand back the present bitmap and
    // replace just the mask or alpha channel.
    if (b->bitmap && b->bitmap != bitmap) FreeColorBitMap(b->bitmap);
    if (b->mask && b->mask != mask) FreeMask(b->mask);
    if (b->alpha && b->alpha != alpha) FreeAlphaChannel(b->alpha);
    b->bitmap = bitmap;
    b->mask = mask;
    b->alpha = alpha;
    b->width = width;
    b->height = height;
}

int32_t GetBrushBitMaps(vcState* L, vcObjectId id, vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha,
                        int32_t* width, int32_t* height) {
    vcBrush* b = nullptr;
    // On 0 the outputs are left unwritten. On 1 the pointers still belong to the brush, so the
    // caller must not free them.
    if (FindBrushById(L, id, &b, 0) || b->kind == BRUSHKIND_VECTOR) return 0;
    if (bitmap) *bitmap = b->bitmap;
    if (mask) *mask = b->mask;
    if (alpha) *alpha = b->alpha;
    if (width) *width = b->width;
    if (height) *height = b->height;
    return 1;
}
