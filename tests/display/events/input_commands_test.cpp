// The event library's direct input reads: mouse buttons and position of
// the current display, joysticks through FIFOs standing in for devices,
// and the port and keyboard commands this platform cannot serve.
#include "display/events/input_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "display/events/event_fixture.h"
#include "platform/joystick.h"
#include "support/paths.h"

namespace eventtest {
namespace {

class InputCommands : public EventTest {};

TEST_F(InputCommands, MouseButtonsAndPositionOfTheCurrentDisplay) {
    vcDisplay* d = displays[0];
    d->leftButton = 1;
    d->middleButton = 1;
    // The position is counted from inside the border and then divided by the scale: (130 - 10) / 2
    // gives 60 and (61 - 1) / 2 gives 30. Scaling first would give 55 for x.
    d->mouseX = 130;
    d->mouseY = 61;
    d->borderLeft = 10;
    d->borderTop = 1;
    d->scaleRatioX = d->scaleRatioY = 2.0;
    struct Case {
        const char* command;
        double value;
    };
    const Case cases[] = {
        {"isleftmouse", 1}, {"isrightmouse", 0}, {"ismidmouse", 1}, {"mousex", 60}, {"mousey", 30},
    };
    for (const Case& c : cases) {
        Ok(c.command);
        EXPECT_EQ(Num(1), c.value) << c.command;
    }
    EXPECT_EQ(Call("mousex", {1}), ERR_TOOMANYARGS);
}

TEST_F(InputCommands, PortsAndTheOnScreenKeyboardAreNotThere) {
    struct Case {
        const char* command;
        std::vector<Arg> args;
        vcErrorCode code;
    };
    // A port name may have 127 characters: that one passes the length check and fails only at
    // creation, while 128 is wrong usage. A command that is empty or contains a space is refused
    // before the port is looked up, as this port does not exist either.
    const Case cases[] = {
        {"createport", {"x"}, ERR_CREATEPORT},
        {"createport", {std::string(128, 'p')}, ERR_WRONGUSAGE},
        {"createport", {std::string(127, 'p')}, ERR_CREATEPORT},
        {"sendmessage", {"PORT", "a b"}, ERR_WRONGUSAGE},
        {"sendmessage", {"PORT", ""}, ERR_WRONGUSAGE},
        {"sendmessage", {"PORT", "cmd", "one", 2}, ERR_FINDPORT},
        {"sendmessage", {"PORT", "cmd"}, ERR_FINDPORT},
        {"showkeyboard", {}, ERR_UNSUPPORTEDFEAT},
        {"hidekeyboard", {}, ERR_UNSUPPORTEDFEAT},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.command, c.args), c.code) << c.command;
    EXPECT_EQ(Message(ERR_FINDPORT), "Port \"PORT\" could not be found!");
    EXPECT_EQ(Message(ERR_UNSUPPORTEDFEAT), "This feature is currently not supported on this platform!");
}

// js_event records into a FIFO that the joystick layer takes for a device.
class Joysticks : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        ResetJoystickModule();
        // The module keeps bare pointers into prefix, so TearDown resets it while the string still
        // exists. Only the file ending in 0 is created, which makes exactly one joystick.
        GetJoystickModule()->devicePrefixes[0] = prefix.c_str();
        GetJoystickModule()->devicePrefixes[1] = prefix.c_str();
        ASSERT_EQ(mkfifo((prefix + "0").c_str(), 0600), 0);
    }
    void TearDown() override {
        if (writer >= 0) close(writer);
        ResetJoystickModule();
        EventTest::TearDown();
    }
    // Opens the devices through the command, then the FIFO's write end.
    void Open() {
        // The command has to come first because it opens the reading end: opening a FIFO with
        // O_WRONLY and O_NONBLOCK fails with ENXIO while nobody has it open for reading.
        Ok("countjoysticks");
        ASSERT_EQ(Num(1), 1);
        writer = open((prefix + "0").c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer, 0);
    }
    void Send(uint8_t type, uint8_t number, int16_t value) {
        // Lays out the 8 bytes of a Linux js_event: the time in bytes 0 to 3, left at zero, the
        // value in 4 and 5, the type in 6 and the axis or button number in 7.
        char e[8] = {};
        std::memcpy(e + 4, &value, 2);
        e[6] = char(type);
        e[7] = char(number);
        ASSERT_EQ(write(writer, e, 8), 8);
        ReadJoystickEvents();  // what every event pass does
    }
    double Result(const std::vector<Arg>& args, const char* command) {
        Ok(command, args);
        return Num(1);
    }
    vctest::TempDir dir;
    // Built from dir, so it has to be declared after it; members are initialised in order of
    // declaration.
    std::string prefix = dir.file("js");
    int writer = -1;
};

constexpr uint8_t BUTTON = 1, AXIS = 2;

TEST_F(Joysticks, DirectionsAndFireButtons) {
    Open();
    EXPECT_EQ(Result({0}, "joydir"), JOYNODIR);
    Send(AXIS, 0, 20000);
    Send(AXIS, 1, -20000);
    EXPECT_EQ(Result({0}, "joydir"), JOYUPRIGHT);
    // An axis keeps its last value until a new event comes, so axis 1 has to be sent back to 0;
    // otherwise the direction would still include up.
    Send(AXIS, 0, -20000);
    Send(AXIS, 1, 0);
    EXPECT_EQ(Result({0}, "joydir"), JOYLEFT);
    Send(BUTTON, 0, 1);
    Send(BUTTON, 2, 1);
    struct Case {
        std::vector<Arg> args;
        double value;
    };
    // Buttons count from 1 in the command but from 0 in the device records, so buttons 0 and 2
    // answer to 1 and 3. Without a number the first button is meant. Number 0 asks for all of them
    // as a bit mask: 1 + 4 = 5.
    const Case cases[] = {{{0}, 1}, {{0, 1}, 1}, {{0, 2}, 0}, {{0, 3}, 1}, {{0, 32}, 0}, {{0, 0}, 5}};
    for (const Case& c : cases) EXPECT_EQ(Result(c.args, "joyfire"), c.value);
    EXPECT_EQ(Call("joyfire", {0, 33}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("joyfire", {0, -1}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("joydir", {3}), ERR_NOJOYATPORT);
    EXPECT_EQ(Call("joyfire", {1}), ERR_NOJOYATPORT);
    EXPECT_EQ(Call("joydir", {-1}), ERR_NOJOYATPORT);
    EXPECT_EQ(Message(ERR_NOJOYATPORT), "No joystick found at specified game port!");
}

}  // namespace
}  // namespace eventtest
