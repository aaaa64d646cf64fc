// The requester front ends in the seams of start-up and error reports:
// the applet chooser and the final error requester, in their console form.
#include "display/requesters.h"

#include <gtest/gtest.h>

#include <string>

#include "core/applet/applet.h"
#include "core/errors/error_report.h"
#include "core/runtime/memory.h"
#include "core/runtime/startup.h"
#include "core/startup/read_configuration.h"
#include "platform/requesters/console_session.h"
#include "support/paths.h"

namespace {

using reqtest::ConsoleSession;

// Runs the applet chooser and the requester front ends against a ConsoleSession, which supplies
// the typed input and captures what is printed. SetUp installs the front ends and the applet
// requester on top of the console fixture, and TearDown takes the applet and error hooks out again
// before the fixture ends. The tests compare the result code, the exact output and, for the error
// report, the input left over.
class RequesterFrontEnds : public reqtest::ConsoleRequesterTest {
protected:
    void SetUp() override {
        ConsoleRequesterTest::SetUp();
        InstallRequesterFrontEnds();
        SetAppletRequester(RequestAppletFile);
    }
    void TearDown() override {
        SetAppletRequester(nullptr);
        SetErrorRequester(nullptr);
        ConsoleRequesterTest::TearDown();
    }
};

TEST_F(RequesterFrontEnds, TheAppletIsChosenByItsPath) {
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("game.vca"), "VCA");
    const std::string prompt = "Select Vellacort applet to run: ";
    struct Case {
        const char* name;
        std::string input;
        vcErrorCode code;
        std::string path;
    };
    // An empty line and the end of input both count as the user giving up, and the path must then
    // still be empty.
    const Case cases[] = {
        {"chosen", dir.file("game.vca") + "\n", 0, dir.file("game.vca")},
        {"cancelled", "\n", ERR_USERABORT, ""},
        {"end of input", "", ERR_USERABORT, ""},
    };
    for (const Case& c : cases) {
        // A new session for each case keeps input and output of one case out of the next.
        ConsoleSession session(c.input);
        vcStartup* startup = static_cast<vcStartup*>(AllocHostMem(sizeof(vcStartup), 1));
        vcOptionValues values{};
        EXPECT_EQ(ChooseApplet(&values, startup), c.code) << c.name;
        EXPECT_EQ(std::string(startup->appletPath), c.path) << c.name;
        EXPECT_EQ(session.Output(), prompt) << c.name;
        FreeHostMem(startup);
    }
}

TEST_F(RequesterFrontEnds, TheErrorReportShowsTheTextWithItsOneButton) {
    ConsoleSession session("1\n");
    EXPECT_EQ(ShowErrorRequester(nullptr, "Something failed!", 1, REQICON_ERROR), 0);
    EXPECT_EQ(session.Output(), "Something failed!\n");
    // With one button there is nothing to choose, so the report returns without reading; the typed
    // line must still be there.
    EXPECT_EQ(session.Unread(), "1\n");
}

TEST_F(RequesterFrontEnds, AFrontEndMayBeAskedWithoutAnAnswerSlot) {
    ConsoleSession session("2\n");
    // The typed 2 is a valid choice with nowhere to go: the null slot must be accepted and the
    // call still succeed.
    EXPECT_EQ(ShowSystemRequester(nullptr, nullptr, "Title", "Go on?", "Yes|No|Cancel", REQICON_QUESTION, 1,
                                  nullptr),
              0);
    EXPECT_EQ(session.Output(), "Go on?\n(1) Yes\n(2) No\n(3) Cancel\nYour choice: ");
}

}  // namespace
