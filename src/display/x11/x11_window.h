// The X11 back end's record of a display's window, hung at the display as
// its window handle while no display adapter is installed, and the
// operations on the window: open, close, show, hide, move, resize, title.
// Main thread only.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/xf86vmode.h>

#include <cstdint>

#include "core/errors/error_codes.h"
#include "display/x11/size_requests.h"
#include "display/x11/x11_key_text.h"

struct vcBitMap;
struct vcClipboardData;
struct vcDisplay;
struct vcState;
struct vcX11Connection;

struct vcXdndAtoms {
    Atom enter, leave, position, status, drop, selection, finished, actionCopy, typeList;
};

struct vcSelectionAtoms {
    Atom primary, clipboard, targets, xclipOut, textPlain, utf8String, imagePng, incr, uriList;
};

// Kinds of data the window offers on CLIPBOARD.
enum : uint32_t { CLIPOFFER_NONE = 0, CLIPOFFER_TEXT = 1, CLIPOFFER_PICTURE = 2 };

// Modifier words of a window, in the order of their raw key codes (LSHIFT
// 306 first) and of their qualifier bits.
enum : int {
    X11MOD_LSHIFT, X11MOD_RSHIFT, X11MOD_LALT, X11MOD_RALT,
    X11MOD_LCOMMAND, X11MOD_RCOMMAND, X11MOD_LCONTROL, X11MOD_RCONTROL, X11MOD_COUNT
};

// A CLIPBOARD read in progress (one at a time, on the first window).
struct vcClipboardRead {
    uint32_t inProgress;
    Atom format;              // the chosen target; 0 while the targets are awaited
    vcClipboardData* target;  // the caller's record, null for a peek
    vcErrorCode error;
    uint32_t incr;            // the owner sends the data in INCR chunks
    int64_t lastProgress;     // monotonic milliseconds of the last answer
};

struct vcX11Window {
    vcX11Connection* connection;
    Display* display;  // the connection's Display; null while no window is open
    Visual* visual;
    int32_t screen;
    Window window;     // 0 when none
    Window root;
    GC gc;
    XIC inputContext;       // made for the first key (X11InputContext)
    vcKeyTextMemo keyText;  // of the input context
    XserverRegion shapeRegion;  // of a shaped window, else 0
    int32_t depth;              // 32 for alpha displays
    // Alpha displays: a copy of the display's alpha channel and the
    // window-sized premultiplied picture the window shows.
    vcBitMap* alphaCopy;
    vcBitMap* colorBuffer;
    uint32_t redrawNeeded;
    // Requests of one event pass, reset at its start.
    uint32_t closeRequested;
    int32_t lastKeyCode;       // -1 none
    int32_t fullscreenToggle;  // -1 none, 1 to full screen, 0 back to a window
    uint32_t modifiers[X11MOD_COUNT];  // 1 while down
    // The codes each X keycode went down with: its release goes up with
    // the same ones, whichever modifiers were let go before.
    uint16_t pressedKeyCode[256];
    uint16_t pressedRawCode[256];
    // A new size the window manager gave, applied once button 1 is up.
    uint32_t sizeChangePending;
    int32_t pendingWidth, pendingHeight;
    vcSizeRequests sizeRequests;  // the player's own, not yet answered
    Atom wmDeleteWindow;  // 0 when the server has no such atom
    vcXdndAtoms xdnd;
    Atom acceptedDropType;
    vcSelectionAtoms selection;
    Window dropSource;
    // Program-driven drags of a borderless window; no output meanwhile.
    uint32_t moveDragActive;
    uint32_t sizeDragActive;
    int32_t dragPointerX, dragPointerY;  // root position of the pointer at the press
    int32_t dragWindowX, dragWindowY;    // display position at the press (move)
    int32_t edgeCode;                    // vcEdgeCode of a size drag
    int32_t sizeRect[4];                 // left, top, right, bottom at the press
    int32_t grabOffsetX, grabOffsetY;
    Cursor currentPointer;  // what ShowPointer defines again
    uint32_t offeredKind;   // CLIPOFFER_*
    void* offeredData;
    int64_t offeredLength;
    void* incomingData;
    int64_t incomingLength;
    int64_t incomingCapacity;
    vcClipboardRead read;
    uint32_t grabbed;  // this window holds the pointer and keyboard grab
    uint32_t suspendsScreenSaver;  // counted among the screen saver's suspenders
    // The desktop mode to go back to after a mode switch.
    XF86VidModeModeInfo savedVideoMode;
    RRMode savedRandrMode;
};

struct vcX11WindowState {
    // The screen saver runs (1) or is suspended by disableblanker displays.
    uint32_t screenSaverEnabled = 1;
    uint32_t screenSaverSuspenders = 0;  // disableblanker windows open now
    // The settings to put back when the extension cannot suspend.
    int savedTimeout = 0, savedInterval = 0, savedPreferBlanking = 0, savedAllowExposures = 0;
    // How long X11WaitMapped waits for the window manager; tests shorten it.
    uint32_t mapWaitMs = 2000;
    // How long a clipboard read waits for the owner's next answer.
    uint32_t clipboardWaitMs = 5000;
};
vcX11WindowState* GetX11WindowState();

// Allocates the zero-filled record and makes it the display's window
// handle: 0 or ERR_MEM.
vcErrorCode X11AllocWindowRecord(vcState* L, vcDisplay* display);
void X11FreeWindowRecord(vcDisplay* display);
// The display's record, or null (none allocated, or an adapter owns the handle).
vcX11Window* X11WindowOf(const vcDisplay* display);
// The same while the back end has a connection; before that a display's
// handle is no window record (null then).
vcX11Window* X11LiveWindowOf(const vcDisplay* display);
// Clears the input words of the event pass (per-pass requests and
// modifiers); the pending size and drags stay.
void X11ResetInputWords(vcX11Window* window);
// Frees the collected incoming clipboard data.
void X11FreeIncomingClip(vcX11Window* window);
// Frees the offered clipboard data, then the incoming data.
void X11FreeClipboardData(vcX11Window* window);

// Opens and maps the display's window at its position and size with its
// title, hints and icon. A mask (1 bit a pixel) or an alpha channel (8
// bits) of the display's size shapes the window; an alpha channel also
// makes it translucent (ARGB visual). 0, the connection's code, ERR_MEM,
// ERR_NOARGBVISUAL, ERR_NEEDCOMPOSITE, ERR_XFIXES, ERR_ALLOCALPHA,
// ERR_BITMAP or ERR_GETMONITORINFO.
vcErrorCode X11OpenWindow(vcDisplay* display, int activate, const vcBitMap* mask, const vcBitMap* alpha);
// Ungrabs, unmaps and destroys the window and what belongs to it; resumes
// the screen saver for disableblanker displays.
void X11CloseWindow(vcDisplay* display);
// The window's input context, made with the connection's input method for
// the first key the window receives (the compose table is read then);
// null without an input method.
XIC X11InputContext(vcX11Window* w);
// hide: iconifies; else maps, raises and focuses. Nothing for full-screen
// displays. 0.
vcErrorCode X11ShowWindow(vcDisplay* display, int hide);
void X11ActivateWindow(vcDisplay* display);
void X11MoveWindow(vcDisplay* display);
// Unless sizeable, minimum and maximum size are rewritten first.
void X11MoveResizeWindow(vcDisplay* display);
void X11SetTitle(vcDisplay* display);
// WM normal hints {flags, position, minimum = maximum = the display's size}.
void X11SetSizeHints(vcDisplay* display, long hintFlags);
// Zeros for borderless displays, else the frame the connection measured.
// 0 or the connection's code.
vcErrorCode X11GetFrameSizes(vcDisplay* display);

// The window manager's frame around `window` from _NET_FRAME_EXTENTS:
// left, top, left + right, top + bottom; all 0 unless the property holds
// exactly four 32-bit cardinals.
void X11GetFrameExtents(Display* display, Window window, int32_t* left, int32_t* top,
                        int32_t* horizontal, int32_t* vertical);
// Returns once the window is viewable: at once when it already is, else
// after its MapNotify, giving up after mapWaitMs or at a termination signal.
void X11WaitMapped(vcX11Window* window);

// restore 0 suspends the screen saver, 1 resumes it (nothing when it is
// already so): through the screen-saver extension when it is there, else by
// saving the settings, turning blanking off and putting them back.
void X11SuspendScreenSaver(vcX11Window* window, int restore);
