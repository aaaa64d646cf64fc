// A player started without an applet asks for one: on the console when no
// X server can show a dialog.
#include <gtest/gtest.h>

#include <string>

#include "support/paths.h"
#include "support/player_run.h"

namespace {

TEST(AppletChooser, AskedOnTheConsoleWithoutAnXServer) {
    vctest::TempDir dir;
    vctest::WriteWindowlessApplet(dir.file("x.vca"), vctest::HelloScript());
    const std::string prompt = "Select Vellacort applet to run: ";
    struct Case {
        const char* name;
        std::string input;
        std::string out;
    };
    const Case cases[] = {
        {"a name", "x.vca\n", prompt + "hello\n"},
        {"a missing name first", "y.vca\nx.vca\n", prompt + "y.vca does not exist, try again.\n" + prompt + "hello\n"},
        {"a full path", dir.file("x.vca") + "\n", prompt + "hello\n"},
        // A cancel ends the run quietly (closed standard input: PlayerRun).
        {"an empty line", "\nx.vca\n", prompt},
    };
    for (const Case& c : cases) {
        const vctest::PlayerResult r = vctest::RunPlayerBinaryWithInput({"-QUIET"}, dir.path(), c.input);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
}

}  // namespace
