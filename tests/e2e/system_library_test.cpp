// The system library in the real player: the player's own messages from
// the user's catalog, and the clipboard between an applet and xclip on a
// server of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

#include "platform/env_guard.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/private_xserver.h"
#include "support/python.h"

using vctest::PlayerProcess;
using vctest::PlayerResult;
using vctest::TempDir;

namespace {

// A text catalog whose string k is line k: "-" everywhere but the given ids.
std::string TextCatalog(const std::vector<std::pair<int, std::string>>& strings) {
    // Starting at 0 gives an empty list one "-" line.
    int last = 0;
    for (const auto& s : strings) last = std::max(last, s.first);
    // Ids count from 0, so the highest needs one line more than its number: 402 and 1213 make 1214
    // lines. An id given twice keeps its later text.
    std::vector<std::string> lines(size_t(last) + 1, "-");
    for (const auto& s : strings) lines[size_t(s.first)] = s.second;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// No x.vca is ever written, so each run fails to find its applet and has to report it. The report
// joins two catalog strings: 402 comes before the colon, and 1213 is the sentence whose %s takes
// the file name.
TEST(SystemLibrary, ThePlayerSpeaksTheLanguageOfItsCatalog) {
    TempDir dir;
    // mkdir makes one level at a time, so the parent has to come first.
    mkdir(dir.file("Catalogs").c_str(), 0700);
    mkdir(dir.file("Catalogs/deutsch").c_str(), 0700);
    vctest::WriteFile(dir.file("Catalogs/deutsch/Vellacort.catalog"),
                      TextCatalog({{402, "Fehler"}, {1213, "Datei %s fehlt!"}}));
    {
        EnvGuard lang("LANG", "de_DE.UTF-8");
        PlayerResult r = vctest::RunPlayerBinaryWithInput({"-QUIET", "x.vca"}, dir.path(), "", true);
        EXPECT_EQ(r.status, 1);
        // Both streams are searched together, so the test doesn't depend on which one carries the
        // message.
        EXPECT_NE((r.out + r.err).find("Fehler: Datei x.vca fehlt!\n"), std::string::npos) << r.out << r.err;
    }
    // A catalog text is never a format: a second conversion stays as it is.
    vctest::WriteFile(dir.file("Catalogs/deutsch/Vellacort.catalog"),
                      TextCatalog({{402, "Fehler"}, {1213, "Datei %s %s %n fehlt!"}}));
    {
        EnvGuard lang("LANG", "de_DE.UTF-8");
        PlayerResult r = vctest::RunPlayerBinaryWithInput({"-QUIET", "x.vca"}, dir.path(), "", true);
        EXPECT_EQ(r.status, 1);
        // Even the first %s is left unfilled here: the text comes out just as the catalog has it,
        // without the file name.
        EXPECT_NE((r.out + r.err).find("Fehler: Datei %s %s %n fehlt!\n"), std::string::npos) << r.out << r.err;
    }
    // The German catalog is still in the directory, so only the changed language can keep its text
    // out of the message.
    EnvGuard english("LANG", "en_US.UTF-8");
    PlayerResult r = vctest::RunPlayerBinaryWithInput({"-QUIET", "x.vca"}, dir.path(), "", true);
    EXPECT_EQ((r.out + r.err).find("Fehler"), std::string::npos) << r.out << r.err;
}

// Offers "abc" as type 1, then stays alive: an X selection is served by the program that owns it,
// so the text could not be fetched from a player that had ended.
const char* kOfferText =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    GETGLOBAL R0 K\"setclipboard\"\n"
    "    LOADK R1 K1\n"
    "    LOADK R2 K\"abc\"\n"
    "    CALL R0 3 1\n"
    ".line 2\n"
    VCTEST_PRINT_READY_AND_WAIT
    ".end\n";

// Prints the type that peekclipboard gives, then everything getclipboard returns. The 0 in "CALL
// R1 1 0" keeps all results and the 0 in "CALL R0 0 1" passes them all on, so type and text share
// one line: "1 from xclip".
const char* kReadText =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    GETGLOBAL R0 K\"consoleprint\"\n"
    "    GETGLOBAL R1 K\"peekclipboard\"\n"
    "    CALL R1 1 2\n"
    "    CALL R0 2 1\n"
    ".line 2\n"
    "    GETGLOBAL R0 K\"consoleprint\"\n"
    "    GETGLOBAL R1 K\"getclipboard\"\n"
    "    CALL R1 1 0\n"
    "    CALL R0 0 1\n"
    "    RETURN R0 1\n"
    ".end\n";

TEST(SystemLibrary, ClipboardTextBothWaysWithXclip) {
    vctest::PrivateXServer server(24, false, 320, 240);
    ASSERT_TRUE(server.ok());
    // Has to be set before a player starts, since the player inherits it and so meets xclip on the
    // same server.
    EnvGuard display("DISPLAY", server.name().c_str());
    TempDir dir;
    vctest::WriteScriptApplet(dir.file("offer.vca"), kOfferText);
    {
        PlayerProcess player({"-QUIET", "-FORCEFLUSH", dir.file("offer.vca")}, dir.path());
        // The script prints "ready" only after setclipboard, so from here on xclip finds the offer
        // in place.
        ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();
        EXPECT_EQ(server.Run("xclip -o -selection clipboard > " + dir.file("got.txt")), 0);
        EXPECT_EQ(vctest::ReadFile(dir.file("got.txt")), "abc");
        // The script is still waiting and would not end by itself, so the signal ends it once the
        // text has been read.
        player.Signal(SIGTERM);
        player.Finish();
    }
    // With the first player gone xclip becomes the owner; it stays in the background to serve the
    // text after this command returns. printf adds no newline, so the expected text ends at
    // "xclip".
    ASSERT_EQ(server.Run("printf 'from xclip' | xclip -i -selection clipboard"), 0);
    vctest::WriteScriptApplet(dir.file("read.vca"), kReadText);
    PlayerResult r = vctest::RunPlayerBinary({"-QUIET", dir.file("read.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n1 from xclip\n");
}

// Reads the picture on the clipboard, offers it again from its new brush
// and waits for the test to read it back.
const char* kPictureRoundTrip =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    GETGLOBAL R0 K\"consoleprint\"\n"
    "    GETGLOBAL R1 K\"peekclipboard\"\n"
    "    CALL R1 1 2\n"
    "    CALL R0 2 1\n"
    ".line 2\n"
    "    GETGLOBAL R0 K\"getclipboard\"\n"
    "    CALL R0 1 3\n"
    "    GETGLOBAL R2 K\"consoleprint\"\n"
    "    MOVE R3 R0\n"
    "    CALL R2 2 1\n"
    ".line 3\n"
    "    GETGLOBAL R2 K\"setclipboard\"\n"
    "    MOVE R3 R0\n"
    "    MOVE R4 R1\n"
    "    CALL R2 3 1\n"
    ".line 4\n"
    VCTEST_PRINT_READY_AND_WAIT
    ".end\n";

// Sends a picture from xclip through a brush of the player and back. The six pixels all differ, so
// a flipped picture, swapped channels or mixed-up rows would change the list compared at the end.
TEST(SystemLibrary, ClipboardPicturesBecomeBrushesAndGoBack) {
    vctest::PrivateXServer server(24, false, 320, 240);
    ASSERT_TRUE(server.ok());
    EnvGuard display("DISPLAY", server.name().c_str());
    TempDir dir;
    // A 3x2 picture written by PIL, one colour per pixel.
    vctest::RunPython(
        "import sys\nfrom PIL import Image\nim = Image.new('RGB', (3, 2))\n"
        "im.putdata([(255,0,0),(0,255,0),(0,0,255),(255,255,0),(0,255,255),(255,0,255)])\nim.save(sys.argv[1])\n",
        {dir.file("in.png")});
    ASSERT_EQ(server.Run("xclip -i -selection clipboard -t image/png " + dir.file("in.png")), 0);
    vctest::WriteScriptApplet(dir.file("a.vca"), kPictureRoundTrip);
    PlayerProcess player({"-QUIET", "-FORCEFLUSH", dir.file("a.vca")}, dir.path());
    ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();
    // The first 2 is the type from peekclipboard, the second the type from getclipboard, whose
    // other result is the brush that is offered again.
    EXPECT_EQ(player.out(), "2\n2\nready\n");
    EXPECT_EQ(server.Run("xclip -o -selection clipboard -t image/png > " + dir.file("out.png")), 0);
    player.Signal(SIGTERM);
    player.Finish();
    // Pixels are compared and not file bytes, as the same picture can be packed into PNG in many
    // ways; convert('RGB') brings whatever mode the player wrote to plain triples.
    const std::string seen = vctest::RunPython(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
        "print(im.size, list(im.getdata()))\n",
        {dir.file("out.png")});
    EXPECT_EQ(seen,
              "(3, 2) [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255)]\n");
}

// Run 1 saves {a = 7}; its window, declared at (33, 44) and remembered,
// leaves its placement in the same file.
const char* kSavePrefs =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    NEWTABLE R1 0 1\n"
    "    SETTABLE R1 K\"a\" K7\n"
    "    GETGLOBAL R0 K\"saveprefs\"\n"
    "    CALL R0 2 1\n"
    "    RETURN R0 1\n"
    ".end\n";

// Run 2 loads them into a table of its own and prints a, and x and y of
// the placement of display 1.
const char* kLoadPrefs =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    NEWTABLE R0 0 0\n"
    "    GETGLOBAL R1 K\"loadprefs\"\n"
    "    MOVE R2 R0\n"
    "    CALL R1 2 1\n"
    ".line 2\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    GETTABLE R2 R0 K\"a\"\n"
    "    GETTABLE R5 R0 K\"__placement\"\n"
    "    GETTABLE R5 R5 K1\n"
    "    GETTABLE R3 R5 K\"x\"\n"
    "    GETTABLE R4 R5 K\"y\"\n"
    "    CALL R1 4 1\n"
    "    RETURN R0 1\n"
    ".end\n";

// Builds an applet with an identifier and a declared display. Both runs use the same identifier,
// which is also the name of the preferences file, so the second finds what the first saved. The
// function returns void because ASSERT_TRUE needs that.
void WriteIdentifiedApplet(const std::string& path, const char* script) {
    vcapplet::Applet applet = vctest::ScriptApplet(script);
    vcapplet::Decl display;
    display.type = 10;
    display.display.title = "Vellacort";
    display.display.x = 33;
    display.display.y = 44;
    display.display.width = 120;
    display.display.height = 90;
    display.display.flags = 0x8000000;  // remember the position
    // Both inserts go in front of the last section, which so stays last, with the identifier ahead
    // of the display. end() is taken anew each time, as an insert can invalidate older iterators.
    applet.sections.insert(applet.sections.end() - 1, vcapplet::StringSection{34, "com.x.e2e"});
    applet.sections.insert(applet.sections.end() - 1, vcapplet::DeclSection{{display}, std::nullopt});
    ASSERT_TRUE(vcapplet::WriteBytes(path, vcapplet::BuildApplet(applet).bytes));
}

TEST(SystemLibrary, PreferencesAndWindowPlacementsSurviveBetweenRuns) {
    vctest::PrivateXServer server(24, false, 640, 480);
    ASSERT_TRUE(server.ok());
    EnvGuard display("DISPLAY", server.name().c_str());
    TempDir home;
    // Preferences are kept under HOME, so a directory of the test's own leaves the user's files
    // alone and starts with none saved.
    EnvGuard homeGuard("HOME", home.path().c_str());
    TempDir dir;
    WriteIdentifiedApplet(dir.file("save.vca"), kSavePrefs);
    WriteIdentifiedApplet(dir.file("load.vca"), kLoadPrefs);
    PlayerResult first = vctest::RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", dir.file("save.vca")}, dir.path());
    // Fatal, as the file read next and the whole second run depend on what this run saved.
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const std::string saved = vctest::ReadFile(home.file(".vellacort-zel/preferences/com.x.e2e"));
    EXPECT_EQ(saved.substr(0, 4), "PRFS");
    // The script saved only a, so this key must have been added by the player itself.
    EXPECT_NE(saved.find("__placement"), std::string::npos) << first.out << first.err;
    PlayerResult second = vctest::RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", dir.file("load.vca")}, dir.path());
    EXPECT_EQ(second.status, 0) << second.err;
    // 7 is the saved a; 33 and 44 are x and y of __placement[1], the declared position of a window
    // that nobody moved.
    EXPECT_EQ(second.out, "7 33 44\n");
}

}  // namespace
