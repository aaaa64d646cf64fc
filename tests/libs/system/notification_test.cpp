// ShowNotification over fake libnotify and GObject slot groups: what the
// options become on their way to the desktop.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/applet/applet.h"
#include "core/applet/applet_registry.h"
#include "core/text/strings_bounded.h"
#include "platform/requesters/notifications.h"
#include "platform/x11/runtime_libs.h"
#include "support/fake_notify.h"
#include "system_fixture.h"

namespace systest {
namespace {

class Notification : public SystemTest {
protected:
    // The order matters: libraries already loaded are dropped first, so that the load after
    // InstallFakeNotify picks up the fakes. The applet record is published with a title because
    // notifications without one fall back on it.
    void SetUp() override {
        SystemTest::SetUp();
        CopyStringBounded(applet_.title, sizeof applet_.title, "Notifying Applet");
        PublishAppletRecords(L, &applet_, nullptr);
        UnloadRuntimeLibraries();
        vctest::InstallFakeNotify(&calls_);
        LoadRuntimeLibraries();
        ASSERT_EQ(GetRuntimeLibsState()->gtkAvailable, 1u) << "GTK 2 is installed by the set-up";
    }
    // Notifications are released while the libraries are still loaded, and the base fixture goes
    // last.
    void TearDown() override {
        ReleaseNotifications();
        UnloadRuntimeLibraries();
        SystemTest::TearDown();
    }
    vcApplet applet_{};
    vctest::NotifyRecord calls_;
};

TEST_F(Notification, OptionsBecomeIconsAndTimeouts) {
    struct Case {
        std::vector<std::pair<const char*, double>> options;
        std::optional<std::string> icon;
        int timeout;
    };
    // A script's -1 and -2 are names for 2000 and 3500 milliseconds, and other values pass
    // through. The -1 expected without a timeout is libnotify's own default, not the script's -1.
    // Icon 4 is accepted but sends no icon name, which nullopt stands for.
    const Case cases[] = {
        {{{"timeout", -1}}, std::nullopt, 2000},
        {{{"timeout", -2}}, std::nullopt, 3500},
        {{{"timeout", 750}, {"icon", 3}}, "dialog-warning", 750},
        {{{"icon", 1}, {"nosound", 1}, {"x", 10}, {"y", 20}}, "dialog-information", -1},
        {{{"icon", 2}}, "dialog-error", -1},
        {{{"icon", 4}}, std::nullopt, -1},
    };
    for (const Case& c : cases) {
        // The empty title is what brings in the applet's title as the summary.
        Ok("shownotification", {"", "x", Options(c.options)});
        ASSERT_FALSE(calls_.notifications.empty());
        const vctest::NotifyRecord::Shown& shown = calls_.notifications.back();
        EXPECT_EQ(shown.summary, "Notifying Applet");
        EXPECT_EQ(shown.body, "x");
        EXPECT_EQ(shown.icon, c.icon);
        EXPECT_EQ(shown.timeout, c.timeout);
    }
    Ok("shownotification", {"Own title", "body"});
    EXPECT_EQ(calls_.notifications.back().summary, "Own title");
    EXPECT_EQ(Call("shownotification", {"t", "b", "not a table"}), ERR_TABEXPECTED);
}

}  // namespace
}  // namespace systest
