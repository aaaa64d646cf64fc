// The life of text objects (the record is in text_object_find.h): making,
// cloning for layers, scaling and turning by a new layout, freeing at once
// or after the last layer that shows one, and drawing one on the current
// display or as a layer. The layer engine draws text-object and
// text-output layers again through RenderTextLayerObject and asks
// RenderTextLayerToBitMaps for a text layer's border outline.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "text/text_object_find.h"

struct vcBitMap;
struct vcDisplayTransform;
struct vcLayer;
struct vcLayerOptions;
struct vcLayerPlacement;
struct vcState;
struct vcTextRecord;

// DisplayTextObjectAt flags (those of the layer engine).
enum : uint32_t {
    TEXTOBJ_HIDDEN = 1,    // a hidden layer: nothing is drawn
    TEXTOBJ_QUIET = 4,     // the layer is not drawn at once
    TEXTOBJ_REPLACE = 8,   // the layer replaces the one at the position
};

// Makes a text object of the record (borrowed; copied) laid out as a text
// object, under the id: a number (an object with it is freed once the new
// one is laid out) or an automatic id (pointer word set; the record's
// address is written back). 0 or an error; after a failure the list is as
// it was.
vcErrorCode CreateTextObjectFromRecord(vcState* L, vcObjectId* id, const vcTextRecord* record, vcTextObject** out);
// A copy of the object at its current size with its record and user data,
// appended under *newId (an automatic id becomes the copy's address). 0,
// ERR_MEM or the image copy's error; nothing is left after a failure.
vcErrorCode CloneTextObjectForLayers(vcState* L, vcTextObject* object, vcObjectId* newId, vcTextObject** out);
// Frees the object, or, while a layer shows it, keeps it for the layers
// without its id (the id is free at once). Not strict: only ERR_LOCKEDOBJ
// of the lookup is reported.
vcErrorCode FreeTextObjectById(vcState* L, vcObjectId id, int strict);
// Frees the objects kept for layers that no layer shows any more.
void FreeDeferredTextObjects(vcState* L);
// Shutdown: every text object.
void FreeAllTextObjects(vcState* L);
// ScaleTextObject (rotate 0: arguments 2 and 3 are the new width and
// height, numbers or percentages of the first size) and RotateTextObject
// (rotate 1: argument 2 is the angle): the object is laid out again.
vcErrorCode TransformTextObject(vcState* L, vcObjectId id, int rotate);

// Draws the object with its top-left text position at (x, y) (special
// coordinates allowed) on the current output, or makes a layer of it when
// layers are on. transform: the layer engine's (fitted to the object's
// first size with TEXTOBJ_REPLACE), or null to read the display options of
// argument 4 over the object's own transform. position: the replaced
// layer's with TEXTOBJ_REPLACE. 0 or an error.
vcErrorCode DisplayTextObjectAt(vcState* L, int32_t position, vcObjectId id, int32_t x, int32_t y,
                                vcDisplayTransform* transform, uint32_t flags);
// A TEXTOBJECT layer for the object: its placement holds (x, y) and the
// record's size, the layer sits at (layerX, layerY) with the image's size.
// 0 or AddLayer's error (ERR_MEM).
vcErrorCode CreateTextObjectLayer(vcState* L, vcObjectId id, int32_t x, int32_t y, int32_t width, int32_t height,
                                  int32_t layerX, int32_t layerY, int32_t layerWidth, int32_t layerHeight,
                                  const vcDisplayTransform* transform, vcLayerOptions* options, int32_t insertPos,
                                  uint32_t flags);

// The layer engine's routine for TEXTOBJECT, TEXTOUT and PRINT layers:
// with LAYERADD_REPLACE a new layer at position, else the text laid out
// again under the transform into the placement (the layer's display
// placement), the area block refreshed.
vcErrorCode RenderTextLayerObject(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int32_t* geometry,
                                  int32_t position, vcDisplayTransform* transform, uint32_t flags);
// A text layer's border outline of size b in the colour: (w + 1 + 2b) x
// (h + 1 + 2b) for a w x h picture, soft where the picture has an alpha
// channel, stamped through its mask otherwise; both offsets are b. 0,
// ERR_BITMAP, ERR_ALLOCALPHA, ERR_ALLOCMASK, ERR_MEM or the picture's
// lookup error.
vcErrorCode RenderTextLayerToBitMaps(vcState* L, vcLayer* layer, vcLayerPlacement* placement, uint32_t color,
                                     int32_t size, int32_t* xOffset, int32_t* yOffset, int32_t* width,
                                     int32_t* height, vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha);
