// Game controllers through the Linux joystick interface: character devices
// of 8-byte events {u32 time ms, s16 value, u8 type, u8 number}. Devices are
// scanned once, on first use, read without blocking on every event pass and
// closed at shutdown. A joystick's port number is its place in the list.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

enum : uint32_t {
    JOYUP = 0,
    JOYUPRIGHT = 1,
    JOYRIGHT = 2,
    JOYDOWNRIGHT = 3,
    JOYDOWN = 4,
    JOYDOWNLEFT = 5,
    JOYLEFT = 6,
    JOYUPLEFT = 7,
    JOYNODIR = 8,
};

struct vcJoystick {
    vcJoystick* next;
    int32_t descriptor;
    uint32_t buttons;  // bit n while button n (0..31) is down
    int32_t x;         // axis 0
    int32_t y;         // the last other axis that moved
};

struct vcJoystickModule {
    vcJoystick* joysticks;  // in opening order
    uint32_t scanned;
    // Device names are these prefixes followed by the number; the scan
    // tries the first, then the second, for n = 0, 1, ... (tests point
    // them at a directory of FIFOs).
    const char* devicePrefixes[2];
};
vcJoystickModule* GetJoystickModule();
// Closes everything and puts the default prefixes back.
void ResetJoystickModule();

// Scans once ("/dev/input/js%d", else "/dev/js%d", until both are missing).
// 0 or ERR_MEM; the optional count receives the number of joysticks.
vcErrorCode OpenJoysticks(uint32_t* count);
// Applies every whole event waiting on each device; partial ones are dropped.
void ReadJoystickEvents();
// Direction (JOY*) and button bits of a port: 0, the scan's error, or
// ERR_NOJOYATPORT. Axis values beyond +-16000 count.
vcErrorCode GetJoystickState(uint32_t port, uint32_t* direction, uint32_t* buttons);
void CloseJoysticks();
