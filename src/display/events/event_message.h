// Calling a script handler: the dispatcher describes the event in a
// vcEventMessage, CallEventHandler turns it into the message table the
// handler receives and calls the handler in protected mode.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcCustomEvent;
struct vcDisplay;
struct vcHandlerSlot;
struct vcState;
struct vcEventRecord;

// Message kinds: which keys the table gets.
enum : uint32_t {
    MSGKIND_NONE = 0,
    MSGKIND_BUTTON = 1,
    MSGKIND_KEY = 2,
    MSGKIND_DISPLAY = 3,
    MSGKIND_SIZEWINDOW = 4,
    MSGKIND_MOVEWINDOW = 5,
    MSGKIND_INTERVAL = 6,
    MSGKIND_TIMEOUT = 7,
    MSGKIND_MOUSEMOVE = 8,
    MSGKIND_SOUND = 9,
    MSGKIND_LABELJUMP = 11,
    MSGKIND_MODESWITCH = 12,
    MSGKIND_DROPFILE = 13,
    MSGKIND_CONNECT = 14,
    MSGKIND_DISCONNECT = 15,
    MSGKIND_RECEIVEDATA = 16,
    MSGKIND_RECEIVEUDP = 17,
    MSGKIND_USERMESSAGE = 18,
    MSGKIND_ORIENTATION = 19,
    MSGKIND_FILLMUSICBUFFER = 20,
    MSGKIND_CUSTOM = 21,
    MSGKIND_TOUCH = 22,
    MSGKIND_APPMESSAGE = 23,
    MSGKIND_MENUSELECT = 24,
    MSGKIND_RUNFINISHED = 25,
    MSGKIND_DIRECTORYCHANGED = 26,
    MSGKIND_ACCELEROMETER = 27,
    MSGKIND_GYROSCOPE = 28,
};

constexpr int EVENTMSG_ACTIONSIZE = 64;
constexpr int EVENTMSG_KEYSIZE = 32;

struct vcEventMessage {
    vcDisplay* owner;
    uint32_t kind;  // MSGKIND_*
    void* bgpic;
    void* button;
    int32_t handler;   // registry reference, -1 none
    int32_t userData;  // registry reference, -1 none
    // The object the event is about (timers, samples, musics, videos,
    // running programs, monitors), copied: a timeout is gone while its
    // handler runs.
    vcObjectId object;
    int32_t x, y, p3;
    char action[EVENTMSG_ACTIONSIZE];
    char key[EVENTMSG_KEYSIZE];
    int32_t sampleTime, sampleStarts;
    const char* command;
    const char* text;  // the queued payload: file list, message text, menu item
    int32_t stackBase;
    vcObjectHeader* server;
    vcObjectHeader* connection;
    vcObjectHeader* udpObject;
    int32_t samples, count;
    uint32_t hasId;
    vcObjectId id;
    vcCustomEvent* customEvent;
    void* customPayload;
    double time;  // the queued event's stamp, seconds
};

struct vcEventMessageState {
    double eventTimeBase = 0;     // seconds when the event library opened
    uint32_t inFillMusicBuffer = 0;  // a FillMusicBuffer handler runs
};
vcEventMessageState* GetEventMessageState();

// Builds the message table, calls the handler and returns 0, its error
// code, or ERR_USERABORT when the script asked to end meanwhile. discard 0
// leaves the table and every result on the stack (above msg->stackBase);
// otherwise nothing stays. now: "timestamp" is the time of the call, else
// the event's.
vcErrorCode CallEventHandler(vcState* L, vcEventMessage* msg, int discard, int now);
// Fills msg from a display slot and a queued event: 1, or 0 when the slot
// has no function.
int PrepareDisplayMessage(const vcHandlerSlot* slot, uint32_t kind, const char* action,
                          const vcEventRecord* event, vcEventMessage* msg);
// The FillMusicBuffer handler with the music's id and numbers (a record of
// its own when msg is null).
vcErrorCode CallFillMusicBufferHandler(vcState* L, vcEventMessage* msg, vcObjectId id, int32_t samples,
                                       int32_t count, int discard);
// Copies the action text, cut to the field.
void SetMessageAction(vcEventMessage* msg, const char* action);
// Kind, action, owner and the handler's references (a user-data reference
// of 0 or below counts as none).
void SetMessageHandler(vcEventMessage* msg, uint32_t kind, const char* action, vcDisplay* owner,
                       int32_t handler, int32_t userData);
