// The built-in vector engine: path items become FreeType outlines (lines,
// cubic curves, elliptic arcs, rounded boxes and glyphs), stroked when
// asked, measured exactly. It fills the slots of its own engine record.
// Main thread only; it uses the TrueType engine's FreeType library.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"
#include "text/outline_builder.h"

// The static record: kind 0, the transform extension bit, the slots below.
vcPluginInfo* GetBuiltinVectorEngine();

int32_t BuiltinGetPathExtents(vcPathExtentsJob* job);
// The coverage of the filled or stroked items, moved by minus the origin
// (place[2], place[3]), through the matrix, its box starting at the whole
// pixel (0, 0). 1, or 0 when the outline cannot be built or rasterised.
int32_t BuiltinDrawPath(vcPathDrawJob* job);
// The built-in engine drawing straight into 32-bit native pixels: the
// job's anti-aliased coverage (alphaPixels unused) blended in the colour
// (low 24 bits) with the picture's (0, 0) at (x, y), only inside clip {x,
// y, width, height}. reuseWalk: the items were just measured without a
// matrix, so their walk is taken again. (cornerX, cornerY): the picture's corner
// in path units, as the extents gave it. 1, or 0 as BuiltinDrawPath.
int32_t BuiltinBlendPath(const vcPathDrawJob* job, uint32_t* pixels, int64_t rowLength, int32_t x, int32_t y,
                         const int32_t clip[4], uint32_t colour, int reuseWalk, int32_t cornerX, int32_t cornerY);
int32_t BuiltinTranslatePath(vcPathTranslateJob* job);
int32_t BuiltinGetCurrentPoint(const uint8_t* items, const vcVectorStyle* style, double* x, double* y);
// The face itself is the handle; it stays its font's.
void* BuiltinCreateVectorFont(void* face);
void BuiltinFreeVectorFont(void* handle);
void* BuiltinOpenFont(const void* data, int32_t size);
void BuiltinCloseFont(void* face);

// The items walked into the builder (dx, dy added to absolute points);
// the current point goes to *x, *y. False when the builder failed.
bool WalkPathItems(const uint8_t* items, double dx, double dy, vcOutlineBuilder* b, double* x, double* y);
// The items as an outline: filled (noStroke), or stroked with the line
// width, cap, join and miter limit of the style. Null when a number does
// not fit FreeType or memory is short. Free it with FreeOutline.
FT_Outline* BuildPathOutline(const uint8_t* items, const vcVectorStyle* style, int32_t lineWidth, int noStroke,
                             double dx, double dy, double* outX, double* outY);
