// The style keys of text output (TEXTOUT, PRINT) and vector path layers.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcLayer;
struct vcState;
struct vcStyleWork;

inline bool IsStyleTextKind(int32_t type) { return type == OBJTYPE_TEXTOUT || type == OBJTYPE_PRINT; }

// A layer turning into a text or path layer: where its parameters start.
vcErrorCode StartTextKind(vcStyleWork* w, int32_t oldType);
vcErrorCode StartPathKind(vcStyleWork* w, int32_t oldType);
vcErrorCode ReadTextKindKeys(vcStyleWork* w);
vcErrorCode ReadPathKindKeys(vcStyleWork* w);

struct vcFont;
struct vcLayerPlacement;
struct vcPluginInfo;

// What a text output or path layer's table changes.
struct vcStyleTextWork {
    uint32_t style, color;
    const char* text;  // in the scratch slot, or the record's
    int32_t align, cursorX, cursorY, leftMargin, rightMargin;
    int32_t tabs[31];
    int32_t tabCount;
    int32_t encoding;
    vcFont* font;
    bool placeCursor;  // a PRINT layer's cursor was moved
    // Vector paths.
    vcObjectId pathId;
    bool newPathId;
    int32_t lineJoin, lineCap, fillRule;
    double dashOffset, miterLimit;
    double* dashes;
    int32_t dashCount;
    uint32_t pathColor;
    vcPluginInfo* engine;
};

// The parameters of a text or path layer as its record keeps them.
void StartTextWork(vcStyleWork* w);
// A PRINT layer placed at its moved cursor: the layer's x becomes the
// cursor marker. ERR_NOCOORDCST for coordinate constants in the cursor.
vcErrorCode PlaceTextCursor(vcStyleWork* w, int32_t* x, int32_t* y);
bool TextCursorPlaced(const vcStyleWork* w);
// The record the layer is made again from (null for other kinds): for
// text output a text record of the working parameters (the text borrowed),
// for a path a record of its job with the working settings.
vcLayerPlacement* PrepareTextPlacement(vcStyleWork* w);
// GetLayerStyle's text fields of a TEXTOUT or PRINT layer, into the table
// at the stack top.
void PushTextStyleFields(vcState* L, const vcLayer* layer);
// Extra flags of the rebuild (a path given a new id).
uint32_t TextRebuildFlags(const vcStyleWork* w);
