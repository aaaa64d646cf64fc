// One run of a frame-oracle test: an effect at a speed, shown plainly, on a
// hidden layer with ShowLayerFX or taken off a layer with HideLayerFX, as
// the display's new bgpic (DisplayTransitionFX) or on a layer emulating
// one ("bgpicemu"), with the picture's size, where it stands on the
// display and whether it has a mask.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace transitiontest {

enum class Variant { Plain, Show, Hide, BGPic, Emulated };

struct OracleCase {
    int32_t id;
    int32_t speed;
    Variant variant;
    int32_t w, h;
    int32_t x, y;
    bool masked = false;
};

inline std::string OracleCaseName(const testing::TestParamInfo<OracleCase>& info) {
    const char* names[] = {"Plain", "Show", "Hide", "BGPic", "Emulated"};
    const OracleCase& c = info.param;
    return std::string(names[int(c.variant)]) + "_" + std::to_string(c.id) + "_" + std::to_string(c.w) + "x" +
           std::to_string(c.h) + "_speed" + (c.speed < 0 ? "N" + std::to_string(-c.speed) : std::to_string(c.speed)) +
           (c.masked ? "_masked" : "");
}

}  // namespace transitiontest
