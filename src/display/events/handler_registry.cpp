/*
 * Stores the script functions that events call, as registry references in display slots, global
 * slots and one slot per custom event. Installing walks the slots, looks each name up in the
 * script's table through GetHandlerRef and hands the result to SetHandlerSlot, so the slot then
 * owns the reference. Afterwards the changes are passed on: to the display adapter, to the shared
 * interval the network handlers need, and to the runtime attributes. Custom events form one list
 * and their ids double as event types, so queued payloads must be freed before FreeCustomEvents
 * drops the records.
 */
#include "display/events/handler_registry.h"

#include <cstring>
#include <string>

#include "core/abi/vcplugin.h"
#include "core/host/foreign.h"
#include "core/runtime/hooks.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/buffer.h"
#include "core/vm/value.h"
#include "platform/timers.h"
#include "surface/display.h"
#include "surface/display_adapter.h"

// InstallEventHandlers pairs entry i with handlers[i], so the order must match the HANDLER_
// constants: "ondropfile" is entry 17 and HANDLER_ONDROPFILE is 17.
const char* const kDisplayHandlerNames[DISPLAY_HANDLER_COUNT] = {
    "onkeydown", "onkeyup", "onmousemove", "closewindow", "movewindow", "sizewindow",
    "activewindow", "inactivewindow", "hidewindow", "showwindow", "onmousedown", "onmouseup",
    "onrightmousedown", "onrightmouseup", "onwheeldown", "onwheelup", "modeswitch", "ondropfile",
    "clipboardchange", "onmidmousedown", "onmidmouseup", "orientationchange", "showkeyboard",
    "hidekeyboard", "hotkey", "trayicon", "ontouch", "onapplicationmessage", "onmenuselect",
    "ondockyclick", "vanillakey", "onrawkeydown", "onrawkeyup", "onaccelerometer", "ongyroscope",
};

// Paired by index with the GLOBAL_ constants in the same way.
const char* const kGlobalHandlerNames[GLOBAL_HANDLER_COUNT] = {
    "onsampleloop", "onsampleend", "onmusicend", "onarexx", "onconnect", "ondisconnect",
    "onreceivedata", "onreceiveudpdata", "onvideoend", "onusermessage", "fillmusicbuffer",
    "runfinished", "directorychanged",
};

namespace {

// Equals the value of an empty slot, so SetHandlerSlot can store it as it stands.
constexpr int32_t REF_REMOVE = -1;
// Must not end up in a slot; ApplyTable filters it out.
constexpr int32_t REF_LEAVE = -2;
// Has to agree with EVENTTYPE_FIRSTCUSTOM: FreeEventPayload takes a lower type for a built-in
// event and frees its payload with FreeHostMem.
constexpr uint32_t CUSTOMEVENT_FIRSTID = 32;

// Runtime attributes that tell the sound and video libraries which end
// events the script handles.
enum : uint32_t {
    RTATTR_HANDLESSAMPLELOOP = 12,
    RTATTR_HANDLESSAMPLEEND = 13,
    RTATTR_HANDLESMUSICEND = 18,
    RTATTR_HANDLESVIDEOEND = 23,
};

using vcAdapterSetDisplayAttributesFn = int32_t (*)(void* handle, vcTagItem* tags);

vcHandlerRegistry& Registry() {
    static vcHandlerRegistry registry = [] {
        vcHandlerRegistry r;
        for (vcHandlerSlot& s : r.globalHandlers) s = {-1, -1};
        return r;
    }();
    return registry;
}

// Only values above 0 are held references. The reset to -1 makes a second call on the same field
// do nothing.
void ReleaseIfSet(vcState* L, int32_t* ref) {
    if (*ref > 0) ReleaseRef(L, VM_REGISTRYINDEX, *ref);
    *ref = -1;
}

// The four network handlers share one interval user, so all that counts is whether at least one of
// them is set.
bool AnyNetworkHandler() {
    const vcHandlerSlot* g = Registry().globalHandlers;
    return IsHandlerSet(g[GLOBAL_ONCONNECT]) || IsHandlerSet(g[GLOBAL_ONDISCONNECT]) ||
           IsHandlerSet(g[GLOBAL_ONRECEIVEDATA]) || IsHandlerSet(g[GLOBAL_ONRECEIVEUDPDATA]);
}

void ApplyTable(vcState* L, vcHandlerSlot* slot, const char* name) {
    int32_t ref = GetHandlerRef(L, 1, name);
    if (ref != REF_LEAVE) SetHandlerSlot(L, slot, ref);
}

// Ignores case because GetHandlerRef lowers names before the lookup: "MyEvent" and "myevent" would
// read the same table key.
bool NameTaken(const char* name) {
    for (const char* n : kDisplayHandlerNames)
        if (CompareNoCase(n, name) == 0) return true;
    for (const char* n : kGlobalHandlerNames)
        if (CompareNoCase(n, name) == 0) return true;
    for (vcCustomEvent* e = Registry().customEventList; e; e = e->next)
        if (CompareNoCase(e->name, name) == 0) return true;
    return false;
}

vcCustomEvent* FindCustomEventByName(const char* name) {
    for (vcCustomEvent* e = Registry().customEventList; e; e = e->next)
        if (CompareNoCase(e->name, name) == 0) return e;
    return nullptr;
}

// A display adapter hears of a changed OnDropFile handler through the
// hooks; the built-in back end reads the slot itself.
vcErrorCode TellPlatform(vcState* L, vcDisplay* display, int32_t oldDrop) {
    const vcHandlerSlot& drop = display->handlers[HANDLER_ONDROPFILE];
    // Nothing to tell when the reference is unchanged, no adapter is installed or the display has
    // no window handle.
    if (drop.function == oldDrop || !HasDisplayAdapter() || !display->windowHandle) return 0;
    return static_cast<vcErrorCode>(CallHooks(L, HOOK_EVENTHANDLER, display->windowHandle, IsHandlerSet(drop) ? 1 : 0));
}

}  // namespace

vcHandlerRegistry* GetHandlerRegistry() { return &Registry(); }

void ResetGlobalHandlers() {
    for (vcHandlerSlot& s : Registry().globalHandlers) s = {-1, -1};
}

// Looks up the lower-case form of the name, so the script's keys must be lower case; only A to Z
// are folded. Absent and number entries are popped again, which leaves the stack as it was for the
// next name.
int32_t GetHandlerRef(vcState* L, int tableIndex, const char* name) {
    // Sized to the name: custom event names have no bound.
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    PushLString(L, lower.data(), lower.size());
    GetTable(L, tableIndex);
    int type = GetValueType(L, -1);
    if (type == VMT_NIL) {
        SetStackTop(L, -2);
        return REF_LEAVE;
    }
    if (type == VMT_NUMBER) {
        SetStackTop(L, -2);
        return REF_REMOVE;
    }
    // Raises instead of returning, so slots handled earlier in the same InstallEventHandlers call
    // keep their new handlers.
    CheckFunction(L, -1);
    return CreateRef(L, VM_REGISTRYINDEX);
}

// The slot takes over ref; the caller must not release it.
void SetHandlerSlot(vcState* L, vcHandlerSlot* slot, int32_t ref) {
    ReleaseIfSet(L, &slot->function);
    slot->function = ref;
    // Counts the command's own arguments, so nothing extra may be left on the stack at this point.
    bool userDataGiven = GetStackTop(L) >= 2;
    // A new function without user data keeps the old user data; a removal goes on and releases it.
    if (!userDataGiven && ref != REF_REMOVE) return;
    ReleaseIfSet(L, &slot->userData);
    if (userDataGiven) {
        // Every slot gets its own reference to the value, so releasing one slot leaves the user
        // data of the others alive.
        PushValue(L, 2);
        slot->userData = CreateRef(L, VM_REGISTRYINDEX);
    }
}

void ClearHandlerSlot(vcState* L, vcHandlerSlot* slot) {
    ReleaseIfSet(L, &slot->function);
    ReleaseIfSet(L, &slot->userData);
}

vcErrorCode InstallEventHandlers(vcState* L, vcDisplay* display) {
    // Read before the tables are applied, for the comparison in TellPlatform. A new reference is
    // created while the old one is still held, so replacing a handler also counts as a change.
    int32_t oldDrop = display ? display->handlers[HANDLER_ONDROPFILE].function : -1;
    bool networkBefore = AnyNetworkHandler();
    CheckTable(L, 1);
    if (display)
        for (int i = 0; i < DISPLAY_HANDLER_COUNT; ++i) ApplyTable(L, &display->handlers[i], kDisplayHandlerNames[i]);
    vcHandlerRegistry& r = Registry();
    for (int i = 0; i < GLOBAL_HANDLER_COUNT; ++i) ApplyTable(L, &r.globalHandlers[i], kGlobalHandlerNames[i]);
    for (vcCustomEvent* e = r.customEventList; e; e = e->next) ApplyTable(L, &e->slot, e->name);

    if (display) {
        display->closeRequest = IsHandlerSet(display->handlers[HANDLER_CLOSEWINDOW]) ? 1 : 0;
        if (vcErrorCode err = TellPlatform(L, display, oldDrop)) return err;
        // The adapter gets closeRequest as tag 1; the zero tag ends the list.
        if (HasDisplayAdapter() && display->windowHandle) {
            vcTagItem tags[] = {{1, display->closeRequest}, {0, 0}};
            CallDisplayAdapter<vcAdapterSetDisplayAttributesFn>(DISPLAYENTRY_SETDISPLAYATTRIBUTES,
                                                                display->windowHandle, tags);
        }
    }
    bool networkNow = AnyNetworkHandler();
    // Only the change between no network handler and some adds or removes the user, which keeps
    // the two calls paired. Adding OnReceiveData while OnConnect is set adds no second user.
    if (networkNow && !networkBefore) {
        if (vcErrorCode err = AddIntervalUser(L, 1)) return err;
    } else if (!networkNow && networkBefore) {
        if (vcErrorCode err = RemoveIntervalUser(L, 1)) return err;
    }
    const vcHandlerSlot* g = r.globalHandlers;
    // Sent on each successful install, also without a display, as name and value pairs ended by 0.
    SetRuntimeAttrs(L, RTATTR_HANDLESSAMPLELOOP, uint32_t(IsHandlerSet(g[GLOBAL_ONSAMPLELOOP])),
                    RTATTR_HANDLESSAMPLEEND, uint32_t(IsHandlerSet(g[GLOBAL_ONSAMPLEEND])),
                    RTATTR_HANDLESMUSICEND, uint32_t(IsHandlerSet(g[GLOBAL_ONMUSICEND])),
                    RTATTR_HANDLESVIDEOEND, uint32_t(IsHandlerSet(g[GLOBAL_ONVIDEOEND])), 0u);
    return 0;
}

uint32_t RegisterCustomEvent(const char* name, uint32_t kind, void* const* functions, uint32_t foreign) {
    if (!name || !functions || NameTaken(name)) return 0;
    size_t n = std::strlen(name) + 1;
    // One block holds the record and, right behind it, the name with its terminator, so a single
    // free releases both. The memory must come back cleared: next is not assigned below, and list
    // walks stop at a null next.
    auto* e = static_cast<vcCustomEvent*>(AllocHostMem(sizeof(vcCustomEvent) + n, 1));
    if (!e) return 0;
    char* text = reinterpret_cast<char*>(e + 1);
    std::memcpy(text, name, n);
    e->name = text;
    e->kind = kind;
    e->slot = {-1, -1};
    e->foreign = foreign;
    if (kind == CUSTOMEVENT_PLUGINCALL) {
        e->push = reinterpret_cast<vcCustomPushFn>(functions[0]);
        e->after = reinterpret_cast<vcCustomAfterFn>(functions[1]);
        e->free = reinterpret_cast<vcCustomFreeFn>(functions[2]);
    } else {
        e->fill = reinterpret_cast<vcCustomFillFn>(functions[0]);
    }
    vcCustomEvent** link = &Registry().customEventList;
    // The walk ends at the tail's link and leaves its id plus 1: an empty list gives 32, a tail
    // with id 33 gives 34.
    uint32_t id = CUSTOMEVENT_FIRSTID;
    while (*link) {
        id = (*link)->id + 1;
        link = &(*link)->next;
    }
    e->id = id;
    *link = e;
    return id;
}

vcCustomEvent* FindCustomEventById(uint32_t id) {
    for (vcCustomEvent* e = Registry().customEventList; e; e = e->next)
        if (e->id == id) return e;
    return nullptr;
}

// The value of tag 1 is the address of an int32_t. It is left unwritten when no event has the
// name.
int32_t GetCustomEventHandler(const char* name, const void* tags) {
    vcCustomEvent* e = name ? FindCustomEventByName(name) : nullptr;
    if (!e) return -1;
    for (auto* t = static_cast<const vcTagItem*>(tags); t && t->tag; ++t)
        if (t->tag == 1 && t->value) *reinterpret_cast<int32_t*>(t->value) = e->slot.userData;
    return e->slot.function;
}

vcHandlerSlot* FindCustomEventSlot(const char* name) {
    vcCustomEvent* e = name ? FindCustomEventByName(name) : nullptr;
    return e ? &e->slot : nullptr;
}

// For a custom event the record supplies the free function. With an unknown id, a host-call event
// or no free function the payload is left alone.
void FreeEventPayload(vcState* L, uint32_t type, void* payload) {
    if (!payload) return;
    if (type < EVENTTYPE_FIRSTCUSTOM) {
        FreeHostMem(payload);
        return;
    }
    vcCustomEvent* e = FindCustomEventById(type);
    if (!e || e->kind != CUSTOMEVENT_PLUGINCALL || !e->free) return;
    if (e->foreign) CallForeignPlugin(reinterpret_cast<void*>(e->free), 3, L, type, payload);
    else e->free(L, type, payload);
}

// The head moves on before its record is freed, so the list is consistent throughout and empty at
// the end.
void FreeCustomEvents() {
    vcHandlerRegistry& r = Registry();
    while (vcCustomEvent* e = r.customEventList) {
        r.customEventList = e->next;
        FreeHostMem(e);
    }
}
