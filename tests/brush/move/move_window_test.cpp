// A move in a real display window on the suite's server, read back over a
// second connection: the brush ends where it was sent and the picture is
// whole again where it passed. The frame wait runs on a clock that never
// sleeps.
#include <gtest/gtest.h>

#include "brush/library_window.h"
#include "brush/move/move_commands.h"
#include "display/events/system_clock.h"

namespace {

class MoveWindow : public brushtest::LibraryWindow {
protected:
    vcErrorCode OpenMoreLibraries() override { return OpenMoveObjectLibrary(L); }
};

TEST_F(MoveWindow, TheWindowShowsTheBrushAtItsEndAndThePictureBehind) {
    vcSystemClock clock{};
    clock.delayMs = [](int32_t) {};
    SetSystemClock(&clock);
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    Ok("createbrush", {1, 64, 64, 0x0000FF});
    Ok("displaybrush", {1, 0, 0});
    Ok("createbrush", {2, 8, 8, 0xFF0000});
    Ok("movebrush", {2, 0, 0, 40, 30});
    SetSystemClock(nullptr);
    std::vector<uint32_t> shown = WindowPixels(d);
    ASSERT_EQ(shown.size(), 64u * 64u);
    vctest::SavePicture(shown.data(), 64, 64, "move_brush_end");
    auto at = [&](int x, int y) { return shown[size_t(y) * 64 + x] & 0xFFFFFF; };
    EXPECT_EQ(at(40, 30), 0xFF0000u);
    EXPECT_EQ(at(47, 37), 0xFF0000u);
    for (int i = 0; i < 40; i += 5) EXPECT_EQ(at(i, i * 3 / 4), 0x0000FFu) << i;
}

}  // namespace
