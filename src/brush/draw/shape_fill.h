// The drawing passes of shape pictures: polygons, outlines and lines
// through coverage masks into a colour bitmap with its mask or alpha
// channel, coverage channels composed into a picture, rectangles and
// texture fills.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcClipRegion;
struct vcDisplayTransform;
struct vcDrawStyle;
struct vcState;

// Where one pass draws: a colour bitmap (or none), a mask and an alpha
// channel (each may be null), a texture whose pixel at the same position
// replaces the colour, and a clip region. Mask bits change by maskMode.
struct vcShapeTarget {
    vcBitMap* bitmap;
    vcBitMap* mask;
    vcBitMap* alpha;
    vcBitMap* texture;
    const vcClipRegion* clip;
    int32_t maskMode;
};

// One pass of the line-based renderer at (dx, dy): with line (x1, y1, x2,
// y2) and lineMode 1 a one-pixel line drawn directly (anti-aliased or not);
// else a width x height coverage mask gets the line (lineMode: its width),
// the filled polygon or its outline of lineWidth, and every covered cell is
// plotted (with antialias scaled by its coverage) in color (0xRRGGBB) at
// opacity 255 - alpha. 0, ERR_MEM when the coverage mask cannot be made, or
// ERR_DLOPEN when the rasteriser cannot be loaded.
// 0 when coverage masks can be drawn; else ERR_DLOPEN with the system's
// reason in the message buffer.
vcErrorCode RequireCoverageRaster();
vcErrorCode FillShapeMask(int32_t dx, int32_t dy, int32_t width, int32_t height, const vcShapeTarget* target,
                          const int32_t* points, int32_t count, uint32_t color, int32_t alpha, int filled,
                          const int32_t* line, int32_t lineMode, int32_t antialias, int32_t lineWidth);

// Coverage channels composed into the picture: the shadow, the border and
// the shape in their colours (or the texture for the shape), and the
// picture's alpha channel from their coverage and alpha bytes.
struct vcShapeComposite {
    vcBitMap* shapeCoverage;
    vcBitMap* edgeCoverage;  // null without border
    vcBitMap* bitmap;
    vcBitMap* alpha;
    vcBitMap* texture;
    int hasShadow, hasBorder;
    int32_t shapeX, shapeY, mainX, mainY, shadowX, shadowY;
    int32_t outWidth, outHeight;
    uint32_t color, shadowColor, borderColor;
    int32_t shadowAlpha, borderAlpha, colorAlpha;
};
void CompositeShapeBitMaps(const vcShapeComposite* c);

// filled: the rectangle into the bitmap (colour), the mask (set) and the
// alpha channel (255 - colorAlpha); else only its four one-pixel edges.
// Each target may be null.
void FillShapeRect(vcBitMap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, vcBitMap* mask,
                   vcBitMap* alpha, uint32_t color, int32_t colorAlpha, int filled);

// Cut flags of ClipRectEdges.
enum : uint32_t { CUT_LEFT = 1, CUT_RIGHT = 2, CUT_TOP = 4, CUT_BOTTOM = 8 };
// Cuts the rectangle to [left, left + clipWidth) x [top, top + clipHeight)
// and reports which edges moved.
void ClipRectEdges(int32_t* x, int32_t* y, int32_t* width, int32_t* height, int32_t left, int32_t top,
                   int32_t clipWidth, int32_t clipHeight, uint32_t* cutFlags);
// The one-pixel frame of the rectangle without its cut edges, in the
// colour (tinted towards it by 255 - colorAlpha when translucent), into
// the mask with maskMode and the alpha channel with alphaValue (each of
// the three may be null).
void DrawClippedFrame(vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t x, int32_t y, int32_t width,
                      int32_t height, uint32_t cutFlags, uint32_t color, int32_t colorAlpha, int32_t alphaValue,
                      int32_t maskMode);

// The style's texture brush tiled into the rectangle of bitmap with the
// style's phase; scaled first when the transform only scales. 0 or the
// brush lookup's or the scaling's error.
vcErrorCode PrepareTextureBrush(vcState* L, vcBitMap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                                const vcDrawStyle* style, const vcDisplayTransform* transform);
