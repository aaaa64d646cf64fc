/*
 * Keeps a linked list of open joystick devices, in which a device's position is its port number.
 * The first scan opens devices until a number opens under neither prefix. ReadJoystickEvents then
 * drains the queued events into each device's axes and buttons, and GetJoystickState turns the
 * axes into a direction. A state query does not read events itself, so they must be drained first
 * for a fresh answer.
 */
#include "platform/joystick.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/runtime/memory.h"

namespace {

constexpr const char* DEFAULT_PREFIXES[2] = {"/dev/input/js", "/dev/js"};
constexpr int AXIS_THRESHOLD = 16000;
constexpr size_t EVENT_SIZE = 8;
constexpr uint8_t EVENT_BUTTON = 0x01;
constexpr uint8_t EVENT_AXIS = 0x02;

vcJoystickModule module = {nullptr, 0, {DEFAULT_PREFIXES[0], DEFAULT_PREFIXES[1]}};

int OpenDevice(const char* prefix, uint32_t n) {
    char name[4096];
    std::snprintf(name, sizeof(name), "%s%u", prefix, n);
    // Non-blocking, so that ReadJoystickEvents can read until the queue is empty without stalling.
    return open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// Bytes 4 and 5 hold the signed value, byte 6 the type and byte 7 the axis or button number. Type
// 0x81 with number 3 and value 1 sets bit 3 (0x8) of buttons.
void ApplyEvent(vcJoystick* joy, const unsigned char* event) {
    int16_t value;
    std::memcpy(&value, event + 4, sizeof(value));
    uint8_t type = event[6], number = event[7];
    // The init bit (0x80) marks the state a device reports when opened.
    if ((type & EVENT_BUTTON) && number < 32) {
        if (value) joy->buttons |= 1u << number;
        else joy->buttons &= ~(1u << number);
    }
    if (type & EVENT_AXIS) {
        if (number == 0) joy->x = value;
        else joy->y = value;
    }
}

// -1, 0 or 1 for below, within and beyond the dead zone.
int Side(int32_t value) { return value < -AXIS_THRESHOLD ? -1 : value > AXIS_THRESHOLD ? 1 : 0; }

}  // namespace

vcJoystickModule* GetJoystickModule() { return &module; }

void ResetJoystickModule() {
    // Must come first: the assignment below drops the list head, and with it the only way to the
    // open descriptors.
    CloseJoysticks();
    module = {nullptr, 0, {DEFAULT_PREFIXES[0], DEFAULT_PREFIXES[1]}};
}

vcErrorCode OpenJoysticks(uint32_t* count) {
    if (!module.scanned) {
        // A scan cut short by memory goes on behind the devices it opened.
        uint32_t n = 0;
        vcJoystick** tail = &module.joysticks;
        for (; *tail; tail = &(*tail)->next) ++n;
        for (;; ++n) {
            int fd = OpenDevice(module.devicePrefixes[0], n);
            if (fd < 0) fd = OpenDevice(module.devicePrefixes[1], n);
            // A gap ends the scan: if number 1 opens under neither prefix, number 2 is not tried.
            if (fd < 0) break;
            vcJoystick* joy = static_cast<vcJoystick*>(AllocHostMem(sizeof(vcJoystick), 1));
            if (!joy) {
                close(fd);
                return ERR_MEM;
            }
            joy->descriptor = fd;
            *tail = joy;
            tail = &joy->next;
        }
        // Set only after a full scan, so a call that failed with ERR_MEM is resumed by the next
        // one. Finding no device counts as scanned too.
        module.scanned = 1;
    }
    if (count) {
        uint32_t n = 0;
        for (vcJoystick* joy = module.joysticks; joy; joy = joy->next) ++n;
        *count = n;
    }
    return 0;
}

void ReadJoystickEvents() {
    unsigned char data[256];
    for (vcJoystick* joy = module.joysticks; joy; joy = joy->next) {
        for (;;) {
            ssize_t n = read(joy->descriptor, data, sizeof(data));
            // An empty queue, end of file and a read error all end the loop and keep the last
            // state.
            if (n < 1) break;
            for (ssize_t at = 0; at + static_cast<ssize_t>(EVENT_SIZE) <= n; at += EVENT_SIZE)
                ApplyEvent(joy, data + at);
        }
    }
}

vcErrorCode GetJoystickState(uint32_t port, uint32_t* direction, uint32_t* buttons) {
    if (!module.scanned)
        if (vcErrorCode err = OpenJoysticks(nullptr)) return err;
    vcJoystick* joy = module.joysticks;
    for (uint32_t i = 0; joy && i < port; ++i) joy = joy->next;
    if (!joy) return ERR_NOJOYATPORT;
    static const uint32_t DIRECTIONS[3][3] = {
        // rows: x left, centre, right; columns: y up, centre, down
        {JOYUPLEFT, JOYLEFT, JOYDOWNLEFT},
        {JOYUP, JOYNODIR, JOYDOWN},
        {JOYUPRIGHT, JOYRIGHT, JOYDOWNRIGHT},
    };
    // Side gives -1 to 1, shifted to index 0 to 2: x = -20000 and y = 0 pick row 0, column 1,
    // JOYLEFT.
    if (direction) *direction = DIRECTIONS[Side(joy->x) + 1][Side(joy->y) + 1];
    if (buttons) *buttons = joy->buttons;
    return 0;
}

// Leaves scanned as it is; ResetJoystickModule clears it as well, which makes the next query scan
// again.
void CloseJoysticks() {
    while (vcJoystick* joy = module.joysticks) {
        module.joysticks = joy->next;
        close(joy->descriptor);
        FreeHostMem(joy);
    }
}
