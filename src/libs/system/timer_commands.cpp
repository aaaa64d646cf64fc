// Timer commands and Wait: thin handlers over timers.h and the clock seam.
#include <cstdint>

#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/switch_arg.h"
#include "display/events/system_clock.h"
#include "libs/system/system_commands.h"
#include "libs/system/system_library.h"
#include "libs/system/timer_objects.h"

namespace {

// Writes *err on success as well, so callers may leave theirs uninitialised; they must test it
// before using the pointer.
vcTimerObject* TimerArg(vcState* L, vcErrorCode* err) {
    vcTimerObject* timer = nullptr;
    *err = FindTimerById(CheckObjectId(L, 1), &timer);
    return timer;
}

// Holds a timer while WaitTimer's sleep runs handlers: a StopTimer from one
// only unlinks it, and the timer is freed here when the wait lets go.
struct TimerPin {
    vcState* L;
    vcTimerObject* timer;
    TimerPin(vcState* state, vcTimerObject* t) : L(state), timer(t) { PinObject(&timer->pin); }
    ~TimerPin() {
        // True means a stop came during the hold and left the freeing to this holder.
        // StopTimerObject has already unlinked the record, so only the free remains.
        if (UnpinObject(&timer->pin)) FreeTimerObject(L, timer);
    }
    // Can be asked even after a StopTimer, because the pin keeps the record allocated until the
    // destructor runs.
    bool Stopped() const { return timer->pin.closed != 0; }
};

enum : int32_t { UNIT_SECONDS = 0, UNIT_MILLISECONDS = 1, UNIT_TICKS = 2 };

}  // namespace

int CmdStartTimer(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    vcTimerObject* timer = nullptr;
    if (vcErrorCode err = StartTimerObject(id.value, id.absent, &timer)) return err;
    return PushNewObjectId(L, timer);
}

int CmdStopTimer(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcErrorCode err;
    vcTimerObject* timer = TimerArg(L, &err);
    if (err) return err;
    StopTimerObject(L, timer);
    return 0;
}

int CmdPauseTimer(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcErrorCode err;
    vcTimerObject* timer = TimerArg(L, &err);
    if (err) return err;
    PauseTimerObject(timer);
    return 0;
}

int CmdResumeTimer(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcErrorCode err;
    vcTimerObject* timer = TimerArg(L, &err);
    if (err) return err;
    ResumeTimerObject(timer);
    return 0;
}

int CmdResetTimer(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    vcErrorCode err;
    vcTimerObject* timer = TimerArg(L, &err);
    if (err) return err;
    ResetTimerObject(timer, static_cast<uint32_t>(OptInteger(L, 2, 0)));
    return 0;
}

int CmdGetTimer(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcErrorCode err;
    vcTimerObject* timer = TimerArg(L, &err);
    if (err) return err;
    PushNumber(L, GetTimerMillis(timer));
    return 1;
}

int CmdWaitTimer(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcErrorCode err;
    vcTimerObject* timer = TimerArg(L, &err);
    if (err) return err;
    // 64 bits keep the subtraction below exact, since the elapsed time can exceed the int32 range.
    // Wanting 1000 at a reading of 400 sleeps 600 ms.
    int64_t wanted = static_cast<int32_t>(CheckInteger(L, 2));
    bool reset = GetStackTop(L) < 3 || ArgIsTrue(L, 3);
    // A paused timer's reading stands still, so there is no moment to wait for.
    if (timer->paused) return ERR_WRONGUSAGE;
    // The destructor also runs on the early return when the sleep fails, so the hold is released
    // on each path.
    TimerPin pin(L, timer);
    int64_t elapsed = GetTimerMillis(timer);
    if (wanted > elapsed) {
        if (vcErrorCode slept = SystemClock().sleepMillis(L, static_cast<int32_t>(wanted - elapsed))) return slept;
    }
    // A timer stopped meanwhile is gone for the script; nothing to restart.
    if (reset && !pin.Stopped()) ResetTimerObject(timer, 0);
    return 0;
}

int CmdWait(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    int64_t duration = static_cast<int32_t>(CheckInteger(L, 1));
    // Ticks are the default, so a plain 50 waits 1000 ms. A unit that is neither seconds nor ticks
    // leaves the duration as milliseconds.
    int32_t unit = OptInteger(L, 2, UNIT_TICKS);
    if (duration < 1) return 0;
    if (unit == UNIT_SECONDS) duration *= 1000;
    else if (unit == UNIT_TICKS) duration *= 20;  // 50 ticks a second
    // The duration is 64 bits wide, so the multiplication can't overflow; the cap makes the
    // narrowing cast below exact.
    if (duration > INT32_MAX) duration = INT32_MAX;
    return SystemClock().sleepMillis(L, static_cast<int32_t>(duration));
}
