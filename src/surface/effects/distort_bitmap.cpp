/*
 * Distorts an image into newly made bitmaps. SolveDistortion runs first, from the sizes and
 * arguments alone, because its outWidth and outHeight decide how large the output must be; only
 * then are both bitmaps locked and the pixel and plane addresses filled in for DistortPixels. The
 * job carries the settings, the solution and the error code between the two stages.
 */
#include "surface/effects/distort_bitmap.h"

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "pixel/distort/distort.h"
#include "surface/effects/effect_frame.h"

int32_t DistortBitMap(const vcBitMap* bitmap, const vcBitMap* mask, const vcBitMap* alpha, int32_t width,
                      int32_t height, int32_t method, int32_t argCount, const double* args, int32_t flag,
                      vcBitMap** outBitMap, vcBitMap** outMask, vcBitMap** outAlpha, int32_t* outWidth,
                      int32_t* outHeight) {
    vcDistortImage source{width, height, nullptr, 0}, target{};
    vcDistortJob job{};
    job.method = method;
    job.argCount = argCount;
    job.args = args;
    job.source = &source;
    job.target = &target;
    job.smooth = flag;
    SolveDistortion(&job);
    if (job.error) return job.error;

    // The output is given one transparency plane. A source mask wins even beside an alpha channel;
    // with neither, flag 0 asks for a mask and any other flag for an alpha channel.
    const bool withMask = mask || (!alpha && !flag);
    vcEffectBitMaps made;
    if (const int32_t error = AllocEffectBitMaps(job.outWidth, job.outHeight, 0, withMask, !withMask, &made)) {
        FreeHostMem(job.coefficients);
        return error;
    }
    {
        vcEffectLock src(bitmap, LOCKBITMAP_READ), dst(made.bitmap, 0);
        // Source and output share one pixel layout; anything else cannot be
        // sampled safely.
        if (!src.Locked() || !dst.Locked() || src->format != dst->format || src->bytesPerPixel != dst->bytesPerPixel) {
            // Both locks end before the free, since dst still refers to made.bitmap and would
            // otherwise outlive it.
            src.Unlock();
            dst.Unlock();
            FreeEffectBitMaps(&made);
            FreeHostMem(job.coefficients);
            return ERR_LOCKBMAP;
        }
        // job already points at source and target, so filling them in here is enough to reach the
        // kernel.
        source.pixels = src->pixels;
        source.rowLength = src->rowLength;
        target = {job.outWidth, job.outHeight, dst->pixels, dst->rowLength};
        const vcEffectPlane srcMask = MaskPlane(mask), srcAlpha = AlphaPlane(alpha);
        const vcEffectPlane dstMask = MaskPlane(made.mask), dstAlpha = AlphaPlane(made.alpha);
        job.srcMask = srcMask.pixels;
        job.srcMaskRowBytes = srcMask.rowBytes;
        job.srcAlpha = srcAlpha.pixels;
        job.srcAlphaRowBytes = srcAlpha.rowBytes;
        job.dstMask = dstMask.pixels;
        job.dstMaskRowBytes = dstMask.rowBytes;
        job.dstAlpha = dstAlpha.pixels;
        job.dstAlphaRowBytes = dstAlpha.rowBytes;
        job.bytesPerPixel = src->bytesPerPixel;
        job.format = src->format;
        DistortPixels(&job);
    }
    // Tested after the block, when the lock objects are gone and the bitmaps can be freed. The
    // outputs are written only past this point, and none of them may be null.
    if (job.error) {
        FreeEffectBitMaps(&made);
        return job.error;
    }
    *outBitMap = made.bitmap;
    *outMask = made.mask;
    *outAlpha = made.alpha;
    *outWidth = job.outWidth;
    *outHeight = job.outHeight;
    return 0;
}
