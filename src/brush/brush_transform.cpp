/*
 * Scales, turns and redraws pictures through 2x2 matrices held as four doubles, with the scale
 * factors at 0 and 3. ApplyMatrixToBitMaps works out the bounding box and then copies, scales,
 * transforms or redraws, depending on the mode and the matrix. ScaleBrushImage and
 * TransformBrushCore collect their result in a vcNewImage and pass it to Replace, which changes
 * the brush only when a bitmap was made. Vector brushes are drawn from their image source rather
 * than from their present pixels, so repeated scaling does not add up resampling loss.
 */
#include "brush/brush_transform.h"

#include <algorithm>
#include <cmath>

#include "brush/brush.h"
#include "brush/brush_process.h"
#include "media/codecs/image_source.h"
#include "scene/bgpic.h"
#include "scene/display_options.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "surface/effects/copy_bitmap.h"
#include "surface/effects/scale_bitmap.h"
#include "surface/effects/transform_bitmap.h"
#include "surface/scale_rotate_matrix.h"

namespace {

// An axis-aligned scale without mirroring. A negative factor, as in {-1, 0, 0, 1}, is a flip and
// must take the full transform; a factor of 0 still counts as plain and ends as a side of 1.
bool PlainScale(const double m[4]) { return m[1] == 0 && m[2] == 0 && m[0] >= 0 && m[3] >= 0; }

// A side scaled by a factor, truncated toward zero, at least 1 and in range.
int32_t ScaledSide(int32_t side, double factor) {
    const double v = std::trunc(double(side) * factor);
    // Written as a negated test so that NaN is caught too. A side of 5 at factor 0.1 gives 0.5,
    // truncated to 0 and raised to 1.
    if (!(v >= 1)) return 1;
    // Limited before the cast, because converting a double beyond the int32_t range is undefined.
    return v >= double(INT32_MAX) ? INT32_MAX : int32_t(v);
}

}  // namespace

void GetTransformedSize(const double m[4], int32_t width, int32_t height, int32_t* newWidth, int32_t* newHeight) {
    if (!PlainScale(m)) {
        GetTransformedExtent(m, width, height, newWidth, newHeight, nullptr, nullptr);
        return;
    }
    if (IsIdentityMatrix(m)) {
        *newWidth = width;
        *newHeight = height;
        return;
    }
    const vcDisplay* d = GetDisplayListState()->currentDisplay;
    // Takes the display's stored size, since multiplying by a ratio can lose a pixel: a bgpic 100
    // wide at ratio 0.29 gives 28.999..., truncated to 28, where scaleWidth holds 29. The factors
    // are compared exactly so that just the display's own ratios match.
    if (d && d->layerScale && d->scaleWidth > 0 && d->scaleHeight > 0 && d->bgpic && m[0] == d->scaleRatioX &&
        m[3] == d->scaleRatioY && width == d->bgpic->width && height == d->bgpic->height) {
        *newWidth = d->scaleWidth;
        *newHeight = d->scaleHeight;
        return;
    }
    *newWidth = ScaledSide(width, m[0]);
    *newHeight = ScaledSide(height, m[3]);
}

vcErrorCode ApplyMatrixToBitMaps(vcState* L, int32_t mode, vcImageSource* source, vcBitMap* bitmap,
                                 vcBitMap* mask, vcBitMap* alpha, int32_t srcX, int32_t srcY, int32_t x, int32_t y,
                                 int32_t width, int32_t height, const double anchors[2], const double matrix[4],
                                 int32_t smooth, vcDisplay* display, vcBitMap** outBitMap, vcBitMap** outMask,
                                 vcBitMap** outAlpha, int32_t* outX, int32_t* outY, int32_t* outWidth,
                                 int32_t* outHeight) {
    int32_t boxX = 0, boxY = 0;
    // The anchors affect only the position. The size comes from GetTransformedSize, which has its
    // own rounding rules for plain scales.
    GetTransformedBounds(x, y, width, height, matrix, &boxX, &boxY, nullptr, nullptr, anchors[0], anchors[1]);
    int32_t newW = 0, newH = 0;
    GetTransformedSize(matrix, width, height, &newW, &newH);
    newW = std::max(newW, 1);
    newH = std::max(newH, 1);
    // Captures by reference, so it reports the sizes as they stand when it is called, including
    // those TransformBitMap sets later. It runs on success only; an error leaves the outputs
    // unwritten.
    auto report = [&] {
        if (outX) *outX = boxX;
        if (outY) *outY = boxY;
        if (outWidth) *outWidth = newW;
        if (outHeight) *outHeight = newH;
        return vcErrorCode(0);
    };
    // SIZEONLY, like any unknown mode, stops here with position and size but no bitmaps.
    if (mode != APPLYMATRIX_RESAMPLE && mode != APPLYMATRIX_RERENDER) return report();
    vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
    int32_t err = 0;
    // Comes before the mode test, so RERENDER with the identity copies the present bitmaps too.
    // RenderVectorBrush steps around this when the brush is not at its source's size.
    if (IsIdentityMatrix(matrix)) {
        err = CopyBitMapArea(bitmap, mask, alpha, srcX, srcY, width, height, 0, 0, display, display, &b, &m, &a);
    } else if (mode == APPLYMATRIX_RERENDER) {
        int32_t shiftX = 0, shiftY = 0;
        // Measured from the origin without anchors, because the source needs the offset of the
        // drawing itself and not its place on the display. With a flip such as {-1, 0, 0, 1} the
        // box lies left of the origin and shiftX is negative.
        GetTransformedBounds(0, 0, width, height, matrix, &shiftX, &shiftY, nullptr, nullptr, 0, 0);
        vcImageFrameRequest request{};
        std::copy(matrix, matrix + 4, request.matrix);
        request.x = shiftX;
        request.y = shiftY;
        request.width = newW;
        request.height = newH;
        vcImageFrameResult result{};
        err = source ? GetImageSourceFrame(L, source, &request, &result) : ERR_WRONGUSAGE;
        b = result.bitmap;
        m = result.mask;
        a = result.alpha;
    } else if (PlainScale(matrix)) {
        err = ScaleBitMap(bitmap, mask, alpha, srcX, srcY, nullptr, width, height, newW, newH, smooth, display, &b,
                          &m, &a);
        if (!err && !b && !m && !a) err = ERR_BITMAP;  // nothing made
    } else {
        int32_t tw = 0, th = 0;
        err = TransformBitMap(bitmap, mask, alpha, srcX, srcY, width, height, matrix, smooth, display, &b, &m, &a,
                              &tw, &th);
        // The transform's own size replaces the estimate, so the reported size matches the bitmaps
        // made.
        if (!err) {
            newW = tw;
            newH = th;
        }
    }
    if (err) return err;
    // Passes each plane to the caller, who then owns it, or frees it when the caller gave no place
    // for it.
    auto hand = [](vcBitMap* made, vcBitMap** out, void (*freeFn)(vcBitMap*)) {
        if (out) *out = made;
        else if (made) freeFn(made);
    };
    hand(b, outBitMap, FreeColorBitMap);
    hand(m, outMask, FreeMask);
    hand(a, outAlpha, FreeAlphaChannel);
    return report();
}

namespace {

// Has no destructor, so its planes must reach Replace, which gives them to the brush or frees
// them.
struct vcNewImage {
    vcBitMap* bitmap = nullptr;
    vcBitMap* mask = nullptr;
    vcBitMap* alpha = nullptr;
    int32_t width = 0, height = 0;
};

// The vector brush's source drawn through a matrix with a bounding box at
// (0, 0) (diagonal, non-negative), at exactly width x height.
vcErrorCode DrawVectorSource(vcState* L, vcBrush* b, const double matrix[4], int32_t width, int32_t height,
                             vcNewImage* out) {
    vcImageFrameRequest request{};
    std::copy(matrix, matrix + 4, request.matrix);
    request.width = width;
    request.height = height;
    vcImageFrameResult result{};
    if (vcErrorCode err = GetImageSourceFrame(L, b->source, &request, &result)) return err;
    *out = {result.bitmap, result.mask, result.alpha, width, height};
    return 0;
}

// A vector brush drawn anew from its source through the matrix (relative
// to the source's own size). The identity copies the brush's bitmaps only
// while they are the source's size; a brush scaled before is drawn again.
vcErrorCode RenderVectorBrush(vcState* L, vcBrush* b, const double matrix[4], int32_t sourceW, int32_t sourceH,
                              vcNewImage* out) {
    if (IsIdentityMatrix(matrix) && (b->width != sourceW || b->height != sourceH))
        return DrawVectorSource(L, b, matrix, sourceW, sourceH, out);
    const double anchors[2] = {0, 0};
    return ApplyMatrixToBitMaps(L, APPLYMATRIX_RERENDER, b->source, b->bitmap, b->mask, b->alpha, 0, 0, 0, 0,
                                sourceW, sourceH, anchors, matrix, 0, b->display, &out->bitmap, &out->mask,
                                &out->alpha, nullptr, nullptr, &out->width, &out->height);
}

// The size that a vector brush's matrix is relative to. It falls back to the brush's own size when
// there is no source or the source reports no positive sides, because the callers divide by the
// result.
void SourceSize(const vcBrush* b, int32_t* w, int32_t* h) {
    *w = b->width;
    *h = b->height;
    if (!b->source) return;
    int32_t sw = 0, sh = 0;
    GetImageSourceSize(b->source, &sw, &sh);
    if (sw > 0 && sh > 0) {
        *w = sw;
        *h = sh;
    }
}

// A result without a bitmap is refused and its leftover planes are freed, which keeps the brush's
// old picture. The transformed mark is set on each vector redraw, even one through the identity.
vcErrorCode Replace(vcBrush* b, const vcNewImage& made, bool vector) {
    if (!made.bitmap) {
        if (made.mask) FreeMask(made.mask);
        if (made.alpha) FreeAlphaChannel(made.alpha);
        return ERR_BITMAP;
    }
    ReplaceBrushBitMaps(b, made.bitmap, made.mask, made.alpha, made.width, made.height);
    if (vector) b->transformed = 1;
    return 0;
}

}  // namespace

vcErrorCode ScaleBrushImage(vcState* L, vcBrush* b, int32_t width, int32_t height, int32_t smooth) {
    // Holds for vector brushes too: no redraw takes place and the transformed mark is not touched.
    if (width == b->width && height == b->height) return 0;
    // Refused here rather than by the scaler's tables, which have a smaller
    // limit and would report memory instead of the bitmap.
    if (int64_t(width) * height > int64_t(INT32_MAX) / 4) return ERR_BITMAP;
    vcNewImage made;
    if (b->kind == BRUSHKIND_VECTOR) {
        int32_t sw = 0, sh = 0;
        // The factors are relative to the source, not to the present picture. With a source 200
        // wide, a brush now 50 wide and 100 asked for, the factor is 0.5 and not 2.
        SourceSize(b, &sw, &sh);
        // Drawn at the asked size: the size of the matrix product would be
        // truncated (100 x (29 / 100) gives 28.999...).
        const double matrix[4] = {double(width) / sw, 0, 0, double(height) / sh};
        if (vcErrorCode err = DrawVectorSource(L, b, matrix, width, height, &made)) return err;
        return Replace(b, made, true);
    }
    if (int32_t err = ScaleBitMap(b->bitmap, b->mask, b->alpha, 0, 0, nullptr, b->width, b->height, width, height,
                                  smooth, b->display, &made.bitmap, &made.mask, &made.alpha))
        return err;
    // ScaleBitMap takes the target sides as plain inputs, so they are entered here for Replace.
    made.width = width;
    made.height = height;
    return Replace(b, made, false);
}

vcErrorCode TransformBrushCore(vcState* L, vcObjectId id, const double matrix[4], int32_t smooth) {
    vcBrush* b = nullptr;
    // This lookup has no output test. Callers must run CheckBrushNotOutput first, as
    // CmdRotateBrush and CmdTransformBrush do.
    if (vcErrorCode err = FindBrushById(L, id, &b, FIND_MODIFY | FIND_HARDWARE)) return err;
    vcNewImage made;
    if (b->kind == BRUSHKIND_VECTOR) {
        // The source is drawn at the brush's present scale times the matrix,
        // so a brush scaled before keeps its size under a turn.
        int32_t sw = 0, sh = 0;
        SourceSize(b, &sw, &sh);
        // A source of 200 x 100 shown at 100 x 100 gives fx = 0.5 and fy = 1, so the matrix {0, 1,
        // -1, 0} becomes {0, 0.5, -1, 0}: the source is first brought to its present scale, then
        // turned.
        const double fx = double(b->width) / sw, fy = double(b->height) / sh;
        const double scaled[4] = {matrix[0] * fx, matrix[1] * fx, matrix[2] * fy, matrix[3] * fy};
        if (vcErrorCode err = RenderVectorBrush(L, b, scaled, sw, sh, &made)) return err;
        return Replace(b, made, true);
    }
    // A bitmap brush takes the full transform for any matrix, plain scales included, and
    // TransformBitMap fills in the new size itself.
    if (int32_t err = TransformBitMap(b->bitmap, b->mask, b->alpha, 0, 0, b->width, b->height, matrix, smooth,
                                      b->display, &made.bitmap, &made.mask, &made.alpha, &made.width, &made.height))
        return err;
    return Replace(b, made, false);
}
