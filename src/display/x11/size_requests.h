// The window sizes the player itself asked for, kept until the X server or
// the window manager (which answers in its own time, and may answer twice:
// the change and a sent copy) has confirmed them, so that configure
// notices of the player's own requests are not taken for a person's
// resize. Plain data, no X calls; main thread only.
#pragma once

#include <cstdint>

enum : uint32_t { SIZE_REQUESTS_KEPT = 8 };

struct vcSizeRequest {
    unsigned long serial;  // of the X request that asked
    int32_t width, height;
    uint32_t answered;
};

struct vcSizeRequests {
    vcSizeRequest list[SIZE_REQUESTS_KEPT];  // oldest first
    uint32_t count;
    unsigned long lastSerial;  // of the newest request; 0 before any
};

// What a configure notice of the window stands for.
enum vcConfigureOrigin : uint32_t {
    CONFIGURE_SUPERSEDED,  // the player's own, for a size it asked for before its last
    CONFIGURE_OWN,         // the answer to the player's last request
    CONFIGURE_FOREIGN,     // someone else's: a person, or the window manager's own choice
};

// A request for width x height sent with the given serial. Requests
// already answered are forgotten; so is the oldest when the list is full.
void NoteSizeRequest(vcSizeRequests* requests, unsigned long serial, int32_t width, int32_t height);
// Classifies a notice of width x height that came with the given serial
// (the last request the server had read from this client), and forgets
// the requests before the one it answers. A notice made before the server
// read the last request is superseded whatever its size.
vcConfigureOrigin ClassifyConfigure(vcSizeRequests* requests, unsigned long serial, int32_t width, int32_t height);
