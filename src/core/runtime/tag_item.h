// Tag lists: {tag, value} pairs ending with tag 0. Values are pointer-sized
// so that a tag can carry an address.
#pragma once

#include <cstdint>

// The plugin kit carries the same definition under the same guard.
#ifndef VC_TAG_ITEM_DEFINED
#define VC_TAG_ITEM_DEFINED
struct vcTagItem {
    uint32_t tag;
    uintptr_t value;
};
#endif
