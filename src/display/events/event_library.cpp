/*
 * Brings the event library into working order for a VM. OpenEventLibrary first clears handlers and
 * legacy state, creates the dispatch state and fixes the time base, then registers the commands,
 * the constants and the two timer lists. Only after these have succeeded does it record the main
 * thread and connect the queue's payload cleanup and the pump. The two static tables hold what
 * scripts see: command names with their functions and help texts, and named numbers.
 */
#include "display/events/event_library.h"

#include "core/host/time.h"
#include "core/runtime/constants.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/pump_seam.h"
#include "core/runtime/run_state.h"
#include "display/events/buttons.h"
#include "display/events/dispatcher.h"
#include "display/events/event_commands.h"
#include "display/events/event_intake.h"
#include "display/events/event_message.h"
#include "display/events/event_pump.h"
#include "display/events/handler_registry.h"
#include "display/events/input_commands.h"
#include "display/events/intervals.h"
#include "display/events/legacy_events.h"
#include "display/events/wait_commands.h"

namespace {

// A row gives the script name, the function, and texts for the arguments and the result; the last
// field names the keys of a handler table, or is null. No row count is passed on, so the all-null
// row marks the end and new commands go above it. MakeButton's argument text covers two forms,
// told apart by the second argument, #SIMPLEBUTTON or #LAYERBUTTON. The key list of
// InstallEventHandler also states its rule: a function installs a handler, a number removes it.
const vcCommandRow kEventCommands[] = {
    {"WaitLeftMouse", CmdWaitLeftMouse, "", "", "", nullptr},
    {"WaitRightMouse", CmdWaitRightMouse, "", "", "", nullptr},
    {"WaitKeyDown", CmdWaitKeyDown, "key[, raw = 0]", "", "1055", nullptr},
    {"IsKeyDown", CmdIsKeyDown, "key[, raw = 0]", "1 while the key is down, else 0", "1055", nullptr},
    {"WhileRightMouseDown", CmdWhileRightMouseDown, "", "", "", nullptr},
    {"WhileMouseDown", CmdWhileMouseDown, "", "", "", nullptr},
    {"WhileKeyDown", CmdWhileKeyDown, "", "", "", nullptr},
    {"IsLeftMouse", CmdIsLeftMouse, "", "1 while the left button is down, else 0", "", nullptr},
    {"IsRightMouse", CmdIsRightMouse, "", "1 while the right button is down, else 0", "", nullptr},
    {"BreakWhileMouseOn", CmdBreakWhileMouseOn, "", "", "", nullptr},
    {"SetEventTimeout", CmdSetEventTimeout, "ms", "", "", nullptr},
    {"GetEventCode", CmdGetEventCode, "", "the code of the last legacy event", "", nullptr},
    {"LeftMouseQuit", CmdLeftMouseQuit, "flag", "", "", nullptr},
    {"EscapeQuit", CmdEscapeQuit, "flag", "", "", nullptr},
    {"CtrlCQuit", CmdCtrlCQuit, "flag", "", "", nullptr},
    {"EnableEvent", CmdEnableEvent, "kind, id", "", "", nullptr},
    {"DisableEvent", CmdDisableEvent, "kind, id", "", "", nullptr},
    {"RemoveButton", CmdRemoveButton, "id", "", "", nullptr},
    {"RemoveKeyDown", CmdRemoveKeyDown, "id", "", "", nullptr},
    {"ModifyButton", CmdModifyButton, "id, x1, y1, x2, y2", "", "", nullptr},
    {"ModifyKeyDown", CmdModifyKeyDown, "id, key$", "", "", nullptr},
    {"WhileMouseOn", CmdWhileMouseOn, "", "", "", nullptr},
    {"CreateButton", CmdCreateButton, "id, x1, y1, x2, y2", "", "", nullptr},
    {"CreateKeyDown", CmdCreateKeyDown, "id, key$", "", "", nullptr},
    {"FreeEventCache", CmdFreeEventCache, "", "", "", nullptr},
    {"ClearEvents", CmdClearEvents, "", "", "", nullptr},
    {"CheckEvent", CmdCheckEvent, "", "the message of the event handled, or none", "", nullptr},
    {"WaitEvent", CmdWaitEvent, "", "the message of the event handled", "", nullptr},
    {"MouseX", CmdMouseX, "", "the pointer's x in the current display", "", nullptr},
    {"MouseY", CmdMouseY, "", "the pointer's y in the current display", "", nullptr},
    {"MakeButton", CmdMakeButton, "id, #SIMPLEBUTTON, x, y, width, height, handlers[, userdata] or id, #LAYERBUTTON, layer, exact, while hidden, handlers[, userdata]", "automatic id when id is Nil", "1055, 1081, 1191", "onmouseover, onmouseout, onmousedown, onmouseup, onrightmousedown, onrightmouseup, onmidmousedown, onmidmouseup"},
    {"DeleteButton", CmdDeleteButton, "id", "", "1188, 1191", nullptr},
    {"DisableButton", CmdDisableButton, "id", "", "1188, 1191", nullptr},
    {"EnableButton", CmdEnableButton, "id", "", "1188, 1191", nullptr},
    {"InstallEventHandler", CmdInstallEventHandler, "table[, userdata]", "", "1185", "onkeydown, onkeyup, onmousemove, closewindow, movewindow, sizewindow, activewindow, inactivewindow, hidewindow, showwindow, onmousedown, onmouseup, onrightmousedown, onrightmouseup, onwheeldown, onwheelup, modeswitch, ondropfile, clipboardchange, onmidmousedown, onmidmouseup, onmenuselect, vanillakey, onrawkeydown, onrawkeyup, onsampleloop, onsampleend, onmusicend, onconnect, ondisconnect, onreceivedata, onreceiveudpdata, onvideoend, onusermessage, fillmusicbuffer, runfinished, directorychanged (a function installs, a number removes)"},
    {"SetInterval", CmdSetInterval, "id, function, ms[, userdata]", "automatic id when id is Nil", "1055, 1185, 1297", nullptr},
    {"SetTimeout", CmdSetTimeout, "id, function, ms[, userdata]", "automatic id when id is Nil", "1055, 1185, 1297", nullptr},
    {"ClearInterval", CmdClearInterval, "id", "", "1041, 1194", nullptr},
    {"ClearTimeout", CmdClearTimeout, "id", "", "1041, 1195", nullptr},
    {"ChangeInterval", CmdChangeInterval, "id, ms", "", "1055, 1194, 1297", nullptr},
    {"DumpButtons", CmdDumpButtons, "", "", "", nullptr},
    {"WaitMidMouse", CmdWaitMidMouse, "", "", "", nullptr},
    {"IsMidMouse", CmdIsMidMouse, "", "1 while the middle button is down, else 0", "", nullptr},
    {"ResetKeyStates", CmdResetKeyStates, "", "", "", nullptr},
    {"JoyDir", CmdJoyDir, "port", "direction", "1405", nullptr},
    {"JoyFire", CmdJoyFire, "port[, button = 1]", "1 while the button is down, else 0", "1055, 1405", nullptr},
    {"CountJoysticks", CmdCountJoysticks, "", "number of joysticks", "", nullptr},
    {"BreakEventHandler", CmdBreakEventHandler, "", "", "", nullptr},
    {"CheckEvents", CmdCheckEvents, "", "", "", nullptr},
    {"CreatePort", CmdCreatePort, "name", "", "1055, 1256", nullptr},
    {"SendMessage", CmdSendMessage, "port, command [, arg, ...]", "", "1055, 1275, 1000", nullptr},
    {"ShowKeyboard", CmdShowKeyboard, "", "", "1288", nullptr},
    {"HideKeyboard", CmdHideKeyboard, "", "", "1288", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Values are unique only within a group: MOVEWINDOW and JOYLEFT are both 6. The joystick
// directions run clockwise from up in eighths of a turn, so right is 2, down is 4 and left is 6,
// with 8 for no direction. The MOD* values are single bits that scripts can combine, for example 1
// + 16 = 17 for left shift with left control. ModifierBits builds the "modifiers" field from the
// same numbers, so the two must change together. The all-null row ends the table.
const vcConstantEntry kEventConstants[] = {
    {"MOVEWINDOW", nullptr, 6},
    {"SIZEWINDOW", nullptr, 7},
    {"INACTIVEWINDOW", nullptr, 8},
    {"ACTIVEWINDOW", nullptr, 9},
    {"CLOSEWINDOW", nullptr, 10},
    {"ONBUTTONCLICKALL", nullptr, 11},
    {"ONBUTTONRIGHTCLICKALL", nullptr, 12},
    {"ONBUTTONOVERALL", nullptr, 13},
    {"ONKEYDOWNALL", nullptr, 14},
    {"JOYUP", nullptr, 0},
    {"JOYUPRIGHT", nullptr, 1},
    {"JOYRIGHT", nullptr, 2},
    {"JOYDOWNRIGHT", nullptr, 3},
    {"JOYDOWN", nullptr, 4},
    {"JOYDOWNLEFT", nullptr, 5},
    {"JOYLEFT", nullptr, 6},
    {"JOYUPLEFT", nullptr, 7},
    {"JOYNODIR", nullptr, 8},
    {"ONBUTTONCLICK", nullptr, 2},
    {"ONBUTTONOVER", nullptr, 1},
    {"ONKEYDOWN", nullptr, 3},
    {"ONBUTTONRIGHTCLICK", nullptr, 5},
    {"SIMPLEBUTTON", nullptr, 0},
    {"LAYERBUTTON", nullptr, 1},
    {"MODLSHIFT", nullptr, 1},
    {"MODRSHIFT", nullptr, 2},
    {"MODLALT", nullptr, 4},
    {"MODRALT", nullptr, 8},
    {"MODLCONTROL", nullptr, 16},
    {"MODRCONTROL", nullptr, 32},
    {"MODLCOMMAND", nullptr, 64},
    {"MODRCOMMAND", nullptr, 128},
    {nullptr, nullptr, 0},
};

// Queue payloads go back to their owners (custom events free their own).
void FreeQueuedPayload(uint32_t type, void* payload) { FreeEventPayload(GetRunState()->vmState, type, payload); }

}  // namespace

// Must be called on the thread that will pump events. A step that fails returns its error at once,
// and the pump and the payload cleanup are then not installed by this call.
vcErrorCode OpenEventLibrary(vcState* L) {
    // Handler slots hold references into a VM's registry, which mean nothing in another VM, so
    // they are emptied before a script can run.
    ResetGlobalHandlers();
    ResetLegacyEventState();
    if (vcErrorCode err = CreateDispatchState()) return err;
    // Event tables report time relative to this moment: with a base of 100.0, an event stamped
    // 105.5 shows 5.5.
    GetEventMessageState()->eventTimeBase = GetTimeSeconds();
    if (vcErrorCode err = OpenCommandTable(L, "event", kEventCommands)) return err;
    RegisterConstants(L, kEventConstants, 0);
    vcIntervalState* intervals = GetIntervalState();
    // Intervals and timeouts live on separate lists, so each list needs its own registration.
    if (vcErrorCode err = RegisterObjectList(&intervals->intervalList)) return err;
    if (vcErrorCode err = RegisterObjectList(&intervals->timeoutList)) return err;
    // Starts from the present on the pump's own clock, so the first pass measures from the opening
    // of the library and not from a value left by an earlier run.
    GetEventPumpState()->lastExpiryTime = PumpClockSeconds();
    GetEventPumpState()->checksOff = 0;
    // From here on, reports from other threads queue their resizes and refreshes. This comes
    // before the pump is installed because PumpEvents is what carries those requests out.
    SetEventMainThread();
    // Lets the queue release payloads by event type. The function looks up the VM of the run at
    // each call, so no VM pointer is kept here.
    SetEventQueuePayloadFree(FreeQueuedPayload);
    // Last on purpose: a pump may call script handlers, which need the dispatch state, the time
    // base and the timer lists set up above.
    SetEventPump(PumpEvents);
    return 0;
}
