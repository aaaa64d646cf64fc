/*
 * Keeps one X connection per server name in a linked list and holds what windows need from it:
 * pixel format, frame sizes, cursors, ARGB visual and input method. X11OpenConnection searches the
 * list, otherwise opens the display, links the record and runs SetUpConnection, whose result later
 * callers get again. Cursors and the input method are made on first request, and
 * X11CloseConnections tears the records down. The shared state also carries the program's pixel
 * format, which X11OpenScreen sets, later connections must match and new software bitmaps read
 * through the callback registered at start-up.
 */
#include "display/x11/x11_connection.h"

#include <X11/Xatom.h>
#include <X11/Xlocale.h>
#include <X11/Xresource.h>
#include <X11/cursorfont.h>

#include <cstring>
#include <new>

#include "core/host/poll_wait.h"
#include "core/host/time.h"
#include "core/runtime/memory.h"
#include "core/runtime/player_settings.h"
#include "core/text/strings_bounded.h"
#include "display/x11/pointer_watch.h"
#include "display/x11/x11_init.h"
#include "display/x11/x11_window.h"
#include "platform/x11/lib_slots_x11.h"
#include "platform/x11/runtime_libs.h"
#include "surface/display.h"
#include "surface/soft_bitmap.h"

namespace {

constexpr uint32_t FRAME_PROBE_US = 100000;
constexpr int PROBE_WIDTH = 640;
constexpr int PROBE_HEIGHT = 480;
// The input method draws neither pre-edit text nor a status area in this style. SupportsPlainInput
// compares for equality, so a style with further bits does not count.
constexpr unsigned long INPUT_STYLE = XIMPreeditNothing | XIMStatusNothing;
// Font cursors by edge code: top-left, bottom-left, top-right, bottom-right,
// left, right, top, bottom.
constexpr unsigned int kResizeShapes[X11_RESIZE_CURSORS] = {
    XC_top_left_corner, XC_bottom_left_corner, XC_top_right_corner, XC_bottom_right_corner,
    XC_left_side,       XC_right_side,         XC_top_side,         XC_bottom_side};

// Constructed on the first call, so code that runs during static initialisation can use it
// whatever the order of the translation units.
vcX11ConnectionState& State() {
    static vcX11ConnectionState state;
    return state;
}

// One way a TrueColor visual places its channels in a pixel value, with the format that results
// for either byte order of the server.
struct vcMaskLayout {
    unsigned long red, green, blue;
    int bitsPerPixel;
    int32_t msbFirst;  // the format when the server sends its most significant byte first
    int32_t lsbFirst;
};

// Pixel values of each layout land in memory in the server's byte order;
// the format names those bytes.
constexpr vcMaskLayout kLayouts[] = {
    {0xFF0000, 0xFF00, 0xFF, 32, 10, 11},
    {0xFF00, 0xFF0000, 0xFF000000, 32, 11, 10},
    {0xFF000000, 0xFF0000, 0xFF00, 32, 12, 13},
    {0xF800, 0x7E0, 0x1F, 16, 4, 6},
};

// The storage size of a pixel can exceed its depth: depth 24 commonly takes 32 bits. Gives 0 for a
// depth the server does not list, which matches no entry of kLayouts.
int BitsPerPixelOfDepth(Display* display, int depth) {
    int count = 0, bits = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    if (formats) XFree(formats);
    return bits;
}

// Takes the first TrueColor visual of the root's depth whose masks appear in kLayouts. Stays -1
// when none does, which SetUpConnection turns into ERR_PIXELFORMAT unless a display adapter is
// installed.
int32_t DefaultPixelFormat(vcX11Connection* c) {
    XVisualInfo wanted = {};
    wanted.screen = c->screen;
    int count = 0;
    XVisualInfo* list = XGetVisualInfo(c->display, VisualScreenMask, &wanted, &count);
    int32_t format = -1;
    for (int i = 0; i < count && format < 0; ++i)
        if (list[i].depth == c->rootDepth && list[i].c_class == TrueColor)
            format = X11VisualPixelFormat(c->display, list[i].visual, list[i].depth);
    if (list) XFree(list);
    return format;
}

// Xft.dpi of the server's resource database, which Xlib fetched with the
// connection.
double ReadDisplayScale(Display* dpy) {
    const char* resources = XResourceManagerString(dpy);
    if (!resources) return 1.0;
    double scale = 1.0;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value = {};
    if (database && XrmGetResource(database, "Xft.dpi", "String", &type, &value) && value.addr)
        scale = ScaleFromDpiResource(value.addr);
    // Must follow the parsing above, because value.addr points into storage the database owns.
    if (database) XrmDestroyDatabase(database);
    return scale;
}

// The window a property of type WINDOW names, 0 when there is none (or
// the window is gone).
Window WindowProperty(Display* dpy, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    // Xlib delivers format 32 items as an array of unsigned long, even where long has 64 bits,
    // hence the cast below. The type, format and count checks keep a property of another shape
    // from being read as a window.
    if (XGetWindowProperty(dpy, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        named = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
    if (data) XFree(data);
    return named;
}

// A window manager that follows the desktop conventions names a child
// window of its own on the root, and that window names itself; a manager
// that ended leaves the root's property behind.
bool WindowManagerRuns(vcX11Connection* c) {
    // With True the atom is only looked up, not created. None means no client has ever used the
    // name, so no such manager has run on this server.
    Atom check = XInternAtom(c->display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Window child = WindowProperty(c->display, c->root, check);
    // The second read tells a live manager from a stale property: if the root still names a window
    // that has gone, that window's own property cannot be read, WindowProperty gives 0 and the
    // comparison fails.
    return child && WindowProperty(c->display, child, check) == child;
}

// Asks the window manager which frame it puts round a window; without one
// there is no frame, and one that does not answer costs at most 0.1 s and
// leaves the sizes 0.
void ProbeFrameSizes(vcX11Connection* c) {
    Display* dpy = c->display;
    if (!WindowManagerRuns(c)) return;
    Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
    Atom request = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
    XSetWindowAttributes attributes = {};
    attributes.event_mask = PropertyChangeMask | StructureNotifyMask;
    // The probe is never mapped, so nothing appears on screen. PropertyChangeMask is needed for
    // the manager's answer, a property set on this window, to arrive as an event.
    Window probe = XCreateWindow(dpy, c->root, 0, 0, PROBE_WIDTH, PROBE_HEIGHT, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWEventMask, &attributes);
    XEvent message = {};
    message.xclient.type = ClientMessage;
    message.xclient.window = probe;
    message.xclient.message_type = request;
    message.xclient.format = 32;
    // The message goes to the root with the substructure masks because the window manager selects
    // those there; the probe itself is only named in the message.
    XSendEvent(dpy, c->root, False, SubstructureNotifyMask | SubstructureRedirectMask, &message);
    XFlush(dpy);
    vcTimeVal start;
    GetSysTime(&start);
    for (;;) {
        vcTimeVal spent;
        GetSysTime(&spent);
        SubTime(&spent, &start);
        // The bound covers the whole wait, not each poll: after 30000 microseconds spent, the next
        // poll gets at most 70000.
        if (spent.seconds || spent.microseconds >= FRAME_PROBE_US) break;
        // Xlib's queue is checked before sleeping, since events it has already read from the
        // socket would not wake a poll on the descriptor.
        if (!XPending(dpy)) {
            // Sleeps in poll() rather than spinning; the bound stays the
            // same. A termination signal ends the probe.
            if (PollDescriptor(c->descriptor, POLLIN, FRAME_PROBE_US - spent.microseconds, nullptr) < 0) break;
            continue;
        }
        // Events other than the awaited one are taken off the queue and dropped.
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == PropertyNotify && event.xproperty.window == probe && event.xproperty.atom == extents) {
            X11GetFrameExtents(dpy, probe, &c->defaultFrame[0], &c->defaultFrame[1], &c->defaultFrame[2],
                               &c->defaultFrame[3]);
            break;
        }
    }
    XDestroyWindow(dpy, probe);
}

// Looks for a depth 32 visual whose colour masks leave the top eight bits free for alpha. When
// there is none, argbVisual and argbColormap stay unset. The list belongs to the connection and is
// freed in CloseConnection.
void FindArgbVisual(vcX11Connection* c) {
    XVisualInfo wanted = {};
    wanted.screen = c->screen;
    wanted.depth = 32;
    wanted.c_class = TrueColor;
    wanted.red_mask = 0xFF0000;
    wanted.green_mask = 0xFF00;
    wanted.blue_mask = 0xFF;
    wanted.bits_per_rgb = 8;
    long mask = VisualScreenMask | VisualDepthMask | VisualClassMask | VisualRedMaskMask | VisualGreenMaskMask |
                VisualBlueMaskMask | VisualBitsPerRGBMask;
    int count = 0;
    c->argbVisualList = XGetVisualInfo(c->display, mask, &wanted, &count);
    for (int i = 0; i < count; ++i) {
        if (c->argbVisualList[i].depth == 32) {
            c->argbVisual = c->argbVisualList[i].visual;
            break;
        }
    }
    if (!c->argbVisual) return;
    // A window whose visual differs from its parent's cannot inherit the parent's colormap, so
    // this visual needs one of its own.
    c->argbColormap = XCreateColormap(c->display, c->root, c->argbVisual, AllocNone);
    if (c->argbColormap) XInstallColormap(c->display, c->argbColormap);
}

// A one-pixel bitmap serves as both shape and mask; with its mask bit 0 the cursor shows nothing.
// The fill is required because a new pixmap has undefined contents. If the pixmap cannot be made,
// blankCursor stays 0.
void CreateBlankCursor(vcX11Connection* c) {
    Pixmap pixmap = XCreatePixmap(c->display, c->root, 1, 1, 1);
    if (!pixmap) return;
    XGCValues values = {};
    values.function = GXclear;
    GC gc = XCreateGC(c->display, pixmap, GCFunction, &values);
    XFillRectangle(c->display, pixmap, gc, 0, 0, 1, 1);
    XColor black = {};
    c->blankCursor = XCreatePixmapCursor(c->display, pixmap, pixmap, &black, &black, 0, 0);
    XFreeGC(c->display, gc);
    XFreePixmap(c->display, pixmap);
}

// The shape of each font cursor slot.
unsigned int FontCursorShape(const vcX11Connection* c, const Cursor* slot) {
    if (slot == &c->watchCursor) return XC_watch;
    if (slot == &c->moveCursor) return XC_fleur;
    return kResizeShapes[slot - c->resizeCursors];
}

bool SupportsPlainInput(XIM im) {
    XIMStyles* styles = nullptr;
    // XGetIMValues returns null on success, otherwise the name of the argument it could not
    // handle.
    if (XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) != nullptr || !styles) return false;
    bool found = false;
    for (int i = 0; i < styles->count_styles; ++i) found = found || styles->supported_styles[i] == INPUT_STYLE;
    XFree(styles);
    return found;
}

void OpenInputMethod(vcX11Connection* c) {
    if (!XSupportsLocale()) return;
    // Has to precede XOpenIM, which picks the input method by the modifiers in force; this value
    // keeps it from connecting to an external input method server.
    XSetLocaleModifiers("@im=none");
    XIM im = XOpenIM(c->display, nullptr, nullptr, nullptr);
    if (!im) return;
    if (SupportsPlainInput(im)) c->inputMethod = im;
    else XCloseIM(im);
}

// The steps after the record is listed; its result is kept in it.
vcErrorCode SetUpConnection(vcX11Connection* c) {
    Display* dpy = c->display;
    c->screen = DefaultScreen(dpy);
    c->root = RootWindow(dpy, c->screen);
    c->rootDepth = DefaultDepth(dpy, c->screen);
    c->pixelFormat = DefaultPixelFormat(c);
    c->descriptor = ConnectionNumber(dpy);
    // With an adapter installed only the basic fields above are filled: no format check, frame
    // probe, pointer watcher or ARGB visual.
    if (HasDisplayAdapter()) return 0;
    // One pixel format serves the whole program. A negative value sets no demand yet; once it is
    // 11, a server whose format is 10 is refused.
    int32_t programFormat = State().displayPixelFormat;
    if (c->pixelFormat < 0 || (programFormat >= 0 && programFormat != c->pixelFormat)) return ERR_PIXELFORMAT;
    if (IsRuntimeLibraryBound(VCLIB_XFIXES)) {
        vcXFixesFuncs* f = GetXFixesFuncs();
        f->XFixesQueryVersion(dpy, &c->xfixesVersion[0], &c->xfixesVersion[1]);
        f->XFixesQueryExtension(dpy, &c->xfixesEventBase, &c->xfixesErrorBase);
    }
    ProbeFrameSizes(c);
    if (!PlayerSettings()->noPointerWatch && !StartPointerWatcher(c)) return ERR_THREAD;
    FindArgbVisual(c);
    return 0;
}

// Null and an empty name both mean the default server and share one record. Names are compared as
// text, so ":0" gets a connection of its own even if the default leads to the same server.
bool SameServer(const vcX11Connection* c, const char* name) {
    return name ? std::strcmp(c->serverName, name) == 0 : c->serverName[0] == 0;
}

// The input method, the watcher and the server resources all go before XCloseDisplay, as they
// depend on the display. The record was built by placement new in host memory, hence the explicit
// destructor call and FreeHostMem instead of delete.
void CloseConnection(vcX11Connection* c) {
    if (c->inputMethod) XCloseIM(c->inputMethod);
    StopPointerWatcher(c);
    Display* dpy = c->display;
    if (c->watchCursor) XFreeCursor(dpy, c->watchCursor);
    if (c->moveCursor) XFreeCursor(dpy, c->moveCursor);
    for (Cursor cursor : c->resizeCursors)
        if (cursor) XFreeCursor(dpy, cursor);
    if (c->argbVisualList) XFree(c->argbVisualList);
    if (c->argbColormap) XFreeColormap(dpy, c->argbColormap);
    XCloseDisplay(dpy);
    c->~vcX11Connection();
    FreeHostMem(c);
}

}  // namespace

vcX11ConnectionState* GetX11ConnectionState() { return &State(); }

// All three masks and the storage size must match an entry, otherwise the result is -1. With masks
// FF0000, FF00, FF in 32 bits, a server sending the least significant byte first stores blue,
// green, red, giving 11; the second entry yields the same bytes on a server of the opposite order,
// hence 11 there too.
int32_t X11VisualPixelFormat(Display* display, const Visual* visual, int depth) {
    int bits = BitsPerPixelOfDepth(display, depth);
    bool msbFirst = ImageByteOrder(display) == MSBFirst;
    for (const vcMaskLayout& l : kLayouts)
        if (visual->red_mask == l.red && visual->green_mask == l.green && visual->blue_mask == l.blue &&
            bits == l.bitsPerPixel)
            return msbFirst ? l.msbFirst : l.lsbFirst;
    return -1;
}

// On ERR_MEM and ERR_XDISPLAY *out is left untouched and nothing is listed, so a later call tries
// again. When only the set-up fails, *out is set, the record stays listed and each later call for
// that name returns the same code without another attempt.
vcErrorCode X11OpenConnection(const char* serverName, vcX11Connection** out) {
    // Holds the address of a next pointer, so after a search without a match it is the end of the
    // list, where the new record is attached.
    vcX11Connection** link = &State().x11Connections;
    for (; *link; link = &(*link)->next) {
        if (SameServer(*link, serverName)) {
            *out = *link;
            return (*link)->openResult;
        }
    }
    void* block = AllocHostMem(sizeof(vcX11Connection), 1);
    if (!block) return ERR_MEM;
    auto* c = new (block) vcX11Connection{};
    c->display = XOpenDisplay(serverName && *serverName ? serverName : nullptr);
    if (!c->display) {
        c->~vcX11Connection();
        FreeHostMem(block);
        return ERR_XDISPLAY;
    }
    *link = c;
    if (serverName) CopyStringBounded(c->serverName, sizeof c->serverName, serverName);
    // Only the default server decides the scale, and only once; connections to named servers leave
    // it alone.
    if (!c->serverName[0] && !State().displayScaleKnown) {
        State().displayScale = ReadDisplayScale(c->display);
        State().displayScaleKnown = true;
    }
    // The record is already linked here, so whatever a failing set-up acquired is still released
    // by X11CloseConnections.
    c->openResult = SetUpConnection(c);
    *out = c;
    return c->openResult;
}

// Returns 0 even on failure. The window's connection is null when no display could be opened, but
// is a listed record when only the set-up failed, so a non-null pointer does not prove a usable
// connection.
vcErrorCode X11OpenScreen(vcDisplay* display) {
    vcX11Connection* connection = nullptr;
    vcErrorCode err = X11OpenConnection(display->xServer, &connection);
    if (vcX11Window* window = X11WindowOf(display)) window->connection = connection;
    // Without a usable connection the software default stands in; the
    // window's opening reports the failure.
    State().displayPixelFormat = err ? 11 : connection->pixelFormat;
    return 0;
}

// Creates the cursor on first use and keeps it in the slot. The connection owns it and
// CloseConnection frees it, so callers must not.
Cursor X11FontCursor(vcX11Connection* c, Cursor* slot) {
    if (!*slot) *slot = XCreateFontCursor(c->display, FontCursorShape(c, slot));
    return *slot;
}

Cursor X11BlankCursor(vcX11Connection* c) {
    if (!c->blankCursor) CreateBlankCursor(c);
    return c->blankCursor;
}

XIM X11InputMethod(vcX11Connection* c) {
    // The flag is set before the attempt, so a failure is not repeated with every call. While an
    // adapter is installed the flag stays clear, and a call after its removal can still open the
    // method.
    if (!c->inputMethodTried && !HasDisplayAdapter()) {
        c->inputMethodTried = 1;
        OpenInputMethod(c);
    }
    return c->inputMethod;
}

void X11CloseConnections() {
    vcX11ConnectionState& s = State();
    while (s.x11Connections) {
        // Read first, because CloseConnection frees the record. Connection pointers handed out
        // earlier are invalid afterwards.
        vcX11Connection* next = s.x11Connections->next;
        CloseConnection(s.x11Connections);
        s.x11Connections = next;
    }
    // Lifts the format demand, so the next server opened may use a different one. The display
    // scale stays known.
    s.displayPixelFormat = -1;
}

void GetDisplayScale(double* scale) {
    vcX11ConnectionState& s = State();
    // Opening the default connection fills in the scale as a side effect, and that connection
    // stays listed for later windows. The result is ignored: the flag set below also covers a
    // failed open, so the attempt is made once.
    if (!s.displayScaleKnown) {
        vcX11Connection* connection = nullptr;
        X11OpenConnection(nullptr, &connection);
        // No X server: no scale.
        s.displayScaleKnown = true;
    }
    *scale = s.displayScale;
}

// Fixed values whatever the server reports; Xft.dpi shows in GetDisplayScale instead.
void GetDisplayDPI(int32_t* x, int32_t* y) {
    *x = 72;
    *y = 72;
}

// Both bounds are inclusive, and a zero or negative side is refused.
int X11IsDisplaySizeValid(vcDisplay* display) {
    // The sides an X window can have.
    return display->width >= 1 && display->height >= 1 && display->width <= X11_MAX_WINDOW_SIDE &&
           display->height <= X11_MAX_WINDOW_SIDE;
}

// This hook and those below take no action in this back end; the ones with a result report 0.
int X11OpenFirstDisplayHook(vcState*) { return 0; }

int AttachDisplayHookA(vcDisplay*) { return 0; }

void X11MenuChangedHook(vcDisplay*) {}

int X11MenuStateHook(vcDisplay*) { return 0; }

int X11ChangeMenuItem(vcDisplay*, void*, uint32_t, uint32_t) { return 0; }

int X11QueryMenuItem(vcDisplay*, void*, uint32_t*) { return 0; }

void X11ShutdownHook() {}

// New software bitmaps take the pixel format of on-screen output.
[[maybe_unused]] const bool kPixelFormatSource =
    (SetDisplayPixelFormatSource([] { return GetX11ConnectionState()->displayPixelFormat; }), true);
