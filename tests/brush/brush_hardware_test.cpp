// Hardware brushes (video bitmaps of the display adapter) on the display:
// found only where the output can take them, drawn by the adapter with
// their transform and opacity, refused where software would have to
// change their pixels.
#include <gtest/gtest.h>

#include "brush/brush_fixture.h"
#include "support/fake_display_adapter.h"
#include "surface/display_adapter.h"

namespace brushtest {
namespace {

using vctest::FakeDisplayAdapter;

class BrushHardware : public BrushTest {
protected:
    void SetUp() override {
        BrushTest::SetUp();
        adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS | DISPLAYADAPTER_DRAWCLOSED);
        adapter.Install();
        display->windowHandle = &window;
    }
    void TearDown() override {
        FreeAllBrushes(L);  // video bitmaps go back to the adapter
        display->windowHandle = nullptr;
        adapter.Remove();
        BrushTest::TearDown();
    }
    const FakeDisplayAdapter::BltCall& LastBlit() { return adapter.blits.back(); }

    FakeDisplayAdapter adapter;
    int window = 0;
};

TEST_F(BrushHardware, FoundOnlyWhereTheOutputTakesThem) {
    Ok("createbrush", {1, 4, 2, double(RED), Options({{"hardware", 1}})});
    vcBrush* brush = Brush(1);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->hardware, 1u);
    EXPECT_TRUE(adapter.Find(brush->bitmap->handle));

    // A software output cannot draw it.
    EXPECT_EQ(Call("displaybrush", {1, 0, 0}), ERR_HWBRUSH);
    EXPECT_TRUE(adapter.blits.empty());

    // The hardware double buffer draws it straight into the window.
    display->doubleBufferActive = display->hardwareDoubleBuffer = 1;
    Ok("displaybrush", {1, 10, 20});
    ASSERT_EQ(adapter.blits.size(), 1u);
    EXPECT_EQ(LastBlit().src, brush->bitmap->handle);
    EXPECT_EQ(LastBlit().dst, &window);
    EXPECT_EQ((std::vector<int32_t>{LastBlit().request.dstX, LastBlit().request.dstY, LastBlit().request.width,
                                    LastBlit().request.height}),
              (std::vector<int32_t>{10, 20, 4, 2}));
    EXPECT_TRUE(LastBlit().mode & ADAPTERBLT_VIDEOSOURCE);
    EXPECT_EQ(LastBlit().request.transformWord, -1);

    // Made for another display: refused.
    vcDisplay* other = NewDisplay(2, 64, 64);
    brush->display = other;
    EXPECT_EQ(Call("displaybrush", {1, 0, 0}), ERR_INCOMPATBRUSH);
    EXPECT_EQ(Message(ERR_INCOMPATBRUSH), "Hardware brush is incompatible with the current display!");
    brush->display = display;
    EXPECT_EQ(adapter.blits.size(), 1u);
    display->doubleBufferActive = display->hardwareDoubleBuffer = 0;
}

TEST_F(BrushHardware, TransformsAndOpacityGoToTheAdapter) {
    Ok("createbrush", {1, 4, 2, double(RED), Options({{"hardware", 1}})});
    display->doubleBufferActive = display->hardwareDoubleBuffer = 1;
    struct Case {
        uint32_t caps;
        Kept options;
        vcErrorCode code;
    };
    const Case cases[] = {
        {0, Options({{"tint", 255}}), ERR_HWBRUSHFUNC},                  // pixels would change
        {ADAPTERDRAW_ALPHA, Options({{"tint", 255}}), ERR_HWBRUSHFUNC},
        {0, Options({{"transparency", 128}}), ERR_HWBRUSHFUNC},          // the adapter cannot fade
        {ADAPTERDRAW_TRANSFORM, Options({{"transparency", 128}}), ERR_HWBRUSHFUNC},
    };
    for (const Case& c : cases) {
        adapter.SetDrawCaps(c.caps);
        EXPECT_EQ(Call("displaybrush", {1, 0, 0, c.options}), c.code) << c.caps;
    }
    EXPECT_TRUE(adapter.blits.empty());

    // Faded by the adapter: the level rides with the blit.
    adapter.SetDrawCaps(ADAPTERDRAW_ALPHA);
    Ok("displaybrush", {1, 5, 6, Options({{"transparency", 128}})});
    ASSERT_EQ(adapter.blits.size(), 1u);
    EXPECT_EQ(LastBlit().request.transformWord, 127);
    EXPECT_EQ(LastBlit().request.matrix, nullptr);
    EXPECT_EQ(LastBlit().request.dstX, 5);

    // Turned by the adapter about the anchor: only the box is worked out
    // here, the box the same brush turned in software covers.
    adapter.SetDrawCaps(ADAPTERDRAW_TRANSFORM);
    Kept turn = Options({{"rotate", 90}, {"anchorx", 0.5}, {"anchory", 0.5}});
    Ok("displaybrush", {1, 10, 10, turn});
    ASSERT_EQ(adapter.blits.size(), 2u);
    EXPECT_NE(LastBlit().request.matrix, nullptr);
    EXPECT_EQ(LastBlit().request.transform[0], 0.5);
    EXPECT_EQ(LastBlit().request.transformWord, -1);
    const FakeDisplayAdapter::BltCall turned = LastBlit();
    display->doubleBufferActive = display->hardwareDoubleBuffer = 0;
    Ok("createbrush", {2, 4, 2, double(RED)});
    Ok("displaybrush", {2, 10, 10, turn});
    EXPECT_EQ((std::vector<int32_t>{turned.request.dstX, turned.request.dstY,
                                    turned.request.dstX + turned.request.width - 1,
                                    turned.request.dstY + turned.request.height - 1}),
              Box(display->backgroundBuffer, RED));
    EXPECT_EQ(turned.request.width, 2);
    EXPECT_EQ(turned.request.height, 4);
}

TEST_F(BrushHardware, ScaledOrTurnedInSoftwareTheyBecomeSoftwareBrushes) {
    // An adapter that neither scales nor turns its video bitmaps: they are
    // read back and the brush gives up its hardware fields.
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS | DISPLAYADAPTER_DRAWCLOSED | DISPLAYADAPTER_SOFTVIDEOFALLBACK);
    for (const char* command : {"scalebrush", "rotatebrush"}) {
        Ok("createbrush", {1, 4, 2, double(RED), Options({{"hardware", 1}})});
        vcBrush* brush = Brush(1);
        const void* video = brush->bitmap->handle;
        if (std::string(command) == "scalebrush")
            Ok(command, {1, 8, 4});
        else
            Ok(command, {1, 90});
        EXPECT_EQ(brush->hardware, 0u) << command;
        EXPECT_EQ(brush->display, nullptr) << command;
        EXPECT_FALSE(adapter.Find(video)) << command;
        EXPECT_EQ(ReadMaskOrPixel(brush->bitmap, 1, 1, 0), RED) << command;
        Ok("invertbrush", {1});
    }
}

}  // namespace
}  // namespace brushtest
