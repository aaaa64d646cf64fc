/*
 * Builds a new picture from a brush's bitmap, mask and alpha channel and puts it in place of the
 * old one. The commands check their arguments, get the brush from FindBrushToChange, and pass
 * through Distort or CropTo, which hand the results to ReplaceBrushBitMaps. An error before that
 * last step leaves the old picture in place. Trimming is a crop to the box that VisibleBounds
 * measures.
 */
#include "brush/brush_area_commands.h"

#include <algorithm>
#include <cstdint>

#include "brush/brush.h"
#include "brush/brush_process.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "pixel/distort/distort.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/effects/copy_bitmap.h"
#include "surface/effects/distort_bitmap.h"
#include "surface/effects/effect_frame.h"

namespace {

// The four distortions: parameters from argument 2 on, the flag after the
// last possible one.
int Distort(vcState* L, int32_t method, int minArgs, int maxParams) {
    // The id, up to maxParams numbers and the flag. For the perspective command that is 9 to 10
    // arguments, with the flag always at position 10.
    CheckArgCount(L, minArgs, maxParams + 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t flag = OptInteger(L, maxParams + 2, 0);
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushToChange(L, id, &b)) return err;
    // Sixteen because the perspective case expands its 8 numbers to 16; the other methods take at
    // most 10.
    double params[16];
    int32_t count = 0;
    // Stops at maxParams so that the flag is not read as a parameter. Fewer arguments give a
    // smaller count, down to 0 for the polar command.
    for (int i = 2; i <= GetStackTop(L) && count < maxParams; ++i) params[count++] = CheckNumber(L, i);
    if (method == DISTORT_PERSPECTIVE) {
        // Each corner's source position, then its new one.
        const double corners[8] = {0, 0, double(b->width), 0, double(b->width), double(b->height), 0,
                                   double(b->height)};
        // A separate array, since the first corner's four values would overwrite params[2] and
        // params[3] before the second corner reads them. For a 100 by 50 brush, corner 2 puts
        // (100, 50) into pairs[8] and [9], and x3, y3 from params[4] and [5] into pairs[10] and
        // [11].
        double pairs[16];
        for (int c = 0; c < 4; ++c) {
            pairs[c * 4] = corners[c * 2];
            pairs[c * 4 + 1] = corners[c * 2 + 1];
            pairs[c * 4 + 2] = params[c * 2];
            pairs[c * 4 + 3] = params[c * 2 + 1];
        }
        std::copy(pairs, pairs + 16, params);
        count = 16;
    }
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t w = 0, h = 0;
    if (int32_t err = DistortBitMap(b->bitmap, b->mask, b->alpha, b->width, b->height, method, count, params, flag,
                                    &bitmap, &mask, &alpha, &w, &h))
        return err;
    ReplaceBrushBitMaps(b, bitmap, mask, alpha, w, h);
    return 0;
}

// The area copied into new bitmaps that replace the brush's.
vcErrorCode CropTo(vcBrush* b, int32_t x, int32_t y, int32_t w, int32_t h) {
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    // The zeros and null displays ask for a software copy without smooth scaling.
    if (int32_t err = CopyBitMapArea(b->bitmap, b->mask, b->alpha, x, y, w, h, 0, 0, nullptr, nullptr, &bitmap,
                                     &mask, &alpha))
        return err;
    ReplaceBrushBitMaps(b, bitmap, mask, alpha, w, h);
    return 0;
}

// The smallest rectangle {left, top, right, bottom} holding every visible
// pixel; right < left when there is none.
void VisibleBounds(const vcBrush* b, int32_t box[4]) {
    // Starting at the far end of the range, so brushes of any width trim.
    box[0] = box[1] = INT32_MAX;
    // If no pixel is visible these values survive, and right -1 below left INT32_MAX tells the
    // caller so.
    box[2] = box[3] = -1;
    const vcEffectPlane mask = MaskPlane(b->mask), alpha = AlphaPlane(b->alpha);
    // With neither plane every pixel counts as visible, so the box is the whole brush.
    if (!mask.pixels && !alpha.pixels) {
        box[0] = box[1] = 0;
        box[2] = b->width - 1;
        box[3] = b->height - 1;
        return;
    }
    for (int64_t y = 0; y < b->height; ++y)
        for (int64_t x = 0; x < b->width; ++x) {
            // The mask holds 8 pixels a byte, leftmost in the highest bit: x = 10 is byte 1, bit
            // 0x20. In an alpha channel any value above 0 counts as visible. The mask decides if
            // both planes exist.
            const bool shown = mask.pixels ? (mask.pixels[y * mask.rowBytes + (x >> 3)] & (0x80 >> (x & 7))) != 0
                                           : alpha.pixels[y * alpha.rowBytes + x] != 0;
            if (!shown) continue;
            box[0] = std::min(box[0], int32_t(x));
            box[1] = std::min(box[1], int32_t(y));
            box[2] = std::max(box[2], int32_t(x));
            box[3] = std::max(box[3], int32_t(y));
        }
}

}  // namespace

int CmdBarrelDistortBrush(vcState* L) { return Distort(L, DISTORT_BARREL, 4, 10); }
int CmdPolarDistortBrush(vcState* L) { return Distort(L, DISTORT_POLAR, 1, 6); }
int CmdArcDistortBrush(vcState* L) { return Distort(L, DISTORT_ARC, 2, 4); }
int CmdPerspectiveDistortBrush(vcState* L) { return Distort(L, DISTORT_PERSPECTIVE, 9, 8); }

int CmdCropBrush(vcState* L) {
    CheckArgCount(L, 5, 5, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t xArg = ToInt32Saturated(CheckNumber(L, 2)), yArg = ToInt32Saturated(CheckNumber(L, 3));
    int32_t w = ToInt32Saturated(CheckNumber(L, 4)), h = ToInt32Saturated(CheckNumber(L, 5));
    if (w < 1 || h < 1) return ERR_BADDIMENSIONS;
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushToChange(L, id, &b)) return err;
    // Special position codes are resolved with the requested size, before it is clipped, and so
    // before the test for negative coordinates.
    const int32_t x = ResolveSpecialX(xArg, w, b->width, 0), y = ResolveSpecialY(yArg, h, b->height, 0);
    if (x < 0 || y < 0) return ERR_NEGCOORDS;
    if (x >= b->width || y >= b->height) return ERR_COORDSRANGE;
    // The start lies inside the brush by now, so at least one pixel remains: x = 80 and w = 50 in
    // a width of 100 give 20.
    w = std::min(w, b->width - x);
    h = std::min(h, b->height - y);
    return CropTo(b, x, y, w, h);
}

int CmdTrimBrush(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushToChange(L, CheckObjectId(L, 1), &b)) return err;
    int32_t box[4];
    // Needed for a brush without planes: width 10 and height 0 would give the box {0, 0, 9, -1},
    // which the test of left and right below lets through.
    if (b->height < 1) return ERR_TRANSBRUSH;
    VisibleBounds(b, box);
    if (box[2] < box[0]) return ERR_TRANSBRUSH;
    // The box edges are inclusive, hence the + 1.
    const int32_t w = box[2] - box[0] + 1, h = box[3] - box[1] + 1;
    // A brush that is visible up to all its edges keeps its bitmaps and is not copied.
    if (box[0] != 0 || box[1] != 0 || w != b->width || h != b->height)
        if (vcErrorCode err = CropTo(b, box[0], box[1], w, h)) return err;
    // Offsets are in the coordinates of the untrimmed brush, so a script can draw the smaller one
    // at the old place.
    PushNumber(L, box[0]);
    PushNumber(L, box[1]);
    return 2;
}
