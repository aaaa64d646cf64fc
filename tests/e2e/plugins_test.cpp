// The player with real plugins: a "Plugins" folder beside the program, and
// programs that carry their plugins and applet (written by vcapplet).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/kit_plugins.h"
#include "support/paths.h"
#include "support/player_run.h"

using vctest::PlayerResult;
using vctest::RunPlayerBinary;
using vctest::TempDir;

namespace {

// Calls the kit library's command.
const std::string kCallsKitHello = vctest::MainScript(
    ".line 1\n"
    "    GETGLOBAL R0 K\"kithello\"\n"
    "    CALL R0 1 1\n");

// A whole applet is built only to take the chunk out of its last section, because the tool's
// --script option is given a file holding just that chunk. std::get throws if the last section is
// not a ScriptSection, so ScriptApplet has to put the script last.
std::string ScriptChunk(const std::string& assembly) {
    vcapplet::Applet applet = vctest::ScriptApplet(assembly);
    return std::get<vcapplet::ScriptSection>(applet.sections.back()).chunk;
}

// Each argument goes to the shell in single quotes, so none may hold a single quote itself. The
// tool's output is dropped and the raw status of std::system comes back: callers may only compare
// it with 0.
int RunTool(const std::vector<std::string>& args) {
    std::string command = vctest::ToolPath("vcapplet");
    for (const std::string& a : args) command += " '" + a + "'";
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// "path <file> <mode>" lines of the kit log.
std::vector<std::pair<std::string, std::string>> PluginFiles(const vctest::KitLog& log) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& line : log.Lines()) {
        if (line.rfind("path ", 0) != 0) continue;
        std::istringstream in(line.substr(5));
        // Extraction splits at blanks, so a path with a blank in it would leave its second part in
        // mode.
        std::string file, mode;
        in >> file >> mode;
        files.emplace_back(file, mode);
    }
    return files;
}

TEST(PluginsEndToEnd, ALinkedPlayerRunsItsAppletWithItsPlugins) {
    // Both rounds expect the same events and files: packing must make no difference to what the
    // plugins see.
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed plugins" : "plain plugins");
        // The program lives in dir and the plugins are unpacked into temp, so the emptiness check
        // at the end sees only what the player left behind.
        TempDir dir, temp;
        vctest::KitLog log;
        vctest::WriteFile(dir.file("main.vcb"), ScriptChunk(kCallsKitHello));
        std::vector<std::string> args = {"-o", dir.file("game"), "--script", dir.file("main.vcb"),
                                         "--player", vctest::PlayerPath(),
                                         "--plugin", vctest::KitPluginPath("kitlib"),
                                         "--plugin", "foo=" + vctest::KitPluginPath("kitrequire")};
        if (packed) args.push_back("--pack-plugins");
        ASSERT_EQ(RunTool(args), 0);
        struct stat st {};
        ASSERT_EQ(stat(dir.file("game").c_str(), &st), 0);
        // The mask drops the file type bits; the permissions must then be exactly 0755, which
        // makes the linked program executable.
        EXPECT_EQ(st.st_mode & 0777, 0755u);

        // Unpacked into the directory TEMPDIR names (the configuration file
        // beside the program, here the program itself, carries it).
        vctest::WriteFile(dir.file("game.ini"), "TEMPDIR = " + temp.path() + "\n");
        // No arguments are passed: the applet comes out of the program itself.
        PlayerResult r = RunPlayerBinary({}, dir.path(), 0, dir.file("game"));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // Whole vectors are compared, so an extra, lost or reordered event fails. KitHello has to
        // fall between InitLibrary and FreeLibrary.
        EXPECT_EQ(log.Events("kitlib"), (std::vector<std::string>{"InitPlugin", "GetExtensions 2", "SetCurrentLibrary 0",
                                                                   "SetCurrentLibrary 1", "InitLibrary", "KitHello",
                                                                   "FreeLibrary", "ClosePlugin"}));
        // The applet declares no requirement, so this plugin is opened and closed without a
        // RequirePlugin event.
        EXPECT_EQ(log.Events("foo"), (std::vector<std::string>{"InitPlugin", "ClosePlugin"}));
        std::vector<std::pair<std::string, std::string>> files = PluginFiles(log);
        // Fatal, because the loop below would pass without checking anything if the log held no
        // path lines.
        ASSERT_EQ(files.size(), 2u);
        for (const auto& [file, mode] : files) {
            EXPECT_EQ(file.rfind(temp.path() + "/vellacort.", 0), 0u) << file;
            EXPECT_EQ(file.substr(file.size() - 4), ".vcp");
            EXPECT_EQ(mode, "755");
            EXPECT_FALSE(std::filesystem::exists(file)) << "removed after the run";
        }
        EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "the directory is gone too";
    }
}

// A copy of the player with a "Plugins" folder beside it.
struct PlayerWithPlugins {
    // Has to stay above program: members are initialised in declaration order, and program takes
    // its path from dir.
    TempDir dir;
    std::string program = dir.file("vellacort");
    PlayerWithPlugins() {
        std::filesystem::copy_file(vctest::PlayerPath(), program);
        std::filesystem::create_directory(dir.file("Plugins"));
    }
    // The variant picks the plugin that is built, fileName what it is called in the folder, so one
    // variant can be installed under several names, as kitrequire is below.
    void Install(const std::string& variant, const std::string& fileName) {
        vctest::InstallKitPlugin(variant, dir.file("Plugins"), fileName);
    }
};

// The version travels in argA and the revision in argB. The revision is cast to an unsigned type,
// so it must not be negative: -1 would be stored as 4294967295.
vcapplet::Decl RequireDecl(const char* name, int version, int revision) {
    vcapplet::Decl d;
    d.type = 12;
    d.name = name;
    d.argA = version;
    d.argB = static_cast<uint32_t>(revision);
    return d;
}

TEST(PluginsEndToEnd, PluginsFolderLoadsReportsAndServesRequirements) {
    PlayerWithPlugins player;
    vctest::KitLog log;
    player.Install("kitlib", "kitlib.vcp");
    player.Install("kitrequire", "foo.vcp");
    player.Install("kitrequire", "default.vcp");

    struct Case {
        const char* name;
        int version, revision;
        int status;
        std::string output;  // expected inside standard output
        std::string err;     // standard error
    };
    // Expected in both cases: default.vcp fails to load in each run, and that failure alone does
    // not change the exit status.
    const std::string reason = "(Reason: Error loading plugin \"default.vcp\"!)\n";
    const Case cases[] = {
        {"too old", 2, 0, 1, "", reason + "Error: This program requires foo.vcp 2.0!\n"},
        {"old enough", 1, 9, 0, "Loading plugin foo.vcp...done\n", reason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, since the requirements are inserted into it. They go in
        // before the last section, which keeps the script last.
        vcapplet::Applet applet = vctest::ScriptApplet(kCallsKitHello);
        // Required twice: its hook runs once.
        applet.sections.insert(applet.sections.end() - 1,
                               vcapplet::DeclSection{{RequireDecl("foo", c.version, c.revision),
                                                      RequireDecl("foo.vcp", 0, 0)},
                                                     std::nullopt});
        ASSERT_TRUE(vcapplet::WriteBytes(player.dir.file("a.vca"), vcapplet::BuildApplet(applet).bytes));
        // Both cases share one log, and events of the earlier run would spoil the counts below.
        // Removing a file that does not exist yet is no error.
        std::filesystem::remove(log.path());
        PlayerResult r = RunPlayerBinary({"-DEBUGDEVICE", "con", player.dir.file("a.vca")}, player.dir.path(), 0,
                                         player.program);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // An empty expected output is found at position 0, so for the "too old" case this check
        // passes with any output.
        EXPECT_NE(r.out.find(c.output), std::string::npos) << r.out;
        // The progress line says failed; the reason is an error report.
        EXPECT_NE(r.out.find("Loading plugin default.vcp...failed\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, c.err);
        std::vector<std::string> foo = log.Events("foo");
        // For 1.9 the text is "RequirePlugin 1.9", wanted once although two declarations name the
        // plugin. For 2.0 it is wanted zero times: the version is refused before the hook runs.
        EXPECT_EQ(std::count(foo.begin(), foo.end(), "RequirePlugin " + std::to_string(c.version) + "." +
                                                          std::to_string(c.revision)),
                  c.status == 0 ? 1 : 0);
        if (c.status == 0) {
            std::vector<std::string> lib = log.Events("kitlib");
            EXPECT_NE(std::find(lib.begin(), lib.end(), "KitHello"), lib.end());
        }
    }
}

// Files the dynamic loader cannot take stop neither the start nor the scan.
TEST(PluginsEndToEnd, BadPluginFilesAreReportedAndPassedBy) {
    PlayerWithPlugins player;
    vctest::KitLog log;
    const std::string plugins = player.dir.file("Plugins");
    // The first 8192 bytes keep the file's header but not all it describes, which gives the
    // loader's "file is truncated". The plugin has to be larger than that, or the copy would be
    // complete.
    vctest::WriteFile(plugins + "/cut.vcp", vctest::ReadFile(vctest::KitPluginPath("kitlib")).substr(0, 8192));
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // player that simply opened it would hang instead of reporting it.
    ASSERT_EQ(mkfifo((plugins + "/pipe.vcp").c_str(), 0600), 0);
    std::filesystem::create_directory(plugins + "/x.vcp");
    // The one good plugin shows that the scan goes on: its command has to run in the end.
    player.Install("kitlib", "kitlib.vcp");
    vcapplet::Applet applet = vctest::ScriptApplet(kCallsKitHello);
    ASSERT_TRUE(vcapplet::WriteBytes(player.dir.file("a.vca"), vcapplet::BuildApplet(applet).bytes));

    PlayerResult r = RunPlayerBinary({player.dir.file("a.vca")}, player.dir.path(), 0, player.program);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* bad : {"cut.vcp", "pipe.vcp"})
        EXPECT_NE(r.out.find(std::string("Loading plugin ") + bad + "...failed\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("x.vcp"), std::string::npos) << "a directory is no plugin file";
    // The reports are looked for one by one, so the order in which the folder is scanned does not
    // matter.
    EXPECT_NE(r.err.find("(Reason: Cannot load plugin: " + plugins + "/cut.vcp: file is truncated)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(Reason: Cannot load plugin: " + plugins + "/pipe.vcp: not a regular file)\n"),
              std::string::npos)
        << r.err;
    std::vector<std::string> lib = log.Events("kitlib");
    EXPECT_NE(std::find(lib.begin(), lib.end(), "KitHello"), lib.end());
}

// A linked program is quiet, but says which of its plugins failed and why.
TEST(PluginsEndToEnd, ALinkedPlayerNamesThePluginThatFailed) {
    TempDir dir, temp;
    vctest::KitLog log;
    // The script calls no plugin command, so the run can end with status 0 although the only
    // plugin fails.
    vctest::WriteFile(dir.file("main.vcb"), ScriptChunk(vctest::MainScript(".line 1\n    LOADK R0 K1\n")));
    // kitfixed's module is "other": stored as "foo" it cannot load.
    ASSERT_EQ(RunTool({"-o", dir.file("game"), "--script", dir.file("main.vcb"), "--player", vctest::PlayerPath(),
                       "--plugin", "foo=" + vctest::KitPluginPath("kitfixed")}),
              0);
    vctest::WriteFile(dir.file("game.ini"), "TEMPDIR = " + temp.path() + "\n");
    PlayerResult r = RunPlayerBinary({}, dir.path(), 0, dir.file("game"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Compared whole: this one line is all that may reach standard error.
    EXPECT_EQ(r.err, "Loading plugin foo.vcp failed (Reason: Error loading plugin \"foo.vcp\"!)\n");
}

TEST(PluginsEndToEnd, SkippedPluginsWaitUntilRequired) {
    PlayerWithPlugins player;
    vctest::KitLog log;
    player.Install("kitrequire", "foo.vcp");
    vcapplet::Applet applet = vctest::ScriptApplet(vctest::MainScript(".line 1\n    LOADK R0 K1\n"));
    // The requirement is what brings the skipped plugin in; version 1.0 shows up again in the
    // hook's event.
    applet.sections.insert(applet.sections.end() - 1, vcapplet::DeclSection{{RequireDecl("foo", 1, 0)}, std::nullopt});
    ASSERT_TRUE(vcapplet::WriteBytes(player.dir.file("a.vca"), vcapplet::BuildApplet(applet).bytes));
    PlayerResult r = RunPlayerBinary({"-QUIET", "-SKIPPLUGINS", "foo", player.dir.file("a.vca")}, player.dir.path(), 0,
                                     player.program);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // InitPlugin comes once and before the hook, so the skipped plugin is fully started before it
    // is asked.
    EXPECT_EQ(log.Events("foo"), (std::vector<std::string>{"InitPlugin", "RequirePlugin 1.0", "ClosePlugin"}));
}

}  // namespace
