// Objects held across script code. A command that keeps an object while a
// callback, a handler of an event pass or a progress function runs pins it.
// Closing the object from that script code unlinks it at once (its id is
// free, finders answer "not found") but leaves the freeing to the holder,
// which does it when it lets go. Records keep a vcObjectPin beside their
// vcObjectHeader.
#pragma once

#include <cstdint>

struct vcObjectPin {
    uint32_t count;   // holders still using the record
    uint32_t closed;  // unlinked while pinned: the last holder frees it
};

inline void PinObject(vcObjectPin* pin) { ++pin->count; }

// For the code that closes an object: true when a holder still uses it. The
// caller then only unlinks the record; the last holder frees it.
inline bool DeferWhilePinned(vcObjectPin* pin) {
    if (pin->count == 0) return false;
    pin->closed = 1;
    return true;
}

// For the holder letting go: true when the object was closed meanwhile and
// this was the last pin, so the holder frees it now.
inline bool UnpinObject(vcObjectPin* pin) {
    if (pin->count > 0) --pin->count;
    return pin->count == 0 && pin->closed != 0;
}
