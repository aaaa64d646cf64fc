/*
 * Opens, maps, moves, describes and closes the X11 window behind a display. X11AllocWindowRecord
 * must come first; X11OpenWindow then fills the record from a shared connection, picks visual and
 * shape, creates the window, sets its properties, maps it and only then selects the full event set
 * and grabs input. X11CloseWindow undoes this and clears the record's display pointer, which
 * IsShown tests, so later calls on the closed window do nothing. One process-wide vcX11WindowState
 * holds the map timeout and the screen saver bookkeeping that all windows share.
 */
#include "display/x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/text/encoding.h"
#include "display/monitor_list.h"
#include "display/x11/display_modes.h"
#include "display/x11/window_shape.h"
#include "display/x11/x11_connection.h"
#include "platform/x11/lib_slots_x11.h"
#include "platform/x11/runtime_libs.h"
#include "platform/x11/window_icon.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace {

constexpr long XDND_VERSION = 5;
// What the window hears once it is mapped: keys, buttons, crossing,
// motion, exposure, structure, focus, property changes, owner grab.
constexpr long WINDOW_EVENTS = 0x163A07F;
constexpr unsigned long CLIPBOARD_NOTIFY_MASK = 7;  // set owner, window destroy, client close
constexpr unsigned long INPUT_STYLE = XIMPreeditNothing | XIMStatusNothing;
// _MOTIF_WM_HINTS
constexpr long MWM_HINTS_FUNCTIONS = 1, MWM_HINTS_DECORATIONS = 2;
constexpr long MWM_FUNC_ALL = 1, MWM_FUNC_RESIZE = 2, MWM_FUNC_MOVE = 4, MWM_FUNC_MINIMIZE = 8,
               MWM_FUNC_MAXIMIZE = 0x10, MWM_FUNC_CLOSE = 0x20;

vcX11WindowState& State() {
    static vcX11WindowState state;
    return state;
}

bool IsShown(const vcX11Window* w) { return w && w->display && w->window; }

// Takes at most two atoms, the size of items. The copy into longs is needed because Xlib reads
// format-32 property data as longs.
void SetAtomProperty(Display* dpy, Window window, const char* name, const Atom* atoms, int count) {
    long items[2] = {};
    for (int i = 0; i < count; ++i) items[i] = long(atoms[i]);
    XChangeProperty(dpy, window, XInternAtom(dpy, name, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(items), count);
}

// Format-32 items travel as longs.
void SetIconProperty(Display* dpy, Window window) {
    auto* items = static_cast<long*>(AllocHostMem(sizeof(long) * ICONBLOCK_WORDS, 0));
    if (!items) return;
    std::copy(builtinIconBlock.words, builtinIconBlock.words + ICONBLOCK_WORDS, items);
    XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(items), ICONBLOCK_WORDS);
    // XChangeProperty has copied the words into its request, so the buffer can go at once. When
    // the allocation fails, the window merely opens without this icon.
    FreeHostMem(items);
}

// The size of the display's monitor; 0 x 0 when it has no such entry.
vcErrorCode MonitorSize(vcDisplay* display, int32_t* width, int32_t* height) {
    vcMonitorRect* list = X11GetMonitors(display);
    if (!list) return ERR_GETMONITORINFO;
    *width = *height = 0;
    int32_t index = 0;
    // Monitors are matched by their position in the list, counted from 0. The numbers are copied
    // out before the list is freed.
    for (const vcMonitorRect* m = list; m; m = m->next, ++index) {
        if (index == display->monitor) {
            *width = m->width;
            *height = m->height;
        }
    }
    FreeMonitorList(list);
    return 0;
}

// Writes the wanted state as a property, which window managers read when the window is mapped; a
// mapped window would have to ask by client message instead. A borderless 1920 x 1080 display on a
// 1920 x 1080 monitor gets the full-screen atom, at 1280 x 720 it does not. With neither atom the
// property is not written.
void SetWindowState(Display* dpy, Window window, const vcDisplay* d, int32_t monitorWidth, int32_t monitorHeight) {
    const bool onTop = d->flags & DISPFLAG_ALWAYSONTOP;
    Atom atoms[2];
    int count = 0;
    if ((d->flags & DISPFLAG_BORDERLESS) && d->width == monitorWidth && d->height == monitorHeight)
        atoms[count++] = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    if (onTop) atoms[count++] = XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False);
    if (count) SetAtomProperty(dpy, window, "_NET_WM_STATE", atoms, count);
}

void SetMotifHints(Display* dpy, Window window, uint32_t flags) {
    // The fields are flags, functions, decorations, input mode and status. A display of fixed size
    // with DISPFLAG_NOHIDE and no other flag gets functions 1 + 8 + 2 + 0x10 = 0x1B: everything
    // but minimize, resize and maximize. Borderless only marks the decorations field as valid; its
    // value 0 then means no frame.
    long hints[5] = {MWM_HINTS_FUNCTIONS, MWM_FUNC_ALL, 0, 0, 0};
    if (flags & DISPFLAG_BORDERLESS) hints[0] |= MWM_HINTS_DECORATIONS;
    // With "all" set, the bits name the functions taken away.
    if (flags & DISPFLAG_NOHIDE) hints[1] |= MWM_FUNC_MINIMIZE;
    if (flags & DISPFLAG_NOCLOSE) hints[1] |= MWM_FUNC_CLOSE;
    if (flags & DISPFLAG_FIXED) hints[1] |= MWM_FUNC_MOVE;
    if (!(flags & DISPFLAG_SIZEABLE)) hints[1] |= MWM_FUNC_RESIZE | MWM_FUNC_MAXIMIZE;
    const Atom motif = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
    XChangeProperty(dpy, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
}

void InternAtoms(vcX11Window* w) {
    Display* dpy = w->display;
    // Asked for with only-if-exists, so this is None when nobody on the server has made the atom
    // yet. The protocol is then not registered below.
    w->wmDeleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", True);
    vcXdndAtoms& x = w->xdnd;
    x = {XInternAtom(dpy, "XdndEnter", False),    XInternAtom(dpy, "XdndLeave", False),
         XInternAtom(dpy, "XdndPosition", False), XInternAtom(dpy, "XdndStatus", False),
         XInternAtom(dpy, "XdndDrop", False),     XInternAtom(dpy, "XdndSelection", False),
         XInternAtom(dpy, "XdndFinished", False), XInternAtom(dpy, "XdndActionCopy", False),
         XInternAtom(dpy, "XdndTypeList", False)};
    vcSelectionAtoms& s = w->selection;
    // These lists fill the structs by position, so their order must match the order of the
    // members.
    s = {XInternAtom(dpy, "PRIMARY", False),    XInternAtom(dpy, "CLIPBOARD", False),
         XInternAtom(dpy, "TARGETS", False),    XInternAtom(dpy, "XCLIP_OUT", False),
         XInternAtom(dpy, "text/plain", False), XInternAtom(dpy, "UTF8_STRING", False),
         XInternAtom(dpy, "image/png", False),  XInternAtom(dpy, "INCR", False),
         XInternAtom(dpy, "text/uri-list", False)};
    // With this protocol the window manager sends a message when the user closes the window,
    // instead of cutting the client off.
    if (w->wmDeleteWindow) XSetWMProtocols(dpy, w->window, &w->wmDeleteWindow, 1);
}

void CreateGC(vcX11Window* w, bool alphaWindow) {
    Display* dpy = w->display;
    XGCValues values = {};
    values.function = GXcopy;
    values.fill_style = FillSolid;
    // Copies from partly hidden areas would otherwise add GraphicsExpose or NoExpose events to the
    // queue.
    values.graphics_exposures = False;
    if (!alphaWindow) {
        w->gc = XCreateGC(dpy, w->window, GCFunction | GCFillStyle | GCGraphicsExposures, &values);
        // XCopyGC needs both contexts to have the same depth. That holds here because the window
        // uses the root's depth; a 32-bit alpha window would get BadMatch, so its colours are set
        // by hand below.
        XCopyGC(dpy, DefaultGC(dpy, w->screen), GCForeground | GCBackground, w->gc);
        return;
    }
    values.plane_mask = XAllPlanes();
    values.foreground = 0;
    values.background = 0;
    values.clip_mask = None;
    w->gc = XCreateGC(dpy, w->window,
                      GCFunction | GCPlaneMask | GCForeground | GCBackground | GCFillStyle | GCGraphicsExposures |
                          GCClipMask,
                      &values);
}

// Maps the window; without activation it does not take the focus.
void MapWindow(vcX11Window* w, int activate) {
    Display* dpy = w->display;
    if (activate) {
        XMapRaised(dpy, w->window);
        // XSetInputFocus on a window that is not viewable is a BadMatch error, so the mapping is
        // waited for first.
        X11WaitMapped(w);
        XSetInputFocus(dpy, w->window, RevertToNone, CurrentTime);
        return;
    }
    XWMHints* hints = XAllocWMHints();
    if (hints) {
        hints->flags = InputHint;
        // Tells the window manager that the window wants no input, so that it does not focus it on
        // mapping. The hint is turned back to True after the wait, or the user could not give it
        // the keyboard later.
        hints->input = False;
        XSetWMHints(dpy, w->window, hints);
    }
    XMapWindow(dpy, w->window);
    X11WaitMapped(w);
    if (hints) {
        hints->input = True;
        XSetWMHints(dpy, w->window, hints);
        XFree(hints);
    }
}

// Displays that fail this test neither take a grab nor count as a rival of one in GrabInput.
bool TakesGrab(const vcDisplay* d) { return d->fullscreenActive && !d->isBackfill && !d->isResourceMonitor; }

// Full-screen displays grab pointer and keyboard; several of them share
// the input, so none holds a grab then.
void GrabInput(vcDisplay* display, vcX11Window* w) {
    w->grabbed = 0;
    if (!TakesGrab(display)) return;
    bool another = false;
    // Looks for other open full-screen windows and takes the grab away from one that holds it.
    // Opening a second one thus leaves both without a grab: the first loses its own here and the
    // new one returns before asking.
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d)) {
        vcX11Window* other = d == display ? nullptr : X11WindowOf(d);
        if (!IsShown(other) || !TakesGrab(d)) continue;
        if (!another && other->grabbed) {
            XUngrabPointer(other->display, CurrentTime);
            XUngrabKeyboard(other->display, CurrentTime);
            other->grabbed = 0;
        }
        another = true;
    }
    if (another) return;
    // The window must already be viewable, or the server answers GrabNotViewable; X11OpenWindow
    // therefore calls this after mapping.
    const int pointer =
        XGrabPointer(w->display, w->window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ButtonMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    const int keyboard = XGrabKeyboard(w->display, w->window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    // One successful grab is enough to set the mark. X11CloseWindow then releases both, and
    // releasing a grab that is not held has no effect.
    w->grabbed = pointer == GrabSuccess || keyboard == GrabSuccess;
}

// Shared by a failed open and by closing. It needs w->display for the region, and it clears what
// it frees, so a second call finds nothing to do.
void FreeOpenResources(vcX11Window* w) {
    if (w->shapeRegion && IsRuntimeLibraryBound(VCLIB_XFIXES))
        GetXFixesFuncs()->XFixesDestroyRegion(w->display, w->shapeRegion);
    w->shapeRegion = 0;
    if (w->alphaCopy) FreeAlphaChannel(w->alphaCopy);
    if (w->colorBuffer) FreeColorBitMap(w->colorBuffer);
    w->alphaCopy = nullptr;
    w->colorBuffer = nullptr;
}

// The alpha copy holds the display's alpha channel; rows the channel does
// not reach stay clear.
vcErrorCode CopyAlphaChannel(vcX11Window* w, const vcBitMap* alpha, int32_t width, int32_t height) {
    w->alphaCopy = AllocAlphaChannel(width, height, 1, nullptr, 0);
    if (!w->alphaCopy) return ERR_ALLOCALPHA;
    auto* to = reinterpret_cast<uint8_t*>(QueryBitMapAttr(w->alphaCopy, BITMAPATTR_ALPHAPIXELS));
    const int64_t toRow = QueryBitMapAttr(w->alphaCopy, BITMAPATTR_ALPHAROWBYTES);
    const auto* from = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
    const int64_t fromRow = QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES);
    // Without pixels on either side the copy stays as allocated and opening goes on.
    if (!to || !from) return 0;
    const int32_t rows = std::min(height, alpha->height);
    const size_t bytes = size_t(std::min(width, alpha->width));
    // The two row sizes may differ, so rows are copied singly. For a 100 x 100 display and a 64 x
    // 80 channel, 64 bytes are copied in each of 80 rows.
    for (int32_t y = 0; y < rows; ++y) std::memcpy(to + y * toRow, from + y * fromRow, bytes);
    return 0;
}

// Steps 2 to 5 of opening: visual, shape and the alpha window's buffers.
vcErrorCode PrepareWindow(vcDisplay* display, vcX11Window* w, const vcBitMap* mask, const vcBitMap* alpha,
                          XSetWindowAttributes* attributes, unsigned long* valueMask) {
    vcX11Connection* c = w->connection;
    // An alpha window needs the 32-bit visual with a colormap of its own; other windows take the
    // screen's default visual and the root's depth.
    if (alpha) {
        if (!c->argbVisual || !c->argbColormap) return ERR_NOARGBVISUAL;
        if (c->rootDepth < 24) return ERR_NEEDCOMPOSITE;
        w->visual = c->argbVisual;
        w->depth = 32;
    } else {
        w->visual = DefaultVisual(w->display, w->screen);
        w->depth = c->rootDepth;
    }
    if (mask || alpha) {
        if (!IsRuntimeLibraryBound(VCLIB_XFIXES) || c->xfixesVersion[0] < 2) return ERR_XFIXES;
        // A mask wins over the alpha channel as the source of the shape; with alpha alone the
        // region is built from the channel. The region is stored in the record, so
        // FreeOpenResources releases it if a later step fails.
        if (vcErrorCode err =
                BuildShapeRegion(w->display, mask ? mask : alpha, display->width, display->height, &w->shapeRegion))
            return err;
    }
    *valueMask = CWEventMask;
    if (alpha) {
        if (vcErrorCode err = CopyAlphaChannel(w, alpha, display->width, display->height)) return err;
        w->colorBuffer = AllocColorBitMap(display->width, display->height, 0, nullptr);
        if (!w->colorBuffer) return ERR_BITMAP;
        // The border pixel and colormap must be given when the depth or visual differs from the
        // parent's: the defaults copy from the parent, and XCreateWindow would fail with BadMatch.
        attributes->background_pixel = BlackPixel(w->display, w->screen);
        attributes->border_pixel = BlackPixel(w->display, w->screen);
        attributes->colormap = c->argbColormap;
        *valueMask |= CWBackPixel | CWBorderPixel | CWColormap;
    }
    // Only structure events for now, which include the MapNotify that X11WaitMapped looks for.
    // X11OpenWindow selects the full set after mapping.
    attributes->event_mask = StructureNotifyMask;
    vcDisplay* backfill = FindListedDisplay(display->backfillDisplayId);
    // Override-redirect keeps the window manager from placing or framing the window. A backfill, a
    // full-screen display and a display standing on a backfill all have to stay exactly where they
    // are put.
    if (display->isBackfill || display->fullscreenActive || backfill) {
        attributes->override_redirect = True;
        *valueMask |= CWOverrideRedirect;
    }
    return 0;
}

// Steps 7 to 14: properties, hints and shape of the new window.
vcErrorCode DescribeWindow(vcDisplay* display, vcX11Window* w) {
    // Runs between creation and mapping, because window managers read these properties when the
    // window is mapped. An error return leaves the window created.
    Display* dpy = w->display;
    const long dndVersion = XDND_VERSION;
    XChangeProperty(dpy, w->window, XInternAtom(dpy, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dndVersion), 1);
    SetIconProperty(dpy, w->window);
    int32_t monitorWidth = 0, monitorHeight = 0;
    if (vcErrorCode err = MonitorSize(display, &monitorWidth, &monitorHeight)) return err;
    SetWindowState(dpy, w->window, display, monitorWidth, monitorHeight);
    X11SetTitle(display);
    if (vcDisplay* backfill = FindListedDisplay(display->backfillDisplayId))
        if (vcX11Window* under = X11WindowOf(backfill); under && under->window)
            XSetTransientForHint(dpy, w->window, under->window);
    // A display that is not sizeable gets equal minimum and maximum sizes, which is how a window
    // manager learns that it cannot be resized.
    X11SetSizeHints(display, (display->flags & DISPFLAG_SIZEABLE) ? PPosition : PPosition | PMinSize | PMaxSize);
    SetMotifHints(dpy, w->window, display->flags);
    if (w->shapeRegion) {
        vcXFixesFuncs* f = GetXFixesFuncs();
        // The bounding shape cuts what is seen; the input shape lets clicks outside the region
        // reach the windows below.
        f->XFixesSetWindowShapeRegion(dpy, w->window, ShapeBounding, 0, 0, w->shapeRegion);
        f->XFixesSetWindowShapeRegion(dpy, w->window, ShapeInput, 0, 0, w->shapeRegion);
    }
    InternAtoms(w);
    return 0;
}

// The predicate of X11WaitMapped: notes this window's MapNotify and takes
// nothing from the queue.
Bool NoteMapNotify(Display*, XEvent* event, XPointer argument) {
    auto* wanted = reinterpret_cast<Window*>(argument);
    // None serves as the answer: the caller's variable turns from the window's id to None once the
    // event has been seen. Returning False makes XCheckIfEvent go on through the whole queue and
    // remove nothing.
    if (event->type == MapNotify && event->xmap.window == *wanted) *wanted = None;
    return False;
}

// Viewable means that the window and all its ancestors are mapped. A window manager may put the
// window into a frame, so its own MapNotify alone does not prove this.
bool WindowIsViewable(const vcX11Window* w) {
    XWindowAttributes attributes = {};
    return XGetWindowAttributes(w->display, w->window, &attributes) && attributes.map_state == IsViewable;
}

}  // namespace

vcX11WindowState* GetX11WindowState() { return &State(); }

// The record must exist before X11OpenWindow, which otherwise returns ERR_WRONGUSAGE.
vcErrorCode X11AllocWindowRecord(vcState*, vcDisplay* display) {
    auto* record = static_cast<vcX11Window*>(AllocHostMem(sizeof(vcX11Window), 1));
    if (!record) return ERR_MEM;
    display->windowHandle = record;
    return 0;
}

// Frees the record alone. X11CloseWindow has to come first, since the handles of the window, its
// GC and its buffers are lost with the record.
void X11FreeWindowRecord(vcDisplay* display) {
    FreeHostMem(display->windowHandle);
    display->windowHandle = nullptr;
}

// Null while a display adapter is in place, so callers must test the result even for a display
// that has a handle.
vcX11Window* X11WindowOf(const vcDisplay* display) {
    if (HasDisplayAdapter()) return nullptr;
    return static_cast<vcX11Window*>(display->windowHandle);
}

vcX11Window* X11LiveWindowOf(const vcDisplay* display) {
    return GetX11ConnectionState()->x11Connections ? X11WindowOf(display) : nullptr;
}

void X11ResetInputWords(vcX11Window* window) {
    window->closeRequested = 0;
    window->redrawNeeded = 0;
    // The two words set to -1 differ from a freshly cleared record, so the record has to pass
    // through here before input is handled; X11OpenWindow does that by resetting the display's
    // input state.
    window->lastKeyCode = -1;
    window->fullscreenToggle = -1;
    for (uint32_t& word : window->modifiers) word = 0;
    std::memset(window->pressedKeyCode, 0, sizeof window->pressedKeyCode);
    std::memset(window->pressedRawCode, 0, sizeof window->pressedRawCode);
}

// Length and capacity are cleared with the pointer, so the next transfer starts from an empty
// buffer.
void X11FreeIncomingClip(vcX11Window* window) {
    FreeHostMem(window->incomingData);
    window->incomingData = nullptr;
    window->incomingLength = 0;
    window->incomingCapacity = 0;
}

void X11FreeClipboardData(vcX11Window* window) {
    FreeHostMem(window->offeredData);
    window->offeredData = nullptr;
    window->offeredLength = 0;
    window->offeredKind = CLIPOFFER_NONE;
    X11FreeIncomingClip(window);
}

// Opens the window in a fixed order: connection, visual and buffers, creation, properties, GC,
// mapping, frame sizes, events, grab, input state. On an error the shape region and buffers are
// freed here. The record keeps its display and any window already created, so X11CloseWindow can
// still destroy it.
vcErrorCode X11OpenWindow(vcDisplay* display, int activate, const vcBitMap* mask, const vcBitMap* alpha) {
    vcX11Window* w = X11WindowOf(display);
    if (!w) return ERR_WRONGUSAGE;
    if (!X11IsDisplaySizeValid(display)) return ERR_DISPLAYSIZE;
    if (vcErrorCode err = X11OpenConnection(display->xServer, &w->connection)) return err;
    vcX11Connection* c = w->connection;
    w->display = c->display;
    w->screen = c->screen;
    w->root = c->root;
    XSetWindowAttributes attributes = {};
    unsigned long valueMask = 0;
    if (vcErrorCode err = PrepareWindow(display, w, mask, alpha, &attributes, &valueMask)) {
        FreeOpenResources(w);
        return err;
    }
    Display* dpy = w->display;
    w->window = XCreateWindow(dpy, w->root, display->x, display->y, unsigned(display->width),
                              unsigned(display->height), 0, w->depth, InputOutput, w->visual, valueMask, &attributes);
    if (vcErrorCode err = DescribeWindow(display, w)) {
        FreeOpenResources(w);
        return err;
    }
    CreateGC(w, alpha != nullptr);
    // Window managers may ignore the position given at creation.
    XMoveWindow(dpy, w->window, display->x, display->y);
    MapWindow(w, activate);
    // Asked only after mapping, because the window manager sets the extents once it has framed the
    // window.
    X11GetFrameExtents(dpy, w->window, &display->frameLeft, &display->frameTop, &display->frameHorizontal,
                       &display->frameVertical);
    // Replaces the creation mask as a whole. Keys, buttons and exposures from before this call
    // were not selected and do not reach the queue.
    XSelectInput(dpy, w->window, WINDOW_EVENTS);
    // Uses the clipboard atom that InternAtoms stored during DescribeWindow.
    if (IsRuntimeLibraryBound(VCLIB_XFIXES))
        GetXFixesFuncs()->XFixesSelectSelectionInput(dpy, w->window, w->selection.clipboard, CLIPBOARD_NOTIFY_MASK);
    ResetKeyTextMemo(w);
    GrabInput(display, w);
    w->offeredKind = CLIPOFFER_NONE;
    if (display->flags & DISPFLAG_DISABLEBLANKER) X11SuspendScreenSaver(w, 0);
    ResetDisplayInputState(display);
    w->moveDragActive = 0;
    w->sizeDragActive = 0;
    return 0;
}

// Makes the input context on first need and returns the same one afterwards. Null means that there
// is no window, no input method or no context; the next call then tries again.
XIC X11InputContext(vcX11Window* w) {
    if (w->inputContext || !w->window) return w->inputContext;
    XIM im = X11InputMethod(w->connection);
    if (!im) return nullptr;
    w->inputContext =
        XCreateIC(im, XNInputStyle, INPUT_STYLE, XNClientWindow, w->window, XNFocusWindow, w->window, nullptr);
    // Made for a key the window received: it has the focus.
    if (w->inputContext) {
        XSetICFocus(w->inputContext);
        NoteKeyTextFocus(w, true);
    }
    return w->inputContext;
}

void X11CloseWindow(vcDisplay* display) {
    vcX11Window* w = X11WindowOf(display);
    if (!w || !w->display) return;
    Display* dpy = w->display;
    // Comes first because it still needs the window's display. It does nothing for a window that
    // never suspended the saver.
    X11SuspendScreenSaver(w, 1);
    if (w->grabbed) {
        XUngrabKeyboard(dpy, CurrentTime);
        XUngrabPointer(dpy, CurrentTime);
        w->grabbed = 0;
    }
    // The context names the window as its client and focus window, so it goes before the window
    // does.
    if (w->inputContext) XDestroyIC(w->inputContext);
    w->inputContext = nullptr;
    if (w->window) XUnmapWindow(dpy, w->window);
    if (w->gc) XFreeGC(dpy, w->gc);
    w->gc = nullptr;
    if (w->window) XDestroyWindow(dpy, w->window);
    w->window = 0;
    // Has to run before w->display is cleared, since destroying the region needs it.
    FreeOpenResources(w);
    X11FreeClipboardData(w);
    XFlush(dpy);
    // Marks the record as closed: a second close returns at its first test. The connection pointer
    // stays, and X11GetFrameSizes may still use it.
    w->display = nullptr;
}

vcErrorCode X11ShowWindow(vcDisplay* display, int hide) {
    vcX11Window* w = X11WindowOf(display);
    // Full-screen windows are override-redirect and not managed by a window manager, so they are
    // neither iconified nor mapped again here. That case returns 0, as does a window that is not
    // open.
    if (!IsShown(w) || display->fullscreenActive) return 0;
    if (hide) {
        XIconifyWindow(w->display, w->window, w->screen);
        XFlush(w->display);
        return 0;
    }
    XMapRaised(w->display, w->window);
    X11WaitMapped(w);
    XSetInputFocus(w->display, w->window, RevertToNone, CurrentTime);
    return 0;
}

void X11ActivateWindow(vcDisplay* display) {
    vcX11Window* w = X11WindowOf(display);
    if (IsShown(w)) XSetInputFocus(w->display, w->window, RevertToNone, CurrentTime);
}

void X11MoveWindow(vcDisplay* display) {
    vcX11Window* w = X11WindowOf(display);
    if (!IsShown(w)) return;
    XMoveWindow(w->display, w->window, display->x, display->y);
    XFlush(w->display);
}

void X11MoveResizeWindow(vcDisplay* display) {
    vcX11Window* w = X11WindowOf(display);
    if (!IsShown(w) || display->width < 1 || display->height < 1) return;
    // The old hints hold minimum and maximum at the previous size, and a window manager could
    // refuse the new one. Going from 640 x 480 to 800 x 600, the limits become 800 x 600 before
    // the resize is asked for.
    if (!(display->flags & DISPFLAG_SIZEABLE)) X11SetSizeHints(display, PMinSize | PMaxSize);
    XMoveResizeWindow(w->display, w->window, display->x, display->y, unsigned(display->width),
                      unsigned(display->height));
    XFlush(w->display);
}

void X11SetTitle(vcDisplay* display) {
    vcX11Window* w = X11WindowOf(display);
    if (!IsShown(w)) return;
    // The title may fill its whole buffer.
    char title[DISPLAY_TITLE_SIZE + 1];
    std::memcpy(title, display->title, DISPLAY_TITLE_SIZE);
    title[DISPLAY_TITLE_SIZE] = 0;
    // The UTF-8 call converts the title and also sets the _NET_WM_NAME property; its null
    // arguments leave the other hints alone. XStoreName passes the bytes on as they are, into
    // WM_NAME only.
    if (GetUtf8Mode())
        Xutf8SetWMProperties(w->display, w->window, title, title, nullptr, 0, nullptr, nullptr, nullptr);
    else
        XStoreName(w->display, w->window, title);
    XFlush(w->display);
}

void X11SetSizeHints(vcDisplay* display, long hintFlags) {
    vcX11Window* w = X11WindowOf(display);
    if (!IsShown(w)) return;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    // All fields are filled in below, but only those named by hintFlags count. The call replaces
    // the whole property, so flags set by an earlier call are dropped unless they are given again.
    hints->flags = hintFlags;
    hints->x = display->x;
    hints->y = display->y;
    hints->min_width = hints->max_width = display->width;
    hints->min_height = hints->max_height = display->height;
    XSetWMNormalHints(w->display, w->window, hints);
    XFree(hints);
}

vcErrorCode X11GetFrameSizes(vcDisplay* display) {
    // Zeros are the answer for a borderless display, and they also remain when the connection
    // cannot be opened.
    display->frameLeft = display->frameTop = display->frameHorizontal = display->frameVertical = 0;
    if (display->flags & DISPFLAG_BORDERLESS) return 0;
    vcX11Window* w = X11WindowOf(display);
    vcX11Connection* c = w ? w->connection : nullptr;
    // Works before the window is opened: without a connection in the record one is opened for the
    // display's server, and its default frame is used.
    if (!c)
        if (vcErrorCode err = X11OpenConnection(display->xServer, &c)) return err;
    display->frameLeft = c->defaultFrame[0];
    display->frameTop = c->defaultFrame[1];
    display->frameHorizontal = c->defaultFrame[2];
    display->frameVertical = c->defaultFrame[3];
    return 0;
}

// The property lists left, right, top and bottom. Values of 1, 1, 30, 1 give left 1, top 30,
// horizontal 1 + 1 = 2 and vertical 30 + 1 = 31. Zeros remain when the property is absent or has
// another form.
void X11GetFrameExtents(Display* display, Window window, int32_t* left, int32_t* top, int32_t* horizontal,
                        int32_t* vertical) {
    *left = *top = *horizontal = *vertical = 0;
    XSync(display, False);
    Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success)
        return;
    // Accepts exactly four cardinals; after == 0 rules out a longer property.
    if (type == XA_CARDINAL && format == 32 && count == 4 && after == 0) {
        // Format-32 items arrive as longs.
        const long* item = reinterpret_cast<const long*>(data);
        *left = static_cast<int32_t>(item[0]);
        *top = static_cast<int32_t>(item[2]);
        *horizontal = static_cast<int32_t>(item[0] + item[1]);
        *vertical = static_cast<int32_t>(item[2] + item[3]);
    }
    // Data may have been returned even when the form did not match, so it is freed outside the
    // test.
    if (data) XFree(data);
}

// Returns when the window is viewable, when mapWaitMs has passed or when a termination signal is
// noted. It reports none of these, so callers go on in each case.
void X11WaitMapped(vcX11Window* w) {
    if (!IsShown(w) || WindowIsViewable(w)) return;
    Display* dpy = w->display;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(State().mapWaitMs);
    auto remainingMs = [&] {
        // The cast drops fractions, so less than one millisecond left counts as 0 and ends the
        // wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return int(std::max<int64_t>(0, left.count()));
    };
    // Our MapNotify, left in the queue for the event pass.
    Window pending = w->window;
    XEvent unused;
    // A termination signal ends the wait; it may land in another thread,
    // so the note is looked at every few milliseconds.
    constexpr int kNoteLookMs = 20;
    for (;;) {
        // The queue is searched before polling: an event Xlib has already read no longer makes the
        // socket readable, and poll would sleep past it. The call also flushes, which sends the
        // map request.
        XCheckIfEvent(dpy, &unused, NoteMapNotify, reinterpret_cast<XPointer>(&pending));
        if (pending == None) break;
        const int wait = remainingMs();
        if (wait == 0 || TerminationSignal()) return;
        pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
        // With 500 ms left this sleeps at most 20 ms, with 7 ms left at most 7. Data from the
        // server ends it sooner.
        poll(&p, 1, std::min(wait, kNoteLookMs));
    }
    // The window manager may take a moment after the notification.
    while (!WindowIsViewable(w)) {
        if (remainingMs() == 0 || TerminationSignal()) return;
        // poll ignores a negative descriptor, so this is just a sleep of one millisecond between
        // two questions to the server.
        pollfd none = {-1, 0, 0};
        poll(&none, 0, 1);
    }
}

void X11SuspendScreenSaver(vcX11Window* window, int restore) {
    vcX11WindowState& s = State();
    // Several disableblanker windows: the first to open suspends, the last
    // to close resumes (settings saved once, so none are lost).
    if (window->suspendsScreenSaver == uint32_t(!restore)) return;
    window->suspendsScreenSaver = !restore;
    // With two such windows the count goes 0 to 1 and the first carries on, then 1 to 2 and the
    // second returns. On closing, 2 to 1 returns and 1 to 0 carries on to the restore.
    if (!restore ? s.screenSaverSuspenders++ > 0 : --s.screenSaverSuspenders > 0) return;
    if (s.screenSaverEnabled == uint32_t(restore)) return;
    Display* dpy = window->display;
    bool done = false;
    if (IsRuntimeLibraryBound(VCLIB_XSS)) {
        vcXssFuncs* f = GetXssFuncs();
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        // XScreenSaverSuspend came with version 1.1 of the extension; with an older one the core
        // protocol settings below are used.
        if (f->XScreenSaverQueryExtension(dpy, &eventBase, &errorBase) &&
            f->XScreenSaverQueryVersion(dpy, &major, &minor) && (major > 1 || (major == 1 && minor >= 1))) {
            f->XScreenSaverSuspend(dpy, restore ? False : True);
            XResetScreenSaver(dpy);
            done = true;
        }
    }
    // The fallback saves the current settings before setting the timeout to 0, which turns the
    // saver off. The restore branch relies on these saved values.
    if (!done && !restore) {
        XGetScreenSaver(dpy, &s.savedTimeout, &s.savedInterval, &s.savedPreferBlanking, &s.savedAllowExposures);
        XSetScreenSaver(dpy, 0, 0, DontPreferBlanking, DefaultExposures);
    } else if (!done) {
        XSetScreenSaver(dpy, s.savedTimeout, s.savedInterval, s.savedPreferBlanking, s.savedAllowExposures);
    }
    XFlush(dpy);
    s.screenSaverEnabled = uint32_t(restore);
}

// Resetting a display's input state forgets what its window holds too.
[[maybe_unused]] const bool kInputHooks = (GetDisplayInputHooks()->resetWindowInput =
                                               [](vcDisplay* display) {
                                                   // X11LiveWindowOf gives null while no connection is
                                                   // open, so a reset at that time leaves the window
                                                   // words alone. The comma expression exists to
                                                   // install the hook during static initialisation; the
                                                   // constant itself carries no meaning.
                                                   if (vcX11Window* window = X11LiveWindowOf(display))
                                                       X11ResetInputWords(window);
                                               },
                                           true);
