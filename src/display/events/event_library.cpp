#include "display/events/event_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/startup/prepare_script.h"
#include "core/startup/run_player.h"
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
#include "platform/time.h"

namespace {

const vcCommandEntry kEventCommands[] = {
    {"WaitLeftMouse", CmdWaitLeftMouse},
    {"WaitRightMouse", CmdWaitRightMouse},
    {"WaitKeyDown", CmdWaitKeyDown},
    {"IsKeyDown", CmdIsKeyDown},
    {"WhileRightMouseDown", CmdWhileRightMouseDown},
    {"WhileMouseDown", CmdWhileMouseDown},
    {"WhileKeyDown", CmdWhileKeyDown},
    {"IsLeftMouse", CmdIsLeftMouse},
    {"IsRightMouse", CmdIsRightMouse},
    {"BreakWhileMouseOn", CmdBreakWhileMouseOn},
    {"SetEventTimeout", CmdSetEventTimeout},
    {"GetEventCode", CmdGetEventCode},
    {"LeftMouseQuit", CmdLeftMouseQuit},
    {"EscapeQuit", CmdEscapeQuit},
    {"CtrlCQuit", CmdCtrlCQuit},
    {"EnableEvent", CmdEnableEvent},
    {"DisableEvent", CmdDisableEvent},
    {"RemoveButton", CmdRemoveButton},
    {"RemoveKeyDown", CmdRemoveKeyDown},
    {"ModifyButton", CmdModifyButton},
    {"ModifyKeyDown", CmdModifyKeyDown},
    {"WhileMouseOn", CmdWhileMouseOn},
    {"CreateButton", CmdCreateButton},
    {"CreateKeyDown", CmdCreateKeyDown},
    {"FreeEventCache", CmdFreeEventCache},
    {"ClearEvents", CmdClearEvents},
    {"CheckEvent", CmdCheckEvent},
    {"WaitEvent", CmdWaitEvent},
    {"MouseX", CmdMouseX},
    {"MouseY", CmdMouseY},
    {"MakeButton", CmdMakeButton},
    {"DeleteButton", CmdDeleteButton},
    {"DisableButton", CmdDisableButton},
    {"EnableButton", CmdEnableButton},
    {"InstallEventHandler", CmdInstallEventHandler},
    {"SetInterval", CmdSetInterval},
    {"SetTimeout", CmdSetTimeout},
    {"ClearInterval", CmdClearInterval},
    {"ClearTimeout", CmdClearTimeout},
    {"ChangeInterval", CmdChangeInterval},
    {"DumpButtons", CmdDumpButtons},
    {"WaitMidMouse", CmdWaitMidMouse},
    {"IsMidMouse", CmdIsMidMouse},
    {"ResetKeyStates", CmdResetKeyStates},
    {"JoyDir", CmdJoyDir},
    {"JoyFire", CmdJoyFire},
    {"CountJoysticks", CmdCountJoysticks},
    {"BreakEventHandler", CmdBreakEventHandler},
    {"CheckEvents", CmdCheckEvents},
    {"CreatePort", CmdCreatePort},
    {"SendMessage", CmdSendMessage},
    {"ShowKeyboard", CmdShowKeyboard},
    {"HideKeyboard", CmdHideKeyboard},
    {nullptr, nullptr},
};

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kEventCommandDocs[] = {
    {"WaitLeftMouse", "", "", "", nullptr},
    {"WaitRightMouse", "", "", "", nullptr},
    {"WaitKeyDown", "key[, raw = 0]", "", "1055", nullptr},
    {"IsKeyDown", "key[, raw = 0]", "1 while the key is down, else 0", "1055", nullptr},
    {"WhileRightMouseDown", "", "", "", nullptr},
    {"WhileMouseDown", "", "", "", nullptr},
    {"WhileKeyDown", "", "", "", nullptr},
    {"IsLeftMouse", "", "1 while the left button is down, else 0", "", nullptr},
    {"IsRightMouse", "", "1 while the right button is down, else 0", "", nullptr},
    {"BreakWhileMouseOn", "", "", "", nullptr},
    {"SetEventTimeout", "ms", "", "", nullptr},
    {"GetEventCode", "", "the code of the last legacy event", "", nullptr},
    {"LeftMouseQuit", "flag", "", "", nullptr},
    {"EscapeQuit", "flag", "", "", nullptr},
    {"CtrlCQuit", "flag", "", "", nullptr},
    {"EnableEvent", "kind, id", "", "", nullptr},
    {"DisableEvent", "kind, id", "", "", nullptr},
    {"RemoveButton", "id", "", "", nullptr},
    {"RemoveKeyDown", "id", "", "", nullptr},
    {"ModifyButton", "id, x1, y1, x2, y2", "", "", nullptr},
    {"ModifyKeyDown", "id, key$", "", "", nullptr},
    {"WhileMouseOn", "", "", "", nullptr},
    {"CreateButton", "id, x1, y1, x2, y2", "", "", nullptr},
    {"CreateKeyDown", "id, key$", "", "", nullptr},
    {"FreeEventCache", "", "", "", nullptr},
    {"ClearEvents", "", "", "", nullptr},
    {"CheckEvent", "", "the message of the event handled, or none", "", nullptr},
    {"WaitEvent", "", "the message of the event handled", "", nullptr},
    {"MouseX", "", "the pointer's x in the current display", "", nullptr},
    {"MouseY", "", "the pointer's y in the current display", "", nullptr},
    {"MakeButton", "id, #SIMPLEBUTTON, x, y, width, height, handlers[, userdata] or id, #LAYERBUTTON, layer, exact, while hidden, handlers[, userdata]", "automatic id when id is Nil", "1055, 1081, 1191", "onmouseover, onmouseout, onmousedown, onmouseup, onrightmousedown, onrightmouseup, onmidmousedown, onmidmouseup"},
    {"DeleteButton", "id", "", "1188, 1191", nullptr},
    {"DisableButton", "id", "", "1188, 1191", nullptr},
    {"EnableButton", "id", "", "1188, 1191", nullptr},
    {"InstallEventHandler", "table[, userdata]", "", "1185", "onkeydown, onkeyup, onmousemove, closewindow, movewindow, sizewindow, activewindow, inactivewindow, hidewindow, showwindow, onmousedown, onmouseup, onrightmousedown, onrightmouseup, onwheeldown, onwheelup, modeswitch, ondropfile, clipboardchange, onmidmousedown, onmidmouseup, onmenuselect, vanillakey, onrawkeydown, onrawkeyup, onsampleloop, onsampleend, onmusicend, onconnect, ondisconnect, onreceivedata, onreceiveudpdata, onvideoend, onusermessage, fillmusicbuffer, runfinished, directorychanged (a function installs, a number removes)"},
    {"SetInterval", "id, function, ms[, userdata]", "automatic id when id is Nil", "1055, 1185, 1297", nullptr},
    {"SetTimeout", "id, function, ms[, userdata]", "automatic id when id is Nil", "1055, 1185, 1297", nullptr},
    {"ClearInterval", "id", "", "1041, 1194", nullptr},
    {"ClearTimeout", "id", "", "1041, 1195", nullptr},
    {"ChangeInterval", "id, ms", "", "1194, 1297", nullptr},
    {"DumpButtons", "", "", "", nullptr},
    {"WaitMidMouse", "", "", "", nullptr},
    {"IsMidMouse", "", "1 while the middle button is down, else 0", "", nullptr},
    {"ResetKeyStates", "", "", "", nullptr},
    {"JoyDir", "port", "direction", "1405", nullptr},
    {"JoyFire", "port[, button = 1]", "1 while the button is down, else 0", "1055, 1405", nullptr},
    {"CountJoysticks", "", "number of joysticks", "", nullptr},
    {"BreakEventHandler", "", "", "", nullptr},
    {"CheckEvents", "", "", "", nullptr},
    {"CreatePort", "name", "", "1055, 1256", nullptr},
    {"SendMessage", "port, command [, arg, ...]", "", "1055, 1275, 1000", nullptr},
    {"ShowKeyboard", "", "", "1288", nullptr},
    {"HideKeyboard", "", "", "1288", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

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

vcErrorCode OpenEventLibrary(vcState* L) {
    ResetGlobalHandlers();
    ResetLegacyEventState();
    if (vcErrorCode err = CreateDispatchState()) return err;
    GetEventMessageState()->eventTimeBase = GetTimeSeconds();
    RegisterLibrary(L, "event", kEventCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kEventCommands, "event", kEventCommandDocs)) return err;
    RegisterConstants(L, kEventConstants, 0);
    vcIntervalState* intervals = GetIntervalState();
    if (vcErrorCode err = RegisterObjectList(&intervals->intervalList)) return err;
    if (vcErrorCode err = RegisterObjectList(&intervals->timeoutList)) return err;
    GetEventPumpState()->lastExpiryTime = PumpClockSeconds();
    GetEventPumpState()->checksOff = 0;
    SetEventMainThread();
    SetEventQueuePayloadFree(FreeQueuedPayload);
    SetEventPump(PumpEvents);
    return 0;
}
