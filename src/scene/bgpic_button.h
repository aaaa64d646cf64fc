// The button record: an area of a background picture that reacts to the
// mouse, a rectangle or the area of a layer. The picture keeps its buttons;
// the display's event code makes them and sends their events.
#pragma once

#include <cstdint>

#include "core/runtime/object_registry.h"

struct vcLayer;

enum : uint32_t { SIMPLEBUTTON = 0, LAYERBUTTON = 1 };

// Handler slots of a button, in this order.
enum : int {
    BUTTON_ONMOUSEOVER = 0,
    BUTTON_ONMOUSEOUT,
    BUTTON_ONMOUSEDOWN,
    BUTTON_ONMOUSEUP,
    BUTTON_ONRIGHTMOUSEDOWN,
    BUTTON_ONRIGHTMOUSEUP,
    BUTTON_ONMIDMOUSEDOWN,
    BUTTON_ONMIDMOUSEUP,
    BUTTON_HANDLER_COUNT,
};

struct vcBGPicButton {
    vcBGPicButton* next;
    vcObjectId id;  // an automatic id is {0, the record}
    uint32_t type;  // SIMPLEBUTTON, LAYERBUTTON
    // Display pixels, right and bottom included; 0 for layer buttons.
    int32_t left, top, right, bottom;
    uint32_t enabled;
    // Set while that mouse button was pressed on this button and not yet
    // released: left, right, middle.
    uint32_t held[3];
    uint32_t over;  // the pointer is over it
    int32_t handlers[BUTTON_HANDLER_COUNT];  // registry references, -1 none
    vcLayer* layer;
    uint32_t exact;        // layer buttons: test the layer's pixels
    uint32_t whileHidden;  // layer buttons: react while the layer is hidden
    int32_t userData;      // registry reference, -1 none
    vcBGPicButton* prev;   // previous button of the BGPic, so one goes at once
};
