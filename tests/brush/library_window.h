// A brush- and bgpic-library session with display 1 open in a real window on the
// suite's private server, and the window read back over the test's own
// connection. Tests open their further libraries and free their objects
// through the two hooks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/window_fixture.h"

#include "brush/brush.h"
#include "brush/brush_library.h"
#include "display/display_fixture.h"
#include "display/graphics/graphics_fixture.h"
#include "display/lifecycle/display_close.h"
#include "support/x_screenshot.h"

namespace brushtest {

class LibraryWindow : public x11test::WindowTest, public displaytest::DisplaySessionHelpers {
protected:
    static void SetUpTestSuite() { StartServer(24, false, 320, 240); }
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_NE(L = displaytest::OpenDisplaySession(), nullptr);
        ASSERT_TRUE(graphicstest::OpenGraphicsSession(L, &dir));
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenBrushLibrary(L), 0);
        ASSERT_EQ(OpenBGPicLibrary(L), 0);
        ASSERT_EQ(OpenMoreLibraries(), 0);
        SetStackTop(L, 0);
    }
    void TearDown() override {
        FreeAllDisplays(L);
        FreeMoreObjects();
        FreeAllBrushes(L);
        graphicstest::CloseGraphicsSession(L, dir);
        displaytest::CloseDisplaySession(L);
        WindowTest::TearDown();
    }
    // Libraries beyond the brush library, opened into the globals table on
    // the stack; their objects freed after the displays.
    virtual vcErrorCode OpenMoreLibraries() { return 0; }
    virtual void FreeMoreObjects() {}

    // Display 1 of side x side, borderless, open on the suite's server.
    vcDisplay* OpenDisplay(int side = 64) { return OpenDisplay(side, side); }
    // Display 1 of width x height, likewise.
    vcDisplay* OpenDisplay(int width, int height) {
        return OpenDisplayOf(Table([&] { Field("width", width), Field("height", height), Field("borderless", 1); }));
    }
    // Display 1 of width x height shown at scaledWidth x scaledHeight with
    // its layers scaled (scale mode 2), likewise.
    vcDisplay* OpenLayerScaledDisplay(int width, int height, int scaledWidth, int scaledHeight) {
        return OpenDisplayOf(Table([&] {
            Field("width", width), Field("height", height), Field("borderless", 1), Field("scalewidth", scaledWidth),
                Field("scaleheight", scaledHeight), Field("scalemode", 2);
        }));
    }
    // Display 1 made from the CreateDisplay table, selected and opened.
    vcDisplay* OpenDisplayOf(const vctest::Kept& table) {
        EXPECT_EQ(Call("createdisplay", {1, table}), 0);
        vcDisplay* d = FindListedDisplay({1, nullptr});
        if (!d) return nullptr;
        CopyStringBounded(d->xServer, sizeof d->xServer, server().c_str());
        EXPECT_EQ(Call("selectdisplay", {1}), 0);
        EXPECT_EQ(Call("opendisplay", {1}), 0);
        return d;
    }
    // The top-left side x side pixels of the display's window.
    std::vector<uint32_t> WindowPixels(const vcDisplay* d, int side = 64) {
        SyncBackEnd();
        XSync(test_, False);
        return vctest::ReadDrawableArgb(test_, X11WindowOf(d)->window, side, side);
    }
    std::string dir;
};

}  // namespace brushtest
