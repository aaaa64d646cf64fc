// Tag lists: {tag, value} pairs ending with tag 0. Values are pointer-sized
// so that a tag can carry an address.
#pragma once

#include <cstdint>

struct vcTagItem {
    uint32_t tag;
    uintptr_t value;
};
