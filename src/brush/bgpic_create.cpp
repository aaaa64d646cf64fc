/*
 * Renders colour, gradient and texture fills into bitmaps and registers the results as raster
 * bgpics. CreateBGPic packs a colour into a fill for CreateFillBGPic, which allocates the bitmap,
 * has RenderBackfill draw it and hands it to AddBGPic. The pureFill mark set there lets
 * ScaleBGPicImage render a gradient or texture again at another size, until DrawBrushOntoBGPic
 * clears it. A static initialiser also stores RenderBackfill in the scene services, through which
 * other code can call it.
 */
#include "brush/bgpic_create.h"

#include "brush/brush.h"
#include "display/graphics/safe_blt.h"
#include "display/graphics/tile_gradient.h"
#include "pixel/gradient/render_gradient.h"
#include "scene/bgpic.h"
#include "scene/scene_services.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"

vcErrorCode RenderBackfill(vcBitMap* bitmap, const vcBGPicFill* fill, int32_t width, int32_t height) {
    switch (fill->type) {
    case FILLGRADIENT:
        // The pixel pointer and row length come from the lock, so the gradient has to be rendered
        // inside this callback.
        WithBitMapLock(bitmap, 0, [&](const vcBitMapLock& lock) {
            vcGradientJob job{};
            job.pixels = lock.pixels;
            job.bytesPerPixel = lock.bytesPerPixel;
            job.format = lock.format;
            job.width = width;
            job.height = height;
            job.rowLength = lock.rowLength;
            job.gradient = &fill->gradient;
            RenderGradient(&job);
        });
        return 0;
    case FILLTEXTURE: {
        // The bgpic's own copy of the texture, else the brush it names.
        const vcBitMap* texture = fill->textureBitMap;
        int32_t tw = fill->textureWidth, th = fill->textureHeight;
        if (!texture) {
            vcBrush* brush = nullptr;
            // A failed lookup returns before a pixel is written, so the bitmap keeps its old
            // content.
            if (vcErrorCode err = FindBrushById(nullptr, fill->textureBrush, &brush, 0)) return err;
            texture = brush->bitmap;
            tw = brush->width;
            th = brush->height;
        }
        TileBitMap(bitmap, 0, 0, width, height, texture, fill->textureX, fill->textureY, tw, th, 0, 0);
        return 0;
    }
    default:
        // Every other fill type ends here as a plain colour; the mask drops the top byte, so
        // 0xFF336699 fills as 0x336699.
        RectFillBitMap(bitmap, 0, 0, width, height, fill->color & 0xFFFFFF);
        return 0;
    }
}

vcErrorCode CreateFillBGPic(vcObjectId id, const vcBGPicFill* fill, int32_t width, int32_t height, vcBGPic** out) {
    vcBitMap* bitmap = AllocColorBitMap(width, height, 0, nullptr);
    if (!bitmap) return ERR_BITMAP;
    if (vcErrorCode err = RenderBackfill(bitmap, fill, width, height)) {
        FreeColorBitMap(bitmap);
        return err;
    }
    // The mark goes on a copy, as the caller's fill is const.
    vcBGPicFill made = *fill;
    made.pureFill = 1;
    // The bitmap stays this function's own until AddBGPic succeeds, hence the second free below.
    if (vcErrorCode err =
            AddBGPic(id, BGPICKIND_RASTER, width, height, width, nullptr, bitmap, nullptr, 0xFFFFFFFF, nullptr,
                     nullptr, &made, out)) {
        FreeColorBitMap(bitmap);
        return err;
    }
    return 0;
}

vcErrorCode CreateBGPic(vcState*, vcObjectId id, int32_t width, int32_t height, uint32_t color, vcBGPic** out) {
    vcBGPicFill fill{};
    fill.type = FILLCOLOR;
    fill.color = color;
    return CreateFillBGPic(id, &fill, width, height, out);
}

vcErrorCode DrawBrushOntoBGPic(vcState* L, vcObjectId brushId, vcObjectId bgpicId, int32_t x, int32_t y) {
    vcBrush* brush = nullptr;
    vcBGPic* bgpic = nullptr;
    if (vcErrorCode err = FindBrushById(L, brushId, &brush, 0)) return err;
    if (vcErrorCode err = FindBGPicById(L, bgpicId, &bgpic, FIND_MODIFY)) return err;
    // A brush or bgpic without a bitmap counts as success: nothing is drawn and pureFill keeps its
    // value.
    if (!brush->bitmap || !bgpic->bitmap) return 0;
    x = ResolveSpecialX(x, brush->width, bgpic->width, 0);
    y = ResolveSpecialY(y, brush->height, bgpic->height, 0);
    const uint32_t flags = SAFEBLT_NOREGION | SAFEBLT_NOSPRITECHECK | SAFEBLT_NOUPKEEP | SAFEBLT_NOPRESENT;
    SafeBlt(L, brush->bitmap, 0, 0, bgpic->bitmap, x, y, brush->width, brush->height, brush->width, brush->height,
            bgpic->width, bgpic->height, flags, brush->mask, brush->alpha, nullptr, nullptr);
    // Drawn into: the picture is no longer its fill alone.
    bgpic->fill.pureFill = 0;
    return 0;
}

vcErrorCode FreeBGPic(vcState* L, vcObjectId id) { return DeleteBGPic(L, id, 1); }

namespace {
// Pictures made from a fill are drawn through this from start-up on.
[[maybe_unused]] const bool kSceneServices = (GetSceneServices()->renderBackfill = RenderBackfill, true);
}  // namespace
