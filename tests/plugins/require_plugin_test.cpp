// Applets require plugins by name and version: deferred plugins load then,
// and each plugin's RequirePlugin runs once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/applet/applet.h"
#include "core/applet/applet_decls.h"
#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/startup.h"
#include "core/startup/preload.h"
#include "plugin_fixture.h"
#include "plugins/plugin_scan.h"

namespace {

using RequirePlugin = PluginTest;

// The installed foo.vcp reports 1.9, and the rows ask for versions around that. The first match of
// name and version runs the plugin's hook, later matches do not.
TEST_F(RequirePlugin, VersionsAndAbsentPluginsAreRefusedByName) {
    ASSERT_EQ(AddPluginFile(Install("kitrequire", "foo.vcp").c_str(), 0, nullptr), 0);  // version 1.9
    struct Case {
        const char* name;
        int32_t version, revision;
        vcErrorCode code;
        const char* message;
    };
    // Major and revision compare as separate whole numbers: 1.10 is refused by a 1.9 plugin
    // because 10 is above 9, though 1.10 read as a decimal would be smaller. A name may come with
    // or without its extension and in another case. The message uses the lower-case extension and
    // leaves out the version when 0.0 was asked for.
    const Case cases[] = {
        {"foo", 2, 0, ERR_REQUIREPLUGIN, "foo.vcp 2.0"},
        {"foo.vcp", 1, 10, ERR_REQUIREPLUGIN, "foo.vcp 1.10"},
        {"bar", 0, 0, ERR_REQUIREPLUGIN, "bar.vcp"},
        {"bar.VCP", 0, 1, ERR_REQUIREPLUGIN, "bar.vcp 0.1"},
        {"foo", 1, 9, 0, ""},
        {"FOO.vcp", 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // Without this the two accepted rows would find the message of the refused row before them
        // instead of an empty one.
        ResetErrorState();
        EXPECT_EQ(RequirePluginByName(L, c.name, c.version, c.revision, 0, 0, 0, nullptr, nullptr), c.code) << c.name;
        EXPECT_EQ(Message(), c.message) << c.name;
    }
    std::vector<std::string> events = log.Events("foo");
    // Two rows succeed, 1.9 and then 0.0, yet the hook is logged once, with the version of the
    // first.
    EXPECT_EQ(std::count(events.begin(), events.end(), "RequirePlugin 1.9"), 1) << "called once";
}

TEST_F(RequirePlugin, ADeferredPluginLoadsWhenRequired) {
    // The leading underscore defers the plugin: the scan lists it but does not initialise it, so
    // its log is still empty, and it is required as plain "foo".
    Install("kitrequire", "_foo.vcp");
    ASSERT_EQ(ScanPluginDir(dir.path().c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(log.Events("foo"), std::vector<std::string>{});

    uint32_t flags = 0;
    vcPluginOption option{nullptr, const_cast<char*>("speed"), nullptr, 3};
    // A progress line left open gets its end before the plugin's own line.
    SetRuntimeAttrs(nullptr, RTATTR_QUIET, 0u, 0u);
    testing::internal::CaptureStdout();
    PrintFileMessage("Loading applet %s", "game.vca", 1);
    vcErrorCode err = RequirePluginByName(L, "foo", 1, 0, 0, 0, 0, &option, &flags);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading applet game.vca...\nLoading plugin foo.vcp...done\n");
    ASSERT_EQ(err, 0);
    EXPECT_EQ(flags, 5u) << "the plugin's require flags";
    // Loading on demand runs InitPlugin before the require hook, which is handed the requested 1.0
    // and the option's name.
    EXPECT_EQ(log.Events("foo"), (std::vector<std::string>{"InitPlugin", "RequirePlugin 1.0 speed"}));
    vcPluginNode* node = GetPluginListState()->pluginList;
    ASSERT_NE(node->handle, nullptr);
    // The mark is kept both in the list node and in the plugin's own info, and both must agree.
    EXPECT_EQ(node->required, 1u);
    EXPECT_EQ(node->handle->info->required, 1u);
}

TEST_F(RequirePlugin, SkipAndAdapterOnlyRequestsLeaveTheHookAlone) {
    ASSERT_EQ(AddPluginFile(Install("kitrequire", "foo.vcp").c_str(), 0, nullptr), 0);
    // The two calls set the fifth and the sixth argument in turn. Both succeed without marking the
    // plugin as required, so a later ordinary request can still run the hook.
    EXPECT_EQ(RequirePluginByName(L, "foo", 0, 0, 1, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(RequirePluginByName(L, "foo", 0, 0, 0, 1, 0, nullptr, nullptr), 0);
    EXPECT_EQ(log.Events("foo"), std::vector<std::string>{"InitPlugin"});
    EXPECT_EQ(GetPluginListState()->pluginList->required, 0u);
}

TEST_F(RequirePlugin, AFailingDeferredPluginStaysDeferred) {
    Install("kitnewer", "_kitnewer.vcp");
    ASSERT_EQ(ScanPluginDir(dir.path().c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(RequirePluginByName(L, "kitnewer", 0, 0, 0, 0, 0, nullptr, nullptr), ERR_NEWVCPLUGIN);
    EXPECT_EQ(Message(), "8.1");
    ASSERT_NE(GetPluginListState()->pluginList, nullptr);
    // The load error goes to the caller, while the node stays in the list with a null handle, just
    // as it was after the scan.
    EXPECT_EQ(GetPluginListState()->pluginList->handle, nullptr);
}

TEST_F(RequirePlugin, PreloadRequiresDeclaredPlugins) {
    ASSERT_EQ(AddPluginFile(Install("kitrequire", "foo.vcp").c_str(), 0, nullptr), 0);
    auto* startup = static_cast<vcStartup*>(AllocHostMem(sizeof(vcStartup), 1));
    auto* applet = static_cast<vcApplet*>(AllocHostMem(sizeof(vcApplet), 1));
    PresetDisplayOverrides(applet);
    vcPreloadEntry decl{};
    decl.type = DECL_PLUGIN;
    decl.id = 1;
    // This is the major version wanted; with the revision left at zero the request is for 2.0,
    // which the 1.9 plugin fails.
    decl.argA = 2;
    decl.name = static_cast<char*>(AllocHostMem(4, 1));
    std::strcpy(decl.name, "foo");
    ASSERT_EQ(AddPreloadEntry(applet, &decl), 0);
    EXPECT_EQ(PreloadResources(L, startup, applet), ERR_REQUIREPLUGIN);
    EXPECT_EQ(Message(), "foo.vcp 2.0");
    // The list is reached through the applet, so it has to be freed before the applet is.
    FreePreloadList(applet->preloadList);
    FreeHostMem(applet);
    FreeHostMem(startup);
}

}  // namespace
