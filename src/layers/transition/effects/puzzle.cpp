// PUZZLE: the new picture appears one square tile per step, in an order
// shuffled once per transition (a replay walks the same order again).
#include <cstdlib>

#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_pieces.h"
#include "layers/transition/effects/effect_state.h"

namespace {

constexpr int32_t FX_PUZZLE = 82;
constexpr int32_t kMinTile = 5;

struct PuzzleState {
    int32_t index;  // next position in the order
    int32_t tileCount;
    int32_t columns, rows;
    int32_t* tileOrder;
};

// Each draw picks a tile at random; a tile already placed gives way to the
// nearest free one below it, else above it. A per-tile flag answers
// "already placed" (scanning the order would cost tiles squared).
void Shuffle(int32_t* order, uint8_t* placed, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t first = int32_t(drand48() * double(count));
        int32_t k = first;
        bool turned = false;
        while (placed[k]) {
            if (turned) ++k;
            else if (k == 0) {
                turned = true;
                k = first + 1;
            } else --k;
        }
        placed[k] = 1;
        order[i] = k;
    }
}

void CleanupPuzzle(vcTransition* ctx, int) {
    auto* st = static_cast<PuzzleState*>(ctx->state);
    if (!st || !st->tileOrder) return;
    FreeHostMem(st->tileOrder);
    st->tileOrder = nullptr;
}

vcErrorCode SetUpPuzzle(vcTransition* ctx) {
    auto* st = AllocEffectState<PuzzleState>(ctx);
    if (!st) return ERR_MEM;
    int32_t tile = StepSizeForSpeed(ctx->speed, ctx->width, 20, 10, 30);
    if (tile < kMinTile) tile = kMinTile;
    ctx->speed = tile;
    st->columns = ctx->width / tile + 1;
    st->rows = ctx->height / tile + 1;
    st->tileCount = st->columns * st->rows;
    st->tileOrder = static_cast<int32_t*>(AllocHostMem(size_t(st->tileCount) * sizeof(int32_t), 0));
    auto* placed = static_cast<uint8_t*>(AllocHostMem(size_t(st->tileCount), 1));
    if (!st->tileOrder || !placed) {
        if (placed) FreeHostMem(placed);
        CleanupPuzzle(ctx, 0);
        return ERR_MEM;
    }
    for (int32_t i = 0; i < st->tileCount; ++i) st->tileOrder[i] = -1;
    Shuffle(st->tileOrder, placed, st->tileCount);
    FreeHostMem(placed);
    ctx->stepCount = CountSteps(st->tileCount - 1, 1, 0);
    return 0;
}

vcErrorCode StepPuzzle(vcTransition* ctx, int* done) {
    if (!done) return SetUpPuzzle(ctx);
    if (ctx->phase != 1) return 0;
    auto* st = static_cast<PuzzleState*>(ctx->state);
    const int32_t tile = ctx->speed;
    if (ctx->stepIndex == 0) st->index = 0;
    if (st->index >= st->tileCount - 1) {
        st->index = st->tileCount - 1;
        *done = 1;
    }
    MakeTransitionLayerVisible(ctx);
    const int32_t t = st->tileOrder[st->index];
    DrawNewTile(ctx, t % st->columns * tile, t / st->columns * tile, tile, tile);
    ++st->index;
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

const vcEffectFamily kPuzzleFamily = {FX_PUZZLE, FX_PUZZLE, StepPuzzle, CleanupPuzzle, 0, OLDPIC_NEVER, nullptr};
