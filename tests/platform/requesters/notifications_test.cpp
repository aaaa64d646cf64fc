// Desktop notifications over fake libnotify and GObject slot groups (the
// test machine has no notification server), with the real GLib converting
// texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/applet/applet.h"
#include "core/applet/applet_version.h"
#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "platform/requesters/notifications.h"
#include "platform/requesters/requesters.h"
#include "platform/x11/lib_slots_gtk.h"
#include "platform/x11/window_fixture.h"
#include "support/fake_notify.h"

namespace {

using vctest::NotifyRecord;

// The back end started as with the player over the fakes; libnotify
// missing where the case says so.
class Notifications : public x11test::BackEndTest {
protected:
    // Chooses the libraries first and starts the back end last, since the start is what loads
    // them. A file name that does not exist stands for a library that is not installed.
    void Start(bool withNotify, bool withGtk = true) {
        UnloadRuntimeLibraries();
        if (withNotify) {
            vctest::InstallFakeNotify(&calls_);
        } else {
            GetRuntimeLibsState()->fileNames[VCLIB_NOTIFY] = "/nonexistent/libvc-missing.so.0";
        }
        if (!withGtk) GetRuntimeLibsState()->fileNames[VCLIB_GTK] = "/nonexistent/libvc-missing.so.0";
        BackEndTest::SetUp();
    }
    // Left empty so that the back end does not start before the test has chosen its libraries;
    // each test calls Start itself.
    void SetUp() override {}
    // The applet pointer is cleared because it may point to a local variable of the test that has
    // just ended.
    void TearDown() override {
        BackEndTest::TearDown();
        GetAppletVersionState()->applet = nullptr;
        SetUtf8Mode(1);
    }
    // The fakes write here through the pointer given to them in Start.
    NotifyRecord calls_;
};

TEST_F(Notifications, IconsGiveNameAndUrgencyAndTimeoutZeroLeavesExpiryToTheServer) {
    Start(true);
    struct Case {
        int32_t icon;
        int32_t timeout;
        std::optional<std::string> iconName;
        int urgency;
        int timeoutSet;
    };
    // A timeout of 0 is recorded as -1, while other values arrive unchanged, down to 1 ms. A
    // question is treated like no icon at all: no icon name and low urgency.
    const Case cases[] = {
        {REQICON_ERROR, 0, "dialog-error", NOTIFY_URGENCY_CRITICAL, -1},
        {REQICON_INFORMATION, 5000, "dialog-information", NOTIFY_URGENCY_LOW, 5000},
        {REQICON_WARNING, 250, "dialog-warning", NOTIFY_URGENCY_NORMAL, 250},
        {REQICON_NONE, 0, std::nullopt, NOTIFY_URGENCY_LOW, -1},
        {REQICON_QUESTION, 1, std::nullopt, NOTIFY_URGENCY_LOW, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ShowNotificationX("Title", "Text", c.icon, c.timeout, 0), 0) << c.icon;
        // Stops the test here if nothing was recorded, as back() on an empty vector is undefined.
        ASSERT_FALSE(calls_.notifications.empty());
        const NotifyRecord::Shown& shown = calls_.notifications.back();
        EXPECT_EQ(shown.summary, "Title");
        EXPECT_EQ(shown.body, "Text");
        EXPECT_EQ(shown.icon, c.iconName) << c.icon;
        EXPECT_EQ(shown.urgency, c.urgency) << c.icon;
        EXPECT_EQ(shown.timeout, c.timeoutSet) << c.icon;
        EXPECT_TRUE(shown.shown) << c.icon;
    }
    // One release for each notification shown, so none of the five objects leaks.
    EXPECT_EQ(calls_.unrefs, int(std::size(cases)));
    // libnotify is set up once, under the name of an applet without title.
    EXPECT_EQ(calls_.inits, std::vector<std::string>{"Vellacort"});
    // Showing and releasing notifications leaves libnotify set up; only the shutdown of the back
    // end ends it, exactly once.
    EXPECT_EQ(calls_.uninits, 0);
    X11Shutdown();
    EXPECT_EQ(calls_.uninits, 1);
    EXPECT_EQ(GetNotifyState()->notifyInitialised, 0u);
    // Started again so that TearDown finds a running back end to shut down.
    ASSERT_EQ(X11Init(), 0);
}

TEST_F(Notifications, TheAppletTitleNamesTheApplicationInUtf8) {
    Start(true);
    vcApplet applet{};
    CopyStringBounded(applet.title, sizeof applet.title, "Caf\xE9 Game");
    GetAppletVersionState()->applet = &applet;
    // With mode 0 the title, summary and body are all read as ISO 8859-1: FC DF in the body has to
    // arrive as C3 BC C3 9F.
    SetUtf8Mode(0);
    ASSERT_EQ(ShowNotificationX("\xC4pfel", "S\xFC\xDF", REQICON_NONE, 0, 0), 0);
    EXPECT_EQ(calls_.inits, std::vector<std::string>{"Caf\xC3\xA9 Game"});
    ASSERT_EQ(calls_.notifications.size(), 1u);
    EXPECT_EQ(calls_.notifications[0].summary, "\xC3\x84pfel");
    EXPECT_EQ(calls_.notifications[0].body, "S\xC3\xBC\xC3\x9F");
}

TEST_F(Notifications, WhatLibnotifyRefusesIsOutOfMemory) {
    Start(true);
    calls_.initFails = true;
    EXPECT_EQ(ShowNotificationX("T", "X", REQICON_NONE, 0, 0), ERR_MEM);
    EXPECT_TRUE(calls_.notifications.empty());
    // A failed set-up is tried again.
    calls_.initFails = false;
    calls_.newFails = true;
    EXPECT_EQ(ShowNotificationX("T", "X", REQICON_NONE, 0, 0), ERR_MEM);
    // The refused set-up and its repetition make two. The third call below finds libnotify set up
    // already, so the count stays at two. Nothing is released, because no notification was
    // created.
    EXPECT_EQ(calls_.inits.size(), 2u);
    EXPECT_EQ(calls_.unrefs, 0);
    calls_.newFails = false;
    EXPECT_EQ(ShowNotificationX("T", "X", REQICON_NONE, 0, 0), 0);
    EXPECT_EQ(calls_.inits.size(), 2u);
}

TEST_F(Notifications, WithoutTheLibrariesNothingIsShownAndNothingFails) {
    struct Case {
        const char* name;
        bool withNotify;
        bool withGtk;
    };
    // Either library missing is enough to skip the notification: in the second case the libnotify
    // fakes are in place, yet they must not be called. The result is still 0, so a script does not
    // fail for lack of a desktop service.
    const Case cases[] = {{"no libnotify", false, true}, {"no GTK", true, false}};
    for (const Case& c : cases) {
        calls_ = NotifyRecord{};
        Start(c.withNotify, c.withGtk);
        EXPECT_EQ(ShowNotificationX("T", "X", REQICON_ERROR, 0, 0), 0) << c.name;
        EXPECT_TRUE(calls_.inits.empty()) << c.name;
        EXPECT_TRUE(calls_.notifications.empty()) << c.name;
        EXPECT_EQ(calls_.unrefs, 0) << c.name;
        BackEndTest::TearDown();
        // Clears the replaced names, or the library missing in one case would be missing in the
        // next one and in the final start too.
        for (const char*& name : GetRuntimeLibsState()->fileNames) name = nullptr;
    }
    // Each pass has shut its back end down, so one more start gives TearDown its counterpart.
    BackEndTest::SetUp();
}

}  // namespace
