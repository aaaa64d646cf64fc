/*
 * Holds the run and preload records as zeroed statics; ResetRunState clears only the former.
 */
#include "core/runtime/run_state.h"

namespace {

vcRunState runState{};
vcPreloadState preloadState{};

}  // namespace

vcRunState* GetRunState() { return &runState; }

void ResetRunState() { runState = vcRunState{}; }

vcPreloadState* GetPreloadState() { return &preloadState; }
