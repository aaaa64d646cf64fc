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
#include "platform/x11/lib_slots_gtk.h"
#include "platform/x11/runtime_libs.h"
#include "system_fixture.h"

namespace systest {
namespace {

struct Shown {
    std::string summary, body;
    std::optional<std::string> icon;
    int timeout = -99;
};
std::vector<Shown> gShown;
char gNotification;

gboolean FakeInit(const char*) { return TRUE; }
void FakeUninit() {}
NotifyNotification* FakeNew(const char* summary, const char* body, const char* icon) {
    Shown shown{summary, body, std::nullopt};
    if (icon) shown.icon = icon;
    gShown.push_back(shown);
    return reinterpret_cast<NotifyNotification*>(&gNotification);
}
void FakeSetTimeout(NotifyNotification*, gint timeout) { gShown.back().timeout = timeout; }
void FakeSetUrgency(NotifyNotification*, NotifyUrgency) {}
gboolean FakeShow(NotifyNotification*, GError**) { return FALSE; }
void FakeUnref(gpointer) {}

class Notification : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        gShown.clear();
        CopyStringBounded(applet_.title, sizeof applet_.title, "Notifying Applet");
        PublishAppletRecords(L, &applet_, nullptr);
        UnloadRuntimeLibraries();
        vcGObjectFuncs gobject{};
        gobject.g_object_unref = FakeUnref;
        InstallSlotGroup(VCLIB_GOBJECT, &gobject, sizeof gobject);
        vcNotifyFuncs notify{};
        notify.notify_init = FakeInit;
        notify.notify_uninit = FakeUninit;
        notify.notify_notification_new = FakeNew;
        notify.notify_notification_set_timeout = FakeSetTimeout;
        notify.notify_notification_set_urgency = FakeSetUrgency;
        notify.notify_notification_show = FakeShow;
        InstallSlotGroup(VCLIB_NOTIFY, &notify, sizeof notify);
        LoadRuntimeLibraries();
        ASSERT_EQ(GetRuntimeLibsState()->gtkAvailable, 1u) << "GTK 2 is installed by the set-up";
    }
    void TearDown() override {
        ReleaseNotifications();
        UnloadRuntimeLibraries();
        SystemTest::TearDown();
    }
    vcApplet applet_{};
};

TEST_F(Notification, OptionsBecomeIconsAndTimeouts) {
    struct Case {
        std::vector<std::pair<const char*, double>> options;
        std::optional<std::string> icon;
        int timeout;
    };
    const Case cases[] = {
        {{{"timeout", -1}}, std::nullopt, 2000},
        {{{"timeout", -2}}, std::nullopt, 3500},
        {{{"timeout", 750}, {"icon", 3}}, "dialog-warning", 750},
        {{{"icon", 1}, {"nosound", 1}, {"x", 10}, {"y", 20}}, "dialog-information", -1},
        {{{"icon", 2}}, "dialog-error", -1},
        {{{"icon", 4}}, std::nullopt, -1},
    };
    for (const Case& c : cases) {
        Ok("shownotification", {"", "x", Options(c.options)});
        ASSERT_FALSE(gShown.empty());
        EXPECT_EQ(gShown.back().summary, "Notifying Applet");
        EXPECT_EQ(gShown.back().body, "x");
        EXPECT_EQ(gShown.back().icon, c.icon);
        EXPECT_EQ(gShown.back().timeout, c.timeout);
    }
    Ok("shownotification", {"Own title", "body"});
    EXPECT_EQ(gShown.back().summary, "Own title");
    EXPECT_EQ(Call("shownotification", {"t", "b", "not a table"}), ERR_TABEXPECTED);
}

}  // namespace
}  // namespace systest
