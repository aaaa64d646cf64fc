// Desktop notifications through libnotify, which is bound at run time.
// Without libnotify, or without GTK's libraries for the text conversion,
// a notification succeeds and nothing is shown.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcNotifyState {
    uint32_t notifyInitialised = 0;  // notify_init succeeded; undone at X11 shutdown
};
vcNotifyState* GetNotifyState();

// icon: REQICON_* (error and warning raise the urgency); timeout in
// milliseconds, 0 for the server's default. 0, or ERR_MEM when libnotify
// cannot be initialised or the notification cannot be made.
vcErrorCode ShowNotificationX(const char* title, const char* text, int32_t icon, int32_t timeout, intptr_t unused);
// X11 shutdown: notify_uninit when a notification initialised libnotify.
void ReleaseNotifications();
