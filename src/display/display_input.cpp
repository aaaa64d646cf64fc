/*
 * Answers pointer and qualifier queries from the display adapter when one is installed, otherwise
 * from the X11 window or the values stored in the display record. The display-pixel getters first
 * obtain the window position through GetDisplayMousePos, then take off the border and the scale,
 * so they follow the same choice of source.
 */
#include "display/display_input.h"

#include "display/x11/x11_init.h"
#include "display/x11/x11_window.h"
#include "surface/display.h"
#include "surface/display_adapter.h"

namespace {


// With border 10 and ratio 2.0, position 110 gives 50 and position 7 gives -1 (from -1.5). A ratio
// of 0 or less counts as unscaled, which also avoids a division by zero.
int32_t Unscale(int32_t position, int32_t border, double ratio) {
    double v = double(position - border);
    if (ratio > 0) v /= ratio;
    return static_cast<int32_t>(v);
}

}  // namespace

void GetDisplayMousePos(vcDisplay* display, int32_t* x, int32_t* y) {
    *x = display->mouseX;
    *y = display->mouseY;
    // The outputs already hold the stored position here, so a display that is not open still gives
    // defined values.
    if (display->state != DISPSTATE_OPEN) return;
    if (HasDisplayAdapter()) {
        CallDisplayAdapter<vcAdapterGetMousePosFn>(DISPLAYENTRY_GETMOUSEPOS, display->windowHandle, x, y);
    } else if (X11LiveWindowOf(display)) {
        // Codes 6 and 7: the pointer in the window.
        *x = int32_t(X11GetAttribute(display, 6));
        *y = int32_t(X11GetAttribute(display, 7));
    }
}

uint32_t GetDisplayQualifiers(vcDisplay* display) {
    if (!HasDisplayAdapter()) return GetKeyQualifiers(display);
    if (display->state != DISPSTATE_OPEN) return display->qualifiers;
    return CallDisplayAdapter<vcAdapterGetQualifiersFn>(DISPLAYENTRY_GETQUALIFIERS, display->windowHandle);
}

int32_t GetDisplayMouseX(vcDisplay* display) {
    int32_t x, y;
    GetDisplayMousePos(display, &x, &y);
    return Unscale(x, display->borderLeft, display->scaleRatioX);
}

int32_t GetDisplayMouseY(vcDisplay* display) {
    int32_t x, y;
    GetDisplayMousePos(display, &x, &y);
    return Unscale(y, display->borderTop, display->scaleRatioY);
}
