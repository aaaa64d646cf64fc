/*
 * Checks the version test that guards newer functions: it compares the wanted version with that of
 * the registered applet and, on refusal, leaves the version for the error message.
 */
#include "core/applet/applet_version.h"

#include <gtest/gtest.h>

#include "core/applet/applet.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_state.h"

namespace {

TEST(AppletVersion, ComparesOnlyOnceTheBodyIsRead) {
    vcApplet applet{};
    applet.compiledMajor = 7;
    applet.compiledMinor = 5;
    SetVersionCheckApplet(&applet);
    ResetErrorState();
    // Until versionCheck is set, even 99.0 passes.
    EXPECT_EQ(CheckAppletVersion(99, 0), 1);
    applet.versionCheck = 1;
    struct Case { int32_t major, minor; int expected; const char* buffer; };
    const Case cases[] = {
        {6, 0, 1, ""}, {7, 5, 1, ""}, {7, 6, 0, "7.6"}, {8, 0, 0, "8.0"},
    };
    for (const Case& c : cases) {
        ResetErrorState();
        EXPECT_EQ(CheckAppletVersion(c.major, c.minor), c.expected) << c.major << "." << c.minor;
        EXPECT_STREQ(GetErrorState()->messageBuffer, c.buffer);
    }
    // The text uses the "8.0" left by the last row, so that row has to fail.
    char text[256];
    FormatErrorMessage(ERR_OLDAPPLET, text, sizeof text);
    EXPECT_STREQ(text, "This functionality is only available to applets compiled by Vellacort 8.0 or higher!");
    SetVersionCheckApplet(nullptr);
    EXPECT_EQ(CheckAppletVersion(99, 0), 1);
}

}  // namespace
