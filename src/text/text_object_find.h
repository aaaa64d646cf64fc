// Text objects (type TEXTOBJECT): a piece of text rendered once and kept
// under an id, with the record it was laid out from, so that it can be
// drawn many times and laid out again when it is scaled or turned. Layers
// may show one; then a change gives the layers a clone first, and a freed
// one lives on, without its id, until no layer shows it. Main thread only.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "scene/display_options.h"

struct vcState;
struct vcBitMap;
struct vcTextRecord;

struct vcTextObject : vcObjectHeader {
    vcBitMap* bitmap;  // the current image; mask or alpha may be null
    vcBitMap* mask;
    vcBitMap* alpha;
    int32_t width, height;          // of the current image
    int32_t baseWidth, baseHeight;  // of the first image: the 100 % size
    int32_t xOffset, yOffset;       // the image's top-left from the text position (0 after a turn)
    uint32_t lock;                  // nonzero while a move holds it
    int32_t deferredDelete;         // lives on only for layers; lookups skip it
    vcTextRecord* record;           // owned; width and height are the unscaled size
    vcDisplayTransform transform;   // the object's own scale and turn
};

// Lookup flags are FIND_MODIFY (1: the caller changes the object; a locked
// one is ERR_LOCKEDOBJ, and layers that show it get a clone first unless
// FIND_NODETACH, 4), FIND_DEFERRED (2: objects kept for layers count too).
// Not found: ERR_FINDARRAY for an automatic id, else ERR_FINDTEXTOBJECT
// with the number.
vcErrorCode FindTextObjectById(vcState* L, vcObjectId id, vcTextObject** out, uint32_t flags = 0);
