/*
 * Answers script commands that ask for input state at once, without going through event handlers.
 * A command first checks its argument count, then either pushes one number and returns 1, or
 * returns an error code. The mouse commands share DisplayWord, the joystick commands share
 * JoystickState, and the port and keyboard commands end in an error.
 */
#include "display/events/input_commands.h"

#include <cstring>

#include "core/errors/error_state.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/display_input.h"
#include "platform/joystick.h"
#include "surface/display.h"

namespace {

constexpr size_t PORTNAME_MAX = 127;

vcDisplay* CurrentDisplay() { return GetDisplayListState()->currentDisplay; }

int PushResult(vcState* L, double value) {
    PushNumber(L, value);
    return 1;
}

using vcDisplayWord = double (*)(vcDisplay* d);

// Without a current display the answer is 0, not an error.
int DisplayWord(vcState* L, vcDisplayWord read) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcDisplay* d = CurrentDisplay();
    return PushResult(L, d ? read(d) : 0);
}

// The joystick at the port argument: 0 or its error.
vcErrorCode JoystickState(vcState* L, uint32_t* direction, uint32_t* buttons) {
    int32_t port = ToInt32Saturated(CheckNumber(L, 1));
    // Tested before the cast to unsigned, which would turn -1 into 4294967295.
    if (port < 0) return ERR_NOJOYATPORT;
    return GetJoystickState(uint32_t(port), direction, buttons);
}

}  // namespace

int CmdIsLeftMouse(vcState* L) {
    return DisplayWord(L, [](vcDisplay* d) { return double(d->leftButton); });
}

int CmdIsRightMouse(vcState* L) {
    return DisplayWord(L, [](vcDisplay* d) { return double(d->rightButton); });
}

int CmdIsMidMouse(vcState* L) {
    return DisplayWord(L, [](vcDisplay* d) { return double(d->middleButton); });
}

int CmdMouseX(vcState* L) {
    return DisplayWord(L, [](vcDisplay* d) { return double(GetDisplayMouseX(d)); });
}

int CmdMouseY(vcState* L) {
    return DisplayWord(L, [](vcDisplay* d) { return double(GetDisplayMouseY(d)); });
}

int CmdCountJoysticks(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    uint32_t count = 0;
    if (vcErrorCode err = OpenJoysticks(&count)) return err;
    return PushResult(L, count);
}

// Asks for the direction alone; the null pointer stands for the button mask it does not need.
int CmdJoyDir(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    uint32_t direction = JOYNODIR;
    if (vcErrorCode err = JoystickState(L, &direction, nullptr)) return err;
    return PushResult(L, direction);
}

int CmdJoyFire(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    int32_t button = OptInteger(L, 2, 1);
    // The upper limit keeps the shift below within 0 to 31, the valid range for a 32-bit mask.
    if (button < 0 || button > 32) return ERR_WRONGUSAGE;
    uint32_t mask = 0;
    if (vcErrorCode err = JoystickState(L, nullptr, &mask)) return err;
    // Button 0 asks for the whole mask and must leave before the shift, where it would give a
    // count of -1.
    if (button == 0) return PushResult(L, mask);
    // Button n is bit n - 1: with mask 5, button 3 shifts by 2 and yields 1, button 2 yields 0.
    return PushResult(L, (mask >> (button - 1)) & 1u);
}

int CmdCreatePort(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    size_t length = 0;
    CheckLString(L, 1, &length);
    // Message ports do not exist on this platform.
    return length > PORTNAME_MAX ? ERR_WRONGUSAGE : ERR_CREATEPORT;
}

int CmdSendMessage(vcState* L) {
    CheckArgCount(L, 2, -1, 0, 0);
    const char* port = CheckLString(L, 1, nullptr);
    const char* command = CheckLString(L, 2, nullptr);
    // The command must be one word; an empty one or one with a space is rejected before the port
    // is reported as not found.
    if (!*command || std::strchr(command, ' ')) return ERR_WRONGUSAGE;
    // No port can be found on this platform, so no message text is built.
    SetErrorString(port);
    return ERR_FINDPORT;
}

int CmdShowKeyboard(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    return ERR_UNSUPPORTEDFEAT;
}

int CmdHideKeyboard(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    return ERR_UNSUPPORTEDFEAT;
}
