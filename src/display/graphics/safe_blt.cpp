/*
 * Clips a blit and routes it to where it must land: a given bitmap, the window, the display's
 * picture, or just the mask and alpha planes of the output. SafeBlt settles the display, the
 * clipping, the hardware window, sprites, the region's shape and the destination in that order,
 * and only then draws, updates the planes and presents. Its sprite route calls SafeBlt again with
 * the sprite check off. The two narrower entry points ask PlainPictureOf whether the blit is a
 * bare copy into the picture, and if so write there directly.
 */
#include "display/graphics/safe_blt.h"

#include "core/runtime/console.h"
#include "display/graphics/clip_regions.h"
#include "display/graphics/graphics_library.h"
#include "display/present/present.h"
#include "display/present/window_output.h"
#include "pixel/kernels/plane_kernels.h"
#include "scene/bgpic.h"
#include "scene/layer_redraw.h"
#include "scene/scene_services.h"
#include "scene/screen_entry.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "surface/plane_blit.h"
#include "surface/soft_bitmap.h"

namespace {

// The temporary transparency of a shaped region lives in the shape-merge
// buffer behind these two records, so a software blit allocates nothing.
vcSoftBitMap mergeBuffer;
// Both records are shared by all calls and overwritten by the next software merge, so a merged
// plane is good only for the blit in hand.
vcBitMap mergePlane;

bool AutoScaled(const vcDisplay* d) { return d->autoScale && d->scaleWidth > 0 && d->scaleHeight > 0; }

// Makes the pseudo display current for a call without a display and puts
// things back at the end; frees a temporary plane an adapter made.
struct vcSafeBltScope {
    bool pseudo = false;
    // Only a plane from AllocMask or AllocAlphaChannel belongs here; the static mergePlane must
    // not, since the destructor frees what it finds.
    vcBitMap* adapterPlane = nullptr;
    ~vcSafeBltScope() {
        // The pseudo display is borrowed only when there was no current display, so null is the
        // state to restore, whichever return ends the call.
        if (pseudo) GetDisplayListState()->currentDisplay = nullptr;
        if (!adapterPlane) return;
        if (adapterPlane->kind == BITMAPKIND_ALPHA) FreeAlphaChannel(adapterPlane);
        else FreeMask(adapterPlane);
    }
};

// The source's transparency cut down to the region's shape, covering
// source rows 0 .. srcY + h - 1; null when it cannot be made.
vcBitMap* MergeShape(vcBitMap* src, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t w, int32_t h,
                     int32_t srcW, vcBitMap* mask, vcBitMap* alpha, const vcClipRegion* region,
                     vcSafeBltScope* scope) {
    // The plane starts at row 0 so that the blit can use the same srcX and srcY for it as for the
    // source. With srcY = 10 and h = 20 it has 30 rows, and the job fills rows 10 to 29.
    const int32_t rows = srcY + h;
    vcBitMap* plane;
    if (DisplayAdapterFlags() & DISPLAYADAPTER_OWNSBITMAPS) {
        plane = alpha ? AllocAlphaChannel(srcW, rows, 0, nullptr, 0) : AllocMask(src, srcW, rows, 0, nullptr, 0);
        if (!plane) return nullptr;
        scope->adapterPlane = plane;
    } else {
        const int64_t rowLength = QueryBitMapAttr(src, BITMAPATTR_ROWLENGTH);
        // Alpha takes a byte per pixel. Mask rows take a bit per pixel, rounded up to an even
        // number of bytes: a row length of 100 gives 115 >> 3 = 14.
        const int64_t rowBytes = alpha ? srcW : ((rowLength + 15) >> 3) & ~int64_t(1);
        if (EnsureShapeMergeBuffer(rowBytes * rows)) return nullptr;
        mergeBuffer = vcSoftBitMap{};
        mergeBuffer.kind = alpha ? SOFTBITMAP_ALPHA : SOFTBITMAP_MASK;
        mergeBuffer.width = srcW;
        mergeBuffer.height = rows;
        mergeBuffer.pixels = GetShapeMergeBuffer()->bytes;
        mergeBuffer.bytesPerRow = int32_t(rowBytes);
        mergeBuffer.bytesPerPixel = 1;
        mergeBuffer.format = alpha ? PIXFMT_ALPHA8 : PIXFMT_MASK1;
        mergeBuffer.outsidePixels = 1;
        mergePlane = vcBitMap{alpha ? BITMAPKIND_ALPHA : BITMAPKIND_MASK, &mergeBuffer, srcW, rows, 0, 0};
        plane = &mergePlane;
    }
    const bool alphaPlane = alpha != nullptr;
    vcMaskAreaJob job{};
    job.srcMask = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(region->shape, BITMAPATTR_MASKPIXELS));
    job.srcMaskRowSize = int32_t(QueryBitMapAttr(region->shape, BITMAPATTR_MASKROWBYTES));
    job.maskOriginX = region->x;
    job.maskOriginY = region->y;
    // The names cross over on purpose: the shape is read at the destination position, relative to
    // the region's origin, while the result is written at the source position.
    job.srcX = dstX;
    job.srcY = dstY;
    job.dstX = srcX;
    job.dstY = srcY;
    job.width = w;
    job.height = h;
    job.dstPlane = reinterpret_cast<uint8_t*>(
        QueryBitMapAttr(plane, alphaPlane ? BITMAPATTR_ALPHAPIXELS : BITMAPATTR_MASKPIXELS));
    if (alphaPlane) {
        job.dstAlphaRowSize = int32_t(QueryBitMapAttr(plane, BITMAPATTR_ALPHAROWBYTES));
        job.alpha = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
        job.alphaRowSize = int32_t(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES));
    } else {
        job.dstMaskRowSize = int32_t(QueryBitMapAttr(plane, BITMAPATTR_MASKROWBYTES));
        // Without a source mask the clip mask stays null, and the shape alone becomes the
        // transparency.
        if (mask) job.clipMask = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(mask, BITMAPATTR_MASKPIXELS));
    }
    if (!job.srcMask || !job.dstPlane || (alphaPlane && !job.alpha)) return nullptr;
    BlitMaskedArea(&job);
    return plane;
}

}  // namespace

void SafeBlt(vcState* L, vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
             int32_t w, int32_t h, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, uint32_t flags,
             vcBitMap* mask, vcBitMap* alpha, const vcClipRegion* clipRegion, const vcHardwareBlitInfo* transform) {
    vcDisplayListState* displays = GetDisplayListState();
    const vcGraphicsLibState* graphics = GetGraphicsLibState();
    vcSafeBltScope scope;
    vcDisplay* display = displays->currentDisplay;
    if (!display) {
        // Without a current display only a blit into a given bitmap with upkeep turned off can go
        // on, and only if a pseudo display exists.
        if (!dst || !(flags & SAFEBLT_NOUPKEEP) || !graphics->pseudoDisplay) {
            PrintErrorToConsole("ERROR! SAFEBLT() CALLED WITH DISPLAY=NULL!\n");
            return;
        }
        displays->currentDisplay = display = graphics->pseudoDisplay;
        scope.pseudo = true;
        // The sprite route would redraw through the borrowed display's picture and composition
        // buffer, so it is ruled out.
        flags |= SAFEBLT_NOSPRITECHECK;
    }
    if (srcX < 0 || srcY < 0) return;
    // A transformed blit keeps its rectangle as given; the others carry on with the clipped one,
    // and all later steps use those values.
    if (!(flags & SAFEBLT_TRANSFORMED)) {
        vcBlitRect r{srcX, srcY, dstX, dstY, w, h};
        if (!ClipBlitRect(&r, srcW, srcH, dstW, dstH, clipRegion, !(flags & SAFEBLT_NOREGION))) return;
        srcX = r.srcX;
        srcY = r.srcY;
        dstX = r.dstX;
        dstY = r.dstY;
        w = r.width;
        h = r.height;
    }
    if (w <= 0 || h <= 0) return;

    // Window drawing with a hardware double buffer ends here: sprites, region shape, picture and
    // output planes play no part in it.
    if (display->hardwareDoubleBuffer && (flags & SAFEBLT_WINDOW)) {
        if (flags & SAFEBLT_TRANSFORMED)
            DrawBitMapToWindow(src, srcX, srcY, display, dstX, dstY, w, h, 0, 0, 0, nullptr, alpha, transform);
        else
            DrawBitMapToWindow(src, srcX, srcY, display, dstX, dstY, w, h, 0, 0, 0, mask, alpha, nullptr);
        return;
    }

    vcBGPic* target = GetBGPicState()->currentTarget;
    vcBitMap* picture = display->backgroundBuffer;
    vcBitMap* composite = display->compositionBuffer;
    if (!(flags & SAFEBLT_NOSPRITECHECK) && target && IsRectUnderSprite(target, dstX, dstY, w, h)) {
        const int32_t tw = target->width, th = target->height;
        // Drawing meant for the picture changes the picture itself, after which the area is
        // composed again from it, sprites included.
        if (flags & SAFEBLT_PICTURE) {
            SafeBlt(L, src, srcX, srcY, picture, dstX, dstY, w, h, srcW, srcH, tw, th, SAFEBLT_NOSPRITECHECK, mask,
                    alpha, clipRegion, nullptr);
            RedrawLayerArea(L, display, display->bgpic, composite, dstX, dstY, w, h, 0);
        } else {
            // Drawing that is not part of the picture is slipped between the layers: the area is
            // composed without sprites, the source goes on top, and the sprites are drawn last.
            RedrawLayerArea(L, display, display->bgpic, composite, dstX, dstY, w, h, REDRAW_NOSPRITES);
            SafeBlt(L, src, srcX, srcY, composite, dstX, dstY, w, h, srcW, srcH, tw, th, SAFEBLT_NOSPRITECHECK,
                    mask, alpha, clipRegion, nullptr);
            RedrawLayerArea(L, display, display->bgpic, composite, dstX, dstY, w, h, REDRAW_SPRITESONLY);
        }
        // The finished area is copied from the composite at equal source and destination
        // positions. The region is left out because the nested blit above has already applied it.
        if (!(flags & SAFEBLT_NOPRESENT))
            SafeBlt(L, composite, dstX, dstY, dst, dstX, dstY, w, h, tw, th, tw, th,
                    SAFEBLT_NOREGION | SAFEBLT_NOSPRITECHECK, nullptr, nullptr, nullptr, nullptr);
        return;
    }

    if (!(flags & SAFEBLT_NOREGION) && clipRegion && clipRegion->shape) {
        // This turns an unmasked source into a masked one. If the plane cannot be made nothing is
        // drawn, as drawing on would spill outside the shape.
        vcBitMap* merged = MergeShape(src, srcX, srcY, dstX, dstY, w, h, srcW, mask, alpha, clipRegion, &scope);
        if (!merged) return;
        if (alpha) alpha = merged;
        else mask = merged;
    }

    vcBitMap* presentBitMap = nullptr;
    bool colour = true;  // the colour part of the blit is done
    if (!dst) {
        if (display->outputKind == OUTPUTKIND_DISPLAY) {
            // A null dst on the display itself has three outcomes: the picture becomes the
            // destination and is presented at the end, the layers are composed again, or dst stays
            // null and an unmasked source is presented directly further down.
            if (((flags & SAFEBLT_PICTURE) && !display->layersOn) || (flags & SAFEBLT_PICTUREALWAYS)) {
                dst = picture;
                if (!(flags & SAFEBLT_NOPRESENT)) presentBitMap = picture;
            } else if (display->layersOn && (flags & SAFEBLT_LAYERS)) {
                RedrawLayerArea(L, display, display->bgpic, composite, dstX, dstY, w, h, REDRAW_BGPICTURE);
                presentBitMap = composite;
                colour = false;
                // The recomposed area replaces the source, so clearing src skips all the drawing
                // and plane updates below and leaves just the present.
                mask = alpha = nullptr;
                src = nullptr;
            }
        } else {
            // Output goes to an off-screen selection and no bitmap was given, so no colours are
            // drawn and only the output's planes can change.
            colour = false;
        }
    }

    const bool upkeep = !(flags & SAFEBLT_NOUPKEEP);
    // An autoscaled display is presented from its composition buffer, so what goes into the
    // picture must go there too or it would not show.
    const bool mirror = upkeep && dst && dst == picture && AutoScaled(display) && composite;
    const int32_t mode = dst ? 2 : graphics->maskMode;
    // The script's intensity counts only when no bitmap is drawn to: an intensity of 128 gives
    // value 128 with a null dst, but 255 with a dst.
    const bool intensity = !dst && graphics->alphaIntensity != ALPHAINTENSITY_VANILLACOPY;
    const uint32_t value = intensity ? uint32_t(graphics->alphaIntensity) : 255;
    vcBitMap* outMask = display->outputMask;
    vcBitMap* outAlpha = display->outputAlpha;

    if (src && mask) {
        if (dst) {
            BltColorBitMapMasked(src, srcX, srcY, dst, dstX, dstY, w, h, mask);
            if (mirror) BltColorBitMapMasked(src, srcX, srcY, composite, dstX, dstY, w, h, mask);
        }
        if (upkeep && outMask) BltMaskBits(mask, srcX, srcY, outMask, dstX, dstY, w, h, mode, nullptr, 0);
        if (upkeep && outAlpha) BltAlphaChannelMasked(mask, srcX, srcY, outAlpha, dstX, dstY, w, h, value);
    } else if (src && alpha) {
        const uint32_t alphaMode = GetBitMapOutputState()->alphaMode;
        if (dst) {
            // With no output alpha channel to keep in step, the source is simply blended onto the
            // colours.
            if (!outAlpha || !upkeep) {
                BltColorBitMapAlpha(src, srcX, srcY, dst, dstX, dstY, w, h, alpha);
                if (mirror) BltColorBitMapAlpha(src, srcX, srcY, composite, dstX, dstY, w, h, alpha);
            } else if (alphaMode == 0) {
                // In this mode the colours are copied unblended and the source's transparency goes
                // into the output's alpha channel below.
                BltColorBitMap(src, srcX, srcY, dst, dstX, dstY, w, h);
            } else {
                // Mode 2 also reads the output's present alpha channel, so the colours must be
                // done before BltAlphaChannelClipped changes it.
                BlendBitMapSoft(src, srcX, srcY, dst, dstX, dstY, w, h, alpha, alphaMode == 2 ? outAlpha : nullptr,
                                int32_t(alphaMode));
            }
        }
        if (upkeep && outMask) CombineAlphaAndMask(alpha, srcX, srcY, outMask, dstX, dstY, w, h, mode);
        if (upkeep && outAlpha) {
            // Intensity outranks the alpha mode but needs a null dst. With a dst and alphaMode 2,
            // op is 9 and value is 255.
            const int32_t op = intensity ? 6 : alphaMode == 0 ? 0 : alphaMode == 2 ? 9 : 1;
            BltAlphaChannelClipped(alpha, srcX, srcY, outAlpha, dstX, dstY, w, h, srcW, srcH, dstW, dstH, op,
                                   int32_t(value));
        }
    } else if (src) {
        if (dst) {
            BltColorBitMap(src, srcX, srcY, dst, dstX, dstY, w, h);
            if (mirror) BltColorBitMap(src, srcX, srcY, composite, dstX, dstY, w, h);
        } else if (colour) {
            // Scaling is asked for only when the source is one of the display's own buffers;
            // another bitmap is presented with no flags.
            const bool scaled = (src == picture || src == composite) && upkeep && AutoScaled(display);
            PresentBitMap(src, srcX, srcY, display, dstX, dstY, w, h, scaled ? uint32_t(PRESENT_SCALE) : 0u);
        }
        // An opaque source covers its whole rectangle, so the planes are filled rather than
        // copied.
        if (upkeep && outMask) FillMaskRect(outMask, dstX, dstY, w, h, mode);
        if (upkeep && outAlpha) FillAlphaRect(outAlpha, dstX, dstY, w, h, value);
    }

    if (presentBitMap) {
        // The switch to the composite comes after the drawing above has mirrored the new pixels
        // into it.
        if (presentBitMap == picture && AutoScaled(display) && composite) presentBitMap = composite;
        PresentBitMap(presentBitMap, dstX, dstY, display, dstX, dstY, w, h, PRESENT_SCALE);
    }
}

namespace {

// The display's picture where SafeBlt to the current output would draw a
// source's pixels into it and present them, with nothing else to do (no
// sprites, shaped region, layers, window, output planes or autoscaling),
// and r clipped as SafeBlt clips it; null otherwise.
vcBitMap* PlainPictureOf(vcDisplay* display, int32_t dstX, int32_t dstY, int32_t w, int32_t h, int32_t dstW,
                         int32_t dstH, uint32_t flags, const vcClipRegion* clipRegion, vcBlitRect* r) {
    // These refusals mirror the routes of SafeBlt, so a new route or side effect there needs a
    // matching test here, or the shortcuts would miss it.
    if (!display || (flags & SAFEBLT_TRANSFORMED) || display->outputKind != OUTPUTKIND_DISPLAY) return nullptr;
    if (display->hardwareDoubleBuffer && (flags & SAFEBLT_WINDOW)) return nullptr;
    const bool useRegion = !(flags & SAFEBLT_NOREGION);
    if (useRegion && clipRegion && clipRegion->shape) return nullptr;
    if (!(((flags & SAFEBLT_PICTURE) && !display->layersOn) || (flags & SAFEBLT_PICTUREALWAYS))) return nullptr;
    vcBitMap* picture = display->backgroundBuffer;
    const bool upkeep = !(flags & SAFEBLT_NOUPKEEP);
    // Output planes matter only with upkeep, but autoscaling rules the shortcut out either way,
    // since SafeBlt presents from the composite then.
    if (!picture || (AutoScaled(display) && display->compositionBuffer) ||
        (upkeep && (display->outputMask || display->outputAlpha)))
        return nullptr;
    *r = vcBlitRect{0, 0, dstX, dstY, w, h};
    // The source position starts at 0, 0, so afterwards r->srcX and r->srcY tell how much was cut
    // off at the left and the top.
    if (!ClipBlitRect(r, w, h, dstW, dstH, clipRegion, useRegion)) return nullptr;
    vcBGPic* target = GetBGPicState()->currentTarget;
    if (!(flags & SAFEBLT_NOSPRITECHECK) && target && IsRectUnderSprite(target, r->dstX, r->dstY, r->width, r->height))
        return nullptr;
    return picture;
}

}  // namespace

bool SafeBltIntoPicture(vcBitMap* src, int32_t dstX, int32_t dstY, int32_t w, int32_t h, int32_t dstW, int32_t dstH,
                        uint32_t flags, const vcClipRegion* clipRegion, bool (*draw)(vcBitMap* picture, void* user),
                        void* user) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    vcBlitRect r;
    if (w <= 0 || h <= 0) return false;
    // r has a meaning only when a picture comes back; the test below relies on checking picture
    // first.
    vcBitMap* picture = PlainPictureOf(display, dstX, dstY, w, h, dstW, dstH, flags, clipRegion, &r);
    // Only a whole rectangle copied pixel for pixel is the caller's to draw.
    if (!picture || r.srcX || r.srcY || r.dstX != dstX || r.dstY != dstY || r.width != w || r.height != h ||
        !BltColorBitMapWritesAll(src, picture))
        return false;
    // A false result sends the caller back to the ordinary route, so draw must not have touched
    // the picture in that case.
    if (!draw(picture, user)) return false;
    if (!(flags & SAFEBLT_NOPRESENT)) PresentBitMap(picture, dstX, dstY, display, dstX, dstY, w, h, PRESENT_SCALE);
    return true;
}

bool SafeBltMaskedOver(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* mask, vcBitMap* under, int32_t dstX,
                       int32_t dstY, int32_t w, int32_t h, int32_t dstW, int32_t dstH, uint32_t flags,
                       const vcClipRegion* clipRegion) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    vcBlitRect r;
    vcBitMap* picture = PlainPictureOf(display, dstX, dstY, w, h, dstW, dstH, flags, clipRegion, &r);
    if (!picture) return false;
    // The cut applies to both sources. If 5 columns are lost on the left, r.srcX is 5, so src and
    // mask are read from srcX + 5 and under from 5.
    BltColorBitMapMaskedOver(src, srcX + r.srcX, srcY + r.srcY, under, r.srcX, r.srcY, picture, r.dstX, r.dstY,
                             r.width, r.height, mask);
    if (!(flags & SAFEBLT_NOPRESENT))
        PresentBitMap(picture, r.dstX, r.dstY, display, r.dstX, r.dstY, r.width, r.height, PRESENT_SCALE);
    return true;
}

namespace {
// The scene draws into the current output through this.
[[maybe_unused]] const bool kSceneServices = (GetSceneServices()->safeBlt = SafeBlt, true);
}  // namespace
