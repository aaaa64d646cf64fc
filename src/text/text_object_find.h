// Finding a text object by id for the code that draws or copies one.
#pragma once

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcState;
struct vcBitMap;

// The picture of a text object.
struct vcTextObjectImage {
    vcBitMap* bitmap;
    vcBitMap* mask;
    vcBitMap* alpha;
    int32_t width, height;
};

// ERR_FINDARRAY (automatic id) or ERR_FINDTEXTOBJECT until text objects
// exist.
vcErrorCode FindTextObjectById(vcState* L, vcObjectId id, vcTextObjectImage* out);
