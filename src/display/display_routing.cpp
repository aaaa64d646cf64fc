/*
 * Sends window, drawing and pointer work to one of two back ends, the display adapter plugin or
 * X11, through a table of functions that DisplayBackend picks on each call. Drawing calls first
 * pass PrepareDrawing, which settles colour and whether to draw, and then tell the display's
 * callbacks. In the other direction, PostDisplayInput and ResizeDisplayFromAdapter carry input and
 * size changes from a plugin into the display record and the event queue. The rest paces frames,
 * sleeps, switches the current display and finds its monitor.
 */
#include "display/display_routing.h"

#include "core/abi/vcplugin.h"
#include "core/applet/applet_version.h"
#include "core/errors/error_state.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/run_state.h"
#include "core/runtime/runtime_attrs.h"
#include "display/display_callbacks.h"
#include "display/lifecycle/display_size.h"
#include "display/monitors.h"
#include "display/present/present.h"
#include "display/present/refresh.h"
#include "display/x11/event_wait.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_drawing.h"
#include "display/x11/x11_pointer.h"
#include "display/x11/x11_window.h"
#include "platform/timers.h"
#include "platform/x11/event_pipe.h"
#include "scene/bgpic.h"
#include "scene/output_selection.h"
#include "scene/scene_services.h"
#include "surface/color_convert.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "surface/event_types.h"

namespace {

// ---- the adapter's side -----------------------------------------------------

using ClsFn = int32_t (*)(void* h, uint32_t color, void* reserved);
using RectFillFn = int32_t (*)(void* h, int32_t x, int32_t y, int32_t w, int32_t hh, uint32_t color, uint32_t mode,
                               void* reserved);
using WritePixelFn = int32_t (*)(void* h, int32_t x, int32_t y, uint32_t color, uint32_t mode, void* reserved);
using LineFn = int32_t (*)(void* h, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, uint32_t mode,
                           void* reserved);
using ActivateFn = int32_t (*)(void* h, int32_t flag);
using SizeMoveFn = int32_t (*)(void* h, int32_t x, int32_t y, int32_t w, int32_t hh, int32_t r1, int32_t r2);
using ShowHideFn = int32_t (*)(void* h, int32_t show, int32_t reserved);
using SetTitleFn = int32_t (*)(void* h, const char* title);
using CreatePointerFn = void* (*)(const uint32_t* argb, int32_t hotX, int32_t hotY, int32_t* w, int32_t* hh,
                                  void* reserved);
using FreePointerFn = void (*)(void* pointer);
using SetPointerFn = void (*)(void* h, intptr_t kind, intptr_t pointer);
using ShowHidePointerFn = void (*)(void* h, int32_t show);
using MovePointerFn = void (*)(void* h, int32_t x, int32_t y);
using BorderSizesFn = void (*)(uint32_t flags, int32_t* left, int32_t* right, int32_t* top, int32_t* bottom);
using VWaitFn = int32_t (*)(void* h, vcTagItem* tags);
using SleepFn = int32_t (*)(vcState* L, int32_t ms);

void* Handle(const vcDisplay* d) { return d->windowHandle; }

// The template argument fixes the signature of the call, so in these wrappers it has to agree with
// the entry named beside it.
int32_t AdapterClear(vcDisplay* d, uint32_t color) {
    return CallDisplayAdapter<ClsFn>(DISPLAYENTRY_CLS, Handle(d), color, static_cast<void*>(nullptr));
}
int32_t AdapterLineOp(vcDisplay* d, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
    return CallDisplayAdapter<LineFn>(DISPLAYENTRY_LINE, Handle(d), x1, y1, x2, y2, color, 0u,
                                      static_cast<void*>(nullptr));
}
int32_t AdapterPixelOp(vcDisplay* d, int32_t x, int32_t y, uint32_t color) {
    return CallDisplayAdapter<WritePixelFn>(DISPLAYENTRY_WRITEPIXEL, Handle(d), x, y, color, 0u,
                                            static_cast<void*>(nullptr));
}
int32_t AdapterRectOp(vcDisplay* d, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) {
    return CallDisplayAdapter<RectFillFn>(DISPLAYENTRY_RECTFILL, Handle(d), x, y, w, h, color, 0u,
                                          static_cast<void*>(nullptr));
}
int32_t AdapterActivate(vcDisplay* d, int32_t flag) {
    // A positive flag becomes 1; zero and negative flags become 0.
    return CallDisplayAdapter<ActivateFn>(DISPLAYENTRY_ACTIVATEDISPLAY, Handle(d), int32_t(flag > 0));
}
int32_t AdapterSizeMove(vcDisplay* d) {
    return CallDisplayAdapter<SizeMoveFn>(DISPLAYENTRY_SIZEMOVEDISPLAY, Handle(d), d->x, d->y, d->width, d->height,
                                          0, 0);
}
// A plain move uses the same entry as AdapterSizeMove, with 0 for width and height in place of the
// real size.
int32_t AdapterMove(vcDisplay* d) {
    return CallDisplayAdapter<SizeMoveFn>(DISPLAYENTRY_SIZEMOVEDISPLAY, Handle(d), d->x, d->y, 0, 0, 0, 0);
}
int32_t AdapterShowHide(vcDisplay* d, int32_t hide) {
    // The sense is turned round: callers say hide, the entry takes show, so hide 1 is sent as 0.
    return CallDisplayAdapter<ShowHideFn>(DISPLAYENTRY_SHOWHIDEDISPLAY, Handle(d), int32_t(!hide), 0);
}
int32_t AdapterSetTitle(vcDisplay* d) {
    return CallDisplayAdapter<SetTitleFn>(DISPLAYENTRY_SETDISPLAYTITLE, Handle(d), static_cast<const char*>(d->title));
}
vcErrorCode AdapterCreatePointer(const uint32_t* argb, int32_t hotX, int32_t hotY, void** pointer, int32_t* w,
                                 int32_t* h) {
    *pointer = CallDisplayAdapter<CreatePointerFn>(DISPLAYENTRY_CREATEPOINTER, argb, hotX, hotY, w, h,
                                                   static_cast<void*>(nullptr));
    // The entry returns the pointer itself and no error code, so null is the sign of failure.
    return *pointer ? 0 : ERR_POINTERIMG;
}
void AdapterFreePointer(void* pointer) { CallDisplayAdapter<FreePointerFn>(DISPLAYENTRY_FREEPOINTER, pointer); }
// The entry takes the kind before the pointer, while callers pass the pointer first, hence the
// swap. Setting a pointer also shows it, so one that was hidden becomes visible.
void AdapterSetPointer(vcDisplay* d, intptr_t first, intptr_t second) {
    CallDisplayAdapter<SetPointerFn>(DISPLAYENTRY_SETPOINTER, Handle(d), second, first);
    CallDisplayAdapter<ShowHidePointerFn>(DISPLAYENTRY_SHOWHIDEPOINTER, Handle(d), int32_t(1));
}
void AdapterShowHidePointer(vcDisplay* d, int32_t show) {
    CallDisplayAdapter<ShowHidePointerFn>(DISPLAYENTRY_SHOWHIDEPOINTER, Handle(d), show);
}
void AdapterMovePointer(vcDisplay* d, int32_t x, int32_t y) {
    CallDisplayAdapter<MovePointerFn>(DISPLAYENTRY_MOVEPOINTER, Handle(d), x, y);
}
// Asks with the window flags and no handle, so the sizes can be had before a window exists. Left 4
// and right 6 give frameHorizontal 10; the right and bottom sizes are kept just as part of the
// sums.
vcErrorCode AdapterFrameSizes(vcDisplay* d) {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    CallDisplayAdapter<BorderSizesFn>(DISPLAYENTRY_DETERMINEBORDERSIZES, AdapterWindowFlags(d), &left, &right, &top,
                                      &bottom);
    d->frameLeft = left;
    d->frameTop = top;
    d->frameHorizontal = left + right;
    d->frameVertical = top + bottom;
    d->frameSizesKnown = 1;
    return 0;
}

// ---- the X11 back end's side -------------------------------------------------

int32_t X11Clear(vcDisplay*, uint32_t) { return 0; }
int32_t X11LineOp(vcDisplay* d, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
    X11DrawLine(d, x1, y1, x2, y2, color);
    return 0;
}
int32_t X11PixelOp(vcDisplay* d, int32_t x, int32_t y, uint32_t color) {
    X11DrawPoint(d, x, y, color);
    return 0;
}
int32_t X11RectOp(vcDisplay* d, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) {
    X11FillRect(d, x, y, w, h, color);
    return 0;
}
// The flag has no effect here: zero activates the window just as one does, unlike with the
// adapter.
int32_t X11Activate(vcDisplay* d, int32_t) {
    X11ActivateWindow(d);
    return 0;
}
int32_t X11SizeMove(vcDisplay* d) {
    X11MoveResizeWindow(d);
    return 0;
}
int32_t X11Move(vcDisplay* d) {
    X11MoveWindow(d);
    return 0;
}
int32_t X11ShowHide(vcDisplay* d, int32_t hide) { return X11ShowWindow(d, hide); }
int32_t X11Title(vcDisplay* d) {
    X11SetTitle(d);
    return 0;
}
// X11 takes the size by value, so w and h are inputs here and come back unchanged. The cursor
// starts as null to give *pointer a defined value if creation fails.
vcErrorCode X11NewPointer(const uint32_t* argb, int32_t hotX, int32_t hotY, void** pointer, int32_t* w, int32_t* h) {
    vcX11Cursor* cursor = nullptr;
    const vcErrorCode err = X11CreatePointer(argb, hotX, hotY, &cursor, *w, *h);
    *pointer = cursor;
    return err;
}
void X11DropPointer(void* pointer) { X11FreePointer(static_cast<vcX11Cursor*>(pointer)); }
// On this side first is the cursor and second the kind, in the order callers pass them. Unlike
// AdapterSetPointer, there is no separate call to show the pointer.
void X11DefinePointer(vcDisplay* d, intptr_t first, intptr_t second) {
    X11SetPointer(d, reinterpret_cast<vcX11Cursor*>(first), static_cast<int32_t>(second));
}
void X11ShowHidePointer(vcDisplay* d, int32_t show) {
    if (show) X11ShowPointer(d);
    else X11HidePointer(d);
}
void X11WarpPointer(vcDisplay* d, int32_t x, int32_t y) { X11MovePointer(d, x, y); }

// The initialisers are matched by position, so their order must follow the members of
// vcDisplayBackend, here and in kX11Backend. Swapping two entries of equal type would compile and
// call the wrong function.
const vcDisplayBackend kAdapterBackend = {
    AdapterClear,     AdapterLineOp,        AdapterPixelOp,    AdapterRectOp,     AdapterActivate,
    AdapterSizeMove,  AdapterMove,          AdapterShowHide,   AdapterSetTitle,   AdapterCreatePointer,
    AdapterFreePointer, AdapterSetPointer,  AdapterShowHidePointer, AdapterMovePointer, AdapterFrameSizes,
};

const vcDisplayBackend kX11Backend = {
    X11Clear,    X11LineOp,     X11PixelOp,    X11RectOp,       X11Activate,
    X11SizeMove, X11Move,       X11ShowHide,   X11Title,        X11NewPointer,
    X11DropPointer, X11DefinePointer, X11ShowHidePointer, X11WarpPointer, X11GetFrameSizes,
};

// What the drawing rule says about one call: whether the chosen side draws
// and with which colour.
bool PrepareDrawing(vcDisplay* d, uint32_t* color) {
    // The colour is changed through the pointer even when the answer is false, because callers
    // hand the converted colour on to the callbacks.
    if (HasDisplayAdapter()) {
        *color = ConvertColorForAdapter(*color, 0);
        // An open display draws. One in another state draws when the adapter has
        // DISPLAYADAPTER_DRAWCLOSED and a window handle still exists.
        return d->state == DISPSTATE_OPEN ||
               ((DisplayAdapterFlags() & DISPLAYADAPTER_DRAWCLOSED) && d->windowHandle);
    }
    if (d->hardwareDoubleBuffer) {
        *color = ConvertColorForAdapter(*color, 0);
        return false;  // the hardware buffer's empty hook
    }
    // The plain X11 route keeps the colour as given and leaves the display's state to the X11
    // drawing functions.
    return true;
}

}  // namespace

// Looked up anew on each call, so an adapter takes effect as soon as SetDisplayAdapter has stored
// it.
const vcDisplayBackend* DisplayBackend() { return HasDisplayAdapter() ? &kAdapterBackend : &kX11Backend; }

// Translates the display's own bits into the numbering adapters use. A borderless, fixed display
// in fullscreen gives 1 + 4 + 1024 = 1029. Flags without a row in the table are not passed on.
uint32_t AdapterWindowFlags(const vcDisplay* d) {
    struct Bit {
        uint32_t displayFlag, adapterFlag;
    };
    static constexpr Bit kBits[] = {
        {DISPFLAG_BORDERLESS, 1},  {DISPFLAG_SIZEABLE, 2},      {DISPFLAG_FIXED, 4},
        {DISPFLAG_NOHIDE, 8},      {DISPFLAG_NOCLOSE, 16},      {DISPFLAG_AUTOSCALE, 32},
        {DISPFLAG_LAYERSCALE, 64}, {DISPFLAG_LAYERS, 128},      {DISPFLAG_DISABLEBLANKER, 2048},
        {DISPFLAG_ALWAYSONTOP, 4096},
    };
    uint32_t flags = 0;
    for (const Bit& b : kBits)
        if (d->flags & b.displayFlag) flags |= b.adapterFlag;
    // These three are kept as separate fields of the record and not in its flag word, so they
    // cannot be rows of the table.
    if (d->doubleBufferActive) flags |= 256;
    if (d->hardwareDoubleBuffer) flags |= 512;
    if (d->fullscreenActive) flags |= 1024;
    return flags;
}

// Installs a plugin as display adapter. The tests come before the first write, so a refusal leaves
// both the present adapter and the plugin's record as they were.
vcErrorCode SetDisplayAdapter(vcPluginInfo* plugin, uint32_t flags, const vcTagItem* tags) {
    if (!CheckAppletVersion(6, 0)) return ERR_OLDAPPLET;
    if (!plugin || !(plugin->capabilities & PLUGINCAPS_DISPLAYADAPTER)) return ERR_WRONGUSAGE;
    vcDisplayListState* s = GetDisplayListState();
    // An adapter can be set just while preloading is active; after that the choice of back end
    // stands.
    if (!GetRuntimeAttrState()->preloadActive) return ERR_SETADAPTER;
    // An adapter installed with DISPLAYADAPTER_FIXED cannot be replaced, not even by itself.
    if (s->displayAdapter && (s->displayAdapter->displayAdapterFlags & DISPLAYADAPTER_FIXED)) return ERR_SETADAPTER;
    // Windows the X11 back end opened cannot be taken over.
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d))
        if (d->windowHandle) return ERR_SETADAPTER;
    vcPixelFormat format = PIXFMT_NATIVE32;
    uint32_t drawCaps = 0;
    // The list ends at tag 0 and may be null, which leaves the native 32-bit format and no drawing
    // capabilities. Unknown tags are skipped, and of a repeated tag the last value counts.
    for (const vcTagItem* t = tags; t && t->tag; ++t) {
        if (t->tag == 1) format = static_cast<vcPixelFormat>(t->value);
        else if (t->tag == 2) drawCaps = static_cast<uint32_t>(t->value);
        else if (t->tag == 3) plugin->unused21 = static_cast<uint32_t>(t->value);
    }
    plugin->displayAdapterFlags = flags;
    plugin->adapterPixelFormat = format;
    plugin->adapterDrawCaps = drawCaps;
    // The plugin's flags, format and capabilities are filled in before it becomes the adapter,
    // since DisplayBackend and the colour conversion may depend on it from here on.
    s->displayAdapter = plugin;
    // The connection state holds its own copy of the pixel format, which has to match the
    // adapter's.
    GetX11ConnectionState()->displayPixelFormat = static_cast<int32_t>(format);
    return 0;
}

vcErrorCode ClearDisplayWindow(vcDisplay* display, uint32_t color) {
    return DisplayBackend()->clear(display, color);
}

// The callbacks run even if nothing was drawn or the back end failed, so a listener can follow a
// closed display. They get the colour as PrepareDrawing left it, and the drawing error is returned
// afterwards.
vcErrorCode DrawDisplayLine(vcDisplay* display, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
    vcErrorCode err = 0;
    if (PrepareDrawing(display, &color)) err = DisplayBackend()->line(display, x1, y1, x2, y2, color);
    // The layout of this block is what DISPLAYCB_LINE listeners read: both end points, then the
    // colour.
    int32_t block[5] = {x1, y1, x2, y2, int32_t(color)};
    CallDisplayCallbacks(display, DISPLAYCB_LINE, block);
    return err;
}

vcErrorCode WriteDisplayPixel(vcDisplay* display, int32_t x, int32_t y, uint32_t color) {
    vcErrorCode err = 0;
    if (PrepareDrawing(display, &color)) err = DisplayBackend()->pixel(display, x, y, color);
    // Three values here, the position and the colour, so a listener must go by the callback kind
    // before it reads the block.
    int32_t block[3] = {x, y, int32_t(color)};
    CallDisplayCallbacks(display, DISPLAYCB_PIXEL, block);
    return err;
}

vcErrorCode FillDisplayRect(vcDisplay* display, int32_t x, int32_t y, int32_t width, int32_t height,
                            uint32_t color) {
    vcErrorCode err = 0;
    if (PrepareDrawing(display, &color)) err = DisplayBackend()->rect(display, x, y, width, height, color);
    // Carries width and height in the places where the line block has its second point.
    int32_t block[5] = {x, y, width, height, int32_t(color)};
    CallDisplayCallbacks(display, DISPLAYCB_RECTFILL, block);
    return err;
}

// Coordinates start at the picture's corner, so the left and top strips lie at negative positions,
// while width and height include the borders. With width 800 and 80 at each side, the strips start
// at -80 and at 800 - 80 - 80 = 640. Strips of size 0 are skipped; corners may be filled twice,
// which does no harm with one colour.
void FillDisplayBorders(vcDisplay* d) {
    const int32_t l = d->borderLeft, t = d->borderTop, r = d->borderRight, b = d->borderBottom;
    if (l) FillDisplayRect(d, -l, -t, l, d->height, 0);
    if (t) FillDisplayRect(d, -l, -t, d->width, t, 0);
    if (r) FillDisplayRect(d, d->width - l - r, -t, r, d->height, 0);
    if (b) FillDisplayRect(d, -l, d->height - t - b, d->width, b, 0);
}

vcErrorCode ActivateDisplayWindow(vcDisplay* display, int32_t flag) {
    return DisplayBackend()->activate(display, flag);
}
vcErrorCode SizeMoveDisplayWindow(vcDisplay* display) { return DisplayBackend()->sizeMove(display); }
vcErrorCode MoveDisplayWindow(vcDisplay* display) { return DisplayBackend()->move(display); }
vcErrorCode ShowHideDisplayWindow(vcDisplay* display, int32_t hide) {
    return DisplayBackend()->showHide(display, hide);
}
vcErrorCode SetDisplayWindowTitle(vcDisplay* display) { return DisplayBackend()->setTitle(display); }

vcErrorCode CreateDisplayPointer(const uint32_t* argb, int32_t hotX, int32_t hotY, void** pointer, int32_t* width,
                                 int32_t* height) {
    return DisplayBackend()->createPointer(argb, hotX, hotY, pointer, width, height);
}
void FreeDisplayPointer(void* pointer) { DisplayBackend()->freePointer(pointer); }
void SetDisplayPointer(vcDisplay* display, intptr_t first, intptr_t second) {
    DisplayBackend()->setPointer(display, first, second);
}
void ShowHideDisplayPointer(vcDisplay* display, int32_t show) { DisplayBackend()->showHidePointer(display, show); }
void MoveDisplayPointer(vcDisplay* display, int32_t x, int32_t y) { DisplayBackend()->movePointer(display, x, y); }
vcErrorCode UpdateWindowFrameSizes(vcDisplay* display) { return DisplayBackend()->frameSizes(display); }

// Waits for the next frame, through the adapter if it offers that and the display has a window,
// otherwise through the frame limiter. The callbacks are told in both cases, and an adapter error
// is returned after them.
vcErrorCode WaitDisplayVBlank(vcState* L, vcDisplay* display, int32_t value) {
    vcErrorCode err = 0;
    if (HasDisplayAdapter() && (DisplayAdapterFlags() & DISPLAYADAPTER_VWAIT) && display->windowHandle) {
        // Passing through uint32_t stops sign extension into the wider tag value: -1 arrives as
        // 4294967295. The pair of zeros ends the list.
        vcTagItem tags[] = {{1, static_cast<uintptr_t>(static_cast<uint32_t>(value))}, {0, 0}};
        err = CallDisplayAdapter<VWaitFn>(DISPLAYENTRY_VWAIT, display->windowHandle, tags);
    } else {
        LimitFrameRate(L, display, 0);
    }
    CallDisplayCallbacks(display, DISPLAYCB_VBLANK, nullptr, 1);
    // Callbacks that record a closed display still get frames at the
    // limiter's pace.
    if (!HasDisplayAdapter() && display->state != DISPSTATE_OPEN) {
        // The lock covers the walk along the callbacks and is released before LimitFrameRate, so
        // other users of the display list are not held up during the wait. One callback that does
        // not want vertical blanks is enough to ask for pacing.
        LockDisplayList();
        bool pace = false;
        for (const vcDisplayCallback* n = display->callbacks; n && !pace; n = n->next) pace = !n->wantsVBlank;
        UnlockDisplayList();
        if (pace) LimitFrameRate(L, display, 1);
    }
    return err;
}

vcErrorCode SleepMillis(vcState* L, int32_t ms) {
    // An adapter without DISPLAYADAPTER_SLEEP leaves sleeping to WaitTimed, just as when there is
    // no adapter.
    if (HasDisplayAdapter() && (DisplayAdapterFlags() & DISPLAYADAPTER_SLEEP))
        return CallDisplayAdapter<SleepFn>(DISPLAYENTRY_SLEEP, L, ms);
    return WaitTimed(L, ms);
}

vcErrorCode MakeDisplayCurrent(vcState* L, vcDisplay* display, int noActivate) {
    vcDisplayListState* s = GetDisplayListState();
    // Choosing the current display again does nothing at all: its window is not activated and the
    // drawing target stays.
    if (s->currentDisplay == display) return 0;
    vcDisplay* previous = s->currentDisplay;
    // An output selection still open on the previous display is ended first. If that fails, the
    // previous display stays current. With an active double buffer the selection is left alone.
    if (previous && !previous->doubleBufferActive && previous->outputKind != OUTPUTKIND_DISPLAY)
        if (vcErrorCode err = EndOutputSelection(L, previous, 0)) return err;
    // A closed or minimized display can become current, but its window is not activated.
    if (!noActivate && display->state == DISPSTATE_OPEN) ActivateDisplayWindow(display, 1);
    s->currentDisplay = display;
    // Drawing goes to the double buffer's bgpic while one is active, otherwise to the display's
    // own. Without this the target would still belong to the previous display.
    GetBGPicState()->currentTarget = display->doubleBufferActive && display->doubleBufferBGPic
                                         ? display->doubleBufferBGPic
                                         : display->bgpic;
    return 0;
}

// Compares inclusive edges in 64 bits, so positions near the integer limits do not overflow. The
// last monitor that overlaps wins: a display covering 1900 to 1999, with monitors at 0 to 1919 and
// 1920 to 3839, gives 1. With no overlap, or no monitors, the result is 0.
int32_t FindMonitorOfDisplay(vcDisplay* display) {
    vcMonitorRect* list = GetMonitorList(display);
    const int64_t x1 = display->x, y1 = display->y;
    const int64_t x2 = x1 + display->width - 1, y2 = y1 + display->height - 1;
    int32_t found = 0, index = 0;
    for (const vcMonitorRect* m = list; m; m = m->next, ++index) {
        const int64_t mx2 = int64_t(m->x) + m->width - 1, my2 = int64_t(m->y) + m->height - 1;
        if (x1 <= mx2 && m->x <= x2 && y1 <= my2 && m->y <= y2) found = index;
    }
    // The list was obtained for this call and is released here; found is an index, so nothing
    // points into it afterwards.
    FreeMonitorList(list);
    return found;
}

// Takes input from an adapter: updates the display's stored state first, then posts the event. A
// null node means the first display; input for an unknown node, or during quitting, is dropped.
void PostDisplayInput(void* node, int32_t kind, const intptr_t* data) {
    if (GetRunState()->quitting) return;
    vcDisplay* d = node ? FindDisplayOfCallback(static_cast<vcDisplayCallback*>(node)) : FirstDisplay();
    if (!d) return;
    // Three values are read whatever the kind, so callers must supply three even when a kind uses
    // fewer.
    const intptr_t u = data[0], v = data[1], w = data[2];
    const auto U = static_cast<uint32_t>(u), V = static_cast<uint32_t>(v), W = static_cast<uint32_t>(w);
    // Kinds from TIME to WHEEL carry the pointer position in their first two values. The range
    // test relies on the numbering, so a kind added between them would also move the stored
    // pointer.
    if (kind >= DISPLAYINPUT_TIME && kind <= DISPLAYINPUT_WHEEL) {
        d->mouseX = static_cast<int32_t>(u);
        d->mouseY = static_cast<int32_t>(v);
    }
    // Key codes come from the plugin: only codes inside the arrays are stored.
    const bool keyInRange = U < uint32_t(KEYCODE_COUNT);
    switch (kind) {
    case DISPLAYINPUT_TIME:
        // Posts no event; it records the time of the input and marks it as valid.
        GetSysTime(&d->adapterInputTime);
        d->adapterInputTimeValid = 1;
        break;
    case DISPLAYINPUT_LEFT:
        d->leftButton = W;
        PostEvent(d, EVENTTYPE_LEFTMOUSE, U, V, W, nullptr);
        break;
    case DISPLAYINPUT_RIGHT:
        d->rightButton = W;
        PostEvent(d, EVENTTYPE_RIGHTMOUSE, U, V, W, nullptr);
        break;
    case DISPLAYINPUT_MIDDLE:
        d->middleButton = W;
        PostEvent(d, EVENTTYPE_MIDMOUSE, U, V, W, nullptr);
        break;
    // The third value gives the direction, nonzero for down, and is used up by the choice of event
    // type, so the event carries 0 in its place.
    case DISPLAYINPUT_WHEEL: PostEvent(d, w ? EVENTTYPE_WHEELDOWN : EVENTTYPE_WHEELUP, U, V, 0, nullptr); break;
    case DISPLAYINPUT_KEY:
        d->qualifiers = W;
        // Code 0 stands for a change of qualifiers alone: they are stored, but no key state
        // changes and no key event is posted.
        if (U != 0) {
            if (keyInRange) d->keyStates[U] = static_cast<uint8_t>(V);
            // The event takes state, qualifiers and code, in another order than the input. A code
            // outside the array is still reported, though its state is not stored.
            PostEvent(d, EVENTTYPE_KEY, V, W, U, nullptr);
        }
        break;
    case DISPLAYINPUT_CUSTOM: PostEvent(d, EVENTTYPE_CHARACTER, 0, 0, U, nullptr); break;
    // The third value is a pointer and becomes the event's data as it is, with no copy made here.
    case DISPLAYINPUT_DROP: PostEvent(d, EVENTTYPE_DROPFILES, U, V, 0, reinterpret_cast<void*>(w)); break;
    case DISPLAYINPUT_RAWKEY:
        if (keyInRange) d->rawKeyStates[U] = static_cast<uint8_t>(V);
        // Raw keys have their own state array and carry no qualifiers, so 0 is passed for them.
        PostEvent(d, EVENTTYPE_RAWKEY, V, 0, U, nullptr);
        break;
    default: break;
    }
    // Done after the event is in the queue, so a main loop that was waiting finds it when it
    // wakes.
    WakeMainLoop();
}

vcErrorCode RefreshDisplayByWindow(vcState* L, void* handle) {
    vcDisplay* d = FindDisplayByWindow(handle);
    if (!d) {
        // Points the error at the first argument, the handle that matched no display.
        SetErrorArgIndex(0);
        return ERR_FINDDISPLAY;
    }
    return RefreshDisplay(L, d, 2);
}

// Applies a size the adapter reports for its window, then tells the script with a size event. The
// position is kept, and the display's own smoothing setting is used for the scaling.
vcErrorCode ResizeDisplayFromAdapter(vcState* L, vcDisplayCallback* node, int32_t width, int32_t height,
                                     const vcTagItem* tags) {
    vcDisplay* d = FindDisplayOfCallback(node);
    if (!d) {
        SetErrorArgIndex(0);
        return ERR_FINDDISPLAY;
    }
    // Both stay 0 when the tags are missing, so ApplyDisplaySize is told of no scaled size.
    int32_t scaledWidth = 0, scaledHeight = 0;
    for (const vcTagItem* t = tags; t && t->tag; ++t) {
        if (t->tag == 1) scaledWidth = static_cast<int32_t>(t->value);
        else if (t->tag == 2) scaledHeight = static_cast<int32_t>(t->value);
    }
    // The bits add up by the display's state: an open display with coordinate scaling passes 0x24,
    // a closed one without it 0x6.
    uint32_t applyFlags = 0x4;
    if (d->coordScaling) applyFlags |= 0x20;
    if (d->state != DISPSTATE_OPEN) applyFlags |= 0x2;
    if (vcErrorCode err = ApplyDisplaySize(L, d, DISPLAY_KEEPPOSITION, DISPLAY_KEEPPOSITION, width, height,
                                           int32_t(d->smoothScale), scaledWidth, scaledHeight, applyFlags))
        return err;
    // Posted after the new size is in place; if ApplyDisplaySize fails, no event is sent.
    PostEvent(d, EVENTTYPE_SIZEWINDOW, 0, 0, 0, nullptr);
    return 0;
}

namespace {
// Flipping the double buffer waits for the frame through this.
[[maybe_unused]] const bool kSceneServices = (GetSceneServices()->waitVBlank = WaitDisplayVBlank, true);
}  // namespace
