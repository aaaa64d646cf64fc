// A layer shown or hidden by an effect run as a draw object: the case
// record, its test name, the start of the run and the clean-up of the draw
// objects a failed test leaves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "layers/transition/transition_fixture.h"
#include "scene/async_draw.h"

namespace transitiontest {

struct LayerAsyncCase {
    int32_t id;
    bool hide;
    int32_t w, h;
};

inline std::string LayerAsyncCaseName(const testing::TestParamInfo<LayerAsyncCase>& info) {
    const LayerAsyncCase& c = info.param;
    return std::string(c.hide ? "Hide_" : "Show_") + std::to_string(c.id) + "_" + std::to_string(c.w) + "x" +
           std::to_string(c.h);
}

class LayerAsyncSession : public TransitionTest {
protected:
    void TearDown() override {
        FreeAllAsyncDraws(L);
        TransitionTest::TearDown();
    }
    // A w x h picture layer at (4, 6), hidden first when the effect shows
    // it; the effect starts as a draw object on it. Its handle.
    Kept StartLayerAsync(const LayerAsyncCase& c) {
        display->layersOn = 1;
        MakePictureBrush(1, c.w, c.h, false);
        Ok("displaybrush", {1, 4, 6});
        if (!c.hide) Ok("hidelayer", {1});
        return StartLayerEffect(c);
    }
    // The effect as a draw object on layer 1 as it stands.
    Kept StartLayerEffect(const LayerAsyncCase& c) {
        Ok(c.hide ? "hidelayerfx" : "showlayerfx",
           {1, Options({{"type", c.id}, {"async", 1}, {"forcerealtimelayers", 1}})});
        PushValue(L, 1);
        return Keep();
    }
};

class LayerAsyncTest : public LayerAsyncSession, public testing::WithParamInterface<LayerAsyncCase> {};

}  // namespace transitiontest
