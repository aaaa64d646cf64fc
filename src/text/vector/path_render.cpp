/*
 * Turns one vector path and a drawing style into a colour bitmap plus a coverage channel, then
 * delivers that pair to one of several destinations. DrawPathAt builds a job from a stored path
 * and the current state, and RenderVectorPath does the rest. A Renderer first measures the path
 * and then draws its coverage through the chosen engine; the plain or the composite routine
 * combines that with the fill. The finished pair goes to a result record, an existing layer, a new
 * layer or the output. One simple case skips the pictures and blends into the brush's pixels.
 * Ownership of the pictures moves only at explicit Release calls.
 */
#include "text/vector/path_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "brush/brush_transform.h"
#include "brush/display_object.h"
#include "brush/draw/shape_fill.h"
#include "brush/draw/shape_geometry.h"
#include "brush/draw/shape_render.h"
#include "brush/option_effects.h"
#include "core/runtime/memory.h"
#include "display/graphics/safe_blt.h"
#include "display/graphics/tile_gradient.h"
#include "pixel/pixel_format.h"
#include "scene/bgpic.h"
#include "scene/display_options.h"
#include "scene/double_buffer.h"
#include "scene/layer_area.h"
#include "scene/layer_list.h"
#include "scene/output_selection.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"
#include "surface/display.h"
#include "surface/plane_blit.h"
#include "text/vector/builtin_engine.h"
#include "text/vector/path_items.h"
#include "text/vector/path_layers.h"
#include "text/vector/transform_points.h"
#include "text/vector/vector_paths.h"

namespace {

constexpr double kIdentity[4] = {1, 0, 0, 1};
// Into the picture, with layers, straight into the window of a hardware
// double buffer: as the draw library's shapes.
constexpr uint32_t kPathBlitMode = SAFEBLT_PICTURE | SAFEBLT_LAYERS | SAFEBLT_WINDOW;

// The built-in engine is tested first, so the extension table is read only for other engines.
bool EngineTransforms(const vcPluginInfo* engine) {
    return IsInbuiltVectorEngine(engine) || (engine->extensions[5] & VECTOREXT_TRANSFORMS);
}

// A box of the engine in whole pixels; sizes in 64 bits.
struct PixelBox {
    int64_t left, top, width, height;
};

// floor(x1), floor(y1) and ceil(x2) - floor(x1) by ceil(y2) - floor(y1):
// ERR_EMPTYPATH for an empty (or unmeasurable) box, ERR_BITMAP for one no
// picture can hold.
vcErrorCode ToPixels(const vcPathExtentsJob& e, PixelBox* out) {
    // Rounding outwards keeps partly covered edge pixels. A box from -0.3 to 9.2 starts at
    // floor(-0.3) = -1 and is ceil(9.2) + 1 = 11 pixels wide.
    const double left = std::floor(e.x1), top = std::floor(e.y1);
    const double w = std::ceil(e.x2) - left, h = std::ceil(e.y2) - top;
    // Written as a negated test so that NaN fails it too: every comparison with NaN is false,
    // whereas w < 1 would let it through to the integer casts.
    if (!(w >= 1 && h >= 1)) return ERR_EMPTYPATH;
    // The casts below are defined only for values in range, so position and size are both bounded
    // here. After this, width and height fit an int32_t, which the later narrowing casts rely on.
    if (!(w <= INT32_MAX && h <= INT32_MAX && std::fabs(left) <= INT32_MAX && std::fabs(top) <= INT32_MAX))
        return ERR_BITMAP;
    *out = {int64_t(left), int64_t(top), int64_t(w), int64_t(h)};
    return 0;
}

// Binds what stays the same over the several measure and draw calls of one rendering. It owns
// nothing: engine, job and matrix must outlive it. Its matrix may be exchanged between calls, but
// a box is only valid for drawing under the matrix it was measured with.
struct Renderer {
    vcPluginInfo* engine;
    const vcPathJob* job;
    vcVectorStyle style;
    const double* matrix;  // what the engine gets

    vcErrorCode Measure(int noStroke, int32_t lineWidth, PixelBox* out) const {
        vcPathExtentsJob e{};
        e.items = job->items;
        e.style = &style;
        e.noStroke = noStroke;
        e.lineWidth = lineWidth;
        e.matrix = matrix;
        // An outline that cannot be built is the engine's failure, not an
        // empty path.
        if (!RunPathExtentsJob(engine, &e) && IsInbuiltVectorEngine(engine)) return ERR_DRAWPATH;
        // When another engine reports failure, its box is still judged here. If it left the zeroed
        // record untouched, the size is 0 by 0 and the result is ERR_EMPTYPATH.
        return ToPixels(e, out);
    }
    // A cleared coverage channel of the box with the engine's drawing.
    vcErrorCode Draw(int noStroke, int32_t lineWidth, const PixelBox& box, vcBitMap** out) const {
        // The box must come from Measure with the same noStroke and lineWidth, otherwise the
        // drawing does not match the channel's size. On success the caller owns the channel; on
        // failure it is freed here and out is left as it was.
        vcBitMap* alpha = AllocAlphaChannel(int32_t(box.width), int32_t(box.height), 1, nullptr, 0);
        if (!alpha) return ERR_ALLOCALPHA;
        vcPathDrawJob d{};
        d.items = job->items;
        d.style = &style;
        d.noStroke = noStroke;
        d.lineWidth = lineWidth;
        d.alphaPixels = reinterpret_cast<uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
        d.alphaBytesPerRow = int32_t(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES));
        d.width = int32_t(box.width);
        d.height = int32_t(box.height);
        // Engines that transform get the origin; the others where the
        // picture's corner lies in path units.
        if (!EngineTransforms(engine)) d.place[0] = double(box.left), d.place[1] = double(box.top);
        d.matrix = matrix;
        if (!RunDrawPathJob(engine, &d)) {
            FreeAlphaChannel(alpha);
            return ERR_DRAWPATH;
        }
        *out = alpha;
        return 0;
    }
};

// The pictures of one rendering (no mask), freed unless handed on.
using Pictures = vcShapePictures;

// Frees a scratch coverage channel on every return path. A copy of the holder would free the
// channel twice, so it is only used as a local variable.
struct AlphaHolder {
    vcBitMap* alpha = nullptr;
    ~AlphaHolder() {
        if (alpha) FreeAlphaChannel(alpha);
    }
};

struct BitMapHolder {
    vcBitMap* bitmap = nullptr;
    ~BitMapHolder() {
        if (bitmap) FreeColorBitMap(bitmap);
    }
};

// Saturates instead of wrapping: 3000000000 becomes 2147483647, so a far-off position stays far
// off on the same side.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The plain picture: the fill bitmap and the engine's coverage; a second
// coverage of the fill joins an outline's (addFill).
vcErrorCode RenderPlain(vcState* L, const Renderer& r, const vcPathJob* job, int noStroke, int32_t lineWidth,
                        const PixelBox& box, const vcDisplayTransform* transform, bool addFill, Pictures* pics) {
    const int32_t w = int32_t(box.width), h = int32_t(box.height);
    // Each picture is stored in pics as soon as it exists, so the error returns below need no
    // cleanup of their own.
    if (!(pics->bitmap = AllocColorBitMap(w, h, 0, nullptr))) return ERR_BITMAP;
    if (vcErrorCode err = FillShapeBitMap(L, pics->bitmap, w, h, &job->style.drawStyle, job->colour, transform))
        return err;
    if (vcErrorCode err = r.Draw(noStroke, lineWidth, box, &pics->alpha)) return err;
    if (!addFill) return 0;
    PixelBox fillBox;
    // The second pass measures the fill alone. A path such as a single straight line has an
    // outline but no area, so its empty box leaves the outline as the finished picture.
    if (vcErrorCode err = r.Measure(1, lineWidth, &fillBox)) return err == ERR_EMPTYPATH ? 0 : err;  // nothing to fill
    AlphaHolder fill;
    if (vcErrorCode err = r.Draw(1, lineWidth, fillBox, &fill.alpha)) return err;
    const int32_t fw = int32_t(fillBox.width), fh = int32_t(fillBox.height);
    // The two boxes start at different points, so the fill is shifted by their difference. With
    // the outline's box at left -3 and the fill's at 0, the fill lands at x = 3 of the outline's
    // channel.
    BltAlphaChannelClipped(fill.alpha, 0, 0, pics->alpha, Clamp32(fillBox.left - box.left),
                           Clamp32(fillBox.top - box.top), fw, fh, fw, fh, w, h, 8, 0);
    return 0;
}

// Where the parts of a picture with border and shadow lie.
struct Layout {
    PixelBox fill, image;  // image: the border's box, or the fill's
    int64_t width, height; // grown by the shadow
    // Offsets inside the grown picture: where the shape, with its border if there is one, starts
    // and where its shadow starts.
    int32_t shapeX, shapeY, shadowX, shadowY;
};

vcErrorCode RenderComposite(vcState* L, const Renderer& r, const vcPathJob* job, bool border, bool shadow,
                            const Layout& at, const vcDisplayTransform* transform, Pictures* pics) {
    const vcDrawStyle& ds = job->style.drawStyle;
    const int32_t w = int32_t(at.width), h = int32_t(at.height);
    if (!(pics->bitmap = AllocColorBitMap(w, h, 0, nullptr))) return ERR_BITMAP;
    if (!(pics->alpha = AllocAlphaChannel(w, h, 1, nullptr, 0))) return ERR_ALLOCALPHA;
    AlphaHolder fill, edge;
    if (vcErrorCode err = r.Draw(1, ds.lineWidth, at.fill, &fill.alpha)) return err;
    // A stroke lies centred on the outline, so only half of its width shows outside the shape.
    // Doubling borderSize gives the full border there: size 3 is stroked 6 wide. The doubling is
    // done in 64 bits and capped, and must match the width at.image was measured with.
    if (border)
        if (vcErrorCode err = r.Draw(0, int32_t(std::min<int64_t>(2 * int64_t(ds.borderSize), INT32_MAX)), at.image,
                                     &edge.alpha))
            return err;
    BitMapHolder texture;
    // Only these two styles need a bitmap of their own. For a single colour texture stays null and
    // the compositor gets the colour value instead.
    if (ds.fillStyle == int32_t(FILLGRADIENT) || ds.fillStyle == int32_t(FILLTEXTURE)) {
        const int32_t fw = int32_t(at.fill.width), fh = int32_t(at.fill.height);
        if (!(texture.bitmap = AllocColorBitMap(fw, fh, 0, nullptr))) return ERR_BITMAP;
        if (vcErrorCode err = FillShapeBitMap(L, texture.bitmap, fw, fh, &ds, job->colour, transform)) return err;
    }
    // The fill's corner within the border's box: with the fill at left 10 and the border's box at
    // left 7, insideX is 3. Without a border both boxes are the same and the offsets are 0.
    const int32_t insideX = Clamp32(at.fill.left - at.image.left), insideY = Clamp32(at.fill.top - at.image.top);
    if (border) {
        // The stroked outline is a ring: with the fill in it, it is the
        // silhouette the border and the shadow are painted from.
        const int32_t fw = int32_t(at.fill.width), fh = int32_t(at.fill.height);
        BltAlphaChannelClipped(fill.alpha, 0, 0, edge.alpha, insideX, insideY, fw, fh, fw, fh,
                               int32_t(at.image.width), int32_t(at.image.height), 8, 0);
    }
    vcShapeComposite c{};
    c.shapeCoverage = fill.alpha;
    c.edgeCoverage = edge.alpha;
    c.bitmap = pics->bitmap;
    c.alpha = pics->alpha;
    c.texture = texture.bitmap;
    c.hasShadow = shadow;
    c.hasBorder = border;
    c.shapeX = at.shapeX;
    c.shapeY = at.shapeY;
    // With a border, the silhouette starts at shapeX and the fill lies further in by insideX, so
    // both positions are passed. Without one they coincide.
    c.mainX = at.shapeX + (border ? insideX : 0);
    c.mainY = at.shapeY + (border ? insideY : 0);
    c.shadowX = at.shadowX;
    c.shadowY = at.shadowY;
    c.outWidth = w;
    c.outHeight = h;
    // Each colour is split into its low 24 bits and its top byte. 0x80FF0000 becomes colour
    // 0xFF0000 with 128 as the separate value. The transparency is thus handled in the compositor,
    // and RenderVectorPath does not thin this picture again.
    c.color = job->colour & 0xFFFFFF;
    c.shadowColor = ds.shadowColor & 0xFFFFFF;
    c.borderColor = ds.borderColor & 0xFFFFFF;
    c.shadowAlpha = int32_t(ds.shadowColor >> 24);
    c.borderAlpha = int32_t(ds.borderColor >> 24);
    c.colorAlpha = int32_t(job->colour >> 24);
    CompositeShapeBitMaps(&c);
    return 0;
}

// Engines that do not transform drew the picture upright: it is turned
// here, and lands where its corners go under the matrix about the path's
// origin.
vcErrorCode TurnPicture(vcState* L, const vcDisplayTransform* transform, PixelBox* box, Pictures* pics) {
    const double* m = transform->matrix;
    // The corners are those of the outermost pixels, hence the - 1: a box at left 0 and 10 wide
    // spans 0 to 9. Only the smallest transformed x and y are kept, as the new corner.
    double corners[8] = {double(box->left), double(box->top), double(box->left + box->width - 1), double(box->top),
                         double(box->left + box->width - 1), double(box->top + box->height - 1),
                         double(box->left), double(box->top + box->height - 1)};
    double minX = 0, minY = 0;
    TransformPoints(m, corners, 4, 0, &minX, &minY, nullptr, nullptr, 0, 0, 0, 0);
    const double anchors[2] = {0, 0};
    vcBitMap *b = nullptr, *k = nullptr, *a = nullptr;
    int32_t w = 0, h = 0;
    // Until this succeeds, the upright pictures stay in pics, so an error leaves them there to be
    // freed by their owner.
    if (vcErrorCode err = ApplyMatrixToBitMaps(L, APPLYMATRIX_RESAMPLE, nullptr, pics->bitmap, nullptr, pics->alpha, 0,
                                               0, 0, 0, int32_t(box->width), int32_t(box->height), anchors, m,
                                               transform->smoothScale, GetDisplayListState()->currentDisplay, &b, &k,
                                               &a, nullptr, nullptr, &w, &h))
        return err;
    if (k) FreeMask(k);
    // The upright pictures have to be freed before their pointers are overwritten by the turned
    // ones.
    pics->Free();
    pics->bitmap = b;
    pics->alpha = a;
    *box = {int64_t(std::floor(minX)), int64_t(std::floor(minY)), w, h};
    return 0;
}

// Plain anti-aliased fills of one opaque colour into a selected brush are
// drawn by the built-in engine straight into the brush's pixels: no
// pictures, one pass. Everything else goes through pictures and SafeBlt.
bool DrawsDirect(const vcPluginInfo* engine, const vcPathJob* job, const vcDisplay* d, const vcBGPic* target,
                 const vcLayerOptions* options, int64_t w, int64_t h) {
    const vcDrawStyle& ds = job->style.drawStyle;
    const vcBitMap* out = d->outputBitMap;
    // The conditions exclude whatever needs a separate picture: gradients and textures,
    // translucent colours, a mask or alpha channel on the output, a shaped clip region, and layer
    // transparency or filters. The caller has already ruled out border, shadow, layers and
    // pictures it must turn itself.
    return IsInbuiltVectorEngine(engine) && (ds.formStyle & FORMSTYLE_ANTIALIAS) &&
           (ds.fillStyle == int32_t(FILLNONE) || ds.fillStyle == int32_t(FILLCOLOR)) && !(job->colour >> 24) &&
           d->outputKind == OUTPUTKIND_BRUSH && out && !out->video && !d->outputMask && !d->outputAlpha &&
           !d->hardwareDoubleBuffer && !(target->clipRegion && target->clipRegion->shape) && !options->transparency &&
           !HasLayerFilters(options->filters) && w < 32768 && h < 32768;  // FreeType's spans are 16-bit
}

// 0 when drawn, -1 when the brush's pixels are not native 32-bit words.
int DrawDirect(const Renderer& r, int noStroke, int32_t lineWidth, const PixelBox& box, vcDisplay* d,
               const vcBGPic* target, int32_t x, int32_t y) {
    vcBitMapLock lock;
    // Both -1 returns come before any pixel is written, so the caller can still draw the same path
    // through pictures.
    if (!LockBitMapPixels(d->outputBitMap, LOCKBITMAP_READ, &lock)) return -1;
    if (lock.format != PIXFMT_NATIVE32 || lock.bytesPerPixel != 4) {
        UnlockBitMapPixels(&lock);
        return -1;
    }
    int32_t clip[4] = {0, 0, target->width, target->height};
    if (target->clipRegion)
        clip[0] = target->clipRegion->x, clip[1] = target->clipRegion->y, clip[2] = target->clipRegion->width,
        clip[3] = target->clipRegion->height;
    // Never beyond the pixels.
    const int32_t x0 = std::max(clip[0], 0), y0 = std::max(clip[1], 0);
    // Width and height are recomputed from the right and bottom edges, because moving the origin
    // to 0 alone would shift the far edge. A region at x = -5 and 20 wide ends at 15, so it
    // becomes x = 0 and 15 wide. The sum is taken in 64 bits so it cannot overflow.
    clip[2] = int32_t(std::min<int64_t>(int64_t(clip[0]) + clip[2], lock.width) - x0);
    clip[3] = int32_t(std::min<int64_t>(int64_t(clip[1]) + clip[3], lock.height) - y0);
    clip[0] = x0, clip[1] = y0;
    vcPathDrawJob job{};
    job.items = r.job->items;
    job.style = &r.style;
    job.noStroke = noStroke;
    job.lineWidth = lineWidth;
    job.width = int32_t(box.width);
    job.height = int32_t(box.height);
    job.matrix = r.matrix;
    // A clip rectangle with nothing left in it counts as drawn: the engine is not called, and the
    // path lying out of view is no error.
    const int32_t ok = clip[2] > 0 && clip[3] > 0
                           ? BuiltinBlendPath(&job, static_cast<uint32_t*>(lock.pixels), lock.rowLength, x, y, clip,
                                              r.job->colour, IsIdentityMatrix(r.matrix), int32_t(box.left),
                                              int32_t(box.top))
                           : 1;
    UnlockBitMapPixels(&lock);
    // The caller takes 0 or more as final and only a negative value as a request to fall back, so
    // a real failure must not be reported as -1.
    if (!ok) return ERR_DRAWPATH;
    AddDoubleBufferRect(d, x, y, job.width, job.height);
    return 0;
}

// The sizes must be nonzero and at least one ratio must differ from 1.0; when this holds,
// RenderVectorPath leaves out its own blit.
bool ScalesLayers(const vcDisplay* d) {
    return d->outputKind == OUTPUTKIND_DISPLAY && d->layerScale && d->scaleWidth && d->scaleHeight &&
           (d->scaleRatioX != 1.0 || d->scaleRatioY != 1.0);
}

}  // namespace

// Paints the whole rectangle, not the shape: the coverage channel cuts the shape out later. Only
// the texture case can fail. The colour's top byte is masked off because transparency is applied
// to the coverage.
vcErrorCode FillShapeBitMap(vcState* L, vcBitMap* bitmap, int32_t width, int32_t height, const vcDrawStyle* style,
                            uint32_t colour, const vcDisplayTransform* transform) {
    switch (style->fillStyle) {
    case FILLGRADIENT: DrawGradient(bitmap, 0, 0, width, height, &style->gradient); return 0;
    case FILLTEXTURE: return PrepareTextureBrush(L, bitmap, 0, 0, width, height, style, transform);
    default: RectFillBitMap(bitmap, 0, 0, width, height, colour & 0xFFFFFF); return 0;
    }
}

// The order matters: options are settled first, since they decide the matrix; the measured boxes
// then fix the picture's size; and the position is resolved only after any turning, which changes
// that size. The job is not const, and its style and colour can be changed on the way.
vcErrorCode RenderVectorPath(vcState* L, const vcPathLayerRef* ref, int32_t x, int32_t y, vcPathJob* job,
                             vcDisplayTransform* transform, vcLayerOptions* options, uint32_t flags,
                             vcPathResult* result, int optionsIndex) {
    vcPluginInfo* engine = job->engine ? job->engine : GetBuiltinVectorEngine();
    // The capacity is checked before the first 32-bit item type is read. A path holding nothing
    // but its end marker counts as empty.
    if (!job->items || job->capacity < 4 || ReadPathU32(job->items) == PATHITEM_END) return ERR_EMPTYPATH;
    {
        vcVectorPath items{};
        items.items = job->items;
        items.capacity = job->capacity;
        // The write offset points at the end marker, which takes the last 4 bytes: a capacity of
        // 44 gives 40. DrawPathAt does the reverse. The temporary path only borrows the items.
        items.writeOffset = job->capacity - 4;
        if (vcErrorCode err = PrepareTextHandles(&items, engine)) return err;
    }
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    vcBGPic* target = GetBGPicState()->currentTarget;
    if (!result) {
        // Without an output there is nothing to do, and that is no error. A result record needs no
        // display, and the layers test below checks result first so that a null display is not
        // touched.
        if (!display || !target) return 0;
        if (vcErrorCode err = PrepareOutputForDrawing(L)) return err;
    }
    vcDrawStyle& ds = job->style.drawStyle;
    const int32_t antiAlias = (ds.formStyle & FORMSTYLE_ANTIALIAS) ? 1 : 0;
    // Starts with the identity matrix because the options need the upright size, measured before
    // any transform is known. The real matrix is set further down.
    Renderer r{engine, job, MakeVectorStyle(&job->style.settings, antiAlias), kIdentity};

    vcDisplayTransform localTransform;
    vcLayerOptions localOptions;
    if (!transform) {
        // The object size of the options is the upright picture's.
        int32_t ow = 0, oh = 0;
        PixelBox upright;
        // A failure here is not reported: the sizes stay 0, and the measuring below returns the
        // error.
        if (optionsIndex > 0 && !r.Measure(ds.fillStyle == int32_t(FILLNONE) ? 0 : 1, ds.lineWidth, &upright))
            ow = int32_t(upright.width), oh = int32_t(upright.height);
        InitDisplayOptions(&localTransform, &localOptions, 0, 0, antiAlias, DISPOPT_DEFAULTS);
        if (optionsIndex > 0)
            if (vcErrorCode err = ParseDisplayOptions(L, optionsIndex, ow, oh, ow, oh, antiAlias, &localTransform,
                                                      &localOptions, DISPOPT_DEFAULTS))
                return err;
        transform = &localTransform;
        if (!options) options = &localOptions;
    }
    if (!options) {
        InitLayerOptions(&localOptions);
        options = &localOptions;
    }
    // With layers the layer engine turns the picture; a new layer's border,
    // shadow and transparency are the layer's.
    const bool layers = !result && display->layersOn && !(flags & DISPLAYF_RERENDER);
    // Runs before the style flags and the colour are read, because it is given both to work on.
    // The layer's placement is copied from the job afterwards and so records them as they are
    // after this call.
    if (layers && !(flags & LAYERADD_REPLACE)) ApplyFormStyleToOptions(&ds, options, &job->colour);
    const double* m = layers ? kIdentity : transform->matrix;
    const bool turnHere = !EngineTransforms(engine) && !IsIdentityMatrix(m);
    r.matrix = turnHere ? kIdentity : m;

    // An unfilled path is stroked with the style's line width. A border or shadow is drawn here
    // only for a filled path.
    const bool fillNone = ds.fillStyle == int32_t(FILLNONE);
    const bool border = !fillNone && (ds.formStyle & FORMSTYLE_EDGE);
    const bool shadow = !fillNone && (ds.formStyle & FORMSTYLE_SHADOW);
    const int noStroke = fillNone ? 0 : 1;
    Layout at{};
    if (vcErrorCode err = r.Measure(noStroke, ds.lineWidth, &at.fill)) return err;
    at.image = at.fill;
    if (border)
        if (vcErrorCode err = r.Measure(0, int32_t(std::min<int64_t>(2 * int64_t(ds.borderSize), INT32_MAX)), &at.image))
            return err;
    at.width = at.image.width;
    at.height = at.image.height;
    if (shadow) {
        // Grown in 64 bits: a picture no allocator gives is ERR_BITMAP.
        const int64_t s = ds.shadowSize;
        const int32_t dir = ds.shadowDir;
        // The picture grows only along the axes the shadow moves on. With size 5, a 100 by 50
        // picture becomes 100 by 55 for direction 0, 105 by 55 for 1 and 105 by 50 for 2. A
        // direction outside 0 to 7 leaves the size as it is.
        if (dir >= 0 && dir <= 7) {
            if (dir != 2 && dir != 6) at.height += s;
            if (dir != 0 && dir != 4) at.width += s;
        }
        SplitShadowDirection(ds.shadowSize, dir, &at.shapeX, &at.shapeY, &at.shadowX, &at.shadowY);
    }
    if (at.width > INT32_MAX || at.height > INT32_MAX) return ERR_BITMAP;

    Pictures pics;
    // Moving the corner back by shapeX and shapeY keeps the path itself in place. If the shape
    // sits 5 pixels inside the grown picture and its own box starts at 10, the picture starts at
    // 5.
    PixelBox box{at.image.left - at.shapeX, at.image.top - at.shapeY, at.width, at.height};
    if (!result && !layers && !(flags & DISPLAYF_RERENDER) && !turnHere && !border && !shadow &&
        DrawsDirect(engine, job, display, target, options, box.width, box.height)) {
        const int32_t px = ResolveSpecialX(x, int32_t(box.width), 0, transform->anchorX);
        const int32_t py = ResolveSpecialY(y, int32_t(box.height), 0, transform->anchorY);
        const int drawn = DrawDirect(r, noStroke, ds.lineWidth, box, display, target, Clamp32(px + box.left),
                                     Clamp32(py + box.top));
        // A drawn path or a failed engine ends here; -1 goes on to the pictures.
        if (drawn >= 0) return drawn;
    }
    // The composite has the colour's transparency worked in already. The plain picture is thinned
    // afterwards: a top byte of 0x40 gives a level of 255 - 64 = 191.
    if (border || shadow) {
        if (vcErrorCode err = RenderComposite(L, r, job, border, shadow, at, transform, &pics)) return err;
    } else {
        if (vcErrorCode err = RenderPlain(L, r, job, noStroke, ds.lineWidth, at.image, transform,
                                          result && result->addFill, &pics))
            return err;
        // A translucent colour: the coverage at that opacity (vector
        // brushes thin their parts themselves).
        if (const int32_t level = int32_t(job->colour >> 24); level && !result)
            BltAlphaChannelRect(pics.alpha, 0, 0, pics.alpha, 0, 0, int32_t(box.width), int32_t(box.height), 4,
                                255 - level);
    }
    // Turning comes last so that border and shadow turn with the shape. It replaces box, so w and
    // h must be read after it.
    if (turnHere)
        if (vcErrorCode err = TurnPicture(L, transform, &box, &pics)) return err;
    const int32_t w = int32_t(box.width), h = int32_t(box.height);

    const int32_t px = ResolveSpecialX(x, w, 0, transform->anchorX), py = ResolveSpecialY(y, h, 0, transform->anchorY);
    // px and py are where the path's origin goes, while the picture starts at its box. With px =
    // 100 and a box from -3, the picture is drawn at 97.
    const int32_t imageX = Clamp32(px + box.left), imageY = Clamp32(py + box.top);
    if (result) {
        result->bitmap = pics.bitmap;
        result->alpha = pics.alpha;
        result->offsetX = Clamp32(box.left);
        result->offsetY = Clamp32(box.top);
        result->width = w;
        result->height = h;
        // The pointers now belong to the caller; without the release, pics would free them on
        // return.
        pics.Release();
        return 0;
    }
    if (flags & DISPLAYF_RERENDER) {
        vcLayer* layer = ref->layer;
        vcLayerPlacement* shown = layer->displayPlacement;
        // A displayed placement separate from the base one has its old contents freed before the
        // new pictures go in, and takes the base's clip region. When both are the same record it
        // is left alone here.
        if (shown != layer->basePlacement) {
            FreePlacementContents(L, shown);
            shown->clipRegion = layer->basePlacement->clipRegion;
        }
        int32_t fresh[5] = {0, 0, -1, -1, 0};
        // UpdateLayer takes the anchor share off again.
        UpdateLayer(L, layer, ref->area ? ref->area : fresh, Clamp32(imageX + int64_t(shown->width * layer->anchorX)),
                    Clamp32(imageY + int64_t(shown->height * layer->anchorY)), w, h, pics.bitmap, nullptr, pics.alpha,
                    flags);
        pics.Release();
        return 0;
    }
    // Plain copies of the pointers, because pics gives up its own before AddLayer while the blit
    // at the end still needs them.
    vcBitMap *bitmap = pics.bitmap, *alpha = pics.alpha;
    if (layers) {
        vcPathPlacement* placement = NewPathPlacement(job);
        if (!placement) return ERR_MEM;
        // The placement records the position of the path's origin, not the picture's corner.
        placement->x = px;
        placement->y = py;
        placement->width = w;
        placement->height = h;
        pics.Release();  // the layer's from here on
        // The anchor's share of the size is added because the layer is placed by its anchor point.
        // With w = 101 and an anchor of 0.5 the share is 50, the fraction being cut off.
        const int32_t ax = Clamp32(imageX + int64_t(w * transform->anchorX));
        const int32_t ay = Clamp32(imageY + int64_t(h * transform->anchorY));
        const bool named = job->id.number || job->id.pointer;
        if (vcErrorCode err = AddLayer(L, OBJTYPE_VECTORPATH, named ? &job->id : nullptr, ax, ay, w, h, transform,
                                       options, bitmap,
                                       nullptr, alpha, placement,
                                       (flags & LAYERADD_REPLACE) && ref ? ref->position : -1,
                                       flags | LAYERADD_SCALECOPY, nullptr))
            return err;
        // Hidden and replaced layers are not drawn at this point. A transformed one must not be
        // either: with layers on, the picture was rendered upright, so a direct blit would show it
        // without its transform.
        if ((flags & (LAYERADD_HIDDEN | LAYERADD_REPLACE)) || options->needsFullRedraw ||
            !IsIdentityMatrix(transform->matrix))
            return 0;
    } else {
        vcBitMap* noMask = nullptr;
        // Without a layer to carry them, the options are worked into the pictures themselves. The
        // call may exchange the pictures, so both pointers are read again afterwards; pics still
        // owns them.
        if (vcErrorCode err = ApplyLayerOptionEffects(options, pics.bitmap, &noMask, &pics.alpha, w, h)) return err;
        bitmap = pics.bitmap, alpha = pics.alpha;
    }
    if (display->outputKind == OUTPUTKIND_BGPIC) {
        // The new layer shows when the layer selection ends.
        if (vcLayer* added = layers ? target->layers.tail : nullptr) {
            int32_t lx, ly, lw, lh;
            GetLayerArea(L, added, added->displayPlacement, &lx, &ly, &lw, &lh);
            AddPendingRect(display, lx, ly, lw, lh);
        }
    } else if (!ScalesLayers(display)) {
        // A null output stands for the display itself; other kinds of output pass their selected
        // bitmap.
        vcBitMap* output = display->outputKind == OUTPUTKIND_DISPLAY ? nullptr : display->outputBitMap;
        AddDoubleBufferRect(display, imageX, imageY, w, h);
        SafeBlt(L, bitmap, 0, 0, output, imageX, imageY, w, h, w, h, target->width, target->height, kPathBlitMode,
                nullptr, alpha, target->clipRegion, nullptr);
    }
    return 0;
}

vcErrorCode DrawPathAt(vcState* L, vcObjectId id, int32_t x, int32_t y, uint32_t colour, int optionsIndex,
                       bool anonymous) {
    vcVectorPath* path = nullptr;
    if (vcErrorCode err = FindVectorPathById(id, &path)) return err;
    vcPathJob job{};
    // The job only borrows the path's items, so it must not go to FreePathJob. A layer made from
    // it gets its own copy in NewPathPlacement.
    job.items = path->items;
    // The 4 extra bytes take in the end marker behind the write offset. A path without items gets
    // capacity 0, which the renderer answers with ERR_EMPTYPATH.
    job.capacity = path->items ? path->writeOffset + 4 : 0;
    // The current settings and style (the dash array stays the settings').
    job.style.settings = GetVectorState()->settings;
    // Copied by value, so changes the renderer makes to the job's style do not reach the current
    // drawing style.
    job.style.drawStyle = *GetDrawStyle();
    job.colour = colour;
    job.engine = GetVectorState()->currentVectorEngine;
    if (!anonymous) job.id = id;
    return RenderVectorPath(L, nullptr, x, y, &job, nullptr, nullptr, 0, nullptr, optionsIndex);
}

bool CopyPathJob(vcPathJob* to, const vcPathJob* from) {
    *to = *from;
    // The struct copy has just put the source's pointers into the new job. They are cleared at
    // once so that a failure below cannot leave both jobs holding the same memory. Whatever the
    // target owned before is overwritten, not freed, and the two jobs must be different objects.
    to->items = nullptr;
    to->style.settings.dashArray = nullptr;
    to->style.settings.dashCount = 0;
    if (from->items && from->capacity) {
        if (!(to->items = static_cast<uint8_t*>(AllocHostMem(from->capacity, 0)))) {
            *to = vcPathJob{};
            return false;
        }
        std::memcpy(to->items, from->items, from->capacity);
    }
    to->style.settings.dashCount = from->style.settings.dashCount;
    if (!CopyPathStyleDashes(&from->style, &to->style)) {
        // If the dashes cannot be copied, the items copied above are given back, so a failed copy
        // owns nothing.
        FreeHostMem(to->items);
        *to = vcPathJob{};
        return false;
    }
    return true;
}

// Meant for jobs filled by CopyPathJob. The engine is only referenced and stays alive; the job
// ends up cleared, so no pointer to freed memory remains in it.
void FreePathJob(vcPathJob* job) {
    FreeHostMem(job->items);
    ClearPathStyle(&job->style);
    *job = vcPathJob{};
}
