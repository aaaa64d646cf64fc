/*
 * Builds the table a script handler receives and calls the handler with it. A caller prepares a
 * vcEventMessage, through PrepareDisplayMessage for a queued event or SetMessageHandler directly,
 * and passes it to CallEventHandler. That pushes the function and a new table, lets FillTable add
 * the fields of the message's kind, then adds action, user data and time stamp and makes a
 * protected call. Custom events of the plugin call kind go another way: the plugin pushes its own
 * function and arguments. One static state keeps the time base and the mark for a running music
 * buffer handler.
 */
#include "display/events/event_message.h"

#include <cstring>

#include "core/host/foreign.h"
#include "core/host/time.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/table_fields.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "core/vm/interp.h"
#include "display/display_input.h"
#include "display/events/buttons.h"
#include "display/events/handler_registry.h"
#include "platform/run_request.h"
#include "surface/display.h"

namespace {

vcEventMessageState& State() {
    static vcEventMessageState state;
    return state;
}

vcObjectId DisplayId(const vcDisplay* d) { return d ? GetObjectHeaderId(d) : vcObjectId{0, nullptr}; }

// Bits 16..23 with bit 31 as the script's MOD* constants.
int32_t ModifierBits(uint32_t q) {
    // Entry i belongs to bit 16 + i. The qualifier word has the command keys before the control
    // keys, the script constants the other way round, hence 64 and 128 before 16 and 32. For
    // 0x80410000, bits 16 and 22 give 1 + 16 = 17.
    static const uint32_t kValues[8] = {1, 2, 4, 8, 64, 128, 16, 32};
    int32_t mods = 0;
    // Without bit 31 the other bits don't count, and the result is 0.
    if (!(q & 0x80000000u)) return 0;
    for (int i = 0; i < 8; ++i)
        if (q & (1u << (16 + i))) mods |= int32_t(kValues[i]);
    return mods;
}

// The names of a drop list at [0], [1], ... and their number.
void SetDropFiles(vcState* L, const char* list) {
    NewTable(L);
    int n = 0;
    // Each name ends with a zero byte and an empty name ends the list: "a", "b", "" gives [0] =
    // "a", [1] = "b" and a count of 2. A null list gives an empty table and 0.
    for (const char* p = list; p && *p; p += std::strlen(p) + 1) {
        PushString(L, p);
        SetTableIndexRaw(L, -2, n++);
    }
    PushString(L, "dropfiles");
    // The finished list is already on top, so the key is slipped beneath it to get the key, value
    // order SetTable expects. The message table is then at -3.
    InsertValue(L, -2);
    SetTable(L, -3);
    SetTableFieldInt(L, "numdropfiles", n);
}

// "command", "args", "rawargs", "argc" of a port message. 0 or ERR_MEM.
vcErrorCode SetPortMessage(vcState* L, const char* text) {
    // The first blank ends the command. A text without a blank has no arguments and argc 0.
    const char* blank = std::strchr(text, ' ');
    if (!blank) {
        SetTableFieldString(L, "command", text);
        SetTableFieldString(L, "args", "");
        SetTableFieldString(L, "rawargs", "");
        SetTableFieldInt(L, "argc", 0);
        return 0;
    }
    PushString(L, "command");
    PushLString(L, text, size_t(blank - text));
    SetTable(L, -3);
    const char* raw = blank + 1;
    SetTableFieldString(L, "rawargs", raw);
    size_t n = std::strlen(raw);
    // Quotes are dropped and other characters map to one byte each, so the output can't be longer
    // than the raw text.
    char* args = static_cast<char*>(AllocHostMem(n + 1, 1));
    if (!args) return ERR_MEM;
    size_t out = 0;
    // Starts at 1 because a blank was found, so "run " counts one empty argument. Two blanks in a
    // row likewise give an empty one between them.
    int32_t argc = 1;
    bool quoted = false;
    for (size_t i = 0; i < n; ++i) {
        char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            // Arguments are parted by zero bytes in one string; a blank inside quotes is kept. For
            // run "a b" c the raw text is "a b" c, args is a b, a zero byte, then c, and argc is
            // 2.
            args[out++] = '\0';
            ++argc;
        } else {
            args[out++] = c;
        }
    }
    PushString(L, "args");
    // Pushed with its length, because a plain C string would end at the first zero byte between
    // arguments.
    PushLString(L, args, out);
    SetTable(L, -3);
    FreeHostMem(args);
    SetTableFieldInt(L, "argc", argc);
    return 0;
}

// The kind's keys on the table at the stack top. 0 or ERR_MEM.
vcErrorCode FillTable(vcState* L, vcEventMessage* msg) {
    vcDisplay* d = msg->owner;
    // Puts the id in the table and also in the message, where it remains for the caller after the
    // handler has run. Kinds that don't set an id leave hasId at 0.
    auto id = [&](vcObjectId value) {
        msg->hasId = 1;
        msg->id = value;
        SetTableFieldObjectId(L, "id", value);
    };
    switch (msg->kind) {
    case MSGKIND_BUTTON:
        SetButtonMessageFields(L, msg);
        msg->hasId = 1;
        msg->id = static_cast<const vcBGPicButton*>(msg->button)->id;
        break;
    case MSGKIND_KEY:
        SetTableFieldString(L, "key", msg->key);
        id(DisplayId(d));
        // Only the two raw key actions carry modifiers, and they are read from the display at this
        // moment, not from the queued event.
        if (d && (std::strcmp(msg->action, "OnRawKeyDown") == 0 || std::strcmp(msg->action, "OnRawKeyUp") == 0))
            SetTableFieldInt(L, "modifiers", ModifierBits(GetDisplayQualifiers(d)));
        break;
    case MSGKIND_DISPLAY:
        id(DisplayId(d));
        break;
    case MSGKIND_SIZEWINDOW: {
        // Scripts get the size without the display's scaling: 1600 pixels at a factor of 2.0 are
        // reported as 800. A factor that isn't positive counts as 1.0.
        double f = d && d->scaleFactor > 0 ? d->scaleFactor : 1.0;
        SetTableFieldInt(L, "width", d ? int32_t(d->width / f) : 0);
        SetTableFieldInt(L, "height", d ? int32_t(d->height / f) : 0);
        id(DisplayId(d));
        break;
    }
    case MSGKIND_MOVEWINDOW:
        SetTableFieldInt(L, "x", d ? d->x : 0);
        SetTableFieldInt(L, "y", d ? d->y : 0);
        id(DisplayId(d));
        break;
    case MSGKIND_INTERVAL:
    case MSGKIND_TIMEOUT:
        id(msg->object);
        break;
    case MSGKIND_MOUSEMOVE:
        SetTableFieldInt(L, "x", d ? GetDisplayMouseX(d) : 0);
        SetTableFieldInt(L, "y", d ? GetDisplayMouseY(d) : 0);
        id(DisplayId(d));
        break;
    case MSGKIND_SOUND:
        // The ends of music and video pass on just the id; the other sound actions add the time
        // and the number of starts.
        if (std::strcmp(msg->action, "OnMusicEnd") != 0 && std::strcmp(msg->action, "OnVideoEnd") != 0) {
            SetTableFieldInt(L, "time", msg->sampleTime);
            SetTableFieldInt(L, "starts", msg->sampleStarts);
        }
        id(msg->object);
        break;
    case MSGKIND_MODESWITCH:
        SetTableFieldInt(L, "mode", d && d->fullscreenActive ? 2 : 1);
        SetTableFieldInt(L, "width", d ? d->width : 0);
        SetTableFieldInt(L, "height", d ? d->height : 0);
        id(DisplayId(d));
        break;
    case MSGKIND_DROPFILE:
        id(DisplayId(d));
        SetTableFieldInt(L, "x", msg->x);
        SetTableFieldInt(L, "y", msg->y);
        SetDropFiles(L, msg->text);
        break;
    case MSGKIND_CONNECT:
        SetTableFieldObjectId(L, "serverid", msg->server ? GetObjectHeaderId(msg->server) : vcObjectId{});
        SetTableFieldObjectId(L, "clientid", msg->connection ? GetObjectHeaderId(msg->connection) : vcObjectId{});
        break;
    case MSGKIND_DISCONNECT:
    case MSGKIND_RECEIVEDATA:
        id(msg->connection ? GetObjectHeaderId(msg->connection) : vcObjectId{});
        break;
    case MSGKIND_RECEIVEUDP:
        id(msg->udpObject ? GetObjectHeaderId(msg->udpObject) : vcObjectId{});
        break;
    case MSGKIND_USERMESSAGE:
        return SetPortMessage(L, msg->command ? msg->command : "");
    case MSGKIND_ORIENTATION:
        id(DisplayId(d));
        // No orientation sensor on this platform.
        SetTableFieldInt(L, "orientation", 0);
        break;
    case MSGKIND_FILLMUSICBUFFER:
        id(msg->object);
        SetTableFieldInt(L, "samples", msg->samples);
        SetTableFieldInt(L, "count", msg->count);
        break;
    case MSGKIND_APPMESSAGE: {
        const char* text = msg->text ? msg->text : "";
        SetTableFieldString(L, "message", text);
        // The sender follows the message's terminator in the same block, so a non-null text must
        // hold two strings back to back.
        SetTableFieldString(L, "sender", msg->text ? text + std::strlen(text) + 1 : "");
        break;
    }
    case MSGKIND_MENUSELECT:
        id(DisplayId(d));
        SetTableFieldString(L, "item", msg->text ? msg->text : "");
        SetTableFieldInt(L, "selected", msg->p3);
        break;
    case MSGKIND_RUNFINISHED: {
        auto* run = static_cast<const vcRunRequest*>(msg->object.pointer);
        SetTableFieldString(L, "program", run && run->program ? run->program : "");
        SetTableFieldString(L, "args", run && run->arguments ? run->arguments : "");
        // userValue is a registry reference, and -1 means the run was started without user data.
        if (run && run->userValue != -1) {
            PushString(L, "runuserdata");
            GetTableIndexRaw(L, VM_REGISTRYINDEX, run->userValue);
            SetTable(L, -3);
        }
        break;
    }
    case MSGKIND_DIRECTORYCHANGED:
        id(msg->object);
        break;
    default:
        break;
    }
    return 0;
}

// The result of push decides: 0 or more is the argument count of the function it left on the
// stack, -1 means there is nothing to call, and anything lower is a negated error code, so -5
// returns error 5. The after function runs in all of these cases, also when the call failed.
vcErrorCode CallPluginPush(vcState* L, vcEventMessage* msg, int now) {
    vcCustomEvent* e = msg->customEvent;
    int32_t n;
    if (e->foreign) n = int32_t(CallForeignPlugin(reinterpret_cast<void*>(e->push), 4, L, e->id, msg->customPayload, now));
    else n = e->push(L, e->id, msg->customPayload, now);
    vcErrorCode result = 0;
    if (n >= 0) result = ProtectedCall(L, n, 0, 0);
    else if (n != -1) result = -n;
    if (e->foreign) CallForeignPlugin(reinterpret_cast<void*>(e->after), 3, L, e->id, msg->customPayload);
    else if (e->after) e->after(L, e->id, msg->customPayload);
    return result;
}

}  // namespace

vcEventMessageState* GetEventMessageState() { return &State(); }

void SetMessageAction(vcEventMessage* msg, const char* action) {
    // A null action becomes the empty string, and a long one is cut to fit the array.
    CopyStringBounded(msg->action, sizeof msg->action, action ? action : "");
}

// Sets only what is common to all kinds; the fields of a kind, such as object or text, are left to
// the caller. A userData of 0 or less is stored as -1, which CallEventHandler reads as none.
void SetMessageHandler(vcEventMessage* msg, uint32_t kind, const char* action, vcDisplay* owner,
                       int32_t handler, int32_t userData) {
    SetMessageAction(msg, action);
    msg->kind = kind;
    msg->owner = owner;
    msg->handler = handler;
    msg->userData = userData > 0 ? userData : -1;
}

// With `discard` the stack ends as it began. Without it, a handler's results stay above stackBase
// for the caller, who has to remove them.
vcErrorCode CallEventHandler(vcState* L, vcEventMessage* msg, int discard, int now) {
    msg->stackBase = GetStackTop(L);
    msg->hasId = 0;
    vcErrorCode result;
    if (msg->kind == MSGKIND_CUSTOM && msg->customEvent->kind == CUSTOMEVENT_PLUGINCALL) {
        result = CallPluginPush(L, msg, now);
    } else {
        GetTableIndexRaw(L, VM_REGISTRYINDEX, msg->handler);
        NewTable(L);
        if (msg->kind == MSGKIND_CUSTOM) {
            vcCustomEvent* e = msg->customEvent;
            if (e->foreign) CallForeignPlugin(reinterpret_cast<void*>(e->fill), 3, L, e->id, msg->customPayload);
            else if (e->fill) e->fill(L, e->id, msg->customPayload);
        } else if (vcErrorCode err = FillTable(L, msg)) {
            // Removes the function and the half-filled table; the handler isn't called.
            SetStackTop(L, msg->stackBase);
            return err;
        }
        SetTableFieldString(L, "action", msg->action);
        if (msg->userData != -1) {
            PushString(L, "userdata");
            GetTableIndexRaw(L, VM_REGISTRYINDEX, msg->userData);
            SetTable(L, -3);
        }
        // A queued event keeps the time it was stamped with, however late its handler runs; `now`
        // is for calls that have no such stamp.
        double stamp = now ? GetTimeSeconds() : msg->time;
        SetTableFieldNumber(L, "timestamp", stamp - State().eventTimeBase);
        if (!discard) {
            PushValue(L, -1);
            // The call consumes the function and the table, so a second reference goes beneath
            // both. Afterwards the caller finds the table at stackBase + 1 and the results from
            // stackBase + 2.
            InsertValue(L, msg->stackBase + 1);
        }
        // Restored, not cleared: the handler may run the dispatcher, which
        // calls handlers nested in this one.
        const uint32_t wasInFillMusicBuffer = State().inFillMusicBuffer;
        if (msg->kind == MSGKIND_FILLMUSICBUFFER) State().inFillMusicBuffer = 1;
        SetRuntimeAttrs(L, RTATTR_CALLBACKDEPTH, 1u, 0u);
        // An error in the script comes back as a result, so the lines after the call still restore
        // the state set for it.
        result = ProtectedCall(L, 1, discard ? 0 : -1, 0);
        SetRuntimeAttrs(L, RTATTR_CALLBACKDEPTH, 0u, 0u);
        State().inFillMusicBuffer = wasInFillMusicBuffer;
    }
    if (discard) SetStackTop(L, msg->stackBase);
    if (result) return result;
    // A handler that succeeded but asked to quit yields ERR_USERABORT, so the caller stops; a
    // handler's own error takes precedence.
    return IsQuitRequested() ? ERR_USERABORT : 0;
}

int PrepareDisplayMessage(const vcHandlerSlot* slot, uint32_t kind, const char* action,
                          const vcEventRecord* event, vcEventMessage* msg) {
    // With no handler installed the message is left untouched, and 0 tells the caller to skip the
    // call.
    if (!IsHandlerSet(*slot)) return 0;
    SetMessageHandler(msg, kind, action, event->owner, slot->function, slot->userData);
    // Points into the event's payload without copying, so the payload must stay alive until the
    // handler has been called. Kinds that carry no text simply don't read it.
    msg->text = static_cast<const char*>(event->payload);
    msg->x = int32_t(event->param1);
    msg->y = int32_t(event->param2);
    msg->p3 = int32_t(event->param3);
    msg->time = event->stamp;
    return 1;
}

vcErrorCode CallFillMusicBufferHandler(vcState* L, vcEventMessage* msg, vcObjectId id, int32_t samples,
                                       int32_t count, int discard) {
    vcEventMessage own{};
    // Callers that don't need the message afterwards pass null and a local one serves for the
    // call.
    if (!msg) msg = &own;
    const vcHandlerSlot& slot = GetHandlerRegistry()->globalHandlers[GLOBAL_FILLMUSICBUFFER];
    SetMessageHandler(msg, MSGKIND_FILLMUSICBUFFER, "FillMusicBuffer", nullptr, slot.function, slot.userData);
    msg->object = id;
    msg->samples = samples;
    msg->count = count;
    // Tested only after the message is filled, so a caller's message has its fields even when
    // there is no handler and the result is 0.
    if (!IsHandlerSet(slot)) return 0;
    return CallEventHandler(L, msg, discard, 1);
}
