/*
 * Runs argument-count, applet-version and error-raising checks inside a protected call and
 * compares the code that comes out. A small struct carries the inputs through the void pointer,
 * since the protected function gets nothing else but the state. The applet, quit requester and
 * runtime attributes are set without a VM state, so the fixture resets them around each test
 * rather than relying on CloseVM.
 */
#include "core/vm/command_errors.h"

#include <gtest/gtest.h>

#include "core/applet/applet.h"
#include "core/applet/applet_version.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_state.h"
#include "core/runtime/runtime_attrs.h"
#include "core/vm/api.h"
#include "core/vm/errors.h"
#include "core/vm/state.h"

namespace {

struct Check {
    int minimum, maximum, major, minor;
};

void RunCheck(vcState* L, void* data) {
    const Check* c = static_cast<const Check*>(data);
    CheckArgCount(L, c->minimum, c->maximum, c->major, c->minor);
}

// Counts quit requests in a global because the callback is a plain function with no data pointer
// of its own.
int quits = 0;
void CountQuit(vcState*) { ++quits; }

class ErrorRaise : public ::testing::Test {
protected:
    void SetUp() override {
        L = OpenVM();
        ASSERT_NE(L, nullptr);
        ResetRuntimeAttrs();
        ResetErrorState();
        SetQuitRequester(CountQuit);
        quits = 0;
        applet = vcApplet{};
        SetVersionCheckApplet(&applet);
    }
    void TearDown() override {
        // The applet is a member of this fixture, so the pointer to it has to be dropped before
        // the fixture dies.
        SetVersionCheckApplet(nullptr);
        SetQuitRequester(nullptr);
        ResetRuntimeAttrs();
        CloseVM(L);
    }
    vcErrorCode Run(int args, Check check) {
        // Clears what an earlier run left, since the stack height is the argument count being
        // checked.
        SetStackTop(L, 0);
        for (int i = 0; i < args; ++i) PushNumber(L, i);
        return RunProtected(L, RunCheck, &check);
    }
    vcState* L = nullptr;
    vcApplet applet{};
};

TEST_F(ErrorRaise, ArgumentCounts) {
    struct Case { int args; Check check; vcErrorCode expected; };
    const Case cases[] = {
        {0, {0, 0, 0, 0}, 0},
        {1, {0, 0, 0, 0}, ERR_TOOMANYARGS},
        {1, {2, 3, 0, 0}, ERR_MISSINGPARAMTR},
        {2, {2, 3, 0, 0}, 0},
        {3, {2, 3, 0, 0}, 0},
        {4, {2, 3, 0, 0}, ERR_TOOMANYARGS},
        // No upper limit: maximum 0 with a minimum, or a negative maximum.
        {9, {2, 0, 0, 0}, 0},
        {9, {0, -1, 0, 0}, 0},
        {1, {2, 0, 0, 0}, ERR_MISSINGPARAMTR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args, c.check), c.expected)
            << c.args << " args, " << c.check.minimum << ".." << c.check.maximum;
    }
}

TEST_F(ErrorRaise, OldAppletNamesTheVersion) {
    applet.compiledMajor = 7;
    applet.compiledMinor = 5;
    EXPECT_EQ(Run(1, {1, 1, 9, 0}), 0);  // no body read yet: no check
    applet.versionCheck = 1;
    // Compiled as 7.5: asking for 7.5 passes, 7.6 is one minor too new.
    EXPECT_EQ(Run(1, {1, 1, 7, 5}), 0);
    EXPECT_EQ(Run(1, {1, 1, 7, 6}), ERR_OLDAPPLET);
    char text[256];
    FormatErrorMessage(ERR_OLDAPPLET, text, sizeof text);
    EXPECT_STREQ(text, "This functionality is only available to applets compiled by Vellacort 7.6 or higher!");
    // The count is checked before the version.
    EXPECT_EQ(Run(0, {1, 1, 8, 0}), ERR_MISSINGPARAMTR);
}

struct Throwing {
    vcErrorCode code;
    // Set to -1 beforehand; it keeps that value when ThrowError raises, as the assignment is then
    // never reached.
    int result;
};

void RunThrow(vcState* L, void* data) {
    auto* t = static_cast<Throwing*>(data);
    t->result = ThrowError(L, t->code);
}

TEST_F(ErrorRaise, ThrowErrorFollowsExitOnErrorAndCallbacks) {
    struct Case { uint32_t exitOnError; uint32_t depth; vcErrorCode raised; int quitsAfter; };
    const Case cases[] = {
        {1, 0, ERR_READFILE, 1},  // stops the script
        {1, 1, ERR_READFILE, 0},  // inside a callback: raised, no quit
        {0, 0, 0, 0},             // only recorded
        {0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ResetRuntimeAttrs();
        quits = 0;
        // Cleared so that the check after the call proves ThrowError recorded the code in this
        // case too, whether it raised or returned.
        SetLastError(0);
        SetRuntimeAttrs(nullptr, RTATTR_EXITONERROR, c.exitOnError, 0u);
        for (uint32_t i = 0; i < c.depth; ++i) SetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, 1u, 0u);
        Throwing t{ERR_READFILE, -1};
        EXPECT_EQ(RunProtected(L, RunThrow, &t), c.raised);
        EXPECT_EQ(t.result, c.raised ? -1 : 0);
        EXPECT_EQ(GetLastError(), ERR_READFILE);
        EXPECT_EQ(quits, c.quitsAfter);
    }
}

}  // namespace
