/*
 * Applies a 2x2 matrix to an image, or mirrors one in place, and picks the cheapest exact way to
 * do it. TransformBitMap first offers a video bitmap to the display adapter and otherwise
 * classifies the matrix. Identity, half turns and mirrors become a copy that FlipBitMap then
 * flips, while quarter turns and general matrices fill a vcTransformJob for a pixel kernel. The
 * classification compares with process-wide reference matrices, which are filled on first use if
 * start-up has not done so. New bitmaps stay owned by the call until they are handed to the
 * outputs, so that an error can free them all.
 */
#include "surface/effects/transform_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "pixel/kernels/flip_pixels.h"
#include "pixel/kernels/transform_pixels.h"
#include "surface/adapter_bitmap.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "surface/effects/copy_bitmap.h"
#include "surface/effects/effect_frame.h"
#include "surface/scale_rotate_matrix.h"

namespace {

// The enum below indexes both this array and vcRotationMatrices::turns, so the three must keep one
// order.
constexpr double kTurnAngles[7] = {90, 180, 270, 360, -90, -180, -270};
enum { TURN_90, TURN_180, TURN_270, TURN_360, TURN_M90, TURN_M180, TURN_M270 };

// Quarter1 and Quarter2 end up as job.quarterTurn 1 and 2; a matrix that matches no special case
// is General.
enum class vcTurn { General, Identity, Half, Quarter1, Quarter2, MirrorX, MirrorY };

// The turns are compared by their bytes, so a matrix that differs from a reference in the last
// bit, or in the sign of a zero, does not match and may fall through to General. The mirrors are
// compared by value, so -0.0 counts as 0 there.
vcTurn Classify(const double matrix[4]) {
    const vcRotationMatrices* refs = GetRotationMatrices();
    if (!refs->ready) InitRotationMatrices();
    auto is = [&](int i) { return std::memcmp(matrix, refs->turns[i], sizeof refs->turns[i]) == 0; };
    if (is(TURN_360)) return vcTurn::Identity;
    // Angles that mean the same turn are tested separately, because their sines and cosines may be
    // rounded differently.
    if (is(TURN_180) || is(TURN_M180)) return vcTurn::Half;
    if (is(TURN_90) || is(TURN_M270)) return vcTurn::Quarter1;
    if (is(TURN_270) || is(TURN_M90)) return vcTurn::Quarter2;
    // Mirrors are flips: the interpolating kernel samples at pixel corners,
    // which would shift a mirrored image by one column or row.
    if (matrix[1] == 0 && matrix[2] == 0) {
        if (matrix[0] == -1 && matrix[3] == 1) return vcTurn::MirrorX;
        if (matrix[0] == 1 && matrix[3] == -1) return vcTurn::MirrorY;
    }
    return vcTurn::General;
}

// Converting a double outside the int32_t range, or NaN, is undefined in C++, so NaN (the only
// value unequal to itself) becomes 0 and the rest is clamped before the cast.
int32_t Saturate(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// An absent bitmap counts as inside. The sums are made in 64 bits so that a large x plus width
// cannot wrap; negative values are not caught here and TransformBitMap tests them itself.
bool Inside(const vcBitMap* b, int32_t x, int32_t y, int32_t width, int32_t height) {
    return !b || (int64_t(x) + width <= b->width && int64_t(y) + height <= b->height);
}

template <typename T>
void Store(T* out, T value) {
    if (out) *out = value;
}

// An adapter that transforms its own video bitmaps makes the result. 1
// when it did, 0 to go on in software, or 1522.
int32_t TransformInAdapter(const vcBitMap* bitmap, int32_t width, int32_t height, const double matrix[4],
                           int32_t smooth, vcDisplay* display, int32_t resultWidth, int32_t resultHeight,
                           vcBitMap** made) {
    if (!QueryBitMapAttr(bitmap, BITMAPATTR_VIDEO) ||
        !(QueryAdapterCaps(ADAPTERCAP_TRANSFORMEDVIDEO) & ADAPTERCAP_TRANSFORMEDVIDEO))
        return 0;
    vcVideoBitMapRequest request{};
    request.bitmap = const_cast<vcBitMap*>(bitmap);
    request.width = width;
    request.height = height;
    request.smooth = uint32_t(smooth);
    std::memcpy(request.matrix, matrix, sizeof request.matrix);
    request.transform = 1;
    request.display = display;
    *made = AllocColorBitMap(resultWidth, resultHeight, BITMAPALLOC_VIDEO, &request);
    return *made ? 1 : AdapterRefusal();
}

}  // namespace

vcRotationMatrices* GetRotationMatrices() {
    // Static storage starts zeroed, so ready is false until InitRotationMatrices has run.
    static vcRotationMatrices matrices;
    return &matrices;
}

void InitRotationMatrices() {
    vcRotationMatrices* refs = GetRotationMatrices();
    for (int i = 0; i < 7; ++i) InitScaleRotateMatrix(refs->turns[i], 0, 0, 1, 1, 1.0, 1.0, kTurnAngles[i]);
    // Set only after all seven matrices are filled, since Classify trusts the table once it sees
    // the flag.
    refs->ready = true;
}

// Maps the four corners and takes the box around them. With {0, 1, -1, 0} and 40 x 30, x runs from
// -30 to 0 and y from 0 to 40, giving 30 x 40 with minX -30. Scaled sizes round to the nearest
// whole number, halves downwards: 12.6 gives ceil(12.1) = 13, 12.5 gives 12.
void GetTransformedExtent(const double matrix[4], int32_t width, int32_t height, int32_t* outWidth,
                          int32_t* outHeight, double* minX, double* minY) {
    const double a = matrix[0], b = matrix[1], c = matrix[2], d = matrix[3];
    // The corners are whole numbers already: + 0.5 and truncation keep them.
    const double cx[4] = {0, double(width), double(width), 0}, cy[4] = {0, 0, double(height), double(height)};
    double loX = 0, hiX = 0, loY = 0, hiY = 0;
    // The first corner is the origin, which a finite matrix leaves at (0, 0), so the least x and y
    // are never above 0.
    for (int i = 0; i < 4; ++i) {
        const double x = a * cx[i] + c * cy[i], y = b * cx[i] + d * cy[i];
        if (i == 0 || x < loX) loX = x;
        if (i == 0 || x > hiX) hiX = x;
        if (i == 0 || y < loY) loY = y;
        if (i == 0 || y > hiY) hiY = y;
    }
    *outWidth = Saturate(std::ceil(hiX - loX - 0.5));
    *outHeight = Saturate(std::ceil(hiY - loY - 0.5));
    if (minX) *minX = loX;
    if (minY) *minY = loY;
}

int32_t FlipBitMap(vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width, int32_t height,
                   int32_t direction) {
    if (!Inside(bitmap, 0, 0, width, height) || !Inside(mask, 0, 0, width, height) ||
        !Inside(alpha, 0, 0, width, height))
        return ERR_WRONGUSAGE;
    vcFlipJob job{};
    const vcEffectPlane maskPlane = MaskPlane(mask), alphaPlane = AlphaPlane(alpha);
    uint8_t* scratch = nullptr;
    // Only a left-for-right flip of a mask needs the spare row. It is allocated before the lock so
    // that running out of memory leaves nothing to unlock, and max keeps the request at one byte
    // or more.
    if (mask && direction != 0) {
        scratch = static_cast<uint8_t*>(AllocHostMem(size_t(std::max(maskPlane.rowBytes, 1)), 0));
        if (!scratch) return ERR_MEM;
    }
    vcBitMapLock lock{};
    // The last step that can fail: up to here no pixel has changed, so an error leaves the images
    // as they were.
    if (bitmap && !LockBitMapPixels(bitmap, 0, &lock)) {
        FreeHostMem(scratch);
        return ERR_LOCKBMAP;
    }
    // Without a bitmap the pixel fields stay zero and the job carries the planes alone.
    if (bitmap) {
        job.pixels = lock.pixels;
        job.rowLength = lock.rowLength;
        job.bytesPerPixel = lock.bytesPerPixel;
    }
    job.width = width;
    job.height = height;
    job.mask = maskPlane.pixels;
    job.maskRowSize = maskPlane.rowBytes;
    job.alpha = alphaPlane.pixels;
    job.alphaRowSize = alphaPlane.rowBytes;
    job.direction = direction;
    job.scratch = scratch;
    FlipPixels(&job);
    if (bitmap) UnlockBitMapPixels(&lock);
    FreeHostMem(scratch);
    return 0;
}

int32_t TransformBitMap(const vcBitMap* bitmap, const vcBitMap* mask, const vcBitMap* alpha, int32_t srcX,
                        int32_t srcY, int32_t width, int32_t height, const double matrix[4], int32_t smooth,
                        vcDisplay* targetDisplay, vcBitMap** outBitMap, vcBitMap** outMask, vcBitMap** outAlpha,
                        int32_t* outWidth, int32_t* outHeight) {
    if (srcX < 0 || srcY < 0 || width < 1 || height < 1 || !Inside(bitmap, srcX, srcY, width, height) ||
        !Inside(mask, srcX, srcY, width, height) || !Inside(alpha, srcX, srcY, width, height))
        return ERR_WRONGUSAGE;
    int32_t resultWidth = 0, resultHeight = 0;
    double minX = 0, minY = 0;
    GetTransformedExtent(matrix, width, height, &resultWidth, &resultHeight, &minX, &minY);
    // A strongly shrinking matrix can give an empty box: one pixel scaled by 0.4 gives ceil(-0.1)
    // = 0, which is raised to 1 here.
    resultWidth = std::max(resultWidth, 1);
    resultHeight = std::max(resultHeight, 1);

    // The adapter is asked before the matrix is classified, so even a plain copy of a video bitmap
    // may be made by it. This returns before temp and made exist, so there is nothing to free.
    if (bitmap) {
        vcBitMap* video = nullptr;
        const int32_t result = TransformInAdapter(bitmap, width, height, matrix, smooth, targetDisplay, resultWidth,
                                                  resultHeight, &video);
        if (result == 1) {
            vcEffectBitMaps made{video, nullptr, nullptr};
            HandOverEffectBitMaps(&made, outBitMap, outMask, outAlpha);
            Store(outWidth, resultWidth);
            Store(outHeight, resultHeight);
            return 0;
        }
        if (result) return result;
    }
    const vcTurn turn = Classify(matrix);

    // temp holds the read-back copy of a video source, made the results; each later error leaves
    // through fail, which frees both.
    vcEffectBitMaps temp{}, made{};
    auto fail = [&](int32_t error) {
        FreeEffectBitMaps(&temp);
        FreeEffectBitMaps(&made);
        return error;
    };
    const vcBitMap* source = bitmap;
    if (bitmap && IsAdapterVideoBitMap(bitmap)) {
        // Read whole, so that the area keeps its place in the copy.
        if (const int32_t error = ReadBackVideoBitMap(bitmap, &temp)) return fail(error);
        source = temp.bitmap;
        // The alpha channel read back with the video bitmap takes the place of the caller's for
        // the rest of the call.
        if (temp.alpha) alpha = temp.alpha;
    }

    // The flips work in place on the fresh copy, so the source is untouched. A half turn is both
    // flips: in a 4 x 3 image pixel (0, 0) goes to (0, 2) upside down and then to (3, 2) left for
    // right.
    if (turn == vcTurn::Identity || turn == vcTurn::Half || turn == vcTurn::MirrorX || turn == vcTurn::MirrorY) {
        resultWidth = width;
        resultHeight = height;
        if (const int32_t error = CopyBitMapArea(source, mask, alpha, srcX, srcY, width, height, 0, 0, nullptr,
                                                 nullptr, &made.bitmap, &made.mask, &made.alpha))
            return fail(error);
        int32_t error = 0;
        if (turn == vcTurn::Half || turn == vcTurn::MirrorY)
            error = FlipBitMap(made.bitmap, made.mask, made.alpha, width, height, 0);
        if (!error && (turn == vcTurn::Half || turn == vcTurn::MirrorX))
            error = FlipBitMap(made.bitmap, made.mask, made.alpha, width, height, 1);
        if (error) return fail(error);
    } else {
        const bool quarter = turn != vcTurn::General;
        // The sides are swapped exactly instead of relying on the computed box.
        if (quarter) {
            resultWidth = height;
            resultHeight = width;
        }
        if (source) {
            made.bitmap = AllocColorBitMap(resultWidth, resultHeight, 0, nullptr);
            if (!made.bitmap) return fail(ERR_BITMAP);
        }
        // An alpha channel takes precedence and then no mask is made. A general matrix without
        // alpha gets a mask even if the source has none, because the corners of the box must be
        // hidden; a quarter turn fills its box and needs one only for a given mask.
        const bool withAlpha = alpha != nullptr, withMask = !alpha && (!quarter || mask);
        if (const int32_t error = AllocEffectPlanes(resultWidth, resultHeight, withMask, withAlpha, &made))
            return fail(error);

        // The last two entries move the box so that its least corner lands on (0, 0): with minX
        // -30, 30 is added to each x. job.matrix points at this array, so it must live until the
        // kernel has run.
        const double full[6] = {matrix[0], matrix[1], matrix[2], matrix[3], -minX, -minY};
        vcTransformJob job{};
        job.matrix = full;
        job.srcX = srcX;
        job.srcY = srcY;
        job.srcWidth = width;
        job.srcHeight = height;
        job.dstWidth = resultWidth;
        job.dstHeight = resultHeight;
        job.smooth = smooth;
        job.quarterTurn = turn == vcTurn::Quarter1 ? 1 : turn == vcTurn::Quarter2 ? 2 : 0;
        const vcEffectPlane srcMask = MaskPlane(mask), dstMask = MaskPlane(made.mask);
        // Mask pixels are bits, so the pointer can only be moved down by rows and the column stays
        // in job.srcX; the alpha pointer below moves by srcX bytes as well.
        if (srcMask.pixels) {
            job.srcMask = srcMask.pixels + int64_t(srcY) * srcMask.rowBytes;
            job.srcMaskRowSize = srcMask.rowBytes;
        }
        job.dstMask = dstMask.pixels;
        job.dstMaskRowSize = dstMask.rowBytes;
        const vcEffectPlane srcAlpha = AlphaPlane(alpha), dstAlpha = AlphaPlane(made.alpha);
        if (srcAlpha.pixels) {
            job.srcAlpha = srcAlpha.pixels + int64_t(srcY) * srcAlpha.rowBytes + srcX;
            job.srcAlphaRowSize = srcAlpha.rowBytes;
        }
        job.dstAlpha = dstAlpha.pixels;
        job.dstAlphaRowSize = dstAlpha.rowBytes;

        vcEffectLock src(source, LOCKBITMAP_READ), dst(made.bitmap, 0);
        if (source) {
            // One pixel size on both sides, the area inside both locks.
            if (!src.Locked() || !dst.Locked() || src->bytesPerPixel != dst->bytesPerPixel ||
                src->width < int64_t(srcX) + width || src->height < int64_t(srcY) + height ||
                dst->width < resultWidth || dst->height < resultHeight) {
                // Both locks are released by hand because fail frees bitmaps they refer to while
                // the lock objects are still in scope.
                src.Unlock();
                dst.Unlock();
                return fail(ERR_LOCKBMAP);
            }
            const int64_t bpp = src->bytesPerPixel;
            job.srcPixels = static_cast<const uint8_t*>(src->pixels) + (int64_t(srcY) * src->rowLength + srcX) * bpp;
            job.dstPixels = dst->pixels;
            job.srcRowLength = src->rowLength;
            job.dstRowLength = dst->rowLength;
            job.format = src->format;
            job.bytesPerPixel = int32_t(bpp);
        }
        if (quarter)
            QuarterTurnPixels(&job);
        else
            TransformPixels(&job);
    }
    // The locks ended with the block above, so the read-back copy can be freed now.
    FreeEffectBitMaps(&temp);
    HandOverEffectBitMaps(&made, outBitMap, outMask, outAlpha);
    Store(outWidth, resultWidth);
    Store(outHeight, resultHeight);
    return 0;
}
