/*
 * Passes plugin calls on to the runtime, mostly as thin adapters that fill in the main VM state or
 * fixed arguments. SysHandleTags is the wide entry: it walks a tag list and reads or sets one
 * runtime value per known tag. The event functions share WaitAndDispatch and do nothing once the
 * program is quitting. The VM state and the applet are looked up in the run state on each call,
 * not kept here.
 */
#include "plugins/sys_slots.h"

#include <cstdio>

#include "core/applet/applet.h"
#include "core/errors/traceback_info.h"
#include "core/host/console.h"
#include "core/host/host_stat.h"
#include "core/runtime/hooks.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/run_state.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/traceback.h"
#include "core/text/collation.h"
#include "core/text/encoding.h"
#include "core/vm/call.h"
#include "core/vm/interp.h"
#include "display/events/event_pump.h"
#include "display/events/handler_registry.h"
#include "display/events/wait_commands.h"
#include "display/present/present.h"
#include "display/present/video_frames.h"
#include "display/x11/event_wait.h"
#include "display/x11/x11_connection.h"
#include "libs/system/dates.h"
#include "libs/system/system_library.h"
#include "platform/requesters/dialog_thread.h"
#include "platform/x11/event_pipe.h"

namespace {

vcState* MainState() { return GetRunState()->vmState; }
bool ShuttingDown() { return GetRunState()->quitting != 0; }

// The applet's text for a tag, or null without an applet.
const char* AppletText(uint32_t tag) {
    const vcApplet* applet = GetRunState()->applet;
    if (!applet) return nullptr;
    switch (tag) {
    case SYSTAG_TITLE: return applet->title;
    case SYSTAG_VERSION: return applet->versionString;
    case SYSTAG_COPYRIGHT: return applet->copyright;
    case SYSTAG_AUTHOR: return applet->author;
    case SYSTAG_DESCRIPTION: return applet->description;
    // SysHandleTags passes only the six text tags, so this branch serves SYSTAG_IDENTIFIER.
    default: return applet->identifier;
    }
}

// The plugin's variable must have exactly the type T. An address of 0 skips the write, yet the tag
// still counts as handled.
template <typename T>
void Store(uintptr_t address, T value) {
    if (address) *reinterpret_cast<T*>(address) = value;
}

// The error code of an event-loop result (result counts and jumps are none).
vcErrorCode ErrorOf(int result) { return result >= 1000 ? vcErrorCode(result) : 0; }

// Waits and dispatches until a handler ran or an error came.
vcErrorCode WaitAndDispatch(vcState* L) {
    for (;;) {
        int noneRan = 0;
        int r = WaitEventCore(L, 1, 1, 1, &noneRan);
        if (vcErrorCode err = ErrorOf(r)) return err;
        // A negative result also ends the wait, without an error. Otherwise the loop goes on for
        // as long as no handler ran.
        if (!noneRan || r < 0) return 0;
    }
}

}  // namespace

int32_t SysHandleTags(vcTagItem* tags) {
    int32_t handled = 0;
    // A null list and a first tag of 0 both give a count of 0.
    for (vcTagItem* t = tags; t && t->tag; ++t) {
        switch (t->tag) {
        // Clears the value in the tag item itself; the text tags write through it as an address
        // instead.
        case SYSTAG_CLEAR: t->value = 0; break;
        case SYSTAG_TITLE:
        case SYSTAG_VERSION:
        case SYSTAG_COPYRIGHT:
        case SYSTAG_AUTHOR:
        case SYSTAG_DESCRIPTION:
        case SYSTAG_IDENTIFIER: Store<const char*>(t->value, AppletText(t->tag)); break;
        case SYSTAG_CALLBACKDEPTH: SetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, uint32_t(t->value), 0u); break;
        case SYSTAG_DIALOGTHREAD:
            Store<uint32_t>(t->value, GetDialogThreadState()->dialogThread != 0 ? 1u : 0u);
            break;
        case SYSTAG_LINEHOOKOFF: GetSystemLibState()->lineHookDisabled = uint32_t(t->value); break;
        case SYSTAG_FPSLIMIT: Store<int32_t>(t->value, GetPresentState()->fpsLimit); break;
        case SYSTAG_QUIT: SetQuitRequested(t->value != 0); break;
        case SYSTAG_EVENTCHECKSOFF: GetEventPumpState()->checksOff = uint32_t(t->value); break;
        case SYSTAG_RESETPOSITION:
            // Resetting the position also withdraws a pending quit request.
            ResetTracebackInfo();
            SetQuitRequested(0);
            break;
        case SYSTAG_ERRORHANDLEROFF: GetInterpState()->errorHandlerBlocked = t->value != 0; break;
        case SYSTAG_VMRUNNING: {
            uint32_t running = 0;
            GetRuntimeAttrs(nullptr, RTATTR_EXITONERROR, &running, 0u);
            Store<uint32_t>(t->value, running);
            break;
        }
        case SYSTAG_MAINSTATE: Store<vcState*>(t->value, MainState()); break;
        case SYSTAG_DISPLAYSCALE: {
            // The value the plugin gets if the call below leaves it unchanged.
            double scale = 1.0;
            GetDisplayScale(&scale);
            Store<double>(t->value, scale);
            break;
        }
        // Goes straight to the next tag, past the increment below, so unknown tags are not
        // counted.
        default: continue;
        }
        ++handled;
    }
    return handled;
}

// Only the lowest bit of the flags is looked at: 3 passes 1 on, 2 passes 0.
void* SysAllocHostMem(size_t size, uint32_t flags) { return AllocHostMem(size, (flags & 1) ? 1 : 0); }

vcHook* SysAddHook(uint32_t kind, void (*function)(), void* userData) { return AddHook(kind, function, userData, 0); }

uint32_t SysRegisterCustomEvent(const char* name, void* const* functions) {
    return RegisterCustomEvent(name, 0, functions, 0);
}

int32_t SysRegisterObjectType(vcObjectHeader** listHead, const char* name, int (*handler)(vcState*, int, void*)) {
    int32_t code = 0;
    // A failed registration is reported as 0, since the plugin gets no separate error code.
    if (RegisterObjectType(listHead, name, handler, &code, 0) != 0) return 0;
    return code;
}

void SysFreeObjectDataEntries(vcObjectHeader* object) {
    if (!object) return;
    FreeObjectDataEntries(MainState(), object->dataList);
    // The entries are gone, so the object must not keep pointing at them; a second call then
    // starts from an empty list.
    object->dataList = nullptr;
}

vcErrorCode SysRunEventLoop(uint32_t flags) {
    if (ShuttingDown()) return 0;
    vcState* L = MainState();
    // Background tasks run whatever the flags are. With flags 3 the order is pending video frames,
    // background tasks, then the wait, and the first error ends the sequence.
    if (flags & 2)
        if (vcErrorCode err = PresentPendingVideoFrames(L)) return err;
    if (vcErrorCode err = RunBackgroundTasks(L)) return err;
    if (flags & 1) return WaitAndDispatch(L);
    return 0;
}

vcErrorCode SysPumpEvents(vcState* L, uint32_t flags, int32_t* out) {
    // While quitting, *out is left as it was, so the caller should set it beforehand.
    if (ShuttingDown()) return 0;
    vcErrorCode stored = 0;
    int stop = PumpEvents(L, flags, nullptr, &stored);
    // Holds the answer of the pump alone; a wait that follows does not change it.
    if (out) *out = stop;
    // The wait asked for by 0x10 happens only when the pump neither stopped nor stored an error.
    if (!stop && !stored && (flags & 0x10)) return WaitAndDispatch(L);
    return stored;
}

vcErrorCode SysWaitForEvent(uint32_t flags, int32_t pass, int32_t* out) {
    if (ShuttingDown()) return 0;
    return WaitForEvent(MainState(), flags, pass, out);
}

uint32_t SysRegisterCustomEventKind(const char* name, uint32_t kind, void* const* record) {
    return RegisterCustomEvent(name, kind, record, 0);
}

void SysPrintConsole(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintConsole(format, args);
    va_end(args);
}

int32_t SysGetCurrentDate(vcTimeFields* fields) {
    char text[DATE_TEXT_SIZE];
    // The date takes the way through text so that ParseDateString fills the fields; its result is
    // returned as it is.
    GetCurrentDateText(text);
    return ParseDateString(text, fields);
}

void SysFreeConverted(char* text) { FreeHostMem(text); }

int32_t SysGetScriptPosition(vcPluginScriptPosition* position) {
    vcState* L = MainState();
    const char* function = GetTracebackInfo()->currentFunctionName;
    // Without a VM state the line is -1 and the source is null.
    position->line = L ? GetCurrentSourceLine(L) : -1;
    // The plugin receives a pointer into the traceback record, not a copy; "----" stands for an
    // empty function name.
    position->function = function[0] ? function : "----";
    position->source = L ? GetCurrentSourceName(L) : nullptr;
    return 0;
}

int32_t SysIsUtf8Mode() { return GetUtf8Mode() > 0 ? 1 : 0; }

int32_t SysHandleErrorCode(vcErrorCode code) {
    // With a handler installed, its answer replaces the code; without one the code comes back
    // unchanged.
    if (HasErrorHandler()) return InvokeErrorHandler(MainState(), code);
    return code;
}

int32_t SysCompareCollated(const char* a, const char* b, int32_t flags) {
    // The sense is turned round: a flag of 1 passes 0, and every other value passes 1.
    return CompareCollated(a, b, flags == 1 ? 0 : 1);
}

int32_t SysObjectExists(uint32_t type, const vcPluginObjectId* id) {
    if (!id) return 0;
    return FindObject(type, vcObjectId{id->number, id->pointer}) ? 1 : 0;
}
