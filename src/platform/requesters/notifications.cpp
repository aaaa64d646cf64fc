/*
 * Shows desktop notifications through libnotify and manages its one-time initialisation. A request
 * first checks that the libraries are bound, converts its texts to UTF-8 and initialises libnotify
 * if that has not yet succeeded; then it builds, shows and drops the notification. A flag in the
 * shared state links first use to shutdown: it is set only after notify_init succeeds, and release
 * does nothing without it, so a repeated release is harmless.
 */
#include "platform/requesters/notifications.h"

#include "core/applet/applet.h"
#include "core/applet/applet_registry.h"
#include "platform/requesters/gtk_dialogs.h"
#include "platform/requesters/requesters.h"
#include "platform/x11/lib_slots_gtk.h"
#include "platform/x11/runtime_libs.h"

namespace {

constexpr const char* DEFAULT_APPLICATION_NAME = "Vellacort";

vcNotifyState& State() {
    static vcNotifyState state;
    return state;
}

struct vcNotifyLook {
    const char* iconName;  // null: no icon
    NotifyUrgency urgency;
};

// Values without a case of their own, REQICON_QUESTION included, show no icon and have low
// urgency.
vcNotifyLook LookOfIcon(int32_t icon) {
    switch (icon) {
    case REQICON_INFORMATION: return {"dialog-information", NOTIFY_URGENCY_LOW};
    case REQICON_ERROR: return {"dialog-error", NOTIFY_URGENCY_CRITICAL};
    case REQICON_WARNING: return {"dialog-warning", NOTIFY_URGENCY_NORMAL};
    default: return {nullptr, NOTIFY_URGENCY_LOW};
    }
}

// The first notification names the application for the whole run: the
// applet's title, else "Vellacort". A failure is tried again next time.
bool InitNotify() {
    if (State().notifyInitialised) return true;
    const vcApplet* applet = GetAppletDescriptor(nullptr);
    const char* name = applet && applet->title[0] ? applet->title : DEFAULT_APPLICATION_NAME;
    // D-Bus carries the name: UTF-8 also in ISO 8859-1 mode.
    vcGtkText text = ForGtk(name);
    if (!GetNotifyFuncs()->notify_init(text.text())) return false;
    State().notifyInitialised = 1;
    return true;
}

}  // namespace

vcNotifyState* GetNotifyState() { return &State(); }

vcErrorCode ShowNotificationX(const char* title, const char* text, int32_t icon, int32_t timeout, intptr_t) {
    if (!IsGtkAvailable() || !IsRuntimeLibraryBound(VCLIB_NOTIFY)) return 0;
    vcGtkText summary = ForGtk(title ? title : "");
    vcGtkText body = ForGtk(text ? text : "");
    if (!InitNotify()) return ERR_MEM;
    vcNotifyFuncs* notify = GetNotifyFuncs();
    const vcNotifyLook look = LookOfIcon(icon);
    NotifyNotification* notification = notify->notify_notification_new(summary.text(), body.text(), look.iconName);
    if (!notification) return ERR_MEM;
    // libnotify itself takes 0 as "never expires", so the caller's 0 has to be replaced by its
    // default constant.
    notify->notify_notification_set_timeout(notification, timeout == 0 ? NOTIFY_EXPIRES_DEFAULT : timeout);
    notify->notify_notification_set_urgency(notification, look.urgency);
    // No notification server is no error of the script.
    notify->notify_notification_show(notification, nullptr);
    // Drops the only reference held here; a notification already sent stays on screen under the
    // server's control.
    GetGObjectFuncs()->g_object_unref(notification);
    return 0;
}

void ReleaseNotifications() {
    if (!State().notifyInitialised) return;
    if (IsRuntimeLibraryBound(VCLIB_NOTIFY)) GetNotifyFuncs()->notify_uninit();
    // Cleared even when the library is no longer bound, so a later notification initialises it
    // afresh.
    State().notifyInitialised = 0;
}
