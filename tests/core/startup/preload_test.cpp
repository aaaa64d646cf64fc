/*
 * Verifies how declared resources are turned into calls of script commands before the script
 * starts. Fixture builds a VM with an empty startup record and applet; a test registers stub
 * commands under their global names, adds declarations to the applet's preload list and calls
 * PreloadResources. The stubs write the arguments they receive to gCalls, which is then compared
 * with the expected texts. Failures are checked through the returned code and the global traceback
 * and error state.
 */
#include "core/startup/preload.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/applet/applet.h"
#include "core/applet/applet_decls.h"
#include "core/applet/display_decls.h"
#include "core/errors/error_state.h"
#include "core/errors/traceback_info.h"
#include "core/runtime/memory.h"
#include "core/runtime/startup.h"
#include "core/vm/api.h"
#include "core/vm/errors.h"
#include "display/x11/x11_init.h"

namespace {

// Shared by the stubs, which are plain functions with no place for test data. The Fixture
// constructor clears it, so a test with several cases needs a new fixture for each.
std::vector<std::string> gCalls;

// Records "name id file" for every call.
int RecordLoad(vcState* L) {
    // An entry is the id and the file, such as "3 boom.wav". A null string becomes "?", because
    // appending a null pointer to a std::string is undefined.
    gCalls.push_back(std::to_string(int(GetNumber(L, 1))) + " " + (GetString(L, 2) ? GetString(L, 2) : "?"));
    return 0;
}

// Reads one field as text, "-" when it is nil, and leaves the stack as it was. The table index
// must be absolute, since pushing the key would shift a relative one. The text is copied before
// the value is popped, because the VM may then collect the string.
std::string NumberField(vcState* L, int table, const char* key) {
    PushString(L, key);
    GetTableRaw(L, table);
    std::string text = GetValueType(L, -1) == VMT_NIL ? "-" : GetString(L, -1);
    SetStackTop(L, -2);
    return text;
}

// Records "id title width height mode monitor backfill-type" of every display.
int RecordDisplay(vcState* L) {
    PushString(L, "backfill");
    GetTableRaw(L, 2);
    // The backfill table has just been pushed, so the stack top is its absolute index, as
    // NumberField requires.
    std::string backfill = NumberField(L, GetStackTop(L), "type");
    SetStackTop(L, -2);
    gCalls.push_back(std::to_string(int(GetNumber(L, 1))) + " " + NumberField(L, 2, "title") + " " +
                    NumberField(L, 2, "width") + " " + NumberField(L, 2, "height") + " " +
                    NumberField(L, 2, "mode") + " " + NumberField(L, 2, "monitor") + " " + backfill);
    return 0;
}

int RaiseLoad(vcState* L) { RaiseError(L, ERR_READFILE); }

// Hands back the same code that RaiseLoad raises; the preload has to treat both ways of failing
// alike.
int ReturnLoad(vcState*) { return ERR_READFILE; }

// Owns the VM, the two records and the preload list. The members are set up before the constructor
// body runs, which is why it can use applet at once.
struct Fixture {
    vcState* L = OpenVM();
    vcStartup* startup = static_cast<vcStartup*>(AllocHostMem(sizeof(vcStartup), 1));
    vcApplet* applet = static_cast<vcApplet*>(AllocHostMem(sizeof(vcApplet), 1));
    Fixture() {
        PresetDisplayOverrides(applet);
        gCalls.clear();
    }
    ~Fixture() {
        // The list hangs from the applet, so it has to go before the applet's memory does. After a
        // successful preload the pointer is null here.
        FreePreloadList(applet->preloadList);
        FreeHostMem(applet);
        FreeHostMem(startup);
        CloseVM(L);
    }
    // Pushes the key first and then the value, the order SetTableRaw takes them in. Names are
    // given in lower case, as that is how the preload looks them up.
    void Command(const char* name, vcCommandFn fn) {
        PushString(L, name);
        PushNativeClosure(L, fn, 0);
        SetTableRaw(L, VM_GLOBALSINDEX);
    }
    void Declare(uint32_t type, int32_t id, const char* name) {
        vcPreloadEntry e{};
        e.type = type;
        e.id = id;
        e.argA = -1;
        e.line = 12;
        e.name = static_cast<char*>(AllocHostMem(std::strlen(name) + 1, 0));
        std::strcpy(e.name, name);
        e.nameLength = static_cast<uint32_t>(std::strlen(name));
        ASSERT_EQ(AddPreloadEntry(applet, &e), 0);
    }
};

// The commands run in the order of the declarations, and a successful preload leaves the list
// empty.
TEST(Preload, CallsTheCommandOfEachDeclaration) {
    Fixture f;
    f.Command("loadsample", RecordLoad);
    f.Command("openmusic", RecordLoad);
    f.Declare(DECL_SAMPLE, 3, "boom.wav");
    f.Declare(DECL_MUSIC, 1, "song.mod");
    ASSERT_EQ(PreloadResources(f.L, f.startup, f.applet), 0);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"3 boom.wav", "1 song.mod"}));
    EXPECT_EQ(f.applet->preloadList, nullptr);
}

struct FailCase {
    const char* name;
    vcCommandFn command;  // null: the command does not exist yet
    vcErrorCode code;
};

// Whether the command returns a code, raises it or does not exist, the preload stops with a code
// and the traceback points at the declaration. The function is reported as "LoadSample" although
// it is registered as "loadsample".
TEST(Preload, FailingCommandsEndThePreloadWithTheirCode) {
    const FailCase cases[] = {
        {"returns", ReturnLoad, ERR_READFILE},
        {"raises", RaiseLoad, ERR_READFILE},
        {"missing", nullptr, ERR_FUNCDECLA},
    };
    for (const FailCase& c : cases) {
        Fixture f;
        if (c.command) f.Command("loadsample", c.command);
        f.Declare(DECL_SAMPLE, 1, "x.wav");
        EXPECT_EQ(PreloadResources(f.L, f.startup, f.applet), c.code) << c.name;
        EXPECT_EQ(GetTracebackInfo()->errorLine, 12) << c.name;
        EXPECT_STREQ(GetTracebackInfo()->currentFunctionName, "LoadSample") << c.name;
        // The traceback info outlives the fixture, so without this reset a later case could pass
        // on values left by an earlier one.
        InitTracebackInfo();
    }
}

// Argument 2 is a table whose element 0 is the first item, and element 0 of that item is its name.
// Once the second key is pushed, the item table is at -2.
int RecordMenu(vcState* L) {
    PushNumber(L, 0);
    GetTableRaw(L, 2);
    PushNumber(L, 0);
    GetTableRaw(L, -2);
    gCalls.push_back(std::to_string(int(GetNumber(L, 1))) + " " + GetString(L, -1));
    return 0;
}

TEST(Preload, MenusArriveAsTables) {
    Fixture f;
    f.Command("createmenu", RecordMenu);
    f.Declare(DECL_MENU, 4, "");
    // calloc leaves the node's other fields zero, so the menu consists of this single item.
    auto* item = static_cast<vcMenuDeclNode*>(std::calloc(1, sizeof(vcMenuDeclNode)));
    item->name = strdup("File");
    f.applet->preloadList->sub = item;
    ASSERT_EQ(PreloadResources(f.L, f.startup, f.applet), 0);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"4 File"}));
}

// The overrides reach only the first display unless allDisplays is set, and lockDisplayOptions
// keeps them from both even then. Only the width is overridden, so the height stays at the default
// 480. Backfill kind 1 shows up as type "color", and a display without the override has no type,
// recorded as "-".
TEST(Preload, DisplaysGetTheCommandLineSettings) {
    struct Case {
        const char* name;
        bool allDisplays, lock;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"first only", false, false, {"1 Vellacort 320 480 fullscreen 1 color", "2 Vellacort 640 480 windowed 1 -"}},
        {"all", true, false, {"1 Vellacort 320 480 fullscreen 1 color", "2 Vellacort 320 480 fullscreen 1 color"}},
        {"locked", true, true, {"1 Vellacort 640 480 windowed 1 -", "2 Vellacort 640 480 windowed 1 -"}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Command("createdisplay", RecordDisplay);
        ASSERT_EQ(AddDisplayDeclaration(f.applet, nullptr), 0);
        ASSERT_EQ(AddDisplayDeclaration(f.applet, nullptr), 0);
        // Gives the second display its own id, so that the recorded calls tell the two apart.
        f.applet->preloadList->next->id = 2;
        f.applet->winWidth = 320;
        f.applet->displayMode = DISPMODE_FULLSCREEN;
        f.applet->backfill.kind = 1;
        f.startup->allDisplays = c.allDisplays;
        f.startup->lockDisplayOptions = c.lock;
        ASSERT_EQ(PreloadResources(f.L, f.startup, f.applet), 0) << c.name;
        EXPECT_EQ(gCalls, c.calls) << c.name;
    }
}

// The declaration asks for monitor 2, counted from 0, and the command receives 3, counted from 1.
// Monitor 0 from the command line has to replace it and arrive as 1; if 0 were read as "not
// given", the first monitor could not be chosen.
TEST(Preload, MonitorOneGivenOnTheCommandLineStillOverrides) {
    struct Case {
        int32_t monitor;  // as ApplyOptions stores it: -1 not given, else from 0
        const char* call;
    };
    const Case cases[] = {{-1, "1 Vellacort 640 480 windowed 3 -"}, {0, "1 Vellacort 640 480 windowed 1 -"}};
    for (const Case& c : cases) {
        Fixture f;
        f.Command("createdisplay", RecordDisplay);
        ASSERT_EQ(AddDisplayDeclaration(f.applet, nullptr), 0);
        static_cast<vcDisplayDesc*>(f.applet->preloadList->sub)->monitor = 2;
        f.applet->monitor = c.monitor;
        ASSERT_EQ(PreloadResources(f.L, f.startup, f.applet), 0);
        EXPECT_EQ(gCalls, (std::vector<std::string>{c.call})) << c.monitor;
    }
}

// Records "width height scalewidth scaleheight" of every display.
int RecordSizes(vcState* L) {
    gCalls.push_back(NumberField(L, 2, "width") + " " + NumberField(L, 2, "height") + " " +
                     NumberField(L, 2, "scalewidth") + " " + NumberField(L, 2, "scaleheight"));
    return 0;
}

// Negative sizes are percentages of the monitor: -50 gives w / 2 and -200 gives w * 2. A size of 0
// means "not given", so the height stays 480 and absent scale sizes are recorded as "-". For a
// monitor that does not exist the preload must fail before a display is created, leaving gCalls
// empty. The expected numbers come from the X server, so the test is skipped without one.
TEST(Preload, PercentSizesOfTheCommandLineAreTakenOfTheMonitor) {
    Display* x = XOpenDisplay(nullptr);
    if (!x) GTEST_SKIP() << "no X server";
    const int w = DisplayWidth(x, DefaultScreen(x)), h = DisplayHeight(x, DefaultScreen(x));
    XCloseDisplay(x);
    struct Case {
        int32_t winWidth, winHeight, scaleWidth, scaleHeight, monitor;
        vcErrorCode error;
        std::string call;
    };
    const Case cases[] = {
        {-50, -25, 0, 0, -1, 0, std::to_string(w / 2) + " " + std::to_string(h / 4) + " - -"},
        {300, 0, -100, -50, -1, 0, "300 480 " + std::to_string(w) + " " + std::to_string(h / 2)},
        {-200, 200, 0, 0, 0, 0, std::to_string(w * 2) + " 200 - -"},
        // A monitor the server does not have: its size is unknown.
        {-50, 0, 0, 0, 7, ERR_MONITORRANGE, ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(X11Init(), 0);
        {
            // The inner scope ends the fixture, and with it the VM, before X11Shutdown closes the
            // display side.
            Fixture f;
            f.Command("createdisplay", RecordSizes);
            f.applet->winWidth = c.winWidth;
            f.applet->winHeight = c.winHeight;
            f.applet->scaleWidth = c.scaleWidth;
            f.applet->scaleHeight = c.scaleHeight;
            f.applet->monitor = c.monitor;
            EXPECT_EQ(PreloadResources(f.L, f.startup, f.applet), c.error) << c.call;
            EXPECT_EQ(gCalls, c.error ? std::vector<std::string>{} : std::vector<std::string>{c.call});
        }
        X11Shutdown();
    }
}

// A script without a display declaration still gets one, with id 1 and the default title, size and
// mode.
TEST(Preload, FirstDisplayIsAddedWhenNoneIsDeclared) {
    Fixture f;
    f.Command("createdisplay", RecordDisplay);
    ASSERT_EQ(PreloadResources(f.L, f.startup, f.applet), 0);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"1 Vellacort 640 480 windowed 1 -"}));
}

// The error message is the plugin's file name, with ".vcp" added to the declared name. The startup
// phase must be back at 0 although the preload failed.
TEST(Preload, AnAbsentRequiredPluginIsNamed) {
    Fixture f;
    f.Declare(DECL_PLUGIN, 1, "someplugin");
    f.applet->preloadList->argA = 0;  // version 0.0: any version
    EXPECT_EQ(PreloadResources(f.L, f.startup, f.applet), ERR_REQUIREPLUGIN);
    EXPECT_STREQ(GetErrorState()->messageBuffer, "someplugin.vcp");
    EXPECT_EQ(GetPreloadState()->startupPhase, 0u);
}

}  // namespace
