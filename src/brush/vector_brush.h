// Vector brushes: brushes made of vector paths that keep the paths and are
// drawn anew, sharp, through any matrix. Each path becomes a part with a
// private copy of its items and style; the brush's image source renders
// the parts and composes them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcImageSource;
struct vcPathStyle;
struct vcState;

struct vcVectorBrushPart {
    vcVectorBrushPart* next;
    vcState* state;
    int32_t x, y;                        // inside the brush; special coordinates allowed
    int32_t width, height;               // of the last rendering
    int32_t placedWidth, placedHeight;   // used for placing the part
    int32_t totalWidth, totalHeight;     // first part only: the whole brush
    uint32_t colour;                     // 0xAARRGGBB; the alpha byte makes the part transparent
    uint8_t* pathData;
    uint32_t pathSize;
    vcBitMap* bitmap;                    // the last rendering, freed after composing
    vcBitMap* alpha;
    vcPluginInfo* engine;
    double offsetX, offsetY;             // of the rendering against the part's origin
    vcPathStyle* style;
};

// What rendering one part gives: a colour bitmap and its coverage.
struct vcVectorPartRendering {
    vcBitMap* bitmap;
    vcBitMap* alpha;
    int32_t width, height;
    double offsetX, offsetY;
};

// Renders one part's items with the path renderer at the part's origin
// through the matrix, in the part's colour and the given style (the
// composer passes a copy with shadow and edge cleared). 0, ERR_EMPTYPATH,
// ERR_DRAWPATH, ERR_BITMAP, ERR_ALLOCALPHA or a font handle's error; on an
// error nothing is handed out.
vcErrorCode RenderVectorPartWithEngine(vcState* L, const vcVectorBrushPart* part, const vcPathStyle* style,
                                       const double matrix[4], vcVectorPartRendering* out);

void FreeVectorBrushParts(vcVectorBrushPart* parts);
// The parts of the path list at tableIndex (entries at 0, 1, ... until the
// first missing one: "x", "y", "color", "id"). ERR_EMPTYTABLE,
// ERR_TABEXPECTED3, ERR_MISSINGFIELD ("id"), the path lookup's error or
// ERR_MEM; nothing survives an error.
vcErrorCode ReadVectorBrushParts(vcState* L, int tableIndex, vcVectorBrushPart** out);
// Renders the parts through the matrix and composes them into one bitmap
// and alpha channel. A nonzero *width and *height is the size wanted;
// else the size grows to cover every part and is stored in the first part.
vcErrorCode ComposeVectorBrushParts(vcState* L, vcVectorBrushPart* parts, const double matrix[4],
                                    vcBitMap** bitmap, vcBitMap** alpha, int32_t* width, int32_t* height);
// The image source of a vector brush: it owns the parts (freed with the
// source's last reference) and renders them for every frame asked of it.
// Null without memory (the parts stay the caller's).
vcImageSource* CreateVectorBrushSource(vcVectorBrushPart* parts, int32_t width, int32_t height);
