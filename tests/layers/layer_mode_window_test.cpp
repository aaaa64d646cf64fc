// Layers switched off stay off in every redraw of the window: ShowDisplay
// after HideDisplay, an expose, a size change and an attribute change show
// the display's own picture while layers are off, and the layers again
// once EnableLayers brings them back; the window read back from the X
// server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "brush/draw/draw_style.h"
#include "core/runtime/event_queue.h"
#include "display/present/refresh.h"
#include "display/x11/event_wait.h"
#include "display/x11/x11_events.h"
#include "layers/layer_window_fixture.h"
#include "layers/transition/transition_end_fixture.h"
#include "scene/bgpic.h"
#include "support/refresh_watch.h"

namespace {

constexpr uint32_t kLayerRed = 0xFF0000, kDrawnBlue = 0x0000FF;

class LayersOffWindow : public layertest::LayerWindow {
public:
    vcErrorCode OpenMoreLibraries() override {
        if (vcErrorCode err = LayerWindow::OpenMoreLibraries()) return err;
        if (vcErrorCode err = OpenDrawLibrary(L)) return err;
        return InitEventQueue();
    }
    void FreeMoreObjects() override {
        LayerWindow::FreeMoreObjects();
        FreeDrawBuffers(L);
        FreeEventQueue();
        ResetX11EventState();
    }
    // The whole window exposed, and event passes of the back end until it
    // was redrawn.
    void ExposeAll(const vcDisplay* d) {
        XClearArea(test_, X11WindowOf(d)->window, 0, 0, 0, 0, True);
        XSync(test_, False);
        vctest::RefreshWatch refreshes;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (refreshes.calls == 0 && std::chrono::steady_clock::now() < deadline) {
            vcErrorCode err = 0;
            RequestEventPass();
            X11HandleEvents(L, &err);
            ASSERT_EQ(err, 0);
            if (refreshes.calls == 0) X11WaitEventsFor(20);
        }
        EXPECT_GT(refreshes.calls, 0) << "the expose was never answered";
    }
    static constexpr int kW = 64, kH = 48;
    // The window as it is, and the same state drawn whole again.
    std::vector<uint32_t> Shown(const vcDisplay* d) { return WindowRgb(d, d->width, d->height); }
    std::vector<uint32_t> Redrawn(vcDisplay* d) {
        EXPECT_EQ(RefreshDisplay(L, d, 0), 0);
        return Shown(d);
    }
    // The display's own picture as the script reads it: what it shows
    // without layers.
    std::vector<uint32_t> Picture(const vcDisplay* d) {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < d->height; ++y)
            for (int x = 0; x < d->width; ++x) {
                EXPECT_EQ(Call("readpixel", {x, y}), 0);
                pixels.push_back(uint32_t(Num(1)) & 0xFFFFFF);
            }
        return pixels;
    }
};

struct RedrawWay {
    const char* name;
    std::function<void(LayersOffWindow&, vcDisplay*)> redraw;
};

// Layers on with a red layer at (10, 10); off, with a blue brush drawn on
// the picture over its place; on again.
enum class LayerState { On, Off, OnAgain };

TEST_F(LayersOffWindow, EveryRedrawShowsLayersOnlyWhileTheyAreOn) {
    const RedrawWay ways[] = {
        {"ShowDisplay after HideDisplay",
         [](LayersOffWindow& t, vcDisplay*) {
             t.Ok("hidedisplay");
             t.Ok("showdisplay");
         }},
        {"an expose", [](LayersOffWindow& t, vcDisplay* d) { t.ExposeAll(d); }},
        {"ChangeDisplaySize",
         [](LayersOffWindow& t, vcDisplay*) {
             t.Ok("changedisplaysize", {kW + 16, kH + 12});
         }},
        {"SetDisplayAttributes",
         [](LayersOffWindow& t, vcDisplay*) {
             t.Ok("setdisplayattributes", {t.Fields({{"title", "Redrawn"}})});
         }},
    };
    const struct StateCase {
        LayerState state;
        const char* name;
        const char* file;
    } states[] = {
        {LayerState::On, "on", "on"}, {LayerState::Off, "off", "off"}, {LayerState::OnAgain, "on again", "onagain"}};
    bool saved = false;
    for (const RedrawWay& way : ways)
        for (const StateCase& s : states) {
            SCOPED_TRACE(std::string(way.name) + ", layers " + s.name);
            vcDisplay* d = OpenDisplay(kW, kH);
            ASSERT_NE(d, nullptr);
            Ok("createbrush", {2, 20, 20, double(kLayerRed)});
            Ok("createbrush", {3, 20, 20, double(kDrawnBlue)});
            Ok("enablelayers");
            Ok("displaybrush", {2, 10, 10, Fields({{"name", "L1"}})});
            if (s.state != LayerState::On) {
                Ok("disablelayers");
                Ok("displaybrush", {3, 20, 16});
            }
            if (s.state == LayerState::OnAgain) Ok("enablelayers");
            way.redraw(*this, d);
            if (HasFatalFailure()) return;
            const std::vector<uint32_t> shown = Shown(d);
            const int w = d->width;
            auto at = [&](int x, int y) { return shown[size_t(y) * size_t(w) + size_t(x)]; };
            if (s.state == LayerState::Off) {
                EXPECT_EQ(transitiontest::WindowDifference(shown, Picture(d), w), "")
                    << "the window is not the display's picture";
                EXPECT_NE(at(12, 12), kLayerRed) << "a layer switched off shows";
            } else {
                EXPECT_EQ(at(12, 12), kLayerRed);
            }
            // Drawn whole again, the state looks the same.
            EXPECT_TRUE(shown == Redrawn(d));
            if (&way == &ways[1])
                vctest::SaveScreenshot(test_, X11WindowOf(d)->window, d->width, d->height,
                                       std::string("layers_after_expose_") + s.file);
            if (HasFailure() && !saved) {
                vctest::SaveScreenshot(test_, X11WindowOf(d)->window, d->width, d->height,
                                       std::string("layers_off_redraw_") + s.file);
                saved = true;
            }
            FreeAllDisplays(L);
            Ok("freebrush", {2});
            Ok("freebrush", {3});
        }
}

}  // namespace
