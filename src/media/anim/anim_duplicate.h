// Independent copies of anims: every frame of a memory anim copied, or a
// disk anim's file opened again with the same loader and options. Layers
// use it for private copies of the anims they show.
#pragma once

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcAnim;
struct vcState;

// A new anim under *newId (an automatic id is written back) with copies of
// the frames, delays and object data of `anim`. *out (may be null) is the
// copy. 0, ERR_MEM, a frame copy's or the decoder's error; nothing made
// survives an error.
vcErrorCode DuplicateAnim(vcState* L, vcAnim* anim, vcObjectId* newId, vcAnim** out);
// DuplicateAnim in the shape of a layer copy maker (vcCopyMakerFn).
vcErrorCode DuplicateAnimForLayers(vcState* L, void* anim, vcObjectId* newId, void** copy);
