// The display library's table and the commands over the current display
// that need no window.
#include "display/display_commands.h"

#include <gtest/gtest.h>

#include "core/runtime/constants.h"
#include "display/display_fixture.h"
#include "support/fake_display_adapter.h"

namespace {

using namespace displaytest;

class DisplayCommands : public DisplayLibraryTest {};

TEST_F(DisplayCommands, ScreensOfOtherPlatformsAreUnsupported) {
    for (const char* command :
         {"getpubscreens", "showscreen", "hidescreen", "setscreentitle", "getfrontscreen", "setsubtitle"})
        EXPECT_EQ(Call(command, {"x"}), ERR_UNSUPPORTEDFEAT) << command;
    // Names and constants are registered in lower case.
    EXPECT_EQ(Call("setscreentitle"), ERR_UNSUPPORTEDFEAT);
    double value = 0;
    // One name is given in upper case and one in lower case, and both are found, so the lookup
    // does not depend on case.
    EXPECT_EQ(LookupConstant(L, "MENUITEM_RADIO", nullptr, &value), 1);
    EXPECT_EQ(value, 8);
    EXPECT_EQ(LookupConstant(L, "keepposition", nullptr, &value), 1);
    EXPECT_EQ(value, 100000);
}

TEST_F(DisplayCommands, ShowAndHideFollowTheState) {
    vctest::FakeDisplayAdapter adapter;  // takes the window calls
    adapter.Install();
    vcDisplay* d = NewDisplay(1);
    // NewDisplay makes a closed record without a window, so the open state is set by hand; the
    // adapter answers the calls that would reach a window.
    d->state = DISPSTATE_OPEN;
    EXPECT_EQ(Call("showdisplay"), ERR_WRONGUSAGE);
    Ok("hidedisplay");
    EXPECT_EQ(d->state, DISPSTATE_MINIMIZED);
    EXPECT_EQ(Call("hidedisplay"), ERR_WRONGUSAGE);
    Ok("showdisplay");
    EXPECT_EQ(d->state, DISPSTATE_OPEN);
    EXPECT_EQ(d->active, 1u);
    // One hide and one show. The two refused commands returned before reaching the adapter.
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_SHOWHIDEDISPLAY), 2);
}

TEST_F(DisplayCommands, SelectAndActivateFindTheirDisplay) {
    // The first display made becomes the current one, so selecting number 2 is a visible change.
    vcDisplay* first = NewDisplay(1);
    vcDisplay* second = NewDisplay(2);
    Ok("selectdisplay", {2, 1});
    EXPECT_EQ(GetDisplayListState()->currentDisplay, second);
    EXPECT_EQ(Call("selectdisplay", {3}), ERR_FINDDISPLAY);
    EXPECT_EQ(Message(ERR_FINDDISPLAY), "Could not find display 3!");
    // Display 1 exists but is not open, which gives a different error from an unknown number.
    EXPECT_EQ(Call("activatedisplay", {1}), ERR_CLOSEDDISPLAY);
    // The title goes to display 2, which shows that the failed commands above left the selection
    // alone.
    Ok("settitle", {"Closed"});
    EXPECT_STREQ(second->title, "Closed");
    EXPECT_STREQ(first->title, "Vellacort");
}

}  // namespace
