// X11 connections: one record per X server name, opened on first use and
// shared by every display on that server, kept until X11Shutdown. The first
// connection fixes the pixel format of all on-screen output; later ones
// must agree with it. Main thread only (each pointer watcher opens its own
// connection).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/host/threads.h"

struct vcDisplay;

constexpr int X11_SERVERNAME_SIZE = 256;
constexpr int X11_RESIZE_CURSORS = 8;
constexpr int32_t X11_MAX_WINDOW_SIDE = 32767;

// What the pointer watcher shares with its connection record.
struct vcPointerWatchState {
    std::atomic<uint32_t> stop{0};
    int wakeFd = -1;        // written to end the watcher's wait at once
    int32_t lastRootX = 0;  // the watcher's own words
    int32_t lastRootY = 0;
    std::atomic<uint32_t> wakeUps{0};  // how often the watcher woke, for tests
};

constexpr int X11_LOOKUP_BYTES = 10;

// What XLookupString gave for a keycode under one state.
struct vcX11KeyLookup {
    uint32_t state;
    uint32_t keysym;
    int32_t count;  // its return value
    uint8_t known;
    char bytes[X11_LOOKUP_BYTES];
};

struct vcX11Connection {
    vcX11Connection* next;
    char serverName[X11_SERVERNAME_SIZE];  // empty for the default server
    Display* display;
    int32_t screen;
    int32_t descriptor;  // ConnectionNumber, watched by the wait
    Window root;
    Visual* argbVisual;           // 32-bit TrueColor with masks FF0000/FF00/FF, or null
    XVisualInfo* argbVisualList;  // as XGetVisualInfo returned it
    Colormap argbColormap;
    XIM inputMethod;             // opened on first use (X11InputMethod)
    uint32_t inputMethodTried;
    int32_t rootDepth;
    int32_t pixelFormat;         // vcPixelFormat of the default visual, -1 unknown
    int32_t defaultFrame[4];     // left, top, left + right, top + bottom
    int32_t xfixesEventBase;
    int32_t xfixesErrorBase;
    int32_t xfixesVersion[2];    // major, minor; 0 when not queried
    uint32_t cursorChanged;
    // Cursors are made on first use (X11FontCursor, X11BlankCursor); 0
    // until then.
    Cursor watchCursor;
    Cursor moveCursor;
    Cursor blankCursor;
    Cursor resizeCursors[X11_RESIZE_CURSORS];  // by edge code
    uint32_t vidmodePresent;
    uint32_t randrPresent;
    vcThreadId pointerWatcher;  // 0 when none runs
    vcPointerWatchState pointerWatch;
    // The unshifted keysym of each keycode plus 1 (0: not looked up yet),
    // kept until the server's keyboard mapping changes.
    uint32_t plainKeysyms[256];
    // XLookupString's answer for each keycode under the state it last had,
    // kept as long (x11_keyboard.h).
    vcX11KeyLookup keyLookups[256];
    // What the opening ended with: a connection that failed after it was
    // listed answers every later open with the same code.
    vcErrorCode openResult;
};

struct vcX11ConnectionState {
    vcX11Connection* x11Connections = nullptr;
    int32_t displayPixelFormat = -1;  // the pixel format of on-screen output
    // Xft.dpi / 96 of the default server, read from the resources that
    // came with the first connection to it.
    double displayScale = 1.0;
    bool displayScaleKnown = false;
};
vcX11ConnectionState* GetX11ConnectionState();

// The record of the server name (null and "" both mean the default
// server), opened when there is none yet. 0, ERR_MEM, ERR_XDISPLAY (nothing
// listed), ERR_PIXELFORMAT or ERR_THREAD (the record stays listed).
vcErrorCode X11OpenConnection(const char* serverName, vcX11Connection** out);
// Opens the display's connection, stores it in its window record and takes
// its pixel format; on failure the format becomes the software default.
// Always 0: a failure shows when the window opens.
vcErrorCode X11OpenScreen(vcDisplay* display);
// Closes every connection (pointer watchers stopped first) and empties the
// list.
void X11CloseConnections();

// The connection's font cursor in that slot (watchCursor, moveCursor or one
// of resizeCursors), made the first time it is asked for: loading the
// cursor theme is no work for start-up.
Cursor X11FontCursor(vcX11Connection* c, Cursor* slot);
// The connection's blank cursor, made the first time a pointer is hidden
// (0 when it cannot be made).
Cursor X11BlankCursor(vcX11Connection* c);
// The connection's input method ("@im=none": the local one with the
// compose table), opened the first time a window needs text from keys;
// null when there is none.
XIM X11InputMethod(vcX11Connection* c);

// The vcPixelFormat that XImages of this visual hold in memory, or -1 when
// it is none of the layouts the player draws in.
int32_t X11VisualPixelFormat(Display* display, const Visual* visual, int depth);

// The display scale; asked before the default server's connection is
// open, it opens that connection (the one displays use anyway).
void GetDisplayScale(double* scale);
void GetDisplayDPI(int32_t* x, int32_t* y);
// 1 when the display's size fits an X window (sides 1 to 32767), else 0.
int X11IsDisplaySizeValid(vcDisplay* display);

// Moments at which the display library tells the back end something; X11
// needs nothing there.
int X11OpenFirstDisplayHook(struct vcState* L);
int AttachDisplayHookA(vcDisplay* display);
void X11MenuChangedHook(vcDisplay* display);
int X11MenuStateHook(vcDisplay* display);
int X11ChangeMenuItem(vcDisplay* display, void* item, uint32_t setBits, uint32_t clearBits);
int X11QueryMenuItem(vcDisplay* display, void* item, uint32_t* flags);
void X11ShutdownHook();
