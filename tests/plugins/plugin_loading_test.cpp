// Finding, opening and checking plugin files with real shared objects built
// by the plugin kit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/errors/error_messages.h"
#include "core/runtime/startup.h"
#include "core/startup/load_plugins.h"
#include "plugin_fixture.h"
#include "plugins/plugin_loader.h"
#include "plugins/plugin_scan.h"
#include "support/paths.h"

namespace {

std::vector<std::string> NodeNames(bool loaded) {
    std::vector<std::string> names;
    for (vcPluginNode* n = GetPluginListState()->pluginList; n; n = n->next)
        if ((n->handle != nullptr) == loaded) names.push_back(n->name);
    return names;
}

bool InLoaderList(uint32_t capability, const vcPluginInfo* info) {
    for (vcAdapterNode* n = *GetLoaderList(capability); n; n = n->next)
        if (n->info == info) return true;
    return false;
}

using PluginLoading = PluginTest;

TEST_F(PluginLoading, ScanLoadsDefersAndIgnoresByName) {
    Install("kitrequire", "a.vcp");
    Install("kitrequire", "_b.vcp");
    Install("kitrequire", "x.VCP");
    Install("kitrequire", "skipme.vcp");
    vctest::WriteFile(dir.file("c.txt"), "not a plugin");
    ASSERT_EQ(mkdir(dir.file("d.vcp").c_str(), 0700), 0);
    const char skipList[] = "SKIPME\0";

    uint32_t count = 0;
    ASSERT_EQ(ScanPluginDir(dir.path().c_str(), skipList, &count), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(GetPluginListState()->pluginList, nullptr) << "counting loads nothing";

    ASSERT_EQ(ScanPluginDir(dir.path().c_str(), skipList, nullptr), 0);
    std::vector<std::string> loaded = NodeNames(true), deferred = NodeNames(false);
    std::sort(loaded.begin(), loaded.end());
    std::sort(deferred.begin(), deferred.end());
    EXPECT_EQ(loaded, (std::vector<std::string>{"a.vcp", "x.VCP"}));
    EXPECT_EQ(deferred, (std::vector<std::string>{"b.vcp", "skipme.vcp"}));
    EXPECT_EQ(log.Events("b"), std::vector<std::string>{}) << "a deferred plugin is not opened";

    // The same names in a second directory are skipped without a word.
    vctest::TempDir second;
    vctest::InstallKitPlugin("kitrequire", second.path(), "a.vcp");
    EXPECT_EQ(AddPluginFile(second.file("a.vcp").c_str(), 0, nullptr), ERR_USERABORT);
    ASSERT_EQ(ScanPluginDir(second.path().c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(NodeNames(true).size(), 2u);
}

TEST_F(PluginLoading, TheHeaderStepCountsPluginsForTheProgress) {
    ASSERT_EQ(mkdir(dir.file("Plugins").c_str(), 0700), 0);
    vcStartup startup{};
    std::snprintf(startup.programPath, sizeof startup.programPath, "%s", dir.file("vellacort").c_str());
    ASSERT_EQ(CountStartupPlugins(&startup, nullptr), 0);
    EXPECT_TRUE(std::isinf(GetAppletBodyState()->progressStep)) << "no plugins: nothing steps";
    vctest::InstallKitPlugin("kitrequire", dir.file("Plugins"), "a.vcp");
    vctest::InstallKitPlugin("kitrequire", dir.file("Plugins"), "_b.vcp");
    ASSERT_EQ(CountStartupPlugins(&startup, nullptr), 0);
    EXPECT_EQ(GetAppletBodyState()->progressStep, 10.0);
    EXPECT_EQ(GetPluginListState()->pluginList, nullptr);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{}) << "counting opens nothing";
}

TEST_F(PluginLoading, StarSkipsEveryFile) {
    Install("kitrequire", "a.vcp");
    const char skipList[] = "*\0";
    ASSERT_EQ(ScanPluginDir(dir.path().c_str(), skipList, nullptr), 0);
    EXPECT_EQ(NodeNames(false), std::vector<std::string>{"a.vcp"});
}

TEST_F(PluginLoading, MissingDirectoryHoldsNoPlugins) {
    EXPECT_EQ(ScanPluginDir(dir.file("none").c_str(), nullptr, nullptr), 0);
    vctest::WriteFile(dir.file("file"), "x");
    EXPECT_EQ(ScanPluginDir(dir.file("file").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(GetPluginListState()->pluginList, nullptr);
}

struct OpenCase {
    const char* variant;
    const char* fileName;
    vcErrorCode code;
    const char* message;  // the message buffer after a failure
    bool closed;          // ClosePlugin was called (InitPlugin accepted)
};

TEST_F(PluginLoading, OpenChecksNamesVersionsAndExports) {
    const OpenCase cases[] = {
        {"kitrequire", "Foo.vcp", 0, "", false},
        {"kitrequire", "default.vcp", ERR_LOADPLUGIN, "default.vcp", true},
        {"kitrequire", "NATIVE.vcp", ERR_LOADPLUGIN, "NATIVE.vcp", true},
        {"kitrequire", "_default.vcp", 0, "", false},
        {"kitfixed", "kitfixed.vcp", ERR_LOADPLUGIN, "kitfixed.vcp", true},
        {"kitrefuse", "kitrefuse.vcp", ERR_LOADPLUGIN, "kitrefuse.vcp", false},
        {"kitnoexports", "kitnoexports.vcp", ERR_LOADPLUGIN, "kitnoexports.vcp", false},
        {"kitnewer", "kitnewer.vcp", ERR_NEWVCPLUGIN, "8.1", true},
        {"kitunknown", "kitunknown.vcp", ERR_PLUGINTYPE, "80000", true},
        {"kitunknownimage", "kitunknownimage.vcp", 0, "", false},
        {"kitmissing", "kitmissing.vcp", ERR_PLUGINSYMBOL, "TransformImage", true},
        {"kitdisplay", "kitdisplay.vcp", 0, "", false},
        {"kitdisplayloop", "kitdisplayloop.vcp", 0, "", false},
        {"kitdisplaynoloop", "kitdisplaynoloop.vcp", ERR_PLUGINSYMBOL, "AdapterMainLoop", true},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        ResetErrorState();
        std::string path = Install(c.variant, c.fileName);
        uint32_t caps = 0;
        vcPluginHandle* handle = nullptr;
        EXPECT_EQ(OpenPluginBinary(path.c_str(), &caps, &handle), c.code);
        if (c.code) {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(Message(), c.message);
            std::string module = path.substr(path.rfind('/') + 1);
            module = module.substr(module[0] == '_', module.size() - 4 - (module[0] == '_'));
            for (char& ch : module) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (std::string(c.variant) == "kitfixed") module = "other";
            std::vector<std::string> events = log.Events(module);
            bool closed = std::find(events.begin(), events.end(), "ClosePlugin") != events.end();
            EXPECT_EQ(closed, c.closed);
        } else {
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(caps, GetPluginInfo(handle)->capabilities);
            EXPECT_EQ(handle->capabilities, caps);
            UnloadPlugin(handle);
        }
    }
}

TEST_F(PluginLoading, RefusalsReadAsTheirMessages) {
    struct Case {
        const char* variant;
        const char* text;
    };
    const Case cases[] = {
        {"kitnewer", "This plugin requires at least Vellacort 8.1!"},
        {"kitunknown", "Plugin type not recognized! (80000)"},
        {"kitmissing", "Error loading plugin symbol: TransformImage"},
        {"kitrefuse", "Error loading plugin \"kitrefuse.vcp\"!"},
    };
    for (const Case& c : cases) {
        std::string path = Install(c.variant, std::string(c.variant) + ".vcp");
        uint32_t caps = 0;
        vcPluginHandle* handle = nullptr;
        vcErrorCode code = OpenPluginBinary(path.c_str(), &caps, &handle);
        char text[256];
        FormatErrorMessage(code, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(PluginLoading, TheRecordKeepsHostAndPluginVersions) {
    std::string path = Install("kitrequire", "kitrequire.vcp");
    uint32_t caps = 0;
    vcPluginHandle* handle = nullptr;
    ASSERT_EQ(OpenPluginBinary(path.c_str(), &caps, &handle), 0);
    vcPluginInfo* info = GetPluginInfo(handle);
    EXPECT_EQ(info->hostVersion, 8);
    EXPECT_EQ(info->hostRevision, 0);
    EXPECT_EQ(info->version, 1);
    EXPECT_EQ(info->revision, 9);
    EXPECT_NE(info->requirePlugin, nullptr);
    UnloadPlugin(handle);
    EXPECT_EQ(log.Events("kitrequire"), (std::vector<std::string>{"InitPlugin", "ClosePlugin"}));
}

TEST_F(PluginLoading, ExtensionWordsDecideTheLoaderList) {
    std::string listed = Install("kitimage", "kitimage.vcp");
    std::string unlisted = Install("kitimageext", "kitimageext.vcp");
    uint32_t caps = 0;
    vcPluginHandle* a = nullptr;
    vcPluginHandle* b = nullptr;
    ASSERT_EQ(OpenPluginBinary(listed.c_str(), &caps, &a), 0);
    ASSERT_EQ(OpenPluginBinary(unlisted.c_str(), &caps, &b), 0);
    EXPECT_TRUE(InLoaderList(PLUGINCAPS_IMAGE, a->info));
    EXPECT_FALSE(InLoaderList(PLUGINCAPS_IMAGE, b->info));
    EXPECT_EQ(b->info->extensions[2], 1u) << "word 37";
    EXPECT_NE(b->info->imageEntries[IMAGEENTRY_TRANSFORMIMAGE], nullptr);
    EXPECT_EQ(log.Events("kitimageext"), (std::vector<std::string>{"InitPlugin", "GetExtensions 4"}));

    std::string display = Install("kitdisplayloop", "kitdisplayloop.vcp");
    vcPluginHandle* d = nullptr;
    ASSERT_EQ(OpenPluginBinary(display.c_str(), &caps, &d), 0);
    for (void* entry : d->info->displayEntries) EXPECT_NE(entry, nullptr);
    UnloadPlugin(d);
    FreeAdapterLists();
    UnloadPlugin(a);
    UnloadPlugin(b);
}

TEST_F(PluginLoading, AFailedLoaderLeavesNoLoaderListEntry) {
    // The image exports resolve, then the capability word is refused.
    std::string path = Install("kitmissing", "kitmissing.vcp");
    uint32_t caps = 0;
    vcPluginHandle* handle = nullptr;
    ASSERT_EQ(OpenPluginBinary(path.c_str(), &caps, &handle), ERR_PLUGINSYMBOL);
    EXPECT_EQ(*GetLoaderList(PLUGINCAPS_IMAGE), nullptr);
}

TEST_F(PluginLoading, FilesThatAreNoSharedObjectsOrDoNotFitAreRefused) {
    vctest::WriteFile(dir.file("text.vcp"), "just text");
    uint32_t caps = 0;
    vcPluginHandle* handle = nullptr;
    EXPECT_EQ(OpenPluginBinary(dir.file("text.vcp").c_str(), &caps, &handle), ERR_DLOPEN);
    EXPECT_NE(Message().find("text.vcp"), std::string::npos) << Message();

    // A path longer than the buffer is refused, never cut to another file.
    std::string deep = dir.path();
    while (deep.size() < 1100) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    vctest::InstallKitPlugin("kitrequire", deep, "kitrequire.vcp");
    ResetErrorState();
    EXPECT_EQ(OpenPluginBinary((deep + "/kitrequire.vcp").c_str(), &caps, &handle), ERR_DLOPEN);
    EXPECT_EQ(Message(), "kitrequire.vcp");
    EXPECT_EQ(log.Events("kitrequire"), std::vector<std::string>{});

    // The scan reports it and goes on.
    EXPECT_EQ(ScanPluginDir(deep.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(GetPluginListState()->pluginList, nullptr);
}

}  // namespace
