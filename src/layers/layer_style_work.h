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
    vcState* L;
    vcLayer* layer;  // the layer as it is
    int table;       // stack index of the style table
    int byGroup;
    uint32_t* freeKinds;

    // What the table changed.
    bool rebuild;      // the content: the layer is made again
    bool redraw;       // the composition
    bool moved;        // the position
    bool transformed;  // the transform
    bool clip;         // clip region or its transform
    bool filtersRead;  // "filters", "tint" or "clearfilters"
    bool relativeX, relativeY;  // "translatex", "translatey"
    bool verticesGiven;
    bool lineEndsGiven;
    bool cursorMoved;

    // The copy: kind, id, style, transform and anchor (the rest of the
    // record is not changed here).
    vcLayer copy;
    int32_t x, y;  // the position (anchor point)
    vcImagePlacement image;  // part, part size and frame of the image kinds
    int32_t frameCount;
    vcShapePlacement shape;  // shape parameters; vertices borrowed
    int32_t vertexMinX, vertexMinY;
    vcStyleTextWork text;  // text output and path layers
};

// Kind keys ("type", "id", "frame", parts, shapes), read unless byGroup.
vcErrorCode ReadStyleKindKeys(vcStyleWork* w);
// Keys every kind takes: transform, size, anchor, position, transparency,
// filters, tint, shadow, border, clip region, z.
vcErrorCode ReadStyleCommonKeys(vcStyleWork* w);

// 95001 .. 104999 stand for offsets from the current position.
inline bool IsRelativeLayerCoordinate(int32_t v) { return v >= 95001 && v <= 104999; }
