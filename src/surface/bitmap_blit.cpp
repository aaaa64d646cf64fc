/*
 * Copies, masks and alpha-blends rectangles between colour bitmaps, and draws colours through
 * masks and alpha channels. The plain, masked and alpha blits first ask AdapterBlitMode for a mode
 * word: nonzero hands the bitmap handles to the display adapter, 0 means both bitmaps are locked
 * and a kernel for 4 or 2 bytes per pixel runs on their memory. The locks supply the pixel
 * pointers, row lengths and formats that fill the kernels' job structs. Masks and alpha channels
 * are not locked here; their pixels and row sizes come from QueryBitMapAttr. BlendBitMapSoft,
 * FillThroughMask and BltAlphaChannel go to software without asking the adapter.
 */
#include "surface/bitmap_blit.h"

#include "core/errors/error_codes.h"
#include "core/runtime/console.h"
#include "core/runtime/stoppable_rows.h"
#include "pixel/kernels/alpha_blend.h"
#include "pixel/kernels/pixel_copy.h"
#include "pixel/kernels/plane_blend.h"
#include "surface/adapter_drawing.h"
#include "surface/bitmap.h"
#include "surface/clip_region.h"
#include "surface/color_convert.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "surface/soft_bitmap.h"

namespace {

// The kind decides which extra mode bits a blit can get: the source's video and opaque bits are
// worked out for plain blits only.
enum class BlitKind { plain, masked, alpha };

// The adapter's mode word for the blit, or 0 for the software road.
uint32_t AdapterBlitMode(const vcBitMap* src, const vcBitMap* dst, uint32_t capability, BlitKind kind) {
    // The destination settles the road. An adapter video bitmap cannot be locked by software, so
    // it goes to the adapter whatever the capabilities say; another destination goes there only
    // when the adapter reports the asked capability.
    uint32_t mode;
    if (IsAdapterVideoBitMap(dst))
        mode = ADAPTERBLT_VIDEODEST;
    else if (DisplayAdapterDrawCaps() & capability)
        mode = ADAPTERBLT_SOFTDEST;
    else
        return 0;
    const bool plain = kind == BlitKind::plain;
    // A plain copy from a video source without transparency carries both bits, so the adapter can
    // tell it from one whose source has transparent pixels.
    if (plain && src->video) {
        mode |= ADAPTERBLT_VIDEOSOURCE;
        if (!src->transparent) mode |= ADAPTERBLT_OPAQUE;
    }
    if (mode & ADAPTERBLT_VIDEODEST) {
        const vcDisplay* display = OutputDisplayOf(dst);
        // While a brush is selected with its mask and alpha in use, a plain blit into the
        // display's own output is marked opaque even if its source has transparency, but not
        // during double buffering.
        if (plain && display && !display->doubleBufferActive && GetBitMapOutputState()->maskAndAlphaInUse)
            mode |= ADAPTERBLT_OPAQUE;
        // Passing `plain` as duringDoubleBuffer makes plain blits count as output plane drawing
        // even while a double buffer is active; masked and alpha blits count only without one.
        if (IsOutputPlaneTarget(dst, plain)) mode |= ADAPTERBLT_OUTPUTPLANE;
    }
    return mode;
}

// Packs the blit for the adapter and returns the adapter's own result unchanged. The adapter gets
// handles rather than pixels, so nothing may need a lock here; a plane that does not apply goes in
// as a null handle.
int32_t AdapterBlit(const vcBitMap* src, int32_t srcX, int32_t srcY, const vcBitMap* dst, int32_t dstX,
                    int32_t dstY, int32_t width, int32_t height, uint32_t mode, const vcBitMap* mask,
                    const vcBitMap* alpha) {
    vcAdapterBltRequest request{};
    request.srcX = srcX;
    request.srcY = srcY;
    request.dstX = dstX;
    request.dstY = dstY;
    request.width = width;
    request.height = height;
    request.maskHandle = mask ? mask->handle : nullptr;
    request.alphaHandle = alpha ? alpha->handle : nullptr;
    return AdapterBltBitMap(src->handle, dst->handle, &request, mode);
}

// A colour bitmap whose pixels are a software buffer: what
// LockBitMapPixels hands to LockSoftBitMap when the adapter owns no bitmaps.
bool SoftColour(const vcBitMap* b, uint32_t adapter) {
    // The video word alone does not rule a bitmap out: it counts only together with an adapter
    // that has video bitmaps. Alpha channels and masks fail the kind test and take the general
    // lock road.
    return b && b->kind == BITMAPKIND_COLOR && b->handle && !(b->video && (adapter & DISPLAYADAPTER_VIDEOBITMAPS));
}

// Locks the source for reading and the destination for writing and runs
// `work` when both hold pixels of one size; releases what it locked. False
// when the work could not run: raw kernels do not convert between sizes.
template <typename Work>
bool WithLockedPair(const vcBitMap* src, const vcBitMap* dst, Work work) {
    // Two software colour bitmaps, the common case, lock as their buffers
    // do, and their unlock does nothing: one adapter query for the pair.
    const uint32_t adapter = DisplayAdapterFlags();
    if (!(adapter & DISPLAYADAPTER_OWNSBITMAPS) && SoftColour(src, adapter) && SoftColour(dst, adapter)) {
        // A size mismatch or a failed lock leaves through the same false, so callers cannot tell
        // the two apart.
        vcBitMapLock s{}, d{};
        if (!LockSoftBitMap(static_cast<vcSoftBitMap*>(src->handle), &s) ||
            !LockSoftBitMap(static_cast<vcSoftBitMap*>(dst->handle), &d) || s.bytesPerPixel != d.bytesPerPixel)
            return false;
        work(s, d);
        return true;
    }
    vcBitMapLock s, d;
    if (!LockBitMapPixels(src, LOCKBITMAP_READ, &s)) return false;
    bool ran = false;
    // The destination is locked without LOCKBITMAP_READ, and released before the source. If it
    // cannot be locked, the source is still released and `ran` stays false.
    if (LockBitMapPixels(dst, 0, &d)) {
        // Buffers of different pixel sizes would be read past their end.
        if ((ran = s.bytesPerPixel == d.bytesPerPixel)) work(s, d);
        UnlockBitMapPixels(&d);
    }
    UnlockBitMapPixels(&s);
    return ran;
}

// A null plane yields null pixels, and PlaneRowBytes yields 0 for it, so callers can pass an
// optional mask or alpha channel straight through. The code must match the plane's kind: mask
// codes for masks, alpha codes for alpha channels.
const uint8_t* PlanePixels(const vcBitMap* plane, int32_t code) {
    return plane ? reinterpret_cast<const uint8_t*>(QueryBitMapAttr(plane, code)) : nullptr;
}
int32_t PlaneRowBytes(const vcBitMap* plane, int32_t code) {
    return plane ? static_cast<int32_t>(QueryBitMapAttr(plane, code)) : 0;
}

}  // namespace

// Returns the adapter's result on the adapter road, else 0 or ERR_LOCKBMAP. ERR_LOCKBMAP also
// covers two bitmaps of different pixel sizes.
int32_t BltColorBitMap(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                       int32_t width, int32_t height) {
    if (uint32_t mode = AdapterBlitMode(src, dst, ADAPTERDRAW_BLIT, BlitKind::plain))
        return AdapterBlit(src, srcX, srcY, dst, dstX, dstY, width, height, mode, nullptr, nullptr);
    const bool ran = WithLockedPair(src, dst, [&](const vcBitMapLock& s, const vcBitMapLock& d) {
        // A rectangle measured against a buffer since replaced copies less,
        // never past either buffer.
        vcBlitRect r{srcX, srcY, dstX, dstY, width, height};
        // Returning here still counts as having run, so a rectangle clipped to nothing reports
        // success. With both buffers 100 wide, srcX 0, dstX 90 and width 20, ten columns are
        // copied.
        if (!ClipBlitRect(&r, s.width, s.height, d.width, d.height)) return;
        SoftBltBitMap(s.pixels, r.srcX, r.srcY, d.pixels, r.dstX, r.dstY, r.width, r.height, s.rowLength,
                      d.rowLength, s.bytesPerPixel);
    });
    return ran ? 0 : ERR_LOCKBMAP;
}

// Tells whether BltColorBitMap would take the software road and really store pixels. It takes the
// same locks as a trial and writes nothing. The rectangle is not considered, so the answer is
// about one lying inside both bitmaps; BltColorBitMap clips others.
bool BltColorBitMapWritesAll(const vcBitMap* src, const vcBitMap* dst) {
    if (!src || !dst || src == dst || AdapterBlitMode(src, dst, ADAPTERDRAW_BLIT, BlitKind::plain)) return false;
    bool all = false;
    WithLockedPair(src, dst, [&](const vcBitMapLock& s, const vcBitMapLock&) {
        // SoftBltBitMap copies nothing for other pixel sizes, though BltColorBitMap would still
        // return 0 for them.
        all = s.bytesPerPixel == 4 || s.bytesPerPixel == 2;
    });
    return all;
}

// Unlike BltColorBitMap this does no clipping: the rectangle reaches the kernel as the caller gave
// it.
int32_t BltColorBitMapMasked(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                             int32_t width, int32_t height, vcBitMap* mask) {
    if (uint32_t mode = AdapterBlitMode(src, dst, ADAPTERDRAW_BLITMASKED, BlitKind::masked))
        return AdapterBlit(src, srcX, srcY, dst, dstX, dstY, width, height, mode, mask, nullptr);
    const uint8_t* bits = PlanePixels(mask, BITMAPATTR_MASKPIXELS);
    // On the software road a missing mask means nothing is drawn and success is returned. The
    // adapter was asked first, so this test does not apply to its blits.
    if (!bits) return 0;
    const int32_t rowBytes = PlaneRowBytes(mask, BITMAPATTR_MASKROWBYTES);
    const bool ran = WithLockedPair(src, dst, [&](const vcBitMapLock& s, const vcBitMapLock& d) {
        SoftBltMasked(s.pixels, srcX, srcY, d.pixels, dstX, dstY, width, height, s.rowLength, d.rowLength, bits,
                      rowBytes, s.bytesPerPixel);
    });
    return ran ? 0 : ERR_LOCKBMAP;
}

// Gives the result of copying `under` to the destination and then drawing `src` through the mask
// on top. The fused pass writes the finished pixels at once, so the destination need not show the
// bare `under` in between.
int32_t BltColorBitMapMaskedOver(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* under, int32_t underX,
                                 int32_t underY, vcBitMap* dst, int32_t dstX, int32_t dstY, int32_t width,
                                 int32_t height, vcBitMap* mask) {
    const uint8_t* bits = PlanePixels(mask, BITMAPATTR_MASKPIXELS);
    // One pass over the rows where the pixels are the software's own;
    // anything else takes the two blits.
    bool fused = bits && width > 0 && height > 0 && src != dst && under != dst &&
                 !(DisplayAdapterFlags() & DISPLAYADAPTER_OWNSBITMAPS) &&
                 !AdapterBlitMode(under, dst, ADAPTERDRAW_BLIT, BlitKind::plain) &&
                 !AdapterBlitMode(src, dst, ADAPTERDRAW_BLITMASKED, BlitKind::masked);
    if (fused) {
        // Zeroed because the chain below stops at the first failure while all three unlocks still
        // run: a lock that was never tried keeps handle 0, which means nothing to unlock.
        vcBitMapLock s{}, u{}, d{};
        // The kernel reads both sources and writes the destination with one pixel size, so all
        // three must agree on 4 or 2 bytes. Otherwise `fused` turns false and the two blits take
        // over.
        fused = LockBitMapPixels(src, LOCKBITMAP_READ, &s) && LockBitMapPixels(under, LOCKBITMAP_READ, &u) &&
                LockBitMapPixels(dst, 0, &d) && s.bytesPerPixel == d.bytesPerPixel &&
                u.bytesPerPixel == d.bytesPerPixel && (d.bytesPerPixel == 4 || d.bytesPerPixel == 2);
        if (fused) {
            // The inner braces hold the fields of an ordinary masked blit; the position and row
            // length of `under` follow. The mask's row size is in bytes, between two row lengths
            // in pixels.
            const vcMaskedOverJob job{{s.pixels, d.pixels, bits, srcX, srcY, dstX, dstY, width, height, s.rowLength,
                                       PlaneRowBytes(mask, BITMAPATTR_MASKROWBYTES), d.rowLength},
                                      u.pixels, underX, underY, u.rowLength};
            if (d.bytesPerPixel == 4)
                BlitMaskedOver32(&job);
            else
                BlitMaskedOver16(&job);
        }
        // Released before the fallback, because the two blits below lock the same bitmaps again.
        UnlockBitMapPixels(&d);
        UnlockBitMapPixels(&u);
        UnlockBitMapPixels(&s);
        if (fused) return 0;
    }
    // The masked blit runs even when the first one failed; the first error wins, and the second is
    // returned only if the first was 0.
    const int32_t err = BltColorBitMap(under, underX, underY, dst, dstX, dstY, width, height);
    const int32_t masked = BltColorBitMapMasked(src, srcX, srcY, dst, dstX, dstY, width, height, mask);
    return err ? err : masked;
}

int32_t BltColorBitMapAlpha(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                            int32_t width, int32_t height, vcBitMap* alpha) {
    if (uint32_t mode = AdapterBlitMode(src, dst, ADAPTERDRAW_BLITALPHA, BlitKind::alpha))
        return AdapterBlit(src, srcX, srcY, dst, dstX, dstY, width, height, mode, nullptr, alpha);
    // Mode 0 blends with the source alpha alone, so no destination alpha is passed.
    return BlendBitMapSoft(src, srcX, srcY, dst, dstX, dstY, width, height, alpha, nullptr, 0) ? 0 : ERR_LOCKBMAP;
}

// False means only that the pair could not be locked with equal pixel sizes. An unknown mode or a
// pixel size other than 4 or 2 draws nothing and still returns true. The format handed on is the
// source's; the destination's is not compared.
bool BlendBitMapSoft(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                     int32_t width, int32_t height, vcBitMap* srcAlpha, vcBitMap* dstAlpha, int32_t mode) {
    return WithLockedPair(src, dst, [&](const vcBitMapLock& s, const vcBitMapLock& d) {
        SelectPixelRoutine(s.pixels, srcX, srcY, d.pixels, dstX, dstY, width, height, s.rowLength, d.rowLength,
                           PlanePixels(srcAlpha, BITMAPATTR_ALPHAPIXELS),
                           PlaneRowBytes(srcAlpha, BITMAPATTR_ALPHAROWBYTES),
                           const_cast<uint8_t*>(PlanePixels(dstAlpha, BITMAPATTR_ALPHAPIXELS)),
                           PlaneRowBytes(dstAlpha, BITMAPATTR_ALPHAROWBYTES), s.format, s.bytesPerPixel, mode);
    });
}

void SelectPixelRoutine(const void* srcPixels, int32_t srcX, int32_t srcY, void* dstPixels, int32_t dstX,
                        int32_t dstY, int32_t width, int32_t height, int32_t srcRowLength, int32_t dstRowLength,
                        const uint8_t* srcAlphaPixels, int32_t srcAlphaRowBytes, uint8_t* dstAlphaPixels,
                        int32_t dstAlphaRowBytes, vcPixelFormat format, int32_t bytesPerPixel, int32_t mode) {
    // Filled by position, and many neighbours are plain int32_t, so a changed field order in the
    // struct would still compile and mix up coordinates. The source position goes in twice.
    const vcPixelRoutineJob job{srcPixels,    srcX,         srcY,           srcX,
                                srcY,         srcRowLength, dstPixels,      dstX,
                                dstY,         dstRowLength, width,          height,
                                srcAlphaPixels, dstAlphaPixels, srcAlphaRowBytes, dstAlphaRowBytes,
                                format};
    const bool wide = bytesPerPixel == 4;
    if (!wide && bytesPerPixel != 2) return;
    // 0 blends through the source alpha plane, 1 copies through it, 2 blends alpha over alpha;
    // other values leave the destination untouched.
    switch (mode) {
    case 0: wide ? BlendAlphaPlane32(&job) : BlendAlphaPlane16(&job); break;
    case 1: wide ? CopyThroughPlane32(&job) : CopyThroughPlane16(&job); break;
    case 2: wide ? BlendAlphaOver32(&job) : BlendAlphaOver16(&job); break;
    default: break;
    }
}

// Row lengths count pixels, not bytes, as the locks report them for colour bitmaps. Nothing is
// clipped here, and other pixel sizes than 4 and 2 copy nothing.
void SoftBltBitMap(const void* srcPixels, int32_t srcX, int32_t srcY, void* dstPixels, int32_t dstX, int32_t dstY,
                   int32_t width, int32_t height, int32_t srcRowLength, int32_t dstRowLength, int32_t bytesPerPixel) {
    const vcRectCopyJob job{srcPixels, dstPixels, srcX, srcY, dstX, dstY, width, height, srcRowLength, dstRowLength};
    if (bytesPerPixel == 4)
        CopyPixelRect32(&job);
    else if (bytesPerPixel == 2)
        CopyPixelRect16(&job);
}

void SoftBltMasked(const void* srcPixels, int32_t srcX, int32_t srcY, void* dstPixels, int32_t dstX, int32_t dstY,
                   int32_t width, int32_t height, int32_t srcRowLength, int32_t dstRowLength,
                   const uint8_t* maskPixels, int32_t maskRowBytes, int32_t bytesPerPixel) {
    // The mask's row size in bytes sits between the source and destination row lengths in pixels.
    // All three are int32_t, so swapping them would go unnoticed by the compiler.
    const vcMaskedBlitJob job{srcPixels, dstPixels, maskPixels, srcX, srcY, dstX, dstY,
                              width,     height,    srcRowLength, maskRowBytes, dstRowLength};
    if (bytesPerPixel == 4)
        BlitMasked32(&job);
    else if (bytesPerPixel == 2)
        BlitMasked16(&job);
}

// Draws one colour where the mask selects pixels. The mask can be a record, raw bits, or a record
// whose bits or row size are overridden. A destination that cannot be locked is left alone without
// a report.
void FillThroughMask(vcBitMap* mask, int32_t maskX, int32_t maskY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                     int32_t width, int32_t height, uint32_t color, const uint8_t* maskBits, int32_t maskRowBytes) {
    const uint8_t* bits = maskBits ? maskBits : PlanePixels(mask, BITMAPATTR_MASKPIXELS);
    // Pixels and row size are overridden separately: raw bits with row size 0 still take the size
    // from the record, so with a null record the caller must give both.
    const int32_t rowBytes = maskRowBytes ? maskRowBytes : PlaneRowBytes(mask, BITMAPATTR_MASKROWBYTES);
    if (!bits) return;
    WithBitMapLock(dst, 0, [&](const vcBitMapLock& d) {
        // The colour can be converted only inside the lock, since the destination's pixel format
        // is known from there. One conversion serves the whole fill.
        const vcMaskedFillJob job{bits,  d.pixels, maskX,    maskY,       dstX,
                                  dstY,  width,    height,   rowBytes,    d.rowLength,
                                  ColorToPixelWord(color, d.format, 0)};
        if (d.bytesPerPixel == 4)
            FillMaskedColor32(&job);
        else if (d.bytesPerPixel == 2)
            FillMaskedColor16(&job);
    });
}

// Draws a colour, or a texture when given, through an alpha channel into `dst`. Raw alpha pixels
// and their row size take precedence over the `alpha` record, each on its own. A failed lock or a
// texture of another pixel size ends the call with nothing drawn.
void BltAlphaChannel(vcBitMap* alpha, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                     int32_t width, int32_t height, uint32_t color, int32_t mode, vcBitMap* dstAlpha, int32_t level,
                     const uint16_t* coverage16, int32_t coverage16Stride, vcBitMap* texture,
                     const uint8_t* alphaPixels, int32_t alphaRowBytes) {
    if (!dst) {
        PrintErrorToConsole("ERROR! BLTALPHACHANNEL() CALLED WITH DST=NULL!\n");
        return;
    }
    // Only `t` is zeroed: it is unlocked at the end even when there is no texture, and handle 0
    // then says nothing is held. `d` is not used before its lock succeeds.
    vcBitMapLock d, t{};
    if (!LockBitMapPixels(dst, 0, &d)) return;
    // Covers both a texture that could not be locked and one locked with the wrong pixel size, so
    // both locks are released on this way out.
    if (texture && (!LockBitMapPixels(texture, LOCKBITMAP_READ, &t) || t.bytesPerPixel != d.bytesPerPixel)) {
        UnlockBitMapPixels(&t);
        UnlockBitMapPixels(&d);
        return;
    }
    vcBltAlphaJob job{};
    job.srcX = srcX;
    job.srcY = srcY;
    job.dstPixels = d.pixels;
    job.dstX = dstX;
    job.dstY = dstY;
    job.dstRowLength = d.rowLength;
    job.width = width;
    job.height = height;
    job.srcAlpha = alphaPixels ? alphaPixels : PlanePixels(alpha, BITMAPATTR_ALPHAPIXELS);
    job.srcAlphaRowSize = alphaRowBytes ? alphaRowBytes : PlaneRowBytes(alpha, BITMAPATTR_ALPHAROWBYTES);
    job.dstAlpha = const_cast<uint8_t*>(PlanePixels(dstAlpha, BITMAPATTR_ALPHAPIXELS));
    job.dstAlphaRowSize = PlaneRowBytes(dstAlpha, BITMAPATTR_ALPHAROWBYTES);
    job.format = d.format;
    job.color = ColorToPixelWord(color, d.format, 0);
    job.mode = mode;
    job.level = level;
    job.coverage = coverage16;
    job.coverageRowSize = coverage16Stride;
    job.texture = texture ? t.pixels : nullptr;
    job.textureRowLength = texture ? t.rowLength : 0;
    if (d.bytesPerPixel == 4 || d.bytesPerPixel == 2) {
        // The rows are drawn in bands. The second argument is the bytes in one destination row,
        // widened before multiplying so that a large width cannot overflow: 1000 pixels of 4 bytes
        // give 4000.
        RunRowsStoppably(height, int64_t(width) * d.bytesPerPixel, [&](int64_t first, int64_t count) {
            // Each band works on its own copy of the job, with source and destination moved down
            // together. With srcY 5 and dstY 40, a band of 64 rows from row 64 starts at 69 and
            // 104; the base pointers stay the same.
            vcBltAlphaJob band = job;
            band.srcY = int32_t(srcY + first);
            band.dstY = int32_t(dstY + first);
            band.height = int32_t(count);
            d.bytesPerPixel == 4 ? BltAlphaPixels32(&band) : BltAlphaPixels16(&band);
        });
    }
    UnlockBitMapPixels(&t);
    UnlockBitMapPixels(&d);
}

// Shrinks the rectangle to what both sides hold and moves the source along with the destination.
// Returns false when nothing is left, and then `*r` keeps its old values.
bool ClipBlitRect(vcBlitRect* r, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                  const vcClipRegion* region, int useRegion) {
    // 64-bit: moving a far negative destination onto the source cannot wrap.
    int64_t srcX = r->srcX, srcY = r->srcY, dstX = r->dstX, dstY = r->dstY, w = r->width, h = r->height;
    int64_t left = 0, top = 0, right = dstW, bottom = dstH;
    // An active region replaces the destination's bounds instead of being intersected with them,
    // so it must itself lie inside the destination.
    if (region && useRegion) {
        left = region->x;
        top = region->y;
        right = left + region->width;
        bottom = top + region->height;
    }
    // The left and top cuts come first because they move the source start that the later limits
    // are measured from. With srcX 0, dstX -10, width 50 and a source 30 wide: width 40, srcX 10,
    // dstX 0, then the source's edge cuts the width to 20.
    if (dstX < left) w -= left - dstX, srcX += left - dstX, dstX = left;
    if (dstY < top) h -= top - dstY, srcY += top - dstY, dstY = top;
    if (srcX + w > srcW) w = srcW - srcX;
    if (srcY + h > srcH) h = srcH - srcY;
    if (dstX + w > right) w = right - dstX;
    if (dstY + h > bottom) h = bottom - dstY;
    // A negative source start is refused, not trimmed, unless the cut above has already moved it
    // to 0 or more: srcX -5 passes with dstX -10, becoming 5, but fails with dstX 0. A start
    // beyond the source's end shows up as a negative width.
    if (w <= 0 || h <= 0 || srcX < 0 || srcY < 0) return false;
    *r = {int32_t(srcX), int32_t(srcY), int32_t(dstX), int32_t(dstY), int32_t(w), int32_t(h)};
    return true;
}

// Clips against sizes the caller supplies, not those of the locked bitmaps, so they must not
// exceed the real ones. A rectangle clipped away returns before BltAlphaChannel looks at `dst`.
void BltAlphaChannelToBitMapClipped(vcBitMap* alpha, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX,
                                    int32_t dstY, int32_t width, int32_t height, int32_t srcW, int32_t srcH,
                                    int32_t dstW, int32_t dstH, uint32_t color, int32_t mode, vcBitMap* dstAlpha,
                                    int32_t level, const uint16_t* coverage16, int32_t coverage16Stride,
                                    vcBitMap* texture) {
    vcBlitRect r{srcX, srcY, dstX, dstY, width, height};
    if (!ClipBlitRect(&r, srcW, srcH, dstW, dstH)) return;
    // The null pixels and row size 0 make BltAlphaChannel read the plane from the `alpha` record.
    BltAlphaChannel(alpha, r.srcX, r.srcY, dst, r.dstX, r.dstY, r.width, r.height, color, mode, dstAlpha, level,
                    coverage16, coverage16Stride, texture, nullptr, 0);
}
