// The private state block of an effect, allocated cleared at set-up and
// freed by the engine.
#pragma once

#include "core/runtime/memory.h"
#include "layers/transition/transition.h"

template <typename T>
T* AllocEffectState(vcTransition* ctx) {
    if (ctx->state) FreeHostMem(ctx->state);
    ctx->state = AllocHostMem(sizeof(T), 1);
    return static_cast<T*>(ctx->state);
}
