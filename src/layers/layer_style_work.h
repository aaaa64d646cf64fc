// Inside the layer style engine: the working copy one style table is read
// into before it is committed to the layer.
#pragma once

#include <cstdint>

#include "brush/draw/shape_job.h"
#include "core/errors/error_codes.h"
#include "layers/layer_list.h"
#include "layers/layer_style_text.h"

struct vcState;

struct vcStyleWork {
    vcState* L = nullptr;
    vcLayer* layer = nullptr;  // the layer as it is
    int table = 0;             // stack index of the style table
    int byGroup = 0;
    uint32_t* freeKinds = nullptr;

    // What the table changed.
    bool rebuild = false;      // the content: the layer is made again
    bool redraw = false;       // the composition
    bool moved = false;        // the position
    bool transformed = false;  // the transform
    bool clip = false;         // clip region or its transform
    bool filtersRead = false;  // "filters", "tint" or "clearfilters"
    bool relativeX = false, relativeY = false;  // "translatex", "translatey"
    bool verticesGiven = false;
    bool lineEndsGiven = false;
    bool cursorMoved = false;

    // The copy: kind, id, style, transform and anchor (the rest of the
    // record is not changed here). Of the parameters only those of the
    // kind shown are filled: the records are large and a style table is
    // applied to many layers at a time.
    vcLayer copy;
    int32_t x = 0, y = 0;  // the position (anchor point)
    vcImagePlacement image;  // part, part size and frame of the image kinds
    int32_t frameCount = 0;
    vcShapePlacement shape;  // shape parameters; vertices borrowed
    int32_t vertexMinX = 0, vertexMinY = 0;
    vcStyleTextWork text;  // text output and path layers

    // The string keys of the table, listed once so that absent keys cost
    // no lookup; not listed (every key may be there) when a metatable could
    // supply them.
    bool keysListed = false;
    int keyCount = 0;
    const char* keys[32];
};

// False only for a key the table surely lacks.
bool StyleHas(const vcStyleWork* w, const char* key);
// The typed table readers for a key of the style table: false when absent.
bool StyleInt(vcStyleWork* w, const char* key, int32_t* out);
bool StyleUInt(vcStyleWork* w, const char* key, uint32_t* out);
bool StyleNumber(vcStyleWork* w, const char* key, double* out);
bool StyleObjectId(vcStyleWork* w, const char* key, vcObjectId* out);
// A number or a percentage of reference (*fraction set for reference 0).
bool StylePercent(vcStyleWork* w, const char* key, double reference, int allowAbove100, double* out, int* fraction);

// Kind keys ("type", "id", "frame", parts, shapes), read unless byGroup.
vcErrorCode ReadStyleKindKeys(vcStyleWork* w);
// Keys every kind takes: transform, size, anchor, position, transparency,
// filters, tint, shadow, border, clip region, z.
vcErrorCode ReadStyleCommonKeys(vcStyleWork* w);
