// The brush fixture's 64 x 64 display with the draw and system libraries
// opened too; the drawing style starts from its defaults in every test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "brush/brush_fixture.h"
#include "brush/draw/draw_constants.h"
#include "brush/draw/draw_style.h"
#include "core/applet/applet.h"
#include "core/applet/applet_version.h"
#include "libs/system/system_library.h"

namespace drawtest {

class DrawTest : public brushtest::BrushTest {
protected:
    void SetUp() override {
        BrushTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenDrawLibrary(L), 0);
        ASSERT_EQ(OpenSystemLibrary(L), 0);
        SetStackTop(L, 0);
    }
    void TearDown() override {
        SetVersionCheckApplet(nullptr);
        ResetSystemLibState();
        FreeDrawBuffers(L);
        BrushTest::TearDown();
    }
    // The applet counts as compiled by major.minor.
    void SetAppletVersion(int major, int minor) {
        applet_ = vcApplet{};
        applet_.versionCheck = 1;
        applet_.compiledMajor = major;
        applet_.compiledMinor = minor;
        SetVersionCheckApplet(&applet_);
    }
    // The display's picture as 0x00RRGGBB rows.
    std::vector<uint32_t> PictureRows() {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) out.push_back(Picture(x, y));
        return out;
    }
    // The sum of one channel over the picture, in 255ths of a pixel.
    double ChannelSum(int shift) {
        double sum = 0;
        for (uint32_t p : PictureRows()) sum += (p >> shift) & 0xFF;
        return sum / 255.0;
    }

    vcApplet applet_{};
};

}  // namespace drawtest
