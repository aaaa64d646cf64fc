// Refresh brackets on the current display: who needs them, refusals while
// drawing goes off screen, and the redraw at their end.
#include "display/graphics/refresh_commands.h"

#include <gtest/gtest.h>

#include "display/graphics/graphics_fixture.h"
#include "display/present/refresh.h"

namespace graphicstest {
namespace {

// Redraw flags in the order the spy reports them. The vector sits at namespace scope because the
// spy is a lambda without captures, so a fixture member would be out of its reach.
std::vector<int32_t> refreshed;

class RefreshBrackets : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        display = NewDisplay(1, 64, 48);
        refreshed.clear();
        GetRefreshState()->spy = [](vcDisplay*, int32_t flags) { refreshed.push_back(flags); };
    }
    void TearDown() override {
        // Unhooked first, so that whatever the base teardown redraws is no longer recorded.
        GetRefreshState()->spy = nullptr;
        GraphicsTest::TearDown();
    }
    vcDisplay* display = nullptr;
};

TEST_F(RefreshBrackets, PlainWindowWithoutCallbacksNeedsNone) {
    Ok("beginrefresh");
    // The second begin succeeds because the first opened nothing. On a display that needs a
    // bracket, as in the next test, it would be ERR_WRONGUSAGE.
    Ok("beginrefresh");
    EXPECT_EQ(display->refreshInProgress, 0u);
    Ok("endrefresh");
    EXPECT_TRUE(refreshed.empty());
}

TEST_F(RefreshBrackets, AutoscaledOrForcedOpensOnceAndEndRedraws) {
    display->autoScale = 1;
    display->scaleWidth = 128;
    display->scaleHeight = 96;
    Ok("beginrefresh");
    EXPECT_EQ(display->refreshInProgress, 1u);
    EXPECT_EQ(Call("beginrefresh"), ERR_WRONGUSAGE);
    Ok("endrefresh");
    EXPECT_EQ(display->refreshInProgress, 0u);
    EXPECT_EQ(refreshed.size(), 1u);
    // An end without an open bracket succeeds but redraws nothing, so the count stays at 1.
    Ok("endrefresh");
    EXPECT_EQ(refreshed.size(), 1u);
    display->autoScale = 0;
    // With autoscale off again, only the argument 1 can be what opens this bracket.
    Ok("beginrefresh", {1});
    EXPECT_EQ(display->refreshInProgress, 1u);
}

TEST_F(RefreshBrackets, RefusedWhileDrawingGoesOffScreen) {
    struct Case {
        uint32_t outputKind;
        uint32_t doubleBuffer;
        vcErrorCode code;
    };
    // The two brush rows differ only in the double buffer and give different codes: an active
    // double buffer is reported ahead of the output kind.
    const Case cases[] = {
        {OUTPUTKIND_BRUSH, 0, ERR_SELECTBRUSH},
        {OUTPUTKIND_BRUSH, 1, ERR_ENDDOUBLEBUFFER},
        {OUTPUTKIND_MASK, 0, ERR_SELECTMASK},
        {OUTPUTKIND_ALPHA, 0, ERR_SELECTALPHACHANNEL},
        {OUTPUTKIND_BGPIC, 0, ERR_SELECTBG},
    };
    for (const Case& c : cases) {
        display->outputKind = c.outputKind;
        display->doubleBufferActive = c.doubleBuffer;
        // The 1 forces a bracket. Without it this plain display would need none, and a success
        // would say nothing about the output kind.
        EXPECT_EQ(Call("beginrefresh", {1}), c.code) << c.outputKind;
        EXPECT_EQ(display->refreshInProgress, 0u);
    }
    display->outputKind = OUTPUTKIND_DISPLAY;
    display->doubleBufferActive = 0;
}

TEST_F(RefreshBrackets, VWaitOnAClosedDisplayReturnsAtOnce) { Ok("vwait"); }

}  // namespace
}  // namespace graphicstest
