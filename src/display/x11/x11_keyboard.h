// Keyboard input of display windows: every key press and release becomes
// a raw key event, a key event and, for presses that type text, VanillaKey
// events; modifier keys only change the window's modifier words and post
// raw keys. Main thread only (inside the event pass).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

struct vcDisplay;
struct vcX11Connection;
struct vcX11Window;

// A row of the key table: the named keys and the keypad. rawCode 0 means
// the same as code.
struct vcX11KeyRow {
    uint32_t keysym;
    uint16_t code;
    uint16_t rawCode;
    uint8_t noText;  // the key types nothing
};
// Ends with a row whose keysym has all bits set.
extern const vcX11KeyRow x11KeyTable[];

// The row of the keysym, or null.
const vcX11KeyRow* FindX11KeyRow(uint32_t keysym);

// The modifier word (X11MOD_*) a keysym drives, or -1.
int X11ModifierOfKeysym(uint32_t keysym);

// XLookupString into bytes (X11_LOOKUP_BYTES of them): the same answer,
// from the connection's table when the keycode had the same state last
// time (the answer depends on nothing else until the keyboard mapping
// changes, as for the unshifted symbols). A null connection asks Xlib.
int X11LookupKeyString(vcX11Connection* connection, XKeyEvent* event, char* bytes, KeySym* keysym);
// The server's keyboard mapping changed: what the tables knew is gone.
void ForgetX11KeyMapping(vcX11Connection* connection);

// Translates one KeyPress or KeyRelease of the display's window: state
// words, key arrays and posted events. Sets *quit when Ctrl+C asks the
// script to end; asks for the full-screen toggle on an Alt+Return release.
void X11TranslateKey(vcDisplay* display, vcX11Window* window, XKeyEvent* event, int* quit);

// Qualifier bits of the window's modifier words (or, without a window, of
// the key states): bit 31 always, then LSHIFT at bit 16 up to RCONTROL at
// bit 23.
uint32_t GetKeyQualifiers(const vcDisplay* display);
