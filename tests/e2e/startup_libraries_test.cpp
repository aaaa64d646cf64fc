// What a run maps: the optional libraries and OpenCV come in only when the
// applet uses them, and a rasteriser that cannot be loaded is reported the
// first time a shape needs it. The dynamic loader lists what it opens
// (LD_DEBUG=files).
#include <gtest/gtest.h>

#include <dirent.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/env_guard.h"
#include "support/paths.h"
#include "support/player_run.h"

namespace {

using vctest::CallLine;
using vctest::MainScript;
using vctest::PlayerResult;
using vctest::RunPlayerBinary;
using vctest::TempDir;

// Prints "ran"; with drawing, an anti-aliased box first (FORMSTYLE
// ANTIALIAS 16), which OpenCV rasterises.
std::string Script(bool draw) {
    std::string body = ".line 1\n";
    if (draw) body += CallLine("setformstyle", {"16"}) + CallLine("box", {"10", "10", "20", "20", "16777215"});
    body += CallLine("consoleprint", {"\"ran\""});
    return MainScript(body);
}

bool Opened(const PlayerResult& r, const std::string& library) {
    return r.err.find("file=" + library) != std::string::npos;
}

TEST(StartupLibraries, OpenCvAndTheOptionalLibrariesComeInWhenUsed) {
    TempDir dir;
    EnvGuard debug("LD_DEBUG", "files");
    struct Case {
        const char* name;
        bool window;
        bool draw;
    };
    for (Case c : {Case{"a window", true, false}, Case{"no window", false, false}, Case{"an anti-aliased box", false, true}}) {
        const std::string applet = dir.file("a.vca");
        if (c.window) vctest::WriteScriptApplet(applet, Script(c.draw));
        else vctest::WriteWindowlessApplet(applet, Script(c.draw));
        PlayerResult r = RunPlayerBinary({"-QUIET", applet}, dir.path());
        ASSERT_EQ(r.status, 0) << c.name << r.out;
        EXPECT_EQ(r.out, "ran\n") << c.name;
        EXPECT_EQ(Opened(r, "libopencv_core"), c.draw) << c.name;
        for (const char* library : {"libgtk-x11-2.0", "libnotify", "libasound", "libXcursor", "libXss", "libXxf86vm"})
            EXPECT_FALSE(Opened(r, library)) << c.name << ": " << library;
    }
}

// Every file name of the system's OpenCV imgproc library.
std::vector<std::string> ImgprocNames() {
    std::vector<std::string> names;
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib"}) {
        DIR* d = opendir(folder);
        if (!d) continue;
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("libopencv_imgproc.so", 0) == 0) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

TEST(StartupLibraries, ARasteriserThatCannotBeLoadedIsReportedWhenAShapeNeedsIt) {
    TempDir dir;
    // An OpenCV imgproc without OpenCV's functions in it, found first.
    const std::vector<std::string> names = ImgprocNames();
    ASSERT_FALSE(names.empty());
    const std::string stub = vctest::ReadFile(vctest::BinaryDir() + "/tests/fixtures/stublibs/stub_glib.so");
    ASSERT_FALSE(stub.empty());
    for (const std::string& name : names) vctest::WriteFile(dir.file(name), stub);
    EnvGuard path("LD_LIBRARY_PATH", dir.path().c_str());
    EnvGuard noDisplay("DISPLAY", nullptr);
    for (bool draw : {false, true}) {
        const std::string applet = dir.file("a.vca");
        vctest::WriteWindowlessApplet(applet, Script(draw));
        PlayerResult r = RunPlayerBinary({"-QUIET", applet}, dir.path());
        if (!draw) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "ran\n");
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("main.vcs:1: Cannot load plugin: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("undefined symbol"), std::string::npos) << r.err;
    }
}

}  // namespace
