// Stop-watch objects (type TIMER, 53): the milliseconds since a timer was
// started or reset, with pause and resume. Records live in the system
// library's timer list, registered with the object registry; their clock is
// the system clock seam.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/host/time.h"
#include "core/runtime/object_pins.h"
#include "core/runtime/object_registry.h"

struct vcState;

struct vcTimerObject : vcObjectHeader {
    vcTimeVal start;   // clock reading when it last started running; 0 while paused
    vcTimeVal offset;  // time accumulated before the start
    uint32_t paused;
    vcObjectPin pin;   // held by WaitTimer while its sleep serves handlers
};

struct vcTimerObjectState {
    vcObjectList timerList;
};
vcTimerObjectState* GetTimerObjectState();

// With a number id of an existing timer, restarts that record (its place
// and object data stay); otherwise appends a new running timer: the number,
// or with automatic set the record's own address. 0 or ERR_MEM.
vcErrorCode StartTimerObject(int32_t number, int automatic, vcTimerObject** out);
// 0; ERR_FINDTIMER (the number as %d) for a number id, ERR_FINDARRAY for an
// automatic id.
vcErrorCode FindTimerById(vcObjectId id, vcTimerObject** out);
// Unlinks the timer; frees it with its object data unless a holder has it
// pinned (the holder frees it when it lets go).
void StopTimerObject(vcState* L, vcTimerObject* timer);
void FreeTimerObject(vcState* L, vcTimerObject* timer);
// Shutdown: every timer with its object data, pinned or not.
void FreeAllTimerObjects(vcState* L);

void PauseTimerObject(vcTimerObject* timer);
void ResumeTimerObject(vcTimerObject* timer);
// Running again, reading `ms` at once.
void ResetTimerObject(vcTimerObject* timer, uint32_t ms);
// Elapsed milliseconds: now - start + offset, or offset while paused.
uint32_t GetTimerMillis(const vcTimerObject* timer);
