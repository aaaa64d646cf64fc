// What a display's window reports of the pointer and the modifier keys,
// routed to the display adapter or answered from the input state the
// event intake keeps.
#pragma once

#include <cstdint>

struct vcDisplay;

// Adapter entries that answer input questions.
using vcAdapterGetMousePosFn = int32_t (*)(void* handle, int32_t* x, int32_t* y);
using vcAdapterGetQualifiersFn = uint32_t (*)(void* handle);

// The pointer position in window pixels: an open display asks the adapter;
// otherwise the position last reported for the window.
void GetDisplayMousePos(vcDisplay* display, int32_t* x, int32_t* y);
// Qualifier bits (QUALIFIER_*): an open display asks the adapter; without
// one they come from the key states; a closed display with an adapter
// answers what the adapter last reported.
uint32_t GetDisplayQualifiers(vcDisplay* display);
// Qualifier bits of the eight modifier keys (bit 31 always set): the
// window's modifier words (X11 back end); a display without a window
// answers from its translated key states.
uint32_t GetKeyQualifiers(const vcDisplay* display);
// The pointer in display pixels: the window position less the picture's
// border, divided by the scale ratio, truncated toward zero.
int32_t GetDisplayMouseX(vcDisplay* display);
int32_t GetDisplayMouseY(vcDisplay* display);
