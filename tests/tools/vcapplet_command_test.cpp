// The description-file format and the vcapplet command, end to end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/paths.h"
#include "tools/applet_layout.h"
#include "vcapplet/describe.h"
#include "vcapplet/vcapplet.h"
#include "vcasm/vcasm.h"

// These tests check the description parser through the library and the command by running it as a
// child process. Parser tests turn text into an applet and compare the built bytes, or the error
// text, with what is expected. Command tests write their inputs into a temporary folder, start the
// tool through RunTool, then check the exit status, the captured stderr and the output file. Where
// the layout matters, a Cursor walks the applet section by section; its reads must stay in file
// order, since each one starts where the last ended. The child gets this process's environment.
extern char** environ;

using namespace vcapplet;
using applet_layout::Cursor;

namespace {

// Runs the tool with an argument vector; stderr goes to `errors`.
int RunTool(const std::vector<std::string>& args, const std::string& errors) {
    // The argv entries are plain pointers into `tool` and `copy`, so both strings must outlive the
    // spawn and stay unmodified once their pointers are taken.
    std::vector<char*> argv;
    std::string tool = vctest::ToolPath("vcapplet");
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    // The loop variable has to be a reference: a by-value copy would die after each round and
    // leave a dangling pointer in argv.
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_TRUNC empties the file on each run, so a test that calls the tool in a loop sees the
    // messages of the latest run alone.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly. The -1 given here, and for a child ended by a
    // signal, can't be mistaken for an exit status, which lies between 0 and 255.
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An assembled chunk; the main function returns at once.
std::string Chunk(const std::string& assembly = ".function main vararg\n    RETURN R0 1\n.end\n") {
    // A failed assembly is reported but doesn't stop the caller, as EXPECT_TRUE lets the test go
    // on with whatever bytes there are.
    vcAsmResult chunk = AssembleVcb(assembly);
    EXPECT_TRUE(chunk.ok()) << chunk.ErrorText();
    return chunk.bytes;
}

// The braces pick the list constructor of std::string, so zero bytes are kept: 0x1234 gives 00 00
// 12 34. Bits above the low 32 are dropped.
std::string BE32(size_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// The script section, the last of the applet, holds the chunk.
void ExpectScriptLast(Cursor& c, const std::string& chunk) {
    // Tag 1 is followed by the chunk size as a big-endian word and then the chunk itself; AtEnd
    // proves that nothing trails it.
    EXPECT_EQ(c.U8(), 1u);
    EXPECT_EQ(c.BE32(), chunk.size());
    EXPECT_EQ(c.Bytes(chunk.size()), chunk);
    EXPECT_TRUE(c.AtEnd());
}

// Parses with an empty folder name, so this helper suits text that names no relative files. A
// parse error fails the test but the build still runs.
std::string Sections(const std::string& text) {
    Applet a;
    std::string error = ParseDescription(text, "", a);
    EXPECT_EQ(error, "") << text;
    return BuildApplet(a).bytes;
}

// Each description line writes what the equivalent C++ description writes.
TEST(VcAppletDescribe, LinesMatchTheRecordForm) {
    struct Case {
        const char* text;
        std::vector<Section> sections;
    };
    // Only the fields named on the description line are set here; the rest keep the defaults of
    // Decl, which the parser must leave alone too.
    Decl brush;
    brush.type = 1;
    brush.id = 4;
    brush.name = "a b.png";
    brush.image.width = -2;
    brush.loader = "png";
    Decl display;
    display.type = 10;
    display.display.title = "T";
    display.display.dragRegions = {{1, 2, 3, 4, 5}};
    display.display.menuFlag = 1;
    display.display.menuId = 3;
    // The value is 16.16 fixed point: 1.5 on the description line is 1.5 * 65536 = 98304, or
    // 0x18000.
    display.display.scaleFactor = 0x18000;
    // The order is kind, start, end, brush, x, y, scale, smooth, as the `backfill` case with named
    // fields below shows. The comma form in `decl display` follows the same order.
    display.display.backfill = {4, 1, 2, 3, 4, 5, 6, 7};
    display.display.gradient = {3, 1, 2, 3, 4, {{0xff, 500000}}};
    Decl menu;
    menu.type = 13;
    // The path File/Open puts Open beneath the File item before it. The parts between the bars are
    // id, hotkey and flags, so `o||2` leaves the hotkey empty.
    menu.menu = {{"File", "", "", 0, {{"Open", "o", "", 2, {}}}}};
    Decl plugin;
    plugin.type = 12;
    plugin.options = {{"q", 0, 0.5, "", std::nullopt}, {"m", 1, 0, "x y", std::nullopt}};
    // Consecutive lines of one list keyword share a section: labels a and b go together, `end`
    // closes that section, and label c opens a new one. The plugin case states version 6 0 because
    // plugin options are not written below 6.0.
    const Case cases[] = {
        {"version 6 0\ntitle \"A \\\"q\\\"\"", {Version(6, 0), Text(11, "A \"q\"")}},
        {"versionstring \\xffV", {Text(12, "\xffV")}},
        {"displaysize 320 200\ndisplaycolor 0xff00ff\ndisplaypos -1 5\ndesktop\nkeepdisplay",
         {SizeSection{3, 320, 200}, WordSection{5, 0xff00ff}, PositionSection{-1, 5}, Raw(7), Raw(29)}},
        {"mode 2\nnohide 1\nutf8 0", {ByteSection{16, 2}, ByteSection{30, 1}, ByteSection{35, 0}}},
        {"version 6 0\nbackfill kind=4 brush=2 x=-1 y=3 start=1 end=2 scale=1 smooth=1",
         {Version(6, 0), BackfillSection{{4, 1, 2, 2, -1, 3, 1, 1}}}},
        {"scale 1 2 3 1\nrunflags 5\nraw 40 01 02ff", {ScaleSection{1, 2, 3, 1}, RunFlagsSection{5}, Raw(40, "\x01\x02\xff")}},
        {"label a 1\nlabel b 2\nend\nlabel c 3",
         {LabelSection{{{"a", 1}, {"b", 2}}, std::nullopt}, LabelSection{{{"c", 3}}, std::nullopt}}},
        {"include 1 2 0 x.vc\ninclude3 1 2 0 y z", {IncludeSection{8, {{1, 2, 0, "x.vc", ""}}, std::nullopt},
                                                   IncludeSection{33, {{1, 2, 0, "y", "z"}}, std::nullopt}}},
        {"constant A number -2\nconstant B string b", {ConstantSection{{{"A", 0, -2, ""}, {"B", 1, 0, "b"}}}}},
        {"decl brush id=4 name=\"a b.png\" width=-2 loader=png", {DeclSection{{brush}, std::nullopt}}},
        {"decl display title=T dragregion=1,2,3,4,5 menu=3 scalefactor=1.5 backfill=4,1,2,3,4,5,6,7 "
         "gradient=3,1,2,3,4 stop=0xff,500000",
         {DeclSection{{display}, std::nullopt}}},
        {"decl menu item=File item=File/Open|o||2", {DeclSection{{menu}, std::nullopt}}},
        {"version 6 0\ndecl plugin num=q:0.5 str=\"m:x y\"", {Version(6, 0), DeclSection{{plugin}, std::nullopt}}},
    };
    for (const Case& c : cases) {
        Applet a;
        a.sections = c.sections;
        // The comparison is made on built bytes rather than on the records, so a field that the
        // applet's version leaves out would not show a difference here.
        EXPECT_EQ(Sections(c.text), BuildApplet(a).bytes) << c.text;
    }
}

TEST(VcAppletDescribe, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Lines are counted from 1, and the whole message must match, not just a part of it. A number
    // with trailing letters such as 12z is refused rather than cut to 12.
    const Case cases[] = {
        {"title ok\nbogus 1", "line 2: unknown keyword \"bogus\""},
        {"version 8", "line 1: \"version\" needs 2 values"},
        {"label x 12z", "line 1: bad number \"12z\""},
        {"decl brush colour=1", "line 1: unknown field colour"},
        {"title \"open", "line 1: unterminated quote"},
        {"script /nonexistent/x.vcb", "line 1: cannot read /nonexistent/x.vcb"},
    };
    for (const Case& c : cases) {
        Applet a;
        EXPECT_EQ(ParseDescription(c.text, "", a), c.error) << c.text;
    }
}

TEST(VcAppletCommand, ScriptOnlyMakesTheMinimalApplet) {
    vctest::TempDir dir;
    // No source name: nothing for the include map.
    const std::string chunk = Chunk();
    vctest::WriteFile(dir.file("s.vcb"), chunk);
    ASSERT_EQ(RunTool({"-o", dir.file("out.vca"), "--script", dir.file("s.vcb")}, dir.file("err")), 0)
        << vctest::ReadFile(dir.file("err"));
    // The explicit length 8 keeps the zero bytes that would otherwise end the literal. After the
    // four signature bytes come tag 10 with version 8.0, the default when no version is given, and
    // then tag 1 for the script.
    EXPECT_EQ(vctest::ReadFile(dir.file("out.vca")),
              std::string("VCA\0\x0a\x08\x00\x01", 8) + BE32(chunk.size()) + chunk);
}

// The include map entry of the script: its source name for the lines its
// functions cover, each line standing for itself; entries of the
// description come first.
TEST(VcAppletCommand, TheScriptNamesItsSourceInTheIncludeMap) {
    vctest::TempDir dir;
    const std::string chunk = Chunk(".function main vararg source=\"game.vcs\"\n"
                                    ".line 5\n    LOADK R0 K1\n"
                                    ".function inner\n.line 42\n    RETURN R0 1\n.end\n"
                                    ".line 9\n    RETURN R0 1\n.end\n");
    vctest::WriteFile(dir.file("s.vcb"), chunk);
    vctest::WriteFile(dir.file("a.desc"), "include2 1 3 0 lib.vcs game.vcs\n");
    ASSERT_EQ(RunTool({"-o", dir.file("out.vca"), "--script", dir.file("s.vcb"), "--describe", dir.file("a.desc")},
                      dir.file("err")),
              0)
        << vctest::ReadFile(dir.file("err"));
    std::string file = vctest::ReadFile(dir.file("out.vca"));
    // The cursor starts behind the four signature bytes.
    Cursor c(file, 4);
    EXPECT_EQ(c.U8(), 10u);
    // Steps over the two version bytes, which this test doesn't check.
    c.BE16();
    EXPECT_EQ(c.U8(), 27u);  // the description's entry
    EXPECT_EQ(c.BE32(), 1u);
    EXPECT_EQ(c.BE32(), 1u);
    EXPECT_EQ(c.BE32(), 3u);
    EXPECT_EQ(c.BE32(), 0u);
    EXPECT_EQ(c.ZString(), "lib.vcs");
    EXPECT_EQ(c.ZString(), "game.vcs");
    EXPECT_EQ(c.U8(), 27u);  // the script's own
    EXPECT_EQ(c.BE32(), 1u);
    EXPECT_EQ(c.BE32(), 5u);
    EXPECT_EQ(c.BE32(), 42u);
    EXPECT_EQ(c.BE32(), 4u);
    EXPECT_EQ(c.ZString(), "game.vcs");
    EXPECT_EQ(c.ZString(), "game.vcs");
    ExpectScriptLast(c, chunk);
}

// A script the player could not load never becomes an applet.
TEST(VcAppletCommand, RefusesWhatIsNoScript) {
    vctest::TempDir dir;
    const std::string chunk = Chunk();
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"a text file", "print(\"hello\")\n", "Bad bytecode signature!"},
        {"a cut chunk", chunk.substr(0, chunk.size() - 3), "Unexpected end of file!"},
        // A jump far beyond the end of the code.
        {"code the verifier refuses", Chunk(".unchecked\n.function main vararg\n    JMP 1000\n    RETURN R0 1\n.end\n"),
         "Bad bytecode"},
    };
    for (const Case& c : cases) {
        vctest::WriteFile(dir.file("s.vcb"), c.bytes);
        // The status is 1, for bad input, where a wrong command line gives 2.
        EXPECT_EQ(RunTool({"-o", dir.file("out.vca"), "--script", dir.file("s.vcb")}, dir.file("err")), 1) << c.what;
        const std::string err = vctest::ReadFile(dir.file("err"));
        EXPECT_NE(err.find(dir.file("s.vcb") + " is no VCB chunk the player can load: "), std::string::npos)
            << c.what << ": " << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        // The folder is shared by all cases, so an applet written by one of them would also fail
        // the check in those after it.
        EXPECT_EQ(access(dir.file("out.vca").c_str(), F_OK), -1) << c.what;
    }
}

TEST(VcAppletCommand, OptionsGoInTheirOrder) {
    vctest::TempDir dir;
    const std::string chunk = Chunk();
    vctest::WriteFile(dir.file("s.vcb"), chunk);
    vctest::WriteFile(dir.file("pic.png"), "PNG!");
    // The script is given ahead of the version, title, author and link, yet its section must still
    // close the applet.
    ASSERT_EQ(RunTool({"-o", dir.file("out.vca"), "--script", dir.file("s.vcb"), "--version", "7.5", "--title",
                       "My applet", "--author", "Me", "--link", "gfx/pic.png=" + dir.file("pic.png"), "--packed"},
                      dir.file("err")),
              0)
        << vctest::ReadFile(dir.file("err"));
    std::string file = vctest::ReadFile(dir.file("out.vca"));
    // --packed changes the signature from VCA to VCZ; the sections can be read only after
    // inflating.
    ASSERT_EQ(file.substr(0, 4), std::string("VCZ\0", 4));
    std::string plain = applet_layout::Inflate(file, 0, nullptr);
    Cursor c(plain, 4);
    EXPECT_EQ(c.U8(), 10u);
    EXPECT_EQ(c.U8(), 7u);
    EXPECT_EQ(c.U8(), 5u);
    EXPECT_EQ(c.U8(), 11u);
    EXPECT_EQ(c.ZString(), "My applet");
    EXPECT_EQ(c.U8(), 14u);
    EXPECT_EQ(c.ZString(), "Me");
    EXPECT_EQ(c.U8(), 26u);
    EXPECT_EQ(c.BE32(), 1u);
    // Read only to move the cursor on to the name; the value is not checked.
    c.BE32();
    EXPECT_EQ(c.ZString(), "gfx/pic.png");
    EXPECT_EQ(c.BE32(), 4u);
    EXPECT_EQ(c.Bytes(4), "PNG!");
    ExpectScriptLast(c, chunk);
}

TEST(VcAppletCommand, ExampleDescriptionBuilds) {
    vctest::TempDir dir;
    std::string desc = vctest::SourceDir() + "/tests/fixtures/vcapplet/example.desc";
    ASSERT_EQ(RunTool({"-o", dir.file("ex.vca"), "--describe", desc}, dir.file("err")), 0)
        << vctest::ReadFile(dir.file("err"));
    std::string file = vctest::ReadFile(dir.file("ex.vca"));
    ASSERT_EQ(file.substr(0, 4), std::string("VCZ\0", 4));
    // Receives the position in the file where the packed stream ends, which is where the icon data
    // is looked for below.
    size_t consumed = 0;
    std::string plain = applet_layout::Inflate(file, 0, &consumed);

    // The same description through the library gives the same applet.
    Applet a;
    // The folder is passed along so that relative file names in the description resolve as they do
    // for the tool.
    ASSERT_EQ(ParseDescription(vctest::ReadFile(desc), vctest::SourceDir() + "/tests/fixtures/vcapplet", a), "");
    BuildResult r = BuildApplet(a);
    // Byte equality also requires the build to be repeatable: two runs over the same input must
    // pack to the same stream.
    EXPECT_EQ(r.bytes, file);
    EXPECT_EQ(r.plain, plain);

    // Header strings come first, as the header pre-read wants them.
    Cursor c(plain, 4);
    EXPECT_EQ(c.U8(), 10u);
    c.BE16();
    EXPECT_EQ(c.U8(), 11u);
    EXPECT_EQ(c.ZString(), "Example applet");
    EXPECT_EQ(c.U8(), 12u);
    EXPECT_EQ(c.ZString(), "\xffVER: example 1.0");
    // The icon follows the packed stream.
    ASSERT_EQ(r.icons.size(), 1u);
    EXPECT_EQ(file.substr(consumed, 1), "I");
    EXPECT_EQ(file.substr(r.icons[0].offset, r.icons[0].size), "RAWPIXELS-16x16");
    // The script is the last section of the plain stream.
    std::string chunk = vctest::ReadFile(vctest::SourceDir() + "/tests/fixtures/vcapplet/script.vcb");
    EXPECT_EQ(plain.substr(plain.size() - chunk.size()), chunk);
}

TEST(VcAppletCommand, UsageAndInputErrors) {
    vctest::TempDir dir;
    const std::string chunk = Chunk();
    vctest::WriteFile(dir.file("s.vcb"), chunk);
    vctest::WriteFile(dir.file("x.vcb"), "x");
    vctest::WriteFile(dir.file("bad.desc"), "version 8 0\nwhat\n");
    vctest::WriteFile(dir.file("script.desc"), "script s.vcb\n");
    vctest::WriteFile(dir.file("x.desc"), "script x.vcb\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 2 stands for a wrong or incomplete command line, 1 for input or output that fails.
    // The name of 252 letters is one byte over the limit of 251. The plugin cases use the script
    // chunk as player and plugin file alike, so the name is what their messages must complain
    // about.
    const Case cases[] = {
        {{"--script", dir.file("s.vcb")}, 2, "no output file"},
        {{"-o", dir.file("o.vca")}, 2, "no script"},
        {{"-o", dir.file("o.vca"), "--script", dir.file("s.vcb"), "--version", "8"}, 2, "MAJOR.MINOR"},
        {{"-o", dir.file("o.vca"), "--script", dir.file("s.vcb"), "--link", "noequals"}, 2, "NAME=FILE"},
        {{"-o", dir.file("o.vca"), "--script", dir.file("missing.vcb")}, 1, "cannot read"},
        {{"-o", dir.file("o.vca"), "--describe", dir.file("bad.desc"), "--script", dir.file("s.vcb")}, 1,
         "line 2: unknown keyword"},
        {{"-o", dir.file("o.vca"), "--describe", dir.file("script.desc"), "--script", dir.file("s.vcb")}, 2,
         "script is given twice"},
        {{"-o", dir.path() + "/no/such/dir/o.vca", "--script", dir.file("s.vcb")}, 1, "cannot write"},
        {{"-o", dir.file("o.vca"), "--bogus"}, 2, "unknown option --bogus"},
        {{"-o", dir.file("o.vca"), "--describe", dir.file("x.desc")}, 1,
         "the script of " + dir.file("x.desc") + " is no VCB chunk"},
        // Names under which the player could never load a plugin.
        {{"-o", dir.file("o.vca"), "--player", dir.file("s.vcb"), "--plugin", "Default=" + dir.file("s.vcb")}, 1,
         "plugin name \"Default\" is a reserved module name"},
        {{"-o", dir.file("o.vca"), "--player", dir.file("s.vcb"), "--plugin", "a/b=" + dir.file("s.vcb")}, 1,
         "plugin name \"a/b\" is no file name"},
        {{"-o", dir.file("o.vca"), "--player", dir.file("s.vcb"), "--plugin", "..=" + dir.file("s.vcb")}, 1,
         "plugin name \"..\" is no file name"},
        {{"-o", dir.file("o.vca"), "--player", dir.file("s.vcb"), "--plugin",
          std::string(252, 'n') + "=" + dir.file("s.vcb")},
         1, "is longer than 251 bytes"},
        {{"-o", dir.file("o.vca"), "--player", dir.file("s.vcb"), "--plugin", "_=" + dir.file("s.vcb")}, 1,
         "plugin name \"_\" names no module"},
    };
    for (const Case& c : cases) {
        // The run must come before the file is read, as each run replaces the stderr text.
        EXPECT_EQ(RunTool(c.args, dir.file("err")), c.status) << c.message;
        EXPECT_NE(vctest::ReadFile(dir.file("err")).find(c.message), std::string::npos)
            << vctest::ReadFile(dir.file("err"));
    }
    // A script named in the description stands in for --script; its path is
    // taken from the description's folder.
    EXPECT_EQ(RunTool({"-o", dir.file("o.vca"), "--describe", dir.file("script.desc")}, dir.file("err")), 0);
    EXPECT_EQ(vctest::ReadFile(dir.file("o.vca")), std::string("VCA\0\x0a\x08\x00\x01", 8) + BE32(chunk.size()) + chunk);
}

}  // namespace
