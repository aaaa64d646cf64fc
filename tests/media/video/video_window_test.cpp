// Video pictures on a real X window: the player's draw requests, taken by
// the main thread, show at the video's place, clipped to the window; of a
// video wholly outside nothing shows.
#include <gtest/gtest.h>

#include "platform/x11/window_fixture.h"

#include "display/present/video_frames.h"
#include "display/x11/x11_drawing.h"
#include "media/video/video_fixture.h"
#include "support/x_screenshot.h"

namespace x11test {
namespace {

using videotest::kStart;
using videotest::WaitFor;

class VideoWindow : public WindowTest {
protected:
    // One server serves the whole suite, and its 320 x 240 screen has room for the 64 x 48 window.
    static void SetUpTestSuite() { StartServer(24, false, 320, 240); }
    vctest::FakeVideoClock clock;
    vctest::FakeVideoDecoder decoder;
};

TEST_F(VideoWindow, PicturesAppearAtTheirPlaceClippedToTheWindow) {
    TestDisplay d(server(), 0, 0, 64, 48, DISPFLAG_BORDERLESS);
    ASSERT_EQ(d.Open(), 0);
    // Player threads queue their pictures under this lock, so it must exist before the first
    // start. It is freed only after the player is closed and the display unlisted.
    d.d.displayLock = CreateMutex();
    ListDisplays({&d.d});
    decoder.width = 16;
    decoder.height = 8;
    vctest::FakeVideoFrame frame;
    frame.color = 0x20C040;
    frame.timestamp = 0.0;
    decoder.frames = {frame};
    vcVideoHandle* h = nullptr;
    uint32_t w, hgt, dur, seekable;
    intptr_t kind;
    ASSERT_EQ(OpenVideoPlayer("clip.fake", nullptr, nullptr, nullptr, 0, &h, &w, &hgt, &dur, &seekable, &kind), 0);
    struct Case {
        int32_t x, y;
        int left, top, right, bottom;  // the visible rectangle, exclusive; right 0: none
        const char* screenshot;
    };
    // At (-4, 44) the 16 x 8 picture keeps columns 0 to 11 and rows 44 to 47. At x = 70 it lies
    // beyond the 64 columns, and the empty rectangle makes each pixel expect black.
    const Case cases[] = {
        {10, 6, 10, 6, 26, 14, "video_at_place"},
        {-4, 44, 0, 44, 12, 48, "video_partly_outside"},
        {70, 0, 0, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Blackens the window so that a coloured pixel can only come from this case.
        X11FillRect(&d.d, 0, 0, 64, 48, 0xFF000000);
        clock.Set(kStart);
        ASSERT_EQ(StartVideoPlayer(nullptr, h, {3, nullptr}, &d.d, c.x, c.y, 16, 8, 64, 0, -1, nullptr), 0);
        vcVideoPlayer* p = GetVideoPlayerRecord(h);
        ASSERT_TRUE(WaitFor([&] { return p->ended.load() != 0; }));
        // Even the picture wholly outside is queued, because clipping happens when the main thread
        // takes the request.
        EXPECT_NE(d.d.pendingFrames, nullptr) << c.x;
        ASSERT_EQ(PresentPendingVideoFrames(nullptr), 0);
        EXPECT_EQ(d.d.pendingFrames, nullptr);
        // The drawing must have reached the server before the window is read back.
        SyncBackEnd();
        std::vector<uint32_t> shown = vctest::ReadDrawableArgb(test_, d.window(), 64, 48);
        ASSERT_EQ(shown.size(), 64u * 48);
        if (c.screenshot) vctest::SaveScreenshot(test_, d.window(), 64, 48, c.screenshot);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                ASSERT_EQ(shown[y * 64 + x] & 0xFFFFFF, inside ? 0x20C040u : 0u) << c.x << ": " << x << "," << y;
            }
        StopVideoPlayer(h, &d.d, 0);
    }
    CloseVideoPlayer(h);
    ListDisplays({});
    FreeMutex(d.d.displayLock);
    d.d.displayLock = nullptr;
}

}  // namespace
}  // namespace x11test
