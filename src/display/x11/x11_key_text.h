// The characters a key press types through the window's input context,
// and what the window remembers to spare the input method's work on plain
// keys: compose filtering walks the whole first level of the compose table
// on every press, though most keys start no sequence.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

struct vcX11Window;

constexpr int KEYTEXT_MEMO_SLOTS = 64;

struct vcKeyTextMemo {
    uint8_t focused;  // the input context has the focus (its filter runs)
    uint8_t idle;     // known: no compose sequence is under way
    // (state << 8 | Latin-1 keysym) + 1 of presses the filter let through
    // while idle; 0 is an empty slot.
    uint32_t plain[KEYTEXT_MEMO_SLOTS];
};

// A new input context: idle, focused, nothing remembered.
void ResetKeyTextMemo(vcX11Window* w);
// The input context gained or lost the focus (XSetICFocus/XUnsetICFocus).
void NoteKeyTextFocus(vcX11Window* w, bool in);

// Text of a press: the compose filter first (a taken press types nothing),
// then the lookup through the input context. bytes/count are what
// XLookupString gave for the press. Returns the number of characters
// written to text (at most max).
int LookUpKeyText(vcX11Window* w, XKeyEvent* event, uint32_t keysym, const char* bytes, int count,
                  wchar_t* text, int max);
