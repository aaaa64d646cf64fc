/*
 * Checks the text and position details that accompany a reported error, without opening a window.
 * The fixture installs Capture as the requester and fixed functions as the source of script file
 * and line. ShowErrorRequester then builds its text and passes it to Capture, which stores it in
 * the shown variables for the test to compare.
 */
#include "core/errors/error_report.h"

#include <gtest/gtest.h>

#include <string>

#include "core/errors/error_state.h"
#include "core/errors/traceback_info.h"
#include "core/runtime/runtime_attrs.h"
#include "core/text/strings_bounded.h"
#include "platform/requesters/requesters.h"

namespace {

std::string shownTitle, shownText;
int shownIcon = -1;

int Capture(vcState*, const char* title, const char* text, int icon) {
    shownTitle = title;
    shownText = text;
    shownIcon = icon;
    // ShowErrorRequester hands this value back to its caller, which the first test checks.
    return 1;
}

const char* Source(vcState*) { return "/home/u/src/main.vcs"; }
int32_t Line(vcState*) { return 42; }

class ErrorReport : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeAttrs();
        ResetErrorState();
        InitTracebackInfo();
        SetErrorRequester(Capture);
        const vcScriptPositionServices positions = {nullptr, Source, Line};
        SetScriptPositionServices(&positions);
    }
    // The requester and position services are global, so later tests must not inherit them.
    void TearDown() override {
        SetErrorRequester(nullptr);
        SetScriptPositionServices(nullptr);
        ResetRuntimeAttrs();
        InitTracebackInfo();
    }
};

TEST_F(ErrorReport, RequesterTextWithPositions) {
    struct Case { uint32_t positions; int raw; const char* function; const char* expected; };
    // A position is added only if the attribute is on and raw is 0. "----" means no current
    // function, so that part is dropped. The file appears without its directory, and %s in the
    // text stays literal.
    const Case cases[] = {
        {0, 0, "----", "Oops %s"},
        {1, 1, "Draw", "Oops %s"},
        {1, 0, "----", "Oops %s\nFile: main.vcs (current line: 42)"},
        {1, 0, "Draw", "Oops %s\nFile: main.vcs (current line: 42 - In function: Draw)"},
    };
    for (const Case& c : cases) {
        SetRuntimeAttrs(nullptr, RTATTR_SCRIPTPOSITIONS, c.positions, 0u);
        CopyStringBounded(GetTracebackInfo()->currentFunctionName, 128, c.function);
        EXPECT_EQ(ShowErrorRequester(nullptr, "Oops %s", c.raw, REQICON_ERROR), 1);
        EXPECT_EQ(shownTitle, "VellacortPlayer");
        EXPECT_EQ(shownText, c.expected);
        EXPECT_EQ(shownIcon, REQICON_ERROR);
    }
}

TEST_F(ErrorReport, RequesterTextIsBounded) {
    std::string longText(3000, 'x');
    SetRuntimeAttrs(nullptr, RTATTR_SCRIPTPOSITIONS, 1u, 0u);
    ShowErrorRequester(nullptr, longText.c_str(), 0, REQICON_ERROR);
    // The limit covers the finished text, so the long message leaves no room for the position.
    EXPECT_EQ(shownText, std::string(1023, 'x'));
    ShowErrorRequester(nullptr, longText.c_str(), 1, REQICON_ERROR);
    EXPECT_EQ(shownText.size(), 1023u);
}

TEST_F(ErrorReport, DetailsNameThePositionOnlyWhenValid) {
    SetErrorString("Foo");
    char buffer[256];
    const char* source = "unset";
    int32_t line = 7;
    EXPECT_STREQ(GetErrorDetails(nullptr, ERR_UNKNOWNCMD, buffer, sizeof buffer, &source, &line),
                 "Unknown command Foo !");
    // With positions off, the old values "unset" and 7 must be overwritten, not left in place.
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(line, 0);
    SetRuntimeAttrs(nullptr, RTATTR_SCRIPTPOSITIONS, 1u, 0u);
    GetErrorDetails(nullptr, ERR_MEM, buffer, sizeof buffer, &source, &line);
    EXPECT_STREQ(buffer, "Out of memory!");
    // Unlike the requester text, the details give the full path.
    EXPECT_STREQ(source, "/home/u/src/main.vcs");
    EXPECT_EQ(line, 42);
    EXPECT_EQ(GetErrorDetails(nullptr, ERR_MEM, buffer, sizeof buffer, nullptr, nullptr), buffer);
}

}  // namespace
