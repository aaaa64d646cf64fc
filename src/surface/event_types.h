// Types of the runtime event queue as the intake posts them and the
// dispatcher reads them, the qualifier word of key events and the key codes
// the intake itself looks at.
#pragma once

#include <cstdint>

struct vcState;

enum vcEventType : uint32_t {
    EVENTTYPE_CANCELLED = 0,
    EVENTTYPE_LEFTMOUSE = 1,    // x, y, pressed
    EVENTTYPE_RIGHTMOUSE = 2,   // x, y, pressed
    EVENTTYPE_KEY = 3,          // pressed, qualifiers, key code
    EVENTTYPE_MOVEWINDOW = 4,
    EVENTTYPE_SIZEWINDOW = 5,
    EVENTTYPE_INACTIVEWINDOW = 6,
    EVENTTYPE_CLOSEWINDOW = 7,
    EVENTTYPE_ACTIVEWINDOW = 8,
    EVENTTYPE_HIDEWINDOW = 9,
    EVENTTYPE_SHOWWINDOW = 10,
    EVENTTYPE_WHEELUP = 11,
    EVENTTYPE_WHEELDOWN = 12,
    EVENTTYPE_MODESWITCH = 13,
    EVENTTYPE_DROPFILES = 14,   // x, y; payload: names, an empty name ends them
    EVENTTYPE_CLIPBOARD = 15,
    EVENTTYPE_MIDMOUSE = 16,    // x, y, pressed
    EVENTTYPE_ORIENTATION = 17,
    EVENTTYPE_SHOWKEYBOARD = 18,
    EVENTTYPE_HIDEKEYBOARD = 19,
    EVENTTYPE_HOTKEY = 20,
    EVENTTYPE_TRAYICON = 21,
    EVENTTYPE_TOUCH = 22,
    EVENTTYPE_QUIT = 23,
    EVENTTYPE_CALLBACK = 24,    // payload: {function, argument}, run on the main thread
    EVENTTYPE_APPMESSAGE = 25,  // payload: message, NUL, sender
    EVENTTYPE_MENUSELECT = 26,  // p3 selected; payload: item text
    EVENTTYPE_DOCKYCLICK = 27,
    EVENTTYPE_CHARACTER = 28,   // p3 character code
    EVENTTYPE_RAWKEY = 29,      // pressed, 0, key code
    EVENTTYPE_ACCELEROMETER = 30,
    EVENTTYPE_GYROSCOPE = 31,
    EVENTTYPE_FIRSTCUSTOM = 32,  // custom events of plugins
};

// The payload of a main-thread callback.
struct vcMainThreadCall {
    int32_t (*function)(vcState* L, void* argument);
    void* argument;
};

// Qualifier word of key events: bit 31 marks a valid word; a modifier is
// held when its bit and bit 31 are set.
enum : uint32_t {
    QUALIFIER_VALID = 0x80000000u,
    QUALIFIER_LSHIFT = 1u << 16,
    QUALIFIER_RSHIFT = 1u << 17,
    QUALIFIER_LALT = 1u << 18,
    QUALIFIER_RALT = 1u << 19,
    QUALIFIER_LCOMMAND = 1u << 20,
    QUALIFIER_RCOMMAND = 1u << 21,
    QUALIFIER_LCONTROL = 1u << 22,
    QUALIFIER_RCONTROL = 1u << 23,
};

// Key codes: 1..255 characters, 256..313 the named keys.
enum : uint32_t {
    KEYCODE_TAB = 272,
    KEYCODE_ENTER = 273,
    KEYCODE_RETURN = 274,
    KEYCODE_ESC = 275,
    KEYCODE_SPACE = 276,
    KEYCODE_LSHIFT = 306,
    KEYCODE_RCONTROL = 313,
    KEYCODE_COUNT = 314,  // size of a key-state array
};

constexpr int DISPLAY_HANDLER_COUNT = 35;

// A script handler: VM registry references of the function and of its user
// data; -1 (or 0 in a record nobody filled) means none.
struct vcHandlerSlot {
    int32_t function;
    int32_t userData;
};
inline bool IsHandlerSet(const vcHandlerSlot& slot) { return slot.function > 0; }
