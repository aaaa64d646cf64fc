// The rows of GetAttribute for the object types built so far: each finds
// its object through the owning library and pushes the answer (the number
// of values), or returns the library's error or ERR_UNKNOWNATTR.
#pragma once

#include <cstdint>

#include "core/runtime/object_registry.h"

struct vcState;

int GetDisplayAttribute(vcState* L, vcObjectId id, int32_t attribute);
int GetBGPicAttribute(vcState* L, vcObjectId id, int32_t attribute);
int GetAnimAttribute(vcState* L, vcObjectId id, int32_t attribute);
int GetSampleAttribute(vcState* L, vcObjectId id, int32_t attribute);
int GetMusicAttribute(vcState* L, vcObjectId id, int32_t attribute);
int GetClipRegionAttribute(vcState* L, vcObjectId id, int32_t attribute);
int GetPointerAttribute(vcState* L, vcObjectId id, int32_t attribute);
int GetAsyncDrawAttribute(vcState* L, vcObjectId id, int32_t attribute);
int GetIntervalAttribute(vcState* L, vcObjectId id, int32_t attribute);
int GetTimeoutAttribute(vcState* L, vcObjectId id, int32_t attribute);
int GetVideoAttribute(vcState* L, vcObjectId id, int32_t attribute);
