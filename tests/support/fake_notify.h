// Fake libnotify and GObject slot groups that record every call, for tests
// of notifications on a machine without a notification server.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/x11/lib_slots_gtk.h"
#include "platform/x11/runtime_libs.h"

namespace vctest {

// Every call of the fakes, in order.
struct NotifyRecord {
    std::vector<std::string> inits;
    int uninits = 0;
    bool initFails = false;
    bool newFails = false;
    struct Shown {
        std::string summary, body;
        std::optional<std::string> icon;
        int timeout = -2;
        int urgency = -1;
        bool shown = false;
    };
    std::vector<Shown> notifications;
    int unrefs = 0;
};

// Installs the fakes in place of libnotify and of GObject's unref; they
// record into `record` until the next InstallFakeNotify.
void InstallFakeNotify(NotifyRecord* record);

}  // namespace vctest
