/*
 * Applies effects to pictures by copying the fields of a locked bitmap into a job or argument list
 * and running the 16-bit or 32-bit kernel on it. Filters that can be aborted hold an undo copy,
 * and composite effects hand their own lock to the inner steps so that one copy covers the whole
 * chain. The fades first try a single pass over native 32-bit pixels and otherwise copy one
 * picture and mix the other into it. Shadows are built in a new alpha channel that goes through
 * the same convolution as the pictures, without a colour bitmap.
 */
#include "surface/effects/filter_bitmap.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/errors/error_codes.h"
#include "core/runtime/stoppable_rows.h"
#include "pixel/filters/color_adjust.h"
#include "pixel/filters/convolve.h"
#include "pixel/filters/filter_work.h"
#include "pixel/filters/swirl_ripple.h"
#include "pixel/filters/transition_kernels.h"
#include "pixel/kernels/alpha_blend.h"
#include "pixel/kernels/blend_row.h"
#include "pixel/kernels/effect_kernels.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/effects/color_bitmap.h"
#include "surface/effects/copy_bitmap.h"
#include "surface/effects/effect_frame.h"
#include "surface/plane_blit.h"

namespace {

using filter_work::HostBlock;

// out := second (or colour when second is null) blended into first by a,
// row by row; false, with nothing drawn, unless every picture is native
// 32-bit and can be locked.
bool MixNative32(vcBitMap* out, vcBitMap* first, vcBitMap* second, uint32_t colour, int32_t width, int32_t height,
                 int32_t a) {
    // All three locks end with the scope, on the refusal path too, so the caller can go on to lock
    // the same bitmaps again. The third one counts only when second is given.
    vcEffectLock target(out, 0), from(first, LOCKBITMAP_READ), with(second, LOCKBITMAP_READ);
    auto native = [&](const vcEffectLock& l) {
        return l.Locked() && l->format == PIXFMT_NATIVE32 && l->width >= width && l->height >= height;
    };
    // The check comes before the first write, so a false result leaves out untouched and the
    // caller can start its slower path from the beginning. The size test keeps the row loop inside
    // every picture.
    if (!native(target) || !native(from) || (second && !native(with))) return false;
    for (int64_t y = 0; y < height; ++y)
        MixRowNative32(static_cast<const uint32_t*>(from->pixels) + y * from->rowLength,
                       second ? static_cast<const uint32_t*>(with->pixels) + y * with->rowLength : nullptr, colour,
                       static_cast<uint32_t*>(target->pixels) + y * target->rowLength, a, width);
    return true;
}

}  // namespace

int32_t OilPaintBitMap(vcBitMap* bitmap, int32_t width, int32_t height, double radius) {
    vcEffectLock lock(bitmap, 0);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    const vcOilPaintJob job{lock->pixels, width, height, lock->rowLength, lock->format, NonNegative(radius)};
    // The copy reads the locked pixels, so it is made after the lock and before the kernel. This
    // effect changes no alpha channel, hence the empty plane.
    vcEffectUndo undo(*lock.Get(), {nullptr, 0}, width, height);
    int32_t error = 0;
    RunKernelForPixelSize(*lock.Get(), [&] { error = OilPaintPixels16(&job); },
                          [&] { error = OilPaintPixels32(&job); });
    return undo.Finish(error);
}

int32_t WaterRippleBitMap(vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width, int32_t height,
                          int32_t waveLength, int32_t amplitude, int32_t phase, double centreX, double centreY) {
    waveLength = std::max(waveLength, 1);
    centreX = std::clamp(NonNegative(centreX), 0.0, 1.0);
    centreY = std::clamp(NonNegative(centreY), 0.0, 1.0);
    const int64_t cells = int64_t(std::max(width, 0)) * std::max(height, 0);
    // An empty area still asks for one byte, so that a null block can only mean that memory ran
    // out. A 100 x 50 area has 5000 cells and takes 20000 bytes.
    HostBlock distances(size_t(cells) * sizeof(int32_t) + (cells ? 0 : 1));
    HostBlock sine(kRotationTableSize * sizeof(double));
    if (!distances.data || !sine.data) return ERR_MEM;
    vcEffectLock lock(bitmap, 0);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    if (width < 1 || height < 1) return 0;
    vcRippleJob job{};
    job.destination = lock->pixels;
    // The effect works on one bitmap, so the source and second row lengths repeat the
    // destination's, and only the destination pointers are set.
    job.sourceRowLength = job.secondRowLength = job.destinationRowLength = lock->rowLength;
    job.distances = static_cast<int32_t*>(distances.data);
    job.sine = static_cast<double*>(sine.data);
    job.waveLength = waveLength;
    job.amplitude = amplitude;
    job.phase = phase;
    job.width = width, job.height = height;
    job.format = lock->format;
    // Fractions become whole pixels by truncation: width 200 with centreX 0.25 gives column 50,
    // and 1.0 gives 200, one past the last column.
    job.centreX = int32_t(width * centreX);
    job.centreY = int32_t(height * centreY);
    job.radius = std::max(job.centreX, job.centreY);
    job.fadeDirection = 1;
    const vcEffectPlane m = MaskPlane(mask), a = AlphaPlane(alpha);
    job.destinationMask = m.pixels, job.destinationMaskRowSize = job.sourceMaskRowSize = m.rowBytes;
    job.destinationAlpha = a.pixels, job.destinationAlphaRowSize = job.sourceAlphaRowSize = a.rowBytes;
    int32_t error = 0;
    RunKernelForPixelSize(*lock.Get(), [&] {
        // The job must be complete before the tables are built, and they must exist before the
        // kernel runs. Building them inside the branches spares a 24-bit bitmap the work.
        BuildRippleTables(&job);
        error = RipplePixels16(&job, -1);
    }, [&] {
        BuildRippleTables(&job);
        error = RipplePixels32(&job, -1);
    });
    return error;
}

int32_t SwirlBitMap(vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width, int32_t height,
                    int32_t angle) {
    // The angle is held, not wrapped: 720 becomes 359 and not 0.
    angle = std::clamp(angle, -359, 359);
    HostBlock sine(kRotationTableSize * sizeof(double)), cosine(kRotationTableSize * sizeof(double));
    if (!sine.data || !cosine.data) return ERR_MEM;
    vcEffectLock lock(bitmap, 0);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    vcSwirlJob job{};
    job.destination = lock->pixels;
    job.sourceRowLength = job.secondRowLength = job.destinationRowLength = lock->rowLength;
    job.sine = static_cast<double*>(sine.data);
    job.cosine = static_cast<double*>(cosine.data);
    job.format = lock->format;
    job.width = width, job.height = height;
    const vcEffectPlane m = MaskPlane(mask), a = AlphaPlane(alpha);
    job.destinationMask = m.pixels, job.destinationMaskRowSize = job.sourceMaskRowSize = m.rowBytes;
    // The alpha channel is moved with the pixels (colour mode), not faded.
    job.destinationAlpha = a.pixels, job.destinationAlphaRowSize = job.sourceAlphaRowSize = a.rowBytes;
    // The sine and cosine blocks have to be in the job by now, as the tables belong to it and the
    // kernels get nothing but the job and the angle.
    InitRotationTables(&job);
    int32_t error = 0;
    RunKernelForPixelSize(*lock.Get(), [&] { error = SwirlPixels16(&job, angle); },
                          [&] { error = SwirlPixels32(&job, angle); });
    return error;
}

int32_t ContrastBitMap(vcBitMap* bitmap, int32_t width, int32_t height, int32_t sharpen, int32_t count,
                       vcBitMapLock* given) {
    // Without a pass to run the bitmap is not even locked, so no lock error can come back.
    if (count < 1) return 0;
    vcEffectLock lock(bitmap, 0, given);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    const vcBitMapLock& l = *lock.Get();
    const int32_t direction = sharpen ? 1 : -1;
    // Many passes may be cut short between two; one never is.
    std::optional<vcEffectUndo> undo;
    // The copy is made only for several passes under a lock taken here. With a given lock the
    // caller restores the pixels.
    if (count > 1 && !given) undo.emplace(l, vcEffectPlane{nullptr, 0}, width, height);
    const int64_t passBytes = int64_t(std::max(width, 0)) * std::max(height, 0) * l.bytesPerPixel;
    // One call of the lambda may cover several passes, and each is always run whole. passBytes
    // tells the runner how much one pass costs; a negative side counts as 0.
    const bool done = vcStoppableWork().Run(count, passBytes, [&](int64_t, int64_t passes) {
        for (int64_t i = 0; i < passes; ++i)
            RunKernelForPixelSize(
                l, [&] { ContrastPixels16(l.pixels, width, height, l.rowLength, l.format, direction); },
                [&] { ContrastPixels32(l.pixels, width, height, l.rowLength, l.format, direction); });
    });
    if (done) return 0;
    // Finish gets the abort code because that is the only one that makes it copy the area back.
    return undo ? undo->Finish(ERR_USERABORT) : ERR_USERABORT;
}

int32_t ConvolveBitMap(int32_t mode, vcBitMap* bitmap, vcBitMap* alpha, int32_t width, int32_t height,
                       vcBitMapLock* given, double radius, double sigma) {
    // This precedes the sigma test, so a radius of -3 also ends up as 0 with sigma 1.0.
    radius = NonNegative(radius);
    if (radius == 0) sigma = 1.0;
    vcConvolveJob job{};
    job.width = width, job.height = height;
    const vcEffectPlane a = AlphaPlane(alpha);
    job.alphaPixels = a.pixels, job.alphaRowSize = a.rowBytes;
    job.radius = radius, job.sigma = sigma, job.mode = mode;
    // Alpha alone: the colour fields of the job stay zero and no lock or undo copy is made.
    // RenderShadow takes this path and frees its channel on any error, so it needs no restoring.
    if (!bitmap && !given) return ConvolvePixels(&job);
    vcEffectLock lock(bitmap, 0, given);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    job.pixels = lock->pixels;
    job.rowLength = lock->rowLength;
    job.format = lock->format;
    job.bytesPerPixel = lock->bytesPerPixel;
    // A caller that hands in its lock puts back what it changed itself.
    std::optional<vcEffectUndo> undo;
    // The alpha plane goes into the copy too, because the job changes both and an abort must not
    // leave them out of step.
    if (!given) undo.emplace(*lock.Get(), a, width, height);
    // 24-bit pixels pass unchanged; an alpha channel beside them still filters.
    const int32_t error = ConvolvePixels(&job);
    return undo ? undo->Finish(error) : error;
}

int32_t PixelateBitMap(vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width, int32_t height,
                       int32_t blockSize) {
    // Blocks of one pixel would give back the same picture, so the copy is spared.
    if (blockSize < 2) return 0;
    vcEffectBitMaps copy{};
    // The kernel reads from this copy and writes to the bitmap, so pixels already replaced are
    // never taken as input.
    int32_t error = CopyBitMapArea(bitmap, mask, alpha, 0, 0, width, height, 0, 0, nullptr, nullptr, &copy.bitmap,
                                   &copy.mask, &copy.alpha);
    if (error) return error;
    {
        // The inner scope ends both locks before the copy is freed below.
        vcEffectLock target(bitmap, 0), source(copy.bitmap, LOCKBITMAP_READ);
        if (!target.Locked() || !source.Locked()) {
            error = ERR_LOCKBMAP;
        } else {
            const vcEffectPlane sm = MaskPlane(copy.mask), dm = MaskPlane(mask);
            const vcEffectPlane sa = AlphaPlane(copy.alpha), da = AlphaPlane(alpha);
            // The block may not exceed the smaller side: a 30 x 8 area with blockSize 20 is done
            // in blocks of 8.
            const vcPixelateJob job{source->pixels, target->pixels, sm.pixels, dm.pixels, sa.pixels, da.pixels,
                                    source->rowLength, target->rowLength, sm.rowBytes, dm.rowBytes, sa.rowBytes,
                                    da.rowBytes, width, height, std::min({width, height, blockSize})};
            // Pictures of different pixel sizes are left as they are and still give 0.
            if (source->bytesPerPixel == target->bytesPerPixel)
                RunKernelForPixelSize(*target.Get(), [&] { PixelatePixels16(&job); },
                                      [&] { PixelatePixels32(&job); });
        }
    }
    FreeEffectBitMaps(&copy);
    return error;
}

int32_t InvertBitMap(vcBitMap* bitmap, int32_t width, int32_t height, vcBitMapLock* given) {
    vcEffectLock lock(bitmap, 0, given);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    const vcBitMapLock& l = *lock.Get();
    RunKernelForPixelSize(l, [&] { InvertPixels16(l.pixels, width, height, l.rowLength); },
                          [&] { InvertPixels32(l.pixels, width, height, l.rowLength); });
    return 0;
}

int32_t GrayBitMap(vcBitMap* bitmap, int32_t width, int32_t height, int32_t mode, vcBitMapLock* given) {
    vcEffectLock lock(bitmap, 0, given);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    const vcBitMapLock& l = *lock.Get();
    RunKernelForPixelSize(l, [&] { GrayPixels16(l.pixels, width, height, l.format, l.rowLength, mode); },
                          [&] { GrayPixels32(l.pixels, width, height, l.format, l.rowLength, mode); });
    return 0;
}

int32_t CharcoalBitMap(vcBitMap* bitmap, vcBitMap* alpha, int32_t width, int32_t height, double radius,
                       double sigma) {
    radius = NonNegative(radius);
    vcEffectLock lock(bitmap, 0);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    vcBitMapLock* l = lock.Get();
    // One copy, taken before the first step, serves the whole chain. The steps get the lock l and
    // therefore make no copies of their own.
    vcEffectUndo undo(*l, AlphaPlane(alpha), width, height);
    // The edge pass would clear a uniform alpha channel: only the blur
    // softens it.
    int32_t error = GrayBitMap(bitmap, width, height, 0, l);
    if (!error) error = ConvolveBitMap('g', bitmap, nullptr, width, height, l, radius, 0.0);
    if (!error) error = ConvolveBitMap('b', bitmap, alpha, width, height, l, radius, sigma);
    if (!error) error = AutoStretchLevels(bitmap, width, height, l);
    if (!error) error = InvertBitMap(bitmap, width, height, l);
    if (!error) error = GrayBitMap(bitmap, width, height, 0, l);
    return undo.Finish(error);
}

int32_t MixBitMaps(vcBitMap* destination, vcBitMap* source, vcBitMap* sourceMask, int32_t destinationX,
                   int32_t destinationY, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                   int32_t level, vcBitMap* sourceAlpha, int32_t alphaWidth, int32_t alphaHeight) {
    // With an alpha channel the mask plays no part. The level goes into a temporary copy of the
    // channel, which then steers the blit, so the caller's channel keeps its values.
    if (sourceAlpha) {
        vcBitMap* scaled = AllocAlphaChannel(alphaWidth, alphaHeight, 1, nullptr, 0);
        if (!scaled) return ERR_ALLOCALPHA;
        CopyAlphaChannelBytes(sourceAlpha, scaled, alphaHeight, level);
        const int32_t error = BltColorBitMapAlpha(source, sourceX, sourceY, destination, destinationX, destinationY,
                                                  width, height, scaled);
        // Freed before the result is looked at, so a failed blit leaves nothing behind.
        FreeAlphaChannel(scaled);
        return error;
    }
    vcEffectLock target(destination, 0), from(source, LOCKBITMAP_READ);
    if (!target.Locked() || !from.Locked()) return ERR_LOCKBMAP;
    if (from->bytesPerPixel != target->bytesPerPixel) return 0;
    const vcEffectPlane m = MaskPlane(sourceMask);
    const int64_t bytes = target->bytesPerPixel;
    // The colour pointers are moved to the first pixel of the area, but the mask pointer only to
    // its row, with sourceX passed beside it. For sourceX 5 and sourceY 2 the mask starts 2 rows
    // down and the 5 travels as a number.
    const vcMixRecord record{
        static_cast<const uint8_t*>(from->pixels) + (int64_t(sourceY) * from->rowLength + sourceX) * bytes,
        static_cast<uint8_t*>(target->pixels) + (int64_t(destinationY) * target->rowLength + destinationX) * bytes,
        m.pixels ? m.pixels + int64_t(sourceY) * m.rowBytes : nullptr, sourceX};
    RunKernelForPixelSize(*target.Get(), [&] {
        MixPixels16(&record, width, height, level, target->format, from->rowLength, target->rowLength, m.rowBytes);
    }, [&] {
        MixPixels32(&record, width, height, level, target->format, from->rowLength, target->rowLength, m.rowBytes);
    });
    return 0;
}

int32_t TintBitMap(vcBitMap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour,
                   int32_t level) {
    vcEffectLock lock(bitmap, 0);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    SoftRectFill(lock->pixels, x, y, width, height, colour, level, lock->rowLength, lock->format);
    return 0;
}

int32_t CrossFadeBitMaps(vcBitMap* out, vcBitMap* first, vcBitMap* second, int32_t width, int32_t height,
                         int32_t level) {
    if (width < 1 || height < 1) return 0;
    // The single pass blends second into first by level, so it takes the level as it is. Levels
    // outside 0..255 go the longer way.
    if (level >= 0 && level <= 255 && MixNative32(out, first, second, 0, width, height, level)) return 0;
    // Here second lies underneath and first is mixed over it, so the level is turned round: 64
    // mixes first in at 191.
    BltColorBitMap(second, 0, 0, out, 0, 0, width, height);
    return MixBitMaps(out, first, nullptr, 0, 0, 0, 0, width, height, 255 - level, nullptr, width, height);
}

// A level of 0 or less gives a plain copy, 1 to 254 try the single pass, and anything else is left
// to TintBitMap. Only the single pass gets the colour with its top byte cleared.
int32_t TintBitMapFrom(vcBitMap* out, vcBitMap* source, int32_t width, int32_t height, uint32_t colour,
                       int32_t level) {
    if (width < 1 || height < 1) return 0;
    // Level 255 fills: the source plays no part.
    if (level > 0 && level < 255 && MixNative32(out, source, nullptr, colour & 0xFFFFFF, width, height, level))
        return 0;
    if (level != 255) BltColorBitMap(source, 0, 0, out, 0, 0, width, height);
    return level > 0 ? TintBitMap(out, 0, 0, width, height, colour, level) : 0;
}

vcBitMap* RenderShadow(vcBitMap* alphaSource, vcBitMap* maskSource, int32_t x, int32_t y, int32_t width,
                       int32_t height, int32_t level, int32_t hard, int32_t secondPass, double radius, double sigma) {
    // The padding must fit beside the shape in an int32 side.
    const double limit = (double(INT32_MAX) - std::max(width, height)) / 2;
    // A radius of 4.7 pads by 4, so a 100 x 60 shape gets a 108 x 68 channel. The limit is applied
    // before the conversion, which would be undefined for a value beyond int32.
    const int32_t pad = int32_t(std::min(NonNegative(radius), std::max(limit, 0.0)));
    const int64_t outWidth = int64_t(width) + 2 * int64_t(pad), outHeight = int64_t(height) + 2 * int64_t(pad);
    vcBitMap* out = AllocAlphaChannel(int32_t(outWidth), int32_t(outHeight), 1, nullptr, 0);
    if (!out) return nullptr;
    // The shape is placed at pad, pad, which leaves the blur an empty border to spread into on all
    // four sides.
    if (alphaSource)
        BltAlphaChannelRect(alphaSource, x, y, out, pad, pad, width, height, 6, level);
    else if (maskSource)
        MaskToAlphaChannel(maskSource, x, y, out, pad, pad, width, height, uint32_t(level));
    else
        FillAlphaRect(out, pad, pad, width, height, uint32_t(level));
    auto blur = [&](double r, double s) {
        return ConvolveBitMap('b', nullptr, out, int32_t(outWidth), int32_t(outHeight), nullptr, r, s);
    };
    // Any error of the blur, an abort included, frees the channel and gives null.
    if (blur(radius, sigma)) {
        FreeAlphaChannel(out);
        return nullptr;
    }
    if (!hard) return out;
    const vcEffectPlane a = AlphaPlane(out);
    // Every value the blur touched becomes solid: 0, 3 and 200 turn into 0, 255 and 255. The hard
    // shape is therefore wider than the original by the reach of the blur.
    for (int64_t row = 0; row < outHeight; ++row) {
        uint8_t* p = a.pixels + row * a.rowBytes;
        for (int64_t i = 0; i < outWidth; ++i)
            if (p[i]) p[i] = 255;
    }
    // The second blur follows the hardening and gives the solid shape a narrow soft edge: radius 6
    // leads to radius 3 and sigma 1. Mask and rectangle shapes stay hard.
    if (secondPass && alphaSource && blur(radius * 0.5, radius * 0.5 / 3)) {
        FreeAlphaChannel(out);
        return nullptr;
    }
    return out;
}
