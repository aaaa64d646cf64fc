// Runtime attributes: a few program-wide switches set and read through tag
// lists, with tags the runtime does not own offered to handlers that
// libraries register at start-up. Main thread only.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"

// Tags owned by the runtime.
enum : uint32_t {
    RTATTR_QUIET = 1,             // quietFlag
    RTATTR_PRELOAD = 5,           // preloadActive
    RTATTR_CALLBACKDEPTH = 10,    // set: nonzero +1, zero -1
    RTATTR_EXITONERROR = 11,      // initially 1
    RTATTR_SCRIPTPOSITIONS = 22,  // set only; reads go to the get handlers
};

// For a get, a tag item's value is the address of the uint32_t that
// receives the answer.

struct vcRuntimeAttrs {
    uint32_t quietFlag;
    uint32_t preloadActive;
    uint32_t callbackDepth;
    uint32_t exitOnError;
    uint32_t scriptPositionsValid;
};

// The words themselves (for the runtime's own readers).
vcRuntimeAttrs* GetRuntimeAttrState();

// Tag handlers return nonzero when they took the tag.
using vcTagSetHandler = int (*)(void* context, uint32_t tag, uint32_t value);
using vcTagGetHandler = int (*)(void* context, uint32_t tag, uint32_t* result);

// Variadic forms: context, then tag/value pairs (uint32_t tag, uint32_t
// value for a set, uint32_t* for a get), ended by tag 0. Each returns the
// number of tags taken or answered.
int SetRuntimeAttrs(void* context, ...);
int GetRuntimeAttrs(void* context, ...);

// Appended at the tail: 0, or ERR_MEM with the list unchanged.
int AddTagSetHandler(vcTagSetHandler handler);
int AddTagGetHandler(vcTagGetHandler handler);

// Frees both handler lists and returns every word to its start value
// (exitOnError 1, the others 0).
void ResetRuntimeAttrs();
