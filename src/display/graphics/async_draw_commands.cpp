/*
 * Lets scripts drive an async draw by its id: advance it, finish it or cancel it. A call without a
 * frame number takes one step; a number goes through GoToFrame, which picks a step, a jump or
 * nothing. The record's state links the calls, as nonzero means finished.
 */
#include "display/graphics/async_draw_commands.h"

#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/display_commands.h"
#include "display/graphics/refresh_commands.h"
#include "scene/async_draw.h"
#include "surface/display.h"

namespace {

int PushState(vcState* L, uint32_t finished) {
    PushNumber(L, finished ? 1 : 0);
    return 1;
}

// AsyncDrawFrame with a frame number: step, jump, or finish.
int GoToFrame(vcState* L, vcAsyncDraw* a, int32_t frame) {
    // Negative numbers and 0 all become 0, which asks for the next step.
    if (frame < 1) frame = 0;
    const intptr_t total = QueryAsyncDraw(a, ASYNCQUERY_FRAMECOUNT, nullptr);
    const intptr_t current = QueryAsyncDraw(a, ASYNCQUERY_CURRENTFRAME, nullptr);
    if (frame > total || frame == 0) {
        if (a->state) {
            if (vcErrorCode err = StepAsyncDraw(L, a, 1)) return err;
            return PushState(L, 1);
        }
        if (frame > total) return ERR_ANIMFRAME;
    }
    if (frame == current) return PushState(L, 0);
    // With 10 frames and frame 4 current, 5 takes a step, 9 jumps, 10 jumps and sets the state to
    // finished, and 11 gives ERR_ANIMFRAME unless the draw has already finished.
    if (frame == 0 || frame == current + 1) {
        if (vcErrorCode err = StepAsyncDraw(L, a, 0)) return err;
        return PushState(L, 0);
    }
    int32_t target = frame;
    if (vcErrorCode err = vcErrorCode(QueryAsyncDraw(a, ASYNCQUERY_JUMP, &target))) return err;
    if (GetDisplayListState()->currentDisplay->outputKind == OUTPUTKIND_BGPIC) {
        void* layer = nullptr;
        QueryAsyncDraw(a, ASYNCQUERY_LAYER, &layer);
    } else {
        QueryAsyncDraw(a, ASYNCQUERY_REDRAW, nullptr);
    }
    a->state = frame == total ? 1 : 0;
    return PushState(L, a->state);
}

}  // namespace

int CmdAsyncDrawFrame(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    vcIntArg frame;
    CheckIntArgOpt(&frame, L, 2);
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    if (vcErrorCode err = CheckOutputSelection(d, 0)) return err;
    vcAsyncDraw* a;
    if (vcErrorCode err = FindAsyncDraw(id, &a)) return err;
    if (a->display != d) return ERR_ADFWRONGDISP;
    if (frame.absent) {
        // Read before the step: if this step ends the draw, the script still gets 0 now and 1 on
        // its next call.
        const uint32_t finished = a->state;
        if (vcErrorCode err = StepAsyncDraw(L, a, finished)) return err;
        return PushState(L, finished);
    }
    if (!d->layersOn) return ERR_NOLAYERS;
    return GoToFrame(L, a, frame.value);
}

int CmdFinishAsyncDraw(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    vcAsyncDraw* a;
    if (vcErrorCode err = FindAsyncDraw(id, &a)) return err;
    // Saved first, so the finish callback and the deletion get the same value.
    const int32_t state = int32_t(a->state);
    if (a->finish) a->finish(a->user, state);
    return DeleteAsyncDraw(L, id, state);
}

int CmdCancelAsyncDraw(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    // Cancelling skips the finish callback and passes 0.
    return DeleteAsyncDraw(L, CheckObjectId(L, 1), 0);
}
