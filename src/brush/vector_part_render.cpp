// The engine route of drawing a vector brush part: the engine measures the
// path through the matrix and writes its coverage; the colour is the
// part's drawing colour.
#include <cmath>

#include "brush/bgpic.h"
#include "brush/draw/draw_style.h"
#include "brush/vector_brush.h"
#include "display/bitmap/bitmap.h"
#include "display/bitmap/bitmap_draw.h"
#include "text/vector/vector_paths.h"
#include "text/vector/vector_settings.h"

vcErrorCode RenderVectorPartWithEngine(vcState*, const vcVectorBrushPart* part, const vcPathStyle* style,
                                       const double matrix[4], vcVectorPartRendering* out) {
    *out = {};
    if (!part->pathData) return ERR_EMPTYPATH;
    vcPluginInfo* engine = part->engine ? part->engine : GetVectorState()->currentVectorEngine;
    // Text items need the engine's handle of their font.
    vcVectorPath items{};
    items.items = part->pathData;
    items.capacity = part->pathSize;
    items.writeOffset = part->pathSize - 4;
    if (vcErrorCode err = PrepareTextHandles(&items, engine)) return err;
    const vcDrawStyle& draw = style->drawStyle;
    const vcVectorStyle vs = MakeVectorStyle(&style->settings, (draw.formStyle & FORMSTYLE_ANTIALIAS) ? 1 : 0);
    const int32_t noStroke = draw.fillStyle == int32_t(FILLNONE) ? 0 : 1;
    vcPathExtentsJob extents{};
    extents.items = part->pathData;
    extents.style = &vs;
    extents.noStroke = noStroke;
    extents.lineWidth = draw.lineWidth;
    extents.matrix = matrix;
    RunPathExtentsJob(engine, &extents);
    const double left = std::floor(extents.x1), top = std::floor(extents.y1);
    const double w = std::ceil(extents.x2) - left, h = std::ceil(extents.y2) - top;
    if (!(w >= 1 && h >= 1 && w <= INT32_MAX && h <= INT32_MAX)) return ERR_EMPTYPATH;
    const int32_t width = int32_t(w), height = int32_t(h);
    vcBitMap* bitmap = AllocColorBitMap(width, height, 0, nullptr);
    if (!bitmap) return ERR_BITMAP;
    vcBitMap* alpha = AllocAlphaChannel(width, height, 1, nullptr, 0);
    if (!alpha) {
        FreeColorBitMap(bitmap);
        return ERR_ALLOCALPHA;
    }
    RectFillBitMap(bitmap, 0, 0, width, height, part->colour & 0xFFFFFF);
    vcPathDrawJob job{};
    job.items = part->pathData;
    job.style = &vs;
    job.noStroke = noStroke;
    job.lineWidth = draw.lineWidth;
    job.alphaPixels = reinterpret_cast<uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
    job.alphaBytesPerRow = int32_t(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES));
    job.width = width;
    job.height = height;
    job.place[2] = -left;
    job.place[3] = -top;
    job.matrix = matrix;
    if (!RunDrawPathJob(engine, &job)) {
        FreeColorBitMap(bitmap);
        FreeAlphaChannel(alpha);
        return ERR_DRAWPATH;
    }
    *out = {bitmap, alpha, width, height, left, top};
    return 0;
}
