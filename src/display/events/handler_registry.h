// Where script handlers live: 35 slots per display, 13 global slots and
// one slot per custom event of a plugin. InstallEventHandler fills them
// from a table of names; custom events are registered by plugins and get
// ids from 32 up.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "surface/event_types.h"

struct vcDisplay;
struct vcState;

// Display slots, by position in the display name table.
enum : int {
    HANDLER_ONKEYDOWN = 0, HANDLER_ONKEYUP, HANDLER_ONMOUSEMOVE, HANDLER_CLOSEWINDOW,
    HANDLER_MOVEWINDOW, HANDLER_SIZEWINDOW, HANDLER_ACTIVEWINDOW, HANDLER_INACTIVEWINDOW,
    HANDLER_HIDEWINDOW, HANDLER_SHOWWINDOW, HANDLER_ONMOUSEDOWN, HANDLER_ONMOUSEUP,
    HANDLER_ONRIGHTMOUSEDOWN, HANDLER_ONRIGHTMOUSEUP, HANDLER_ONWHEELDOWN, HANDLER_ONWHEELUP,
    HANDLER_MODESWITCH, HANDLER_ONDROPFILE, HANDLER_CLIPBOARDCHANGE, HANDLER_ONMIDMOUSEDOWN,
    HANDLER_ONMIDMOUSEUP, HANDLER_ORIENTATIONCHANGE, HANDLER_SHOWKEYBOARD, HANDLER_HIDEKEYBOARD,
    HANDLER_HOTKEY, HANDLER_TRAYICON, HANDLER_ONTOUCH, HANDLER_ONAPPLICATIONMESSAGE,
    HANDLER_ONMENUSELECT, HANDLER_ONDOCKYCLICK, HANDLER_VANILLAKEY, HANDLER_ONRAWKEYDOWN,
    HANDLER_ONRAWKEYUP, HANDLER_ONACCELEROMETER, HANDLER_ONGYROSCOPE,
};

// Global slots, by position in the global name table.
enum : int {
    GLOBAL_ONSAMPLELOOP = 0, GLOBAL_ONSAMPLEEND, GLOBAL_ONMUSICEND, GLOBAL_ONAREXX,
    GLOBAL_ONCONNECT, GLOBAL_ONDISCONNECT, GLOBAL_ONRECEIVEDATA, GLOBAL_ONRECEIVEUDPDATA,
    GLOBAL_ONVIDEOEND, GLOBAL_ONUSERMESSAGE, GLOBAL_FILLMUSICBUFFER, GLOBAL_RUNFINISHED,
    GLOBAL_DIRECTORYCHANGED, GLOBAL_HANDLER_COUNT,
};

extern const char* const kDisplayHandlerNames[DISPLAY_HANDLER_COUNT];
extern const char* const kGlobalHandlerNames[GLOBAL_HANDLER_COUNT];

// Kinds of custom events.
enum : uint32_t {
    CUSTOMEVENT_HOSTCALL = 0,    // the host builds the message and calls the handler
    CUSTOMEVENT_PLUGINCALL = 1,  // the plugin pushes its own call
};

using vcCustomFillFn = void (*)(vcState* L, uint32_t id, void* payload);
using vcCustomPushFn = int32_t (*)(vcState* L, uint32_t id, void* payload, int32_t now);
using vcCustomAfterFn = void (*)(vcState* L, uint32_t id, void* payload);
using vcCustomFreeFn = void (*)(vcState* L, uint32_t id, void* payload);

// One custom event; its name follows the record in the same block.
struct vcCustomEvent {
    vcCustomEvent* next;
    const char* name;
    uint32_t id;
    uint32_t kind;  // CUSTOMEVENT_*
    vcHandlerSlot slot;
    vcCustomFillFn fill;    // host call
    vcCustomPushFn push;    // plugin call
    vcCustomAfterFn after;  // plugin call
    vcCustomFreeFn free;    // plugin call: frees a payload
    uint32_t foreign;       // the functions are reached through CallForeignPlugin
};

struct vcHandlerRegistry {
    vcHandlerSlot globalHandlers[GLOBAL_HANDLER_COUNT];
    vcCustomEvent* customEventList = nullptr;  // registration order
};
vcHandlerRegistry* GetHandlerRegistry();
// Every global slot none (the library's open).
void ResetGlobalHandlers();

// The InstallEventHandler command's work on a display (null: the global and
// custom slots only) with the table at
// argument 1 and user data at argument 2 when given. 0 or an error of the
// platform hooks and the shared interval; argument errors are raised.
vcErrorCode InstallEventHandlers(vcState* L, vcDisplay* display);
// The table's entry for the name: a new function reference, -1 (a number:
// remove) or -2 (absent: leave alone). A value of another type raises 1185.
int32_t GetHandlerRef(vcState* L, int tableIndex, const char* name);
// Stores ref in the slot, releasing the old function; the user data as the
// command's second argument says.
void SetHandlerSlot(vcState* L, vcHandlerSlot* slot, int32_t ref);
// Releases both references of the slot and empties it.
void ClearHandlerSlot(vcState* L, vcHandlerSlot* slot);

// The id of a new custom event (tail id + 1, 32 for the first), or 0 when
// the name is taken by a handler name or another custom event, or memory
// is short. functions: [fill] for kind 0, [push, after, free] for kind 1.
uint32_t RegisterCustomEvent(const char* name, uint32_t kind, void* const* functions, uint32_t foreign);
vcCustomEvent* FindCustomEventById(uint32_t id);
// The handler's function reference of the named custom event, -1 when none
// has that name; tag 1 of the list names a word for the user-data reference.
int32_t GetCustomEventHandler(const char* name, const void* tags);
vcHandlerSlot* FindCustomEventSlot(const char* name);
// Frees a queued payload: below 32 with FreeHostMem, a custom event's
// through its free function (plugin-call kind only).
void FreeEventPayload(vcState* L, uint32_t type, void* payload);
// Shutdown: frees every custom event record.
void FreeCustomEvents();
