/*
 * Keeps the X11 window record behind a display's windowHandle and reads the frame sizes that a
 * window manager publishes for a window.
 */
#include "platform/x11/x11_window.h"

#include <X11/Xatom.h>

#include "display/display.h"
#include "platform/memory.h"

vcErrorCode X11AllocWindowRecord(vcState*, vcDisplay* display) {
    auto* record = static_cast<vcX11Window*>(AllocHostMem(sizeof(vcX11Window), 1));
    if (!record) return ERR_MEM;
    display->windowHandle = record;
    return 0;
}

void X11FreeWindowRecord(vcDisplay* display) {
    FreeHostMem(display->windowHandle);
    display->windowHandle = nullptr;
}

vcX11Window* X11WindowOf(const vcDisplay* display) {
    // With a display adapter the handle is not looked at, so callers must expect null.
    if (HasDisplayAdapter()) return nullptr;
    return static_cast<vcX11Window*>(display->windowHandle);
}

void X11GetFrameExtents(Display* display, Window window, int32_t* left, int32_t* top,
                        int32_t* horizontal, int32_t* vertical) {
    *left = *top = *horizontal = *vertical = 0;
    // Waits until the server has handled all earlier requests, so the property is read after their
    // effect.
    XSync(display, False);
    Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success)
        return;
    // The items are left, right, top, bottom: 1, 1, 24, 1 gives left 1, top 24, horizontal 2,
    // vertical 25. In any other case the results stay 0.
    if (type == XA_CARDINAL && format == 32 && count == 4 && after == 0) {
        // Format-32 items arrive as longs.
        const long* item = reinterpret_cast<const long*>(data);
        *left = static_cast<int32_t>(item[0]);
        *top = static_cast<int32_t>(item[2]);
        *horizontal = static_cast<int32_t>(item[0] + item[1]);
        *vertical = static_cast<int32_t>(item[2] + item[3]);
    }
    if (data) XFree(data);
}
