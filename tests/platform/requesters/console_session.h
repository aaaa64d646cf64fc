// The console forms of the requesters as a user at a terminal meets them:
// GTK installed but no X server, answers through a pipe, prompts read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/text/encoding.h"
#include "platform/env_guard.h"
#include "platform/requesters/console_prompts.h"
#include "platform/requesters/dialog_thread.h"
#include "platform/x11/runtime_libs.h"

namespace reqtest {

// Standard input and output of the prompts for one request: the input is
// written into a pipe up front (closing it ends the input), the output
// goes into memory.
class ConsoleSession {
public:
    explicit ConsoleSession(const std::string& input) {
        int fds[2];
        if (pipe(fds) != 0) ADD_FAILURE() << "pipe failed";
        if (write(fds[1], input.data(), input.size()) != ssize_t(input.size())) ADD_FAILURE() << "short write";
        close(fds[1]);
        in_ = fdopen(fds[0], "r");
        out_ = open_memstream(&buffer_, &size_);
        GetConsolePromptState()->input = in_;
        GetConsolePromptState()->output = out_;
    }
    ~ConsoleSession() {
        *GetConsolePromptState() = vcConsolePromptState{};
        std::fclose(in_);
        std::fclose(out_);
        std::free(buffer_);
    }
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    std::string Output() {
        std::fflush(out_);
        return std::string(buffer_, size_);
    }
    // What the prompts left unread.
    std::string Unread() {
        std::string rest;
        for (int c; (c = std::fgetc(in_)) != EOF;) rest += char(c);
        return rest;
    }

private:
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
    char* buffer_ = nullptr;
    size_t size_ = 0;
};

// GTK, GLib and GObject bound as the player binds them, no X server to
// show a dialog on: every requester takes its console form.
class ConsoleRequesterTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadRuntimeLibraries();
        ASSERT_EQ(GetRuntimeLibsState()->gtkAvailable, 1u) << "GTK 2 is installed by the set-up";
    }
    void TearDown() override {
        // Console forms never start the dialog thread.
        EXPECT_EQ(IsDialogThreadRunning(), 0);
        UnloadRuntimeLibraries();
        SetUtf8Mode(1);
    }

    EnvGuard noDisplay_{"DISPLAY", nullptr};
};

}  // namespace reqtest
