/*
 * Runs options through the whole startup path and checks what lands in the startup record, the
 * applet and the global player settings. OptionRun does the work in its constructor: it joins the
 * arguments, parses the line, parses optional configuration text into the same values and then
 * applies them. The tests read the resulting fields, or ask Blamed for the text that names the
 * option at fault. Because the player settings are global, OptionRun resets them both before and
 * after its run.
 */
#include "core/startup/options_apply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/startup/player_settings.h"

namespace {

// One complete run, finished by the time the constructor returns. Both text buffers are members,
// so they live as long as the values parsed from them, which Blamed still reads later.
struct OptionRun {
    vcErrorCode parseError = 0;
    vcErrorCode error = 0;
    vcOptionValues values{};
    vcExtraArgList extra{};
    vcStartup startup{};
    vcApplet applet{};
    vcOptionFault fault{};
    std::string text;

    // A stage runs only if the one before it succeeded, so at most one of parseError and error is
    // set. PresetDisplayOverrides comes first because it fills in the "not given" marks, such as
    // monitor -1, that ApplyOptions then overwrites.
    explicit OptionRun(const std::vector<std::string>& args, const std::string& ini = "") {
        ResetPlayerSettings();
        PresetDisplayOverrides(&applet);
        // Stands in the program name's place, which JoinCommandLine leaves out of the joined line.
        std::vector<char*> argv{const_cast<char*>("vellacort")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        char joined[VC_COMMAND_LINE_SIZE];
        JoinCommandLine(static_cast<int>(argv.size()), argv.data(), joined, sizeof joined);
        // The parsers take a writable buffer, hence the copies into strings owned by the object.
        text = joined;
        iniText = ini;
        parseError = ParseCommandLine(text.data(), &values, &extra, &fault);
        if (!parseError && !iniText.empty()) parseError = ParseConfigText(iniText.data(), &values, &extra, &fault);
        if (!parseError) error = ApplyOptions(&values, &startup, &applet, &fault);
    }
    // The line a report adds for the fault, the configuration file being x.ini.
    std::string Blamed() const {
        char line[512];
        DescribeOptionFault(fault, values, "x.ini", line, sizeof line);
        return line;
    }
    ~OptionRun() {
        FreeExtraArgs(&extra);
        ResetPlayerSettings();
    }

    std::string iniText;
};

}  // namespace

// These lines are well formed, so parseError has to stay 0 and the code must come from
// ApplyOptions. The cases cover pairs that exclude each other, values out of range, malformed
// numbers and backfills that lack a part: a gradient needs both colours, a texture takes a brush
// number or a brush file but not both. The last two show that a scale width without a scale mode
// is accepted and that backfill names ignore case.
TEST(ApplyOptions, Errors) {
    struct Case {
        std::vector<std::string> args;
        vcErrorCode error;
    };
    const Case cases[] = {
        {{"-fullscreen", "-WINDOW", "x.vca"}, ERR_CONSOLEARG},
        {{"-AUTOSCALE", "-LAYERSCALE", "x.vca"}, ERR_CONSOLEARG},
        {{"-NUMCHANNELS", "0", "x.vca"}, ERR_CONSOLEARG},
        {{"-MONITOR", "0", "x.vca"}, ERR_MONITORRANGE},
        {{"-ENCODING", "latin9", "x.vca"}, ERR_BADENCODING},
        {{"-WINWIDTH", "x1", "x.vca"}, ERR_VALUEEXPECTED},
        {{"-WINWIDTH", "0x", "x.vca"}, ERR_SYNTAXERROR},
        {{"-BACKFILL", "picture", "x.vca"}, ERR_BACKFILL},
        {{"-BACKFILL", "plaid", "x.vca"}, ERR_BACKFILL},
        {{"-BACKFILL", "color", "x.vca"}, ERR_BACKFILL},
        {{"-BACKFILL", "gradient", "-STARTCOLOR", "$FF", "x.vca"}, ERR_BACKFILL},
        {{"-BACKFILL", "texture", "-BRUSH", "1", "-BRUSHFILE", "a.png", "x.vca"}, ERR_BACKFILL},
        {{"-SCALEWIDTH", "100", "x.vca"}, 0},
        {{"-BACKFILL", "Rainbow", "-STARTCOLOR", "$FF", "-ENDCOLOR", "0", "x.vca"}, 0},
    };
    for (const Case& c : cases) {
        OptionRun r(c.args);
        EXPECT_EQ(r.parseError, 0) << r.text;
        EXPECT_EQ(r.error, c.error) << r.text;
    }
}

// A percentage is stored as a negative number, so "50%" becomes -50, while a plain size stays
// positive; "$100" is hexadecimal, 256. Monitors are given from 1 and stored from 0.
TEST(ApplyOptions, DisplayOverrides) {
    OptionRun r({"-winwidth", "50%", "-WINHEIGHT", "$100", "-BORDERLESS", "-LAYERSCALE", "-SCALEWIDTH", "800",
           "-MONITOR", "1", "-FULLSCREEN", "-XSERVER", ":3", "x.vca"});
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.applet.winWidth, -50);
    EXPECT_EQ(r.applet.winHeight, 256);
    EXPECT_EQ(r.applet.displayFlags, DISPF_BORDERLESS | DISPF_LAYERSCALE);
    EXPECT_EQ(r.applet.scaleWidth, 800);
    EXPECT_EQ(r.applet.monitor, 0);  // given as 1, distinct from "not given"
    EXPECT_EQ(r.applet.displayMode, DISPMODE_FULLSCREEN);
    EXPECT_STREQ(r.applet.xServer, ":3");

    // Without options the preset marks must survive, since -1 is what tells "not given" apart from
    // monitor 0.
    OptionRun none({"x.vca"});
    EXPECT_EQ(none.applet.monitor, -1);
    EXPECT_EQ(none.applet.displayMode, 0u);
    EXPECT_EQ(none.applet.screenWidth, -1);
}

// When both are given the factor is kept and the width is dropped, leaving scaleWidth at 0.
TEST(ApplyOptions, ScaleFactorWinsOverScaleSize) {
    OptionRun r({"-AUTOSCALE", "-SCALEFACTOR", "1.5", "-SCALEWIDTH", "800", "x.vca"});
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.applet.scaleFactor, 1.5);
    EXPECT_EQ(r.applet.scaleWidth, 0);
}

// Only the file, the transparent colour and scaling are given, so the position has to fall back to
// VC_CENTER.
TEST(ApplyOptions, BackfillPicture) {
    OptionRun r({"-BACKFILL", "picture", "-BRUSHFILE", "bg.png", "-PICTRANS", "$FF00FF", "-SCALEPICTURE", "x.vca"});
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.applet.backfill.kind, 4u);
    EXPECT_STREQ(r.applet.backfill.brushFile, "bg.png");
    EXPECT_EQ(r.applet.backfill.pictureTransparency, 0xFF00FF);
    EXPECT_EQ(r.applet.backfill.scalePicture, 1u);
    EXPECT_EQ(r.applet.backfill.pictureX, VC_CENTER);
}

TEST(ApplyOptions, ProgramSettings) {
    OptionRun r({"-QUIET", "-ENCODING", "ISO8859_1", "-SKIPPLUGINS", "a|b", "-SETCONSTANTS", "X=1", "-SOFTTIMER",
           "-NUMCHANNELS", "8", "-TEMPDIR", "/var/tmp", "-DEBUGDEVICE", "stdout", "x.vca"});
    ASSERT_EQ(r.error, 0);
    vcPlayerSettings* s = PlayerSettings();
    EXPECT_EQ(r.startup.quiet, 1u);
    EXPECT_EQ(r.startup.numChannels, 8u);
    EXPECT_EQ(s->encodingOption, 0);
    // "a|b" is kept as strings that each end in a zero, with one more zero closing the list: a, 0,
    // b, 0, 0. The explicit length 4 makes the comparison see the embedded zeros, where a C string
    // comparison would stop after "a".
    EXPECT_EQ(std::string(s->skipPluginList, 4), std::string("a\0b\0", 4));
    EXPECT_EQ(s->skipPluginList[4], 0);
    EXPECT_STREQ(s->setConstantsText, "X=1");
    EXPECT_EQ(s->appletRunFlags & APPLETRUN_SOFTTIMER, APPLETRUN_SOFTTIMER);
    EXPECT_STREQ(s->tempDirPath, "/var/tmp");
    EXPECT_EQ(s->consoleErrors, 1u);
}

// The file is parsed second into the same slots, so its QUIET = no clears the flag set on the
// command line and its TEMPDIR replaces /a. NOSOUND shows that it can also add options.
TEST(ApplyOptions, ConfigurationFileOverridesCommandLine) {
    OptionRun r({"-QUIET", "-TEMPDIR", "/a", "x.vca"}, "QUIET = no\nTEMPDIR = /b\nNOSOUND = on\n");
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.startup.quiet, 0u);
    EXPECT_EQ(r.startup.noSound, 1u);
    EXPECT_STREQ(PlayerSettings()->tempDirPath, "/b");
}

TEST(ApplyOptions, AnErrorNamesItsOptionsOrItsConfigurationLine) {
    struct Case {
        std::vector<std::string> args;
        std::string ini;
        std::string blamed;
    };
    const Case cases[] = {
        {{"-NUMCHANNELS", "0", "x.vca"}, "", "Option: -NUMCHANNELS 0"},
        {{"-encoding", "klingon", "x.vca"}, "", "Option: -ENCODING klingon"},
        {{"-BACKFILL", "sparkles", "x.vca"}, "", "Option: -BACKFILL sparkles"},
        {{"-BACKFILL", "color", "x.vca"}, "", "Option: -BACKFILL color"},
        {{"-BACKFILL", "texture", "-BRUSH", "1", "-BRUSHFILE", "a.png", "x.vca"}, "",
         "Options: -BRUSH 1 -BRUSHFILE a.png"},
        {{"-MONITOR", "0", "x.vca"}, "", "Option: -MONITOR 0"},
        {{"-WINWIDTH", "0x", "x.vca"}, "", "Option: -WINWIDTH 0x"},
        {{"-BACKFILL", "color", "-STARTCOLOR", "red", "x.vca"}, "", "Option: -STARTCOLOR red"},
        {{"-AUTOSCALE", "-LAYERSCALE", "x.vca"}, "", "Options: -AUTOSCALE -LAYERSCALE"},
        {{"-FULLSCREEN", "-WINDOW", "x.vca"}, "", "Options: -WINDOW -FULLSCREEN"},
        {{"-TEMPDIR", "-QUIET", "x.vca"}, "", "Option: -TEMPDIR"},
        {{"x.vca", "y.vca"}, "", "Argument: y.vca"},
        {{"x.vca"}, "# settings\n\nQUIET = 1\nNUMCHANNELS = 0\n", "x.ini, line 4: NUMCHANNELS = 0"},
        {{"-AUTOSCALE", "x.vca"}, "LAYERSCALE = yes\n", "-AUTOSCALE; x.ini, line 1: LAYERSCALE"},
        {{"x.vca"}, "QUIET = 1\r\n9LIVES = 1\r\n", "x.ini, line 2"},
        {{"x.vca"}, "[player]\rQUIET 1\r", "x.ini, line 2"},
        {{"x.vca"}, "TEMPDIR = \"/tmp\"\nQUIET = on  \n\nTEMPDIR = \"/x\ny\"\n", "x.ini, line 4"},
        {{"-QUIET", "x.vca"}, "", ""},
    };
    for (const Case& c : cases) {
        OptionRun r(c.args, c.ini);
        // Two booleans are compared: a run has to fail exactly when blame text is expected, so the
        // last case, with empty text, must succeed.
        EXPECT_NE(r.parseError || r.error, c.blamed.empty()) << r.text << " | " << c.ini;
        EXPECT_EQ(r.Blamed(), c.blamed) << r.text << " | " << c.ini;
    }
}
