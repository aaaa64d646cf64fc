#include "platform/joystick.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/memory.h"
#include "support/paths.h"

namespace {

// Joystick devices as FIFOs in a private directory: "<dir>/input-js<n>"
// for the current layout, "<dir>/js<n>" for the old one.
struct FakeDevices {
    vctest::TempDir dir;
    std::string current = dir.file("input-js"), old = dir.file("js");
    std::vector<int> writers;
    FakeDevices() {
        ResetJoystickModule();
        GetJoystickModule()->devicePrefixes[0] = current.c_str();
        GetJoystickModule()->devicePrefixes[1] = old.c_str();
    }
    ~FakeDevices() {
        for (int fd : writers) close(fd);
        ResetJoystickModule();
    }
    void Make(const std::string& prefix, int n) { ASSERT_EQ(mkfifo((prefix + std::to_string(n)).c_str(), 0600), 0); }
    // The write end, once the scan has opened the read end.
    int Writer(const std::string& prefix, int n) {
        int fd = open((prefix + std::to_string(n)).c_str(), O_WRONLY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        writers.push_back(fd);
        return fd;
    }
};

// One js_event: u32 time, s16 value, u8 type, u8 number (host order).
std::string Event(uint8_t type, uint8_t number, int16_t value) {
    char e[8] = {};
    uint32_t time = 1234;
    std::memcpy(e, &time, 4);
    std::memcpy(e + 4, &value, 2);
    e[6] = static_cast<char>(type);
    e[7] = static_cast<char>(number);
    return std::string(e, 8);
}

constexpr uint8_t BUTTON = 1, AXIS = 2, INIT = 0x80;

void Send(int fd, const std::string& bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }

uint32_t Direction(uint32_t port = 0) {
    uint32_t direction = 99;
    EXPECT_EQ(GetJoystickState(port, &direction, nullptr), 0);
    return direction;
}

}  // namespace

TEST(Joystick, ScanStopsAtTheFirstMissingNumber) {
    struct Case {
        std::vector<int> current, old;
        uint32_t count;
    };
    const Case cases[] = {
        {{0, 1}, {}, 2},
        {{}, {0}, 1},
        {{0}, {1}, 2},    // each number from either layout
        {{1}, {}, 0},     // js0 missing: the scan ends before js1
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        FakeDevices devices;
        for (int n : c.current) devices.Make(devices.current, n);
        for (int n : c.old) devices.Make(devices.old, n);
        uint32_t count = 99;
        EXPECT_EQ(OpenJoysticks(&count), 0);
        EXPECT_EQ(count, c.count);
        uint32_t direction;
        EXPECT_EQ(GetJoystickState(c.count, &direction, nullptr), ERR_NOJOYATPORT);
        if (c.count) {
            EXPECT_EQ(GetJoystickState(c.count - 1, &direction, nullptr), 0);
        }
    }
}

TEST(Joystick, DevicesAreScannedOnlyOnce) {
    FakeDevices devices;
    uint32_t direction, count = 0;
    EXPECT_EQ(GetJoystickState(0, &direction, nullptr), ERR_NOJOYATPORT);
    devices.Make(devices.current, 0);
    EXPECT_EQ(OpenJoysticks(&count), 0);
    EXPECT_EQ(count, 0u);
}

TEST(Joystick, AxesGiveTheDirection) {
    struct Case {
        int16_t x, y;
        uint32_t direction;
    };
    const Case cases[] = {
        {20000, -20000, JOYUPRIGHT}, {20000, 0, JOYRIGHT},      {20000, 16001, JOYDOWNRIGHT},
        {0, -20000, JOYUP},          {16000, -16000, JOYNODIR}, {0, 32767, JOYDOWN},
        {-32767, -16001, JOYUPLEFT}, {-16001, 16000, JOYLEFT},  {-20000, 20000, JOYDOWNLEFT},
        {0, 0, JOYNODIR},
    };
    FakeDevices devices;
    devices.Make(devices.current, 0);
    ASSERT_EQ(OpenJoysticks(nullptr), 0);
    EXPECT_EQ(Direction(), JOYNODIR);  // nothing arrived yet
    int fd = devices.Writer(devices.current, 0);
    for (const Case& c : cases) {
        Send(fd, Event(AXIS, 0, c.x) + Event(AXIS, 1, c.y));
        ReadJoystickEvents();
        EXPECT_EQ(Direction(), c.direction) << c.x << "," << c.y;
    }
    // Any axis but 0 is the vertical one: axis 2 moving after axis 1 wins.
    Send(fd, Event(AXIS, 1, -20000) + Event(AXIS, 2, 20000) + Event(AXIS, 0, 0));
    ReadJoystickEvents();
    EXPECT_EQ(Direction(), JOYDOWN);
}

TEST(Joystick, ButtonsAndPartialEvents) {
    FakeDevices devices;
    devices.Make(devices.current, 0);
    devices.Make(devices.current, 1);
    ASSERT_EQ(OpenJoysticks(nullptr), 0);
    int first = devices.Writer(devices.current, 0);
    int second = devices.Writer(devices.current, 1);
    uint32_t buttons = 0;

    // The initial state a device reports carries the init bit.
    Send(first, Event(BUTTON | INIT, 3, 1) + Event(BUTTON, 0, 1) + Event(BUTTON, 32, 1));
    Send(second, Event(BUTTON, 31, 1));
    ReadJoystickEvents();
    EXPECT_EQ(GetJoystickState(0, nullptr, &buttons), 0);
    EXPECT_EQ(buttons, 9u);
    EXPECT_EQ(GetJoystickState(1, nullptr, &buttons), 0);
    EXPECT_EQ(buttons, 0x80000000u);

    Send(first, Event(BUTTON, 0, 0));
    ReadJoystickEvents();
    EXPECT_EQ(GetJoystickState(0, nullptr, &buttons), 0);
    EXPECT_EQ(buttons, 8u);

    // A piece of an event is dropped; the state stays.
    Send(first, Event(BUTTON, 3, 0).substr(0, 5));
    ReadJoystickEvents();
    EXPECT_EQ(GetJoystickState(0, nullptr, &buttons), 0);
    EXPECT_EQ(buttons, 8u);

    // A device whose writer went away reads nothing and keeps its state.
    close(first);
    devices.writers[0] = open("/dev/null", O_RDONLY);
    ReadJoystickEvents();
    EXPECT_EQ(GetJoystickState(0, nullptr, &buttons), 0);
    EXPECT_EQ(buttons, 8u);
}

TEST(Joystick, CloseReleasesEveryDevice) {
    FakeDevices devices;
    devices.Make(devices.current, 0);
    uint32_t count = 0;
    ASSERT_EQ(OpenJoysticks(&count), 0);
    ASSERT_EQ(count, 1u);
    int fd = GetJoystickModule()->joysticks->descriptor;
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    CloseJoysticks();
    EXPECT_EQ(GetJoystickModule()->joysticks, nullptr);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST(Joystick, ShortMemoryEndsTheScanWithErrMem) {
    FakeDevices devices;
    devices.Make(devices.current, 0);
    devices.Make(devices.current, 1);
    FailHostAllocationAt(2);
    uint32_t count = 99;
    EXPECT_EQ(OpenJoysticks(&count), ERR_MEM);
    FailHostAllocationAt(0);
    // The device opened first stays; the next scan goes on behind it.
    EXPECT_EQ(OpenJoysticks(&count), 0);
    EXPECT_EQ(count, 2u);
}
