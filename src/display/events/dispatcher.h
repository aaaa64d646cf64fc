// The dispatcher: serves the event sources in a fixed order and runs at
// most one script handler per call, keeping its place in the pass so the
// next call goes on with the next event of the same source.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/object_registry.h"

struct vcDisplay;
struct vcEventMessage;
struct vcOSTimer;
struct vcState;

// Where the next call continues.
enum : uint32_t {
    RESUME_NEWPASS = 0,
    RESUME_TIMERS = 1,
    RESUME_SYSTEMEVENTS = 2,
    RESUME_MOUSEMOVE = 3,
    RESUME_STAGEB = 5,
    RESUME_QUEUE = 6,
    RESUME_HOVER = 7,
    RESUME_UDP = 9,
    RESUME_CONNECT = 10,
    RESUME_RECEIVE = 11,
    RESUME_DISCONNECT = 12,
    RESUME_MUSICBUFFER = 13,
    RESUME_PORTMESSAGE = 14,
};

// The custom musics whose FillMusicBuffer handler ran during one
// CheckEvents: each is asked once, so a handler that stops feeding cannot
// keep the passes going for ever.
struct vcServedMusics {
    static constexpr int CAPACITY = 16;
    vcObjectId ids[CAPACITY];
    int count = 0;
};

struct vcDispatchState {
    uint32_t resumeState;
    vcServedMusics* servedMusics;  // during a CheckEvents, else null
    vcOSTimer* timerCursor;   // handed to TakeExpiredTimer; null = the head
    vcEventRecord current;    // the queued event being dispatched (owns its payload)
    void* buttonCursor;
    void* hitButton;
    void* capturedButton;
    vcDisplay* displayCursor;  // of the pointer-movement and hover passes
    void* serverCursor;
    void* connectionCursor;
    void* udpCursor;
    uint32_t noHoverLabels;  // of the current call: no legacy hover labels
};

// The record the event library's open made, or null.
vcDispatchState* GetDispatchState();
// 0 or ERR_MEM.
vcErrorCode CreateDispatchState();
// Frees the record (and a payload it still owns).
void FreeDispatchState(vcState* L);

// Runs the next handler: 0 with msg->kind 0 when a whole pass found
// nothing; 0 or the handler's code with msg->kind set when one ran (the
// table and results stay on the stack); an error code (1003 for a quit
// event); -1 with kind 11 for a label jump. *callbackRan := 1 when a
// main-thread callback ran.
int DispatchEvents(vcState* L, int noHoverLabels, int ignored, int32_t* callbackRan, vcEventMessage* msg);
// Ends the current pass (BreakEventHandler): the next call starts anew.
void BreakDispatchPass(vcState* L);

// Fills msg for the custom event whose id is the queued type: 1, or 0
// when there is none, or its handler is missing (host-call kind).
int PrepareCustomMessage(const vcEventRecord* event, vcEventMessage* msg);
// Fires a custom event at once (results dropped, time stamp now); the
// payload is freed in every case.
vcErrorCode DispatchCustomEventNow(vcState* L, uint32_t id, void* payload);
