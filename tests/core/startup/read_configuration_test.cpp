/*
 * Runs the startup step from its input to its visible results: first the choice of the applet path
 * out of parsed option values, then the whole configuration from an argument vector to opened
 * libraries and a started back end, then argument errors. The cases work on a startup and an
 * applet record owned by a small holder, and the configuration tests open a VM for it to fill.
 * Teardown goes by hand in a fixed order: runtime services, event queue, X11, VM. The holder frees
 * its records after that, when it leaves scope.
 */
#include "core/startup/read_configuration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/applet/applet.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/libraries.h"
#include "core/runtime/memory.h"
#include "core/runtime/player_settings.h"
#include "core/runtime/registry_values.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/startup.h"
#include "core/startup/library_table.h"
#include "core/startup/shutdown.h"
#include "core/vm/api.h"
#include "display/x11/event_wait.h"
#include "display/x11/x11_init.h"
#include "platform/timers.h"
#include "platform/x11/event_pipe.h"
#include "support/paths.h"

namespace {

struct Records {
    vcStartup* startup = static_cast<vcStartup*>(AllocHostMem(sizeof(vcStartup), 1));
    vcApplet* applet = static_cast<vcApplet*>(AllocHostMem(sizeof(vcApplet), 1));
    ~Records() {
        // The list head lies inside the startup record, so the extra arguments have to be freed
        // before the record itself.
        FreeExtraArgs(&startup->extraArgs);
        FreeHostMem(startup);
        FreeHostMem(applet);
        ResetPlayerSettings();
    }
};

// Stands in for a requester in which the user picked a file; returning 0 reports success. The path
// has 17 characters, so strncpy also writes the ending zero when size is 19 or more.
vcErrorCode PickGame(const char*, char* path, size_t size) {
    std::strncpy(path, "/games/picked.vca", size - 1);
    return 0;
}

TEST(ChooseApplet, FromTheArgumentTheLinkedProgramOrTheRequester) {
    struct Case {
        const char* name;
        const char* argument;  // null: no bare argument
        int64_t linkedOffset;
        vcAppletRequesterFn requester;
        vcErrorCode code;
        const char* path;
    };
    // The rows fix the order of choice. A nonzero linked offset makes the program its own applet,
    // even with a bare argument present, and doc.txt is then left as the applet's argument. With
    // offset 0 the bare argument is the applet; with neither, the requester is asked, and having
    // no requester counts as a user abort with an empty path.
    const Case cases[] = {
        {"argument", "game.vca", 0, nullptr, 0, "game.vca"},
        {"linked with argument", "doc.txt", 4096, nullptr, 0, "/bin/player"},
        {"linked", nullptr, 4096, nullptr, 0, "/bin/player"},
        {"requester", nullptr, 0, PickGame, 0, "/games/picked.vca"},
        {"cancelled", nullptr, 0, nullptr, ERR_USERABORT, ""},
    };
    for (const Case& c : cases) {
        Records r;
        std::strcpy(r.startup->programPath, "/bin/player");
        r.startup->linkedDataOffset = c.linkedOffset;
        vcOptionValues values{};
        std::string argument = c.argument ? c.argument : "";
        // The slot carries the string's address as an integer, so the string is declared outside
        // this condition and lives until the checks are done. Without an argument the slot stays
        // zero.
        if (c.argument) values.slot[VC_OPTION_APPLET_SLOT] = reinterpret_cast<uintptr_t>(argument.c_str());
        SetAppletRequester(c.requester);
        EXPECT_EQ(ChooseApplet(&values, r.startup), c.code) << c.name;
        EXPECT_STREQ(r.startup->appletPath, c.path) << c.name;
        EXPECT_EQ(std::string(r.startup->appletArgument), argument) << c.name;
    }
    SetAppletRequester(nullptr);
}

TEST(ReadConfiguration, OpensTheLibrariesInTableOrderAndPublishesTheRun) {
    vctest::TempDir dir;
    std::string applet = dir.file("game.vca");
    // The settings file shares the applet's directory and base name, which is how it is found.
    // NOSOUND is a known key and ends up in noSound; EXTRA is not, so it lands in the extra
    // arguments.
    vctest::WriteFile(dir.file("game.ini"), "NOSOUND = yes\nEXTRA = 1\n");
    Records r;
    vcState* L = OpenVM();
    std::vector<std::string> args = {"vellacort", "-QUIET", applet};
    // The argv entries point into the strings of args, so args must not change until the call is
    // over.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ASSERT_EQ(ReadConfiguration(L, r.startup, r.applet, int(argv.size()), argv.data()), 0);

    EXPECT_STREQ(r.startup->appletPath, applet.c_str());
    EXPECT_EQ(r.startup->quiet, 1u);
    EXPECT_EQ(r.startup->noSound, 1u);
    ASSERT_NE(r.startup->extraArgs.head, nullptr);
    EXPECT_STREQ(r.startup->extraArgs.head->name, "EXTRA");
    EXPECT_EQ(GetRuntimeAttrState()->quietFlag, 1u);

    // Comparing the names as ordered vectors makes a missing, additional or swapped library fail.
    // A row with a null name ends the table.
    std::vector<std::string> opened, table;
    for (const vcLibraryEntry* e = GetLibraryRegistry()->libraryList; e; e = e->next) opened.push_back(e->name);
    for (const vcLibraryTableRow* row = vcLibraryTable; row->name; ++row) table.push_back(row->name);
    EXPECT_EQ(table.size(), 24u);
    EXPECT_EQ(opened, table);

    PushString(L, "_g");
    GetTableRaw(L, VM_GLOBALSINDEX);
    PushValue(L, VM_GLOBALSINDEX);
    EXPECT_TRUE(IsRawEqual(L, -1, -2));
    SetStackTop(L, 0);
    // The VM registry holds the very addresses of the two records, so they must outlive the VM; r
    // is destroyed after CloseVM.
    EXPECT_EQ(GetRegistryUserData(L, "clargs"), r.startup);
    EXPECT_EQ(GetRegistryUserData(L, "applet"), r.applet);
    PushString(L, "consoleprint");
    GetTableRaw(L, VM_GLOBALSINDEX);
    EXPECT_EQ(GetValueType(L, -1), VMT_FUNCTION);
    SetStackTop(L, 0);

    // The back end started first: its timers and event pipe exist, and a
    // wake-up reaches the main loop through the pipe.
    EXPECT_NE(GetTimerState()->timerMutex, nullptr);
    // The pipe is emptied first, so the pending flag checked below can come only from this
    // wake-up.
    DrainEventPipe();
    WakeMainLoop();
    EXPECT_EQ(GetEventPipeState()->pipePending.load(), 1u);
    DrainEventPipe();

    // The services are freed through L, so the VM has to be closed last.
    FreeRuntimeServices(L);
    DestroyEventQueue();
    X11Shutdown();
    CloseVM(L);
}

TEST(ReadConfiguration, OptionErrorsEndTheStep) {
    struct Case {
        std::vector<std::string> args;
        vcErrorCode code;
    };
    const Case cases[] = {
        {{"vellacort", "-fullscreen", "-WINDOW", "x.vca"}, ERR_CONSOLEARG},
        {{"vellacort", "a.vca", "b.vca"}, ERR_ARGS},
        {{"vellacort", "-ENCODING", "ebcdic", "x.vca"}, ERR_BADENCODING},
    };
    for (const Case& c : cases) {
        Records r;
        vcState* L = OpenVM();
        std::vector<std::string> args = c.args;
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        EXPECT_EQ(ReadConfiguration(L, r.startup, r.applet, int(argv.size()), argv.data()), c.code) << c.args[1];
        // The same teardown follows a failed configuration, so these calls must cope with a
        // startup that stopped part way.
        FreeRuntimeServices(L);
        DestroyEventQueue();
        X11Shutdown();
        CloseVM(L);
    }
}

}  // namespace
