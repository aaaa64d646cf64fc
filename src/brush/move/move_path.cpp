// The geometry of a move: the line as one minor coordinate per major
// position, the overshoot zones of the bounce and damped stops, the waves
// and curves of horizontal moves, and the step that walks them.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "brush/move/move_job.h"
#include "core/runtime/memory.h"

namespace {

// Above this many entries a path cannot be allocated anyway.
constexpr int64_t kMaxPathLength = int64_t(INT32_MAX) / int64_t(sizeof(int32_t));

// Saturates rather than wraps, so a coordinate pushed past the 32-bit range stays at its limit
// instead of jumping to the other side.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

bool IsWave(int32_t effect) { return effect == MOVEFX_SINE || effect == MOVEFX_BIGSINE; }
bool IsCurve(int32_t effect) { return effect == MOVEFX_LOWERCURVE || effect == MOVEFX_UPPERCURVE; }

// Walks a path (or, without one, a wave or curve) one step.
void AdvanceOnPath(vcMoveJob* j, int* done) {
    // These are references into the job: writing major or minor moves the object itself, whichever
    // axis is the longer one.
    int32_t& major = j->vertical ? j->y : j->x;
    int32_t& minor = j->vertical ? j->x : j->y;
    const int32_t end = j->vertical ? j->endY : j->endX;
    const int32_t minorEnd = j->vertical ? j->endX : j->endY;
    major = Clamp32(int64_t(major) + j->speed);
    // The index takes the same signed step as major, so the two keep pace along the line. The
    // clamp keeps the read at the bottom inside the array.
    j->pathIndex = std::clamp<int64_t>(j->pathIndex + j->speed, 0, j->pathLength - 1);
    // Distances measured in the direction of travel: in reverse "beyond"
    // means below.
    const int64_t sign = j->reverse ? -1 : 1;
    // The three helpers take offsets from the end point, positive beyond it. They read major by
    // reference, so they see the value after this call's step.
    auto past = [&](int64_t offset) { return sign * (int64_t(major) - end) > offset; };
    auto atOrPast = [&](int64_t offset) { return sign * (int64_t(major) - end) >= offset; };
    auto clampAt = [&](int64_t offset) { major = Clamp32(end + sign * offset); };
    const int64_t s = j->unit;
    // Inside the braking distance each call takes decelStep off the speed. ReduceSpeed stops at 1
    // or -1, so the object still reaches the end.
    if (j->effect == MOVEFX_SMOOTHOUT && sign * (int64_t(end) - major) <= j->decelDistance)
        j->speed = ReduceSpeed(j->speed, j->decelStep, 1);
    switch (j->state) {
    case 0:
        if (!atOrPast(0)) break;
        if (j->effect == MOVEFX_BOUNCE) {
            j->state = 1;
        } else if (j->effect == MOVEFX_DAMPED) {
            // A damped stop runs on past the end with a quarter of the speed taken off, turns at
            // 8s with about half of the rest, and finishes in state 8. A speed of 20 becomes 15,
            // then -8.
            j->state = 7;
            j->speed = ReduceSpeed(j->speed, 4, 0);
        } else {
            major = end;
            *done = 1;
        }
        break;
    // The bounce turns at end + 16s, - 8s, + 4s, - 2s, + s.
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
        static const int32_t kTurns[] = {16, -8, 4, -2, 1};
        const int64_t turn = kTurns[j->state - 1] * s;
        // Odd states turn beyond the end, even ones before it, so the comparison flips with the
        // sign of the turn. With end 500 and s 10, a forward move turns at 660, 420, 540, 480 and
        // 510; the fifth turn leads to state 6.
        const bool turned = turn > 0 ? past(turn) : sign * (int64_t(major) - end) < turn;
        if (turned) {
            clampAt(turn);
            j->speed = -j->speed;
            ++j->state;
        }
        break;
    }
    case 6:
    case 8:
        if (sign * (int64_t(major) - end) <= 0) {
            major = end;
            *done = 1;
        }
        break;
    case 7:
        if (past(8 * s)) {
            clampAt(8 * s);
            j->state = 8;
            j->speed = ReduceSpeed(-j->speed, 2, 0);
        }
        break;
    default: break;
    }
    // The last step takes the exact end coordinate instead of a path entry, so rounding in the
    // path can't leave the object beside its target.
    minor = *done ? minorEnd : j->path[j->pathIndex];
}

void AdvanceOnCurve(vcMoveJob* j, int* done) {
    // A wave needs one call more than its horizontal travel: the call that reaches endX still
    // shows a table height, and this one settles y on endY.
    if (j->state == 9) {
        j->y = j->endY;
        *done = 1;
        return;
    }
    const bool left = j->direction == 6;
    auto stepX = [&] {
        // Speed stays positive here and the direction picks the sign, unlike on a path, where a
        // reverse move has a negative speed.
        const int64_t x = left ? int64_t(j->x) - j->speed : int64_t(j->x) + j->speed;
        j->x = Clamp32(left ? std::max<int64_t>(x, j->endX) : std::min<int64_t>(x, j->endX));
    };
    if (IsWave(j->effect)) {
        j->y = int32_t(j->table[j->phase]);
        j->phase += j->phaseStep;
        // One subtraction is enough as long as phaseStep is no larger than MOVE_SINE_STEPS.
        if (j->phase > MOVE_SINE_STEPS - 1) j->phase -= MOVE_SINE_STEPS;
        stepX();
        if (j->x == j->endX) j->state = 9;
        return;
    }
    j->phase += j->speed;
    stepX();
    // For curves, phase is the distance travelled and table[0] is pi / distance, so the offset
    // follows half a sine arc. Over 600 pixels, phase 299 gives sin(pi / 2) and the full 150
    // pixels.
    const int32_t offset = int32_t(150.0 * std::sin((j->phase + 1) * j->table[0]));
    j->y = j->effect == MOVEFX_LOWERCURVE ? j->endY + offset : j->endY - offset;
    if (j->x == j->endX) {
        j->y = j->endY;
        *done = 1;
    }
}

}  // namespace

// Takes off |d| itself, or with absolute 0 the share |v| / |d|; a relative d of 0 changes nothing.
// The sign survives and the size never falls below 1; a v of 0 gives -1.
int32_t ReduceSpeed(int32_t v, int32_t d, int absolute) {
    const int64_t amount = absolute ? std::abs(int64_t(d)) : (d ? std::abs(int64_t(v)) / std::abs(int64_t(d)) : 0);
    if (v >= 1) return int32_t(std::max<int64_t>(v - amount, 1));
    return int32_t(std::min<int64_t>(v + amount, -1));
}

// A curve needs only its angle per pixel in table[0]. A wave stores finished y positions around
// y1, which AdvanceOnCurve reads out without further arithmetic.
void BuildMoveCurve(vcMoveJob* j, int32_t x1, int32_t y1, int32_t x2, int32_t targetHeight) {
    const int64_t distance = std::abs(int64_t(x2) - x1);
    j->phase = 0;
    if (IsCurve(j->effect)) {
        j->table[0] = M_PI / double(distance);
        return;
    }
    const double amplitude = j->effect == MOVEFX_SINE ? 50 : double(targetHeight / 2);
    for (int k = 0; k < MOVE_SINE_STEPS; ++k) j->table[k] = y1 + amplitude * std::sin(0.08 * (k + 1));
    j->phaseStep = std::max(1, j->unit / 4);
    // The phase comes back to 0 at the end point.
    const int64_t steps = (distance + j->unit - 1) / j->unit;
    // Counts back from the end: a distance of 100 with unit 8 takes 13 steps of phaseStep 2, so
    // the phase starts 26 entries before the wrap. The count assumes that each step covers unit
    // pixels.
    j->phase = int32_t((MOVE_SINE_STEPS - (steps * j->phaseStep) % MOVE_SINE_STEPS) % MOVE_SINE_STEPS);
}

// Fills one minor coordinate per major position from the lower end upwards, whatever the direction
// of travel. Speed must come in positive, since a reverse move negates it at the end. On ERR_MEM
// no array has been allocated.
vcErrorCode BuildMovePath(vcMoveJob* j, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    j->vertical = std::abs(dy) > std::abs(dx);
    const int64_t majorStart = j->vertical ? y1 : x1, majorEnd = j->vertical ? y2 : x2;
    const int64_t minorStart = j->vertical ? x1 : y1, minorEnd = j->vertical ? x2 : y2;
    j->reverse = majorEnd < majorStart;
    const int64_t lo = std::min(majorStart, majorEnd), hi = std::max(majorStart, majorEnd);
    const int64_t s = j->unit;
    const bool bounce = j->effect == MOVEFX_BOUNCE, damped = j->effect == MOVEFX_DAMPED;
    const int64_t extension = bounce ? 24 * s : damped ? 8 * s : 0;
    const int64_t zone = bounce ? (j->reverse ? 16 * s : 8 * s) : damped ? (j->reverse ? 8 * s : 0) : 0;
    const int64_t length = hi + extension - lo + 1;
    if (length > kMaxPathLength) return ERR_MEM;
    j->path = static_cast<int32_t*>(AllocHostMem(size_t(length) * sizeof(int32_t), 0));
    if (!j->path) return ERR_MEM;
    j->pathLength = length;

    const int64_t majorDelta = hi - lo;
    const int64_t minorDelta = std::abs(minorEnd - minorStart);
    // A reverse move's array begins at the end point, so the minor direction is turned round as
    // well.
    const int64_t toward = (j->reverse ? -1 : 1) * (minorEnd - minorStart);
    const int64_t minorStep = j->vertical ? (toward > 0 ? 1 : -1) : (toward < 1 ? -1 : 1);
    int64_t minor = j->reverse ? minorEnd : minorStart;
    int64_t error = 2 * minorDelta - majorDelta;
    int64_t drift = 0;
    const int64_t zoneStart = hi + extension - zone;
    j->path[0] = Clamp32(minor);
    for (int64_t major = lo + 1, i = 1; major <= hi + extension; ++major, ++i) {
        if (error > 0) {
            minor += minorStep;
            error += 2 * (minorDelta - majorDelta);
            // Counts the minor steps made in the last zone of the path, with opposite sign, for
            // the shift below.
            if (major >= zoneStart) drift += minorStep < 0 ? 1 : -1;
        } else {
            error += 2 * minorDelta;
        }
        j->path[i] = Clamp32(minor);
    }
    // Where the walk starts inside the array or the array begins beyond the end point, the line
    // would sit too far along. The shift brings the entry at the starting index back to about
    // minorStart.
    if (drift)
        for (int64_t i = 0; i < length; ++i) j->path[i] = Clamp32(int64_t(j->path[i]) + drift);
    const int64_t lead = bounce ? 8 * s : 0;
    if (j->reverse) {
        // The lead makes the furthest overshoot fit: a reverse bounce meets its end at index 16s
        // and its first turn at index 0. Forward, the first turn falls on the last entry.
        j->pathIndex = std::max<int64_t>(length - 1 - lead, 0);
        j->speed = -j->speed;
    } else {
        j->pathIndex = std::min(lead, length - 1);
    }
    return 0;
}

void AdvanceMove(vcMoveJob* j, int* done) {
    *done = 0;
    if (j->path) AdvanceOnPath(j, done);
    else AdvanceOnCurve(j, done);
}
