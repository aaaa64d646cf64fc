/*
 * Draws polygons, lines, frames and textures into a colour bitmap and the mask or alpha plane
 * beside it. FillShapeMask locks the target planes into a plot context, rasterises the shape into
 * a temporary coverage mask and plots that, as plain runs where cells are solid and through the
 * general compositor otherwise. CompositeShapeBitMaps takes finished coverage channels and stacks
 * shadow, border and shape from back to front. ClipRectEdges and DrawClippedFrame work as a pair:
 * the cut flags of the first tell the second which edges to leave out.
 */
#include "brush/draw/shape_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "brush/brush.h"
#include "brush/draw/draw_style.h"
#include "core/errors/error_state.h"
#include "core/runtime/stoppable_rows.h"
#include "display/graphics/tile_gradient.h"
#include "pixel/coverage/coverage_mask.h"
#include "pixel/coverage/coverage_module.h"
#include "pixel/kernels/pixel_copy.h"
#include "pixel/kernels/plot.h"
#include "pixel/kernels/thick_line.h"
#include "scene/display_options.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"
#include "surface/color_convert.h"
#include "surface/display.h"
#include "surface/effects/filter_bitmap.h"
#include "surface/effects/scale_bitmap.h"
#include "surface/plane_blit.h"

namespace {

// The locks of one pass, released together.
struct PassLocks {
    // A zeroed lock has no handle, so the destructor releases just the locks that were taken.
    // BuildContext can stop half way and FillShapeMask can return early without unlocking by hand.
    vcBitMapLock color{}, mask{}, alpha{}, texture{}, clip{};
    ~PassLocks() {
        for (vcBitMapLock* l : {&color, &mask, &alpha, &texture, &clip})
            if (l->handle) UnlockBitMapPixels(l);
    }
};

// Fills the plot context of a target; false when the colour bitmap cannot
// be locked.
bool BuildContext(const vcShapeTarget* t, uint32_t color, int32_t alpha, PassLocks* locks, vcPlotContext* c) {
    *c = vcPlotContext{};
    // The plot area is the size of the colour bitmap, else of the mask, else of the alpha plane.
    // Mask and alpha are addressed within that one size, so they must be at least as large.
    int32_t w = 0, h = 0;
    if (t->bitmap) {
        if (!LockBitMapPixels(t->bitmap, 0, &locks->color)) return false;
        c->pixels = locks->color.pixels;
        c->rowLength = locks->color.rowLength;
        c->bytesPerPixel = locks->color.bytesPerPixel;
        c->format = locks->color.format;
        c->color = ColorToPixelWord(color, c->format, 0);
        w = t->bitmap->width;
        h = t->bitmap->height;
    }
    if (t->mask && LockBitMapPixels(t->mask, 0, &locks->mask)) {
        c->mask = static_cast<uint8_t*>(locks->mask.pixels);
        c->maskRowSize = locks->mask.rowLength;
        if (!t->bitmap) w = t->mask->width, h = t->mask->height;
    }
    if (t->alpha && LockBitMapPixels(t->alpha, 0, &locks->alpha)) {
        c->alpha = static_cast<uint8_t*>(locks->alpha.pixels);
        c->alphaRowSize = locks->alpha.rowLength;
        if (!t->bitmap && !t->mask) w = t->alpha->width, h = t->alpha->height;
    }
    if (t->texture && t->bitmap && LockBitMapPixels(t->texture, LOCKBITMAP_READ, &locks->texture)) {
        c->texture = locks->texture.pixels;
        c->textureRowLength = locks->texture.rowLength;
    }
    if (t->clip) {
        c->clipOn = 1;
        c->clipX = t->clip->x;
        c->clipY = t->clip->y;
        c->clipWidth = t->clip->width;
        c->clipHeight = t->clip->height;
        if (t->clip->shape && LockBitMapPixels(t->clip->shape, LOCKBITMAP_READ, &locks->clip)) {
            c->clipMask = static_cast<const uint8_t*>(locks->clip.pixels);
            c->clipMaskRowSize = locks->clip.rowLength;
        }
    }
    c->lineWidth = 1;
    // alpha counts transparency, level opacity: alpha 0 gives level 255, alpha 200 gives 55.
    c->level = c->globalLevel = 255 - alpha;
    c->red = int32_t((color >> 16) & 0xFF);
    c->green = int32_t((color >> 8) & 0xFF);
    c->blue = int32_t(color & 0xFF);
    c->maskMode = t->maskMode;
    c->width = w;
    c->height = h;
    return true;
}

// Solid cells drawn as runs: every nonzero cell at full strength in the
// colour, with its mask bit and alpha byte. Only for an opaque colour
// without texture or clip on a 32-bit target, where it equals plotting
// each cell.
bool FillCoverageRuns(const vcPlotContext* c, const uint8_t* coverage, int32_t stride, int32_t dx, int32_t dy,
                      int32_t width, int32_t height) {
    // The refusal comes before the first write, so FillShapeMask can hand the same mask to
    // CompositeCoverageMask without drawing a cell twice.
    if (c->texture || c->clipOn || c->level != 255 || (c->pixels && c->bytesPerPixel != 4)) return false;
    // The visible part in mask coordinates, in 64 bits so that a far offset cannot overflow. With
    // dx -3, width 10 and a target 5 wide, x0 is 3 and x1 is min(10, 5 + 3) = 8: cells 3 to 7 land
    // on columns 0 to 4.
    const int64_t x0 = std::max<int64_t>(0, -int64_t(dx)), y0 = std::max<int64_t>(0, -int64_t(dy));
    const int64_t x1 = std::min<int64_t>(width, int64_t(c->width) - dx);
    const int64_t y1 = std::min<int64_t>(height, int64_t(c->height) - dy);
    for (int64_t j = y0; j < y1; ++j) {
        const uint8_t* row = coverage + j * stride;
        const int64_t ty = dy + j;
        for (int64_t i = x0; i < x1;) {
            if (!row[i]) {
                // Empty stretches eight cells at a time.
                uint64_t word;
                while (i + 8 <= x1 && (std::memcpy(&word, row + i, 8), word == 0)) i += 8;
                while (i < x1 && !row[i]) ++i;
                continue;
            }
            int64_t end = i + 1;
            uint64_t word;
            // The expression is nonzero once any of the eight bytes is zero: 0x00 minus 1 sets the
            // top bit and ~word keeps it. The run grows by eight while all eight cells are
            // covered, then the byte loop finds its exact end. memcpy allows a read at any
            // alignment.
            while (end + 8 <= x1 && (std::memcpy(&word, row + end, 8), (word - 0x0101010101010101ull) & ~word &
                                                                           0x8080808080808080ull) == 0)
                end += 8;
            while (end < x1 && row[end]) ++end;
            const int64_t tx = dx + i, n = end - i;
            if (c->pixels) FillRect32(c->pixels, c->rowLength, int32_t(tx), int32_t(ty), int32_t(n), 1, c->color);
            if (c->mask) ApplyMaskMode(c->mask + ty * c->maskRowSize, tx, n, c->maskMode);
            if (c->alpha) std::memset(c->alpha + ty * c->alphaRowSize + tx, 255, size_t(n));
            i = end;
        }
    }
    // True even when nothing was visible, as the mask needs no further drawing.
    return true;
}

}  // namespace

vcErrorCode RequireCoverageRaster() {
    const char* error = GetCoverageRasterError();
    if (!error) return 0;
    SetErrorString(error);
    return ERR_DLOPEN;
}

// Points and line are in coverage mask coordinates; dx and dy place the mask on the target. With a
// line, the points, count, filled and lineWidth are not read.
vcErrorCode FillShapeMask(int32_t dx, int32_t dy, int32_t width, int32_t height, const vcShapeTarget* target,
                          const int32_t* points, int32_t count, uint32_t color, int32_t alpha, int filled,
                          const int32_t* line, int32_t lineMode, int32_t antialias, int32_t lineWidth) {
    PassLocks locks;
    vcPlotContext c;
    if (!BuildContext(target, color, alpha, &locks, &c)) return 0;
    // A one-pixel line uses no mask, so the offset is added here, and it draws even when the
    // rasteriser is missing, which is checked only afterwards.
    if (line && lineMode == 1) {
        if (antialias) DrawThinLine(&c, line[0] + dx, line[1] + dy, line[2] + dx, line[3] + dy);
        else DrawThickLine(&c, line[0] + dx, line[1] + dy, line[2] + dx, line[3] + dy);
        return 0;
    }
    if (vcErrorCode err = RequireCoverageRaster()) return err;
    vcCoverageMask* cover = nullptr;
    uint8_t* pixels = nullptr;
    int32_t stride = 0;
    CreateCoverageMask(width, height, &cover, &pixels, &stride);
    if (!cover) return ERR_MEM;
    if (line) DrawCoverageLine(cover, line[0], line[1], line[2], line[3], antialias, lineMode);
    else if (filled) FillCoverageShape(cover, points, count, 0, 0);
    else FillCoverageShape(cover, points, count, antialias, lineWidth);
    // Runs count every nonzero cell as fully covered, which would harden the partial cells of a
    // smooth edge, so anti-aliased masks go straight to the compositor. It also takes the masks
    // the runs decline.
    if (pixels && (antialias || !FillCoverageRuns(&c, pixels, stride, dx, dy, width, height)))
        CompositeCoverageMask(pixels, dx, dy, &c, width, height, stride, antialias ? 0 : 1);
    FreeCoverageMask(cover);
    return 0;
}

namespace {

// Coverage rows copied into the alpha channel at (x, y), clipped to it;
// false when a plane cannot be locked or the place lies outside.
bool CopyCoverage(vcBitMap* coverage, vcBitMap* alpha, int32_t x, int32_t y) {
    if (x < 0 || y < 0) return false;
    vcBitMapLock from{}, to{};
    if (!LockBitMapPixels(coverage, LOCKBITMAP_READ, &from)) return false;
    if (!LockBitMapPixels(alpha, 0, &to)) {
        UnlockBitMapPixels(&from);
        return false;
    }
    const int64_t w = std::min<int64_t>(coverage->width, int64_t(alpha->width) - x);
    const int64_t h = std::min<int64_t>(coverage->height, int64_t(alpha->height) - y);
    if (w > 0)
        RunRowsStoppably(h, w, [&](int64_t first, int64_t count) {
            for (int64_t j = first; j < first + count; ++j)
                std::memcpy(static_cast<uint8_t*>(to.pixels) + (y + j) * to.rowLength + x,
                            static_cast<const uint8_t*>(from.pixels) + j * from.rowLength, size_t(w));
        });
    UnlockBitMapPixels(&to);
    UnlockBitMapPixels(&from);
    return true;
}

}  // namespace

// The lowest layer is painted at level 255 without the alpha plane, and mergeBy records its
// coverage and transparency there. A layer above another gets the alpha plane and its own level
// instead, except an opaque shape on an opaque border.
void CompositeShapeBitMaps(const vcShapeComposite* c) {
    auto paint = [&](vcBitMap* coverage, int32_t x, int32_t y, uint32_t color, vcBitMap* texture, int32_t mode,
                     vcBitMap* dstAlpha, int32_t level) {
        BltAlphaChannelToBitMapClipped(coverage, 0, 0, c->bitmap, x, y, coverage->width, coverage->height,
                                       coverage->width, coverage->height, c->outWidth, c->outHeight, color, mode,
                                       dstAlpha, level, nullptr, 0, texture);
    };
    auto merge = [&](vcBitMap* coverage, int32_t x, int32_t y, int32_t op, int32_t level) {
        if (!c->alpha) return;
        BltAlphaChannelClipped(coverage, 0, 0, c->alpha, x, y, coverage->width, coverage->height, coverage->width,
                               coverage->height, c->outWidth, c->outHeight, op, level);
    };
    auto mergeBy = [&](vcBitMap* coverage, int32_t x, int32_t y, int32_t a) {
        if (a) merge(coverage, x, y, 4, 255 - a);
        else merge(coverage, x, y, 1, 255);
    };
    vcBitMap* shape = c->shapeCoverage;
    // CopyCoverage stands last because it writes: it runs only once the other tests have passed.
    // It replaces the alpha bytes of the shape's area instead of merging, which suits only a
    // picture with nothing there yet. When it fails, nothing is written and the general route
    // below applies.
    if (!c->hasShadow && !c->hasBorder && !c->texture && !c->colorAlpha && c->alpha &&
        CopyCoverage(shape, c->alpha, c->shapeX, c->shapeY)) {
        // A fresh picture: the colour everywhere, the coverage as its alpha.
        const int32_t w = std::min(shape->width, c->outWidth - c->shapeX);
        const int32_t h = std::min(shape->height, c->outHeight - c->shapeY);
        if (w > 0 && h > 0) RectFillBitMap(c->bitmap, c->shapeX, c->shapeY, w, h, c->color);
        return;
    }
    if (!c->hasShadow && !c->hasBorder) {
        mergeBy(shape, c->shapeX, c->shapeY, c->colorAlpha);
        paint(shape, c->shapeX, c->shapeY, c->color, c->texture, 0, nullptr, 255);
        return;
    }
    if (!c->hasBorder) {
        // Without a border the shape's own coverage casts the shadow; with one, the edge coverage
        // does, so the shadow follows the bordered outline.
        paint(shape, c->shadowX, c->shadowY, c->shadowColor, nullptr, 0, nullptr, 255);
        mergeBy(shape, c->shadowX, c->shadowY, c->shadowAlpha);
        paint(shape, c->shapeX, c->shapeY, c->color, c->texture, 2, c->alpha, 255 - c->colorAlpha);
        return;
    }
    vcBitMap* edge = c->edgeCoverage;
    if (c->hasShadow) {
        paint(edge, c->shadowX, c->shadowY, c->shadowColor, nullptr, 0, nullptr, 255);
        mergeBy(edge, c->shadowX, c->shadowY, c->shadowAlpha);
        paint(edge, c->shapeX, c->shapeY, c->borderColor, nullptr, 2, c->alpha, 255 - c->borderAlpha);
    } else {
        paint(edge, c->shapeX, c->shapeY, c->borderColor, nullptr, 0, nullptr, 255);
        mergeBy(edge, c->shapeX, c->shapeY, c->borderAlpha);
    }
    // The shape over the border.
    if (c->colorAlpha == 0 && c->borderAlpha == 0) {
        // Only the colour changes here. The alpha bytes stay as the edge passes left them, so the
        // edge coverage has to include the area of the shape.
        paint(shape, c->mainX, c->mainY, c->color, c->texture, 1, nullptr, 255);
        return;
    }
    merge(shape, c->mainX, c->mainY, 2, 0);
    // A fully transparent shape needs the merge above but has no colour to add.
    if (c->colorAlpha == 255) return;
    paint(shape, c->mainX, c->mainY, c->color, c->texture, 2, c->alpha, c->colorAlpha ? 255 - c->colorAlpha : 255);
}

void FillShapeRect(vcBitMap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, vcBitMap* mask,
                   vcBitMap* alpha, uint32_t color, int32_t colorAlpha, int filled) {
    if (width < 1 || height < 1) return;
    auto fill = [&](int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
        if (rw < 1 || rh < 1) return;
        if (bitmap) RectFillBitMap(bitmap, rx, ry, rw, rh, color);
        if (mask) FillMaskRect(mask, rx, ry, rw, rh, MASKVANILLACOPY);
        // The colour goes in undiluted and the transparency lives in the alpha plane alone;
        // without that plane colorAlpha has no effect.
        if (alpha) FillAlphaRect(alpha, rx, ry, rw, rh, uint32_t(255 - colorAlpha));
    };
    if (filled) return fill(x, y, width, height);
    fill(x, y, 1, height);
    fill(x, y, width, 1);
    if (width > 1) fill(x + width - 1, y, 1, height);
    if (height > 1) fill(x, y + height - 1, width, 1);
}

void ClipRectEdges(int32_t* x, int32_t* y, int32_t* width, int32_t* height, int32_t left, int32_t top,
                   int32_t clipWidth, int32_t clipHeight, uint32_t* cut) {
    *cut = 0;
    const int64_t right = int64_t(left) + clipWidth, bottom = int64_t(top) + clipHeight;
    int64_t x0 = *x, y0 = *y, x1 = int64_t(*x) + *width, y1 = int64_t(*y) + *height;
    // A flag is set only when the edge moves; an edge exactly on the clip border still belongs to
    // the frame. For x -5 and width 20 against a clip from 0 to 10, x becomes 0, the width 10, and
    // CUT_LEFT and CUT_RIGHT are set. A rectangle wholly outside ends with a width or height of 0,
    // which DrawClippedFrame ignores.
    if (x0 < left) x0 = left, *cut |= CUT_LEFT;
    if (x1 > right) x1 = right, *cut |= CUT_RIGHT;
    if (y0 < top) y0 = top, *cut |= CUT_TOP;
    if (y1 > bottom) y1 = bottom, *cut |= CUT_BOTTOM;
    *x = int32_t(x0);
    *y = int32_t(y0);
    *width = int32_t(std::max<int64_t>(x1 - x0, 0));
    *height = int32_t(std::max<int64_t>(y1 - y0, 0));
}

void DrawClippedFrame(vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t x, int32_t y, int32_t width,
                      int32_t height, uint32_t cut, uint32_t color, int32_t colorAlpha, int32_t alphaValue,
                      int32_t maskMode) {
    if (width < 1 || height < 1) return;
    // Each edge once: the side columns leave out the rows the top and
    // bottom edges draw, so no corner is tinted twice.
    auto piece = [&](int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
        if (rw < 1 || rh < 1) return;
        if (bitmap) {
            if (colorAlpha) TintBitMap(bitmap, rx, ry, rw, rh, color, 255 - colorAlpha);
            else RectFillBitMap(bitmap, rx, ry, rw, rh, color);
        }
        if (mask) FillMaskRect(mask, rx, ry, rw, rh, maskMode);
        if (alpha) FillAlphaRect(alpha, rx, ry, rw, rh, uint32_t(alphaValue));
    };
    const bool top = !(cut & CUT_TOP), bottom = !(cut & CUT_BOTTOM) && height > 1;
    if (top) piece(x, y, width, 1);
    if (bottom) piece(x, y + height - 1, width, 1);
    // An uncut 4 x 3 rectangle at 0, 0 has its top and bottom in rows 0 and 2; y0 = 1 and y1 = 2
    // leave one pixel for each side column. A cut top or bottom gives its row back to the columns,
    // which then reach the clip border.
    const int32_t y0 = y + (top ? 1 : 0), y1 = y + height - (bottom ? 1 : 0);
    if (!(cut & CUT_LEFT)) piece(x, y0, 1, y1 - y0);
    if (!(cut & CUT_RIGHT) && width > 1) piece(x + width - 1, y0, 1, y1 - y0);
}

vcErrorCode PrepareTextureBrush(vcState* L, vcBitMap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                                const vcDrawStyle* style, const vcDisplayTransform* transform) {
    vcBrush* brush = nullptr;
    if (vcErrorCode err = FindBrushById(L, style->textureBrush, &brush, style->textureKept ? uint32_t(FIND_DEFERRED) : 0u))
        return err;
    // A brush without a bitmap is no error; the rectangle keeps its content.
    if (!brush->bitmap || width < 1 || height < 1) return 0;
    const double* m = transform ? transform->matrix : nullptr;
    // Only a matrix without rotation or shear, and with a factor other than 1 or -1, scales the
    // brush. A plain mirror or a rotation tiles it as it is.
    if (m && m[1] == 0 && m[2] == 0 && (std::fabs(m[0]) != 1 || std::fabs(m[3]) != 1)) {
        const double sw = std::fabs(m[0]) * brush->width, sh = std::fabs(m[3]) * brush->height;
        // A tile below one pixel cannot be built, so nothing is tiled. The cap of 1e9 below keeps
        // the conversion to int32_t in range.
        if (sw < 1 || sh < 1) return 0;
        const int32_t w = int32_t(std::min(sw, 1e9)), h = int32_t(std::min(sh, 1e9));
        vcDisplay* display = GetDisplayListState()->currentDisplay;
        vcBitMap* scaled = nullptr;
        if (int32_t err = ScaleBitMap(brush->bitmap, nullptr, nullptr, 0, 0, nullptr, brush->width, brush->height, w,
                                      h, display ? int32_t(display->smoothScale) : 0, display, &scaled, nullptr,
                                      nullptr))
            return err;
        if (!scaled) return 0;
        // The scaled copy belongs to this function and is freed after tiling; the phase is passed
        // on unscaled.
        TileBitMap(bitmap, x, y, width, height, scaled, style->textureX, style->textureY, w, h, 0, 0);
        FreeColorBitMap(scaled);
        return 0;
    }
    TileBitMap(bitmap, x, y, width, height, brush->bitmap, style->textureX, style->textureY, brush->width,
               brush->height, 0, 0);
    return 0;
}
