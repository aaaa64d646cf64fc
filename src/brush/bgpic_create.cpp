#include "brush/bgpic_create.h"

#include "brush/bgpic.h"
#include "display/bitmap/bitmap.h"
#include "display/bitmap/bitmap_draw.h"
#include "pixel/effects/scale_bitmap.h"
#include "pixel/gradient/render_gradient.h"

vcErrorCode RenderBackfill(vcBitMap* bitmap, const vcBGPicFill* fill, int32_t width, int32_t height) {
    switch (fill->type) {
    case FILLGRADIENT:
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
    case FILLTEXTURE:
        return ObjectNotFound(fill->textureBrush, ERR_FINDBRUSH);
    default:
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
    vcBGPicFill made = *fill;
    made.pureFill = 1;
    if (vcErrorCode err =
            AddBGPic(id, BGPICKIND_RASTER, width, height, width, nullptr, bitmap, nullptr, 0xFFFFFFFF, nullptr,
                     nullptr, &made, out)) {
        FreeColorBitMap(bitmap);
        return err;
    }
    return 0;
}

vcErrorCode ResizeBGPic(vcBGPic* b, int32_t width, int32_t height, int32_t smooth) {
    if (b->width == width && b->height == height) return 0;
    if (width < 1 || height < 1) return ERR_WRONGUSAGE;
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    if (b->fill.pureFill) {
        if (!(bitmap = AllocColorBitMap(width, height, 0, nullptr))) return ERR_BITMAP;
        if (vcErrorCode err = RenderBackfill(bitmap, &b->fill, width, height)) {
            FreeColorBitMap(bitmap);
            return err;
        }
    } else if (int32_t err = ScaleBitMap(b->bitmap, b->mask, b->alpha, 0, 0, nullptr, b->width, b->height, width,
                                         height, smooth, nullptr, &bitmap, &mask, &alpha)) {
        return err;
    }
    if (!bitmap) return ERR_BITMAP;
    ReplaceBGPicBitMaps(b, bitmap, mask, alpha, width, height);
    return 0;
}

vcErrorCode CreateBGPic(vcState*, vcObjectId id, int32_t width, int32_t height, uint32_t color, vcBGPic** out) {
    vcBGPicFill fill{};
    fill.type = FILLCOLOR;
    fill.color = color;
    return CreateFillBGPic(id, &fill, width, height, out);
}

vcErrorCode FreeBGPic(vcState* L, vcObjectId id) { return DeleteBGPic(L, id, 1); }
