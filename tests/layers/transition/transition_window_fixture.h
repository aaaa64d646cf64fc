// A real window with the layers, bgpic and transitionfx libraries open, and
// a hook on the frame in the middle of a transition run.
#pragma once

#include <functional>
#include <utility>

#include "brush/bgpic.h"
#include "brush/library_window.h"
#include "layers/layers_library.h"
#include "layers/transition/transition.h"
#include "layers/transition/transition_commands.h"

namespace transitiontest {

class TransitionWindowTest : public brushtest::LibraryWindow {
protected:
    vcErrorCode OpenMoreLibraries() override {
        if (vcErrorCode err = OpenLayersLibrary(L)) return err;
        if (vcErrorCode err = OpenBGPicLibrary(L)) return err;
        return OpenTransitionLibrary(L);
    }
    void FreeMoreObjects() override { FreeAllBGPics(L); }
    void TearDown() override {
        GetTransitionState()->frameHook = nullptr;
        LibraryWindow::TearDown();
    }
    // Calls body on the frame in the middle of the run.
    void OnMiddleFrame(std::function<void(vcTransition*)> body) {
        middle = std::move(body);
        GetTransitionState()->frameHookUser = this;
        GetTransitionState()->frameHook = [](vcTransition* ctx, void* user) {
            auto* self = static_cast<TransitionWindowTest*>(user);
            if (ctx->stepIndex == ctx->stepCount / 2 && self->middle) self->middle(ctx);
        };
    }
    std::function<void(vcTransition*)> middle;
};

}  // namespace transitiontest
