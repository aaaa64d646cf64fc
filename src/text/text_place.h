// The outer half of a layout: the direct path that draws plain text line
// by line without runs, readying the output and scaling a scalable font
// for the transform before the layout, and after it moving the Print
// cursor, resolving the position and drawing the image into the output
// (or handing it to a text object). Main thread only.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "scene/display_options.h"

struct vcBGPic;
struct vcBitMap;
struct vcDisplay;
struct vcFont;
struct vcLayer;
struct vcState;
struct vcTextImage;
struct vcTextRecord;
struct vcTextRenderResult;

// What one pass over the text found.
struct vcTextPrescan {
    bool hasTags;        // a '[' not doubled
    bool hasLoneClose;   // a ']' not doubled
    bool hasTabs;
    bool hasSecondLine;  // something other than '[' and tabs after a '\n'
    int32_t lineCount;
};

// The preparation's effects that last until the layout ends: the font is
// set back to its own size, and the residual transform left for the image.
struct vcTextOutput {
    vcFont* scaledFont = nullptr;
    double scaleX = 1.0, scaleY = 1.0;
    bool hasResidual = false;
    vcDisplayTransform residual{};
    vcLayerOptions localOptions{};
    vcTextOutput() = default;
    vcTextOutput(const vcTextOutput&) = delete;
    vcTextOutput& operator=(const vcTextOutput&) = delete;
    ~vcTextOutput();
};

// Draws plain text straight into the output when nothing needs the run
// machinery (see the conditions in the .cpp); true when it did, with *err
// its result.
bool DrawTextDirect(vcState* L, vcTextRecord* record, int32_t objectType, int tagsOff, const vcTextPrescan& scan,
                    const vcDisplayTransform* transform, uint32_t flags, vcErrorCode* err);
// Turns the style's border, shadow and transparency into layer effects for
// text that becomes a layer, fits a replacing transform to the replaced
// layer (at position *layerArg), scales a scalable font (and the record's
// margins, tab stops and style sizes) for the transform and readies a
// selected output. *layerOptions may be replaced by output->localOptions.
// 0 or an error.
vcErrorCode PrepareTextOutput(vcState* L, vcTextRecord* record, int32_t objectType, vcDisplayTransform* transform,
                              vcLayerOptions** layerOptions, uint32_t flags, int32_t* layerArg, vcTextOutput* output);
// 1 when the layout works out the geometry only (a layer renders later).
int OnlyMeasureText(int32_t objectType, const vcDisplayTransform* transform, uint32_t flags);
// Moves the Print cursor, places the image and draws it (or hands it to
// the text object's result, which then owns it: image's fields are
// cleared). penX, lineY: where the layout ended. 0 or an error.
vcErrorCode PlaceTextImage(vcState* L, vcLayer* layer, int32_t* layerArg, vcTextRecord* record, int32_t objectType,
                           vcDisplayTransform* transform, vcLayerOptions* layerOptions, uint32_t flags,
                           vcTextOutput* output, vcTextRenderResult* image, int32_t penX, int32_t lineY,
                           vcTextImage* result);

// Draws a finished image at (x, y) into the current output: a selected
// picture gets the area drawn when the selection ends, a display that
// scales its layers is left to its layers, else the image is blitted (its
// area queued where the display double-buffers).
void BlitTextImage(vcState* L, vcDisplay* display, vcBGPic* target, vcBitMap* bitmap, vcBitMap* mask,
                   vcBitMap* alpha, int32_t x, int32_t y, int32_t width, int32_t height);

// The image under the transform: with a scalable font and a plain
// non-negative scale the font was drawn at that size already and nothing
// changes; else new pictures (*replaced set) and their place and size.
// 0 or ApplyMatrixToBitMaps' error.
vcErrorCode TransformTextBitMaps(vcState* L, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t x, int32_t y,
                                 int32_t width, int32_t height, const vcDisplayTransform* transform,
                                 const vcTextRecord* record, vcLayer* layer, vcBitMap** outBitmap,
                                 vcBitMap** outMask, vcBitMap** outAlpha, int32_t* outX, int32_t* outY,
                                 int32_t* outWidth, int32_t* outHeight, int* replaced);
