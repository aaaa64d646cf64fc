/*
 * Checks that declared resources are loaded by calling the script command that belongs to each
 * declaration type. Each Fixture opens a VM, installs native functions as global commands and adds
 * declarations to the applet's preload list, which PreloadResources then works through in order.
 * Failures come back as an error code, with line and function name left in the shared traceback
 * info.
 */
#include "core/preload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/applet.h"
#include "core/applet_decls.h"
#include "core/startup.h"
#include "core/traceback_info.h"
#include "core/vm/api.h"
#include "core/vm/errors.h"
#include "platform/memory.h"

namespace {

std::vector<std::string> gCalls;

// Records "name id file" for every call.
int RecordLoad(vcState* L) {
    // Gives an entry such as "3 boom.wav"; an absent string is recorded as "?".
    gCalls.push_back(std::to_string(int(GetNumber(L, 1))) + " " + (GetString(L, 2) ? GetString(L, 2) : "?"));
    return 0;
}

// Fails through the VM's error path, whereas ReturnLoad hands the same code back as its result.
int RaiseLoad(vcState* L) { RaiseError(L, ERR_READFILE); }

int ReturnLoad(vcState*) { return ERR_READFILE; }

struct Fixture {
    vcState* L = OpenVM();
    vcStartup* startup = static_cast<vcStartup*>(AllocHostMem(sizeof(vcStartup), 1));
    vcApplet* applet = static_cast<vcApplet*>(AllocHostMem(sizeof(vcApplet), 1));
    Fixture() {
        PresetDisplayOverrides(applet);
        gCalls.clear();
    }
    ~Fixture() {
        // The list hangs off the applet, so it has to go first; after a successful preload the
        // pointer is already null.
        FreePreloadList(applet->preloadList);
        FreeHostMem(applet);
        FreeHostMem(startup);
        CloseVM(L);
    }
    void Command(const char* name, vcCommandFn fn) {
        // Key, then value: SetTableRaw stores the closure in the globals under this name.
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
        // One byte more than nameLength, for the terminator: "boom.wav" has length 8 and takes 9
        // bytes.
        e.name = static_cast<char*>(AllocHostMem(std::strlen(name) + 1, 0));
        std::strcpy(e.name, name);
        e.nameLength = static_cast<uint32_t>(std::strlen(name));
        ASSERT_EQ(AddPreloadEntry(applet, &e), 0);
    }
};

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

TEST(Preload, FailingCommandsEndThePreloadWithTheirCode) {
    const FailCase cases[] = {
        {"returns", ReturnLoad, ERR_READFILE},
        {"raises", RaiseLoad, ERR_READFILE},
        {"missing", nullptr, ERR_FUNCDECLA},
    };
    for (const FailCase& c : cases) {
        // A fresh VM for each case, so that "missing" does not find the command of an earlier one.
        Fixture f;
        if (c.command) f.Command("loadsample", c.command);
        f.Declare(DECL_SAMPLE, 1, "x.wav");
        EXPECT_EQ(PreloadResources(f.L, f.startup, f.applet), c.code) << c.name;
        EXPECT_EQ(GetTracebackInfo()->errorLine, 12) << c.name;
        EXPECT_STREQ(GetTracebackInfo()->currentFunctionName, "LoadSample") << c.name;
        // The traceback info outlives the fixture; without this reset a later case could pass on
        // old values.
        InitTracebackInfo();
    }
}

TEST(Preload, RequiredPluginsFailWithoutThePluginSystem) {
    Fixture f;
    f.Declare(DECL_PLUGIN, 1, "someplugin");
    EXPECT_EQ(PreloadResources(f.L, f.startup, f.applet), ERR_UNSUPPORTEDFEAT);
    EXPECT_EQ(GetPreloadState()->startupPhase, 0u);
}

}  // namespace
