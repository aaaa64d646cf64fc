/*
 * Replaces libnotify's calls and GObject's unref with functions that write into a record owned by
 * the test. InstallFakeNotify sets the target record first and then fills the two slot groups; a
 * notification made through them gets an entry that later calls update.
 */
#include "support/fake_notify.h"

namespace vctest {
namespace {

// Not owned: the test's record must live as long as the fakes can be called.
NotifyRecord* record;
// Only its address matters. All notifications share this handle, so the setters and FakeShow apply
// to the newest entry.
char fakeNotification;

gboolean FakeInit(const char* name) {
    record->inits.push_back(name);
    return !record->initFails;
}
void FakeUninit() { ++record->uninits; }
// A refused call adds no entry. A null icon leaves the optional empty, while summary and body must
// not be null.
NotifyNotification* FakeNew(const char* summary, const char* body, const char* icon) {
    if (record->newFails) return nullptr;
    NotifyRecord::Shown shown;
    shown.summary = summary;
    shown.body = body;
    if (icon) shown.icon = icon;
    record->notifications.push_back(shown);
    return reinterpret_cast<NotifyNotification*>(&fakeNotification);
}
void FakeSetTimeout(NotifyNotification*, gint timeout) { record->notifications.back().timeout = timeout; }
void FakeSetUrgency(NotifyNotification*, NotifyUrgency urgency) { record->notifications.back().urgency = urgency; }
gboolean FakeShow(NotifyNotification*, GError** error) {
    EXPECT_EQ(error, nullptr);
    record->notifications.back().shown = true;
    return FALSE;  // no notification server
}
void FakeUnref(gpointer object) {
    EXPECT_EQ(object, &fakeNotification);
    ++record->unrefs;
}

}  // namespace

void InstallFakeNotify(NotifyRecord* target) {
    record = target;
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
}

}  // namespace vctest
