// The system library's constants, what it tells about the system and the
// applet, the script's own catalog, URLs through a fake desktop opener,
// and the commands of other platforms.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/applet/applet.h"
#include "core/applet/applet_registry.h"
#include "core/text/strings_bounded.h"
#include "libs/system/system_info.h"
#include "platform/env_guard.h"
#include "plugins/base_table.h"
#include "support/paths.h"
#include "system_fixture.h"

namespace systest {
namespace {

class SystemInfo : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        CopyStringBounded(applet_.title, sizeof applet_.title, "Info Applet");
        CopyStringBounded(applet_.versionString, sizeof applet_.versionString, "1.2");
        CopyStringBounded(applet_.copyright, sizeof applet_.copyright, "(c) nobody");
        CopyStringBounded(applet_.author, sizeof applet_.author, "An Author");
        CopyStringBounded(applet_.description, sizeof applet_.description, "Tells about itself");
        CopyStringBounded(applet_.identifier, sizeof applet_.identifier, "com.x.info");
        PublishAppletRecords(L, &applet_, nullptr);
    }
    // The keys of the table at index, sorted and joined by ",".
    std::string Keys(int index) {
        std::vector<std::string> keys;
        // Nil as the key starts the walk. Each step pushes a key and a value; dropping only the
        // value leaves the key for the next GetNextEntry. The index must be positive, since those
        // pushes would shift a negative one.
        PushNil(L);
        while (GetNextEntry(L, index)) {
            keys.push_back(GetString(L, -2));
            SetStackTop(L, -2);
        }
        std::sort(keys.begin(), keys.end());
        std::string joined;
        for (const std::string& k : keys) joined += (joined.empty() ? "" : ",") + k;
        return joined;
    }

    vcApplet applet_{};
    // Only a directory; tests that need it as HOME set the variable themselves.
    vctest::TempDir home_;
};

TEST_F(SystemInfo, ConstantsByName) {
    // The "#" is required and letter case ignored. Without "#" the call gives ERR_WRONGUSAGE, a
    // well-formed unknown name ERR_FINDCST, a name starting with a digit ERR_SYNTAXERROR. The
    // UNKNOWN entries sit inside their number ranges, 18 among languages that reach at least 183,
    // so they are no end mark. Values may be negative or text.
    RunCases({
        {"getconstant", {"#DATEUTC"}, {2}},
        {"getconstant", {"#dateutc"}, {2}},
        {"getconstant", {"DATEUTC"}, {Err{ERR_WRONGUSAGE}}},
        {"getconstant", {"#NOSUCHTHING"}, {Err{ERR_FINDCST}}},
        {"getconstant", {"#1ABC"}, {Err{ERR_SYNTAXERROR}}},
        {"getconstant", {"#LANGUAGE_ENGLISH"}, {0}},
        {"getconstant", {"#LANGUAGE_UNKNOWN"}, {18}},
        {"getconstant", {"#LANGUAGE_ZULU"}, {183}},
        {"getconstant", {"#COUNTRY_UK"}, {0}},
        {"getconstant", {"#COUNTRY_UNKNOWN"}, {38}},
        {"getconstant", {"#COUNTRY_ZAMBIA"}, {232}},
        {"getconstant", {"#ERR_NONE"}, {0}},
        {"getconstant", {"#ERR_MEM"}, {1000}},
        {"getconstant", {"#ERR_FINDCST"}, {1042}},
        {"getconstant", {"#ERR_UNSUPPORTEDFEAT"}, {1288}},
        {"getconstant", {"#DEFAULTICON"}, {-2}},
        {"getconstant", {"#DURATION_SHORT"}, {-1}},
        {"getconstant", {"#REQ_HIDEICONS"}, {65536}},
        {"getconstant", {"#PLUGINCAPS_AUDIOADAPTER"}, {65536}},
        {"getconstant", {"#CLIPBOARD_IMAGE"}, {2}},
        {"getconstant", {"#BOOLEAN"}, {13}},
        {"getconstant", {"#AMIGAICON_SETPOSITION"}, {"::setpos"}},
        {"getconstant", {"#VC_VERSION"}, {8}},
    });
}

TEST_F(SystemInfo, OtherPlatformsCommandsAreNotAvailable) {
    for (const char* command :
         {"ImageRequest", "PermissionRequest", "ReadRegistryKey", "WriteRegistryKey", "CreateShortcut",
          "GetIconProperties", "SetIconProperties", "SetWBIcon", "OpenAmigaGuide", "CloseAmigaGuide", "SetTrayIcon",
          "GetShortcutPath", "ShowToast", "ShowRinghioMessage", "GetApplicationList", "SendApplicationMessage",
          "ChangeApplicationIcon", "PerformSelector", "Vibrate", "CallJavaMethod"}) {
        std::string name = command;
        // Call is given lower-case names throughout; the mixed case serves the failure message.
        // The :: picks the one-argument C function, since std::tolower is overloaded.
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        // Called with arguments and with none: both give ERR_UNSUPPORTEDFEAT, so no argument check
        // comes first.
        EXPECT_EQ(Call(name.c_str(), {1, 2}), ERR_UNSUPPORTEDFEAT) << command;
        EXPECT_EQ(Call(name.c_str()), ERR_UNSUPPORTEDFEAT) << command;
    }
}

TEST_F(SystemInfo, BeepRingsTheConsoleBellWhateverTheKind) {
    for (std::vector<Arg> args : {std::vector<Arg>{}, std::vector<Arg>{3}}) {
        testing::internal::CaptureStdout();
        vcErrorCode err = Call("beep", args);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\a");
        EXPECT_EQ(err, 0);
        EXPECT_EQ(GetStackTop(L), 0);
    }
}

// What scripts print goes out whole, with its length: NUL bytes and "%"
// are bytes like any other, and no printf count limits the length.
TEST_F(SystemInfo, PrintedTextGoesOutWholeWithItsLength) {
    // The length 7 counts the NUL; built from the bare literal the string would end after "a".
    const std::string text("a\0b%s%n", 7);
    struct Case {
        const char* command;
        std::string printed;
    };
    // Arguments are joined by one space, and the "nr" commands leave out the line end.
    const Case cases[] = {
        {"consoleprint", text + " 5\n"},
        {"debugprint", text + " 5\n"},
        {"consoleprintnr", text + " 5"},
        {"debugprintnr", text + " 5"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        const vcErrorCode err = Call(c.command, {text, 5});
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.command;
        EXPECT_EQ(err, 0);
    }
}

TEST_F(SystemInfo, SystemInfoHoldsWhatLinuxKnows) {
    EnvGuard home("HOME", home_.path().c_str());
    EnvGuard user("USER", "tester");
    Ok("getsysteminfo");
    EXPECT_EQ(Keys(1), "preferences,tempfiles,userhome,username");
    EXPECT_EQ(FieldText(1, "userhome"), home_.path());
    EXPECT_EQ(FieldText(1, "username"), "tester");
    EXPECT_EQ(FieldText(1, "tempfiles"), "/tmp");
    EXPECT_EQ(FieldText(1, "preferences"), home_.path() + "/.vellacort-zel/preferences");
    struct stat st;
    // The temporary home starts without this directory, so asking for the information must have
    // created it.
    EXPECT_EQ(stat(FieldText(1, "preferences").c_str(), &st), 0);
}

TEST_F(SystemInfo, PluginsAskForDirectoriesThroughTheBaseTable) {
    EnvGuard home("HOME", home_.path().c_str());
    auto slot = reinterpret_cast<vcGetSystemDirectoryFn>(GetAPIBase()->sysBase[SYSSLOT_GETSYSTEMDIRECTORY]);
    char buffer[1024] = "x";
    // The slot returns 1 and fills the buffer on success. Number 12 gives the preferences
    // directory, 6 the home; an unknown number such as 99 or a buffer of size 0 gives 0.
    EXPECT_EQ(slot(12, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), home_.path() + "/.vellacort-zel/preferences");
    EXPECT_EQ(slot(6, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), home_.path());
    EXPECT_EQ(slot(99, buffer, sizeof buffer), 0);
    EXPECT_EQ(slot(12, buffer, 0), 0);
}

struct LangCase {
    const char* lang;  // null: unset
    double language, country;
};

// LANG is changed on every round and read again by the commands, so an answer kept from an earlier
// call would fail. The part after "." is ignored: "fr_CA.UTF-8" gives 4 and 6. "zu" names a
// language but no country, hence 183 and 38; "C" and an unset LANG give both unknowns.
TEST_F(SystemInfo, LanguageAndCountryComeFromLang) {
    const LangCase cases[] = {
        {"de_DE.UTF-8", 1, 9}, {"en_GB", 0, 0}, {"en_UK", 0, 0}, {"fr_CA.UTF-8", 4, 6},
        {"C", 18, 38},         {"zu", 183, 38}, {nullptr, 18, 38},
    };
    for (const LangCase& c : cases) {
        EnvGuard lang("LANG", c.lang);
        Ok("getsystemlanguage");
        EXPECT_EQ(Num(1), c.language) << (c.lang ? c.lang : "unset");
        Ok("getsystemcountry");
        EXPECT_EQ(Num(1), c.country) << (c.lang ? c.lang : "unset");
    }
}

TEST_F(SystemInfo, LanguageAndCountryInfo) {
    struct Case {
        double number;
        const char* first;
        const char* second;
    };
    // 0 is a real entry, not "none". A number outside the table, 999, gets the same answer as 18,
    // the unknown language, instead of an error.
    const Case languages[] = {{1, "de", "german"}, {0, "en", "english"}, {183, "zu", "zulu"}, {18, "??", "unknown"},
                              {999, "??", "unknown"}};
    for (const Case& c : languages) {
        Ok("getlanguageinfo", {c.number});
        EXPECT_EQ(FieldText(1, "code"), c.first);
        EXPECT_EQ(FieldText(1, "name"), c.second);
    }
    const Case countries[] = {{0, "GB", "GBR"}, {9, "DE", "DEU"}, {232, "ZM", "ZMB"}, {38, "??", "???"}};
    for (const Case& c : countries) {
        Ok("getcountryinfo", {c.number});
        EXPECT_EQ(FieldText(1, "alpha2"), c.first);
        EXPECT_EQ(FieldText(1, "alpha3"), c.second);
    }
}

TEST_F(SystemInfo, ApplicationInfoAndMemory) {
    Ok("getapplicationinfo");
    EXPECT_EQ(Keys(1), "author,copyright,description,identifier,title,version");
    EXPECT_EQ(FieldText(1, "title"), "Info Applet");
    EXPECT_EQ(FieldText(1, "version"), "1.2");
    EXPECT_EQ(FieldText(1, "copyright"), "(c) nobody");
    EXPECT_EQ(FieldText(1, "author"), "An Author");
    EXPECT_EQ(FieldText(1, "description"), "Tells about itself");
    EXPECT_EQ(FieldText(1, "identifier"), "com.x.info");

    Ok("getmemoryinfo", {0});
    // Bytes: more than a kilobyte count of any machine that runs tests.
    EXPECT_GT(Num(1), 64.0 * 1024 * 1024);
    Ok("getmemoryinfo", {1});
    EXPECT_GT(Num(1), 0);
    EXPECT_EQ(Call("getmemoryinfo", {2}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("getmemoryinfo", {-1}), ERR_WRONGUSAGE);
}

TEST_F(SystemInfo, ScriptCatalogInTheUsersLanguage) {
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // Catalogs are looked up under the current directory, so the test moves into the temporary
    // one. It must move back at the end, as the current directory is shared by the whole process
    // and later tests would start there.
    ASSERT_EQ(chdir(home_.path().c_str()), 0);
    mkdir("Catalogs", 0700);
    mkdir("Catalogs/deutsch", 0700);
    // Empty lines, lines of spaces and ";" lines take no number, so "a" is 0 and the last line is
    // 1; its backslash and "n" become a line break. Number 2 lies past the end and gives the
    // default text.
    vctest::WriteFile("Catalogs/deutsch/app.catalog", "a\n\n  \n;c\nb\\nc");
    {
        EnvGuard lang("LANG", "de_DE.UTF-8");
        Ok("getcatalogstring", {1, "no catalog"});
        EXPECT_EQ(Str(1), "no catalog");
        Ok("opencatalog", {"app.catalog"});
        Ok("getcatalogstring", {1, "d"});
        EXPECT_EQ(Str(1), "b\nc");
        Ok("getcatalogstring", {0, "d"});
        EXPECT_EQ(Str(1), "a");
        Ok("getcatalogstring", {2, "d"});
        EXPECT_EQ(Str(1), "d");
        // A missing catalog leaves none open, without error.
        Ok("opencatalog", {"missing.catalog", 3});
        // "a" would come back if the failed opening had kept the earlier catalog.
        Ok("getcatalogstring", {0, "d"});
        EXPECT_EQ(Str(1), "d");
        Ok("opencatalog", {"app.catalog"});
        Ok("closecatalog");
        Ok("getcatalogstring", {0, "d"});
        EXPECT_EQ(Str(1), "d");
        Ok("opencatalog", {"app.catalog"});  // closed at the library's shutdown
    }
    EnvGuard english("LANG", "en_US.UTF-8");
    // There is no catalog directory for English, so nothing is open after this call and the
    // script's own text is returned.
    Ok("opencatalog", {"app.catalog"});
    Ok("getcatalogstring", {0, "english"});
    EXPECT_EQ(Str(1), "english");
    ASSERT_EQ(chdir(old), 0);
}

// The argv-echo program as the desktop opener, first on PATH.
TEST_F(SystemInfo, UrlsGoToTheDesktopOpenerAsOneArgument) {
    std::string bin = home_.file("bin");
    std::string log = home_.file("starts.log");
    mkdir(bin.c_str(), 0700);
    // Linked under the name xdg-open and put first on PATH, so the lookup finds it before a real
    // opener.
    ASSERT_EQ(symlink(vctest::TestProgramPath("vc_argv_echo").c_str(), (bin + "/xdg-open").c_str()), 0);
    std::string path = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    EnvGuard pathGuard("PATH", path.c_str());
    EnvGuard logGuard("VC_ARGV_ECHO_LOG", log.c_str());
    // The space, ";", "$( )", "&" and quotes would each split the text or run something in a
    // shell; they must reach the opener unchanged.
    const std::string url = "https://example.org/a b?x=1;$(touch nothing)&y='2'";
    Ok("openurl", {url});
    EXPECT_EQ(GetStackTop(L), 0);
    std::string text;
    // The opener is another process, so the log is polled for up to 500 rounds of 10 ms, about 5
    // seconds. "end" marks a finished log; the URL must not contain those letters or the wait
    // would stop early.
    for (int i = 0; i < 500 && text.find("end") == std::string::npos; ++i) {
        // Reopened each round; until the file exists the read gives an empty text and the loop
        // goes on.
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        text = s.str();
        if (text.find("end") == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(text.find("arg xdg-open\narg " + url + "\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace systest
