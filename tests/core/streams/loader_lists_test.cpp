/*
 * Checks the rules of the loader lists, whose entries are separated by bars: which names a list
 * lets in, which plugins it makes active, and how loaders are named. The activation test works on
 * process-wide lists and has no fixture, so it resets them itself at both ends.
 */
#include "core/streams/loader_lists.h"

#include <gtest/gtest.h>

#include "core/runtime/plugin_list.h"
#include "core/streams/adapters.h"
#include "core/streams/fake_adapter.h"

TEST(IsLoaderAllowed, Lists) {
    struct Case {
        const char* list;
        const char* name;
        uint32_t wildcard;
        int allowed;
    };
    // Entries match as whole names, without regard to case: "zipper" does not let "zip" in. The
    // entry "plugin" covers zip only when wildcard is 1, and never inbuilt.
    const Case cases[] = {
        {nullptr, "inbuilt", 0, 1},
        {"", "zip", 0, 1},
        {"DEFAULT", "native", 0, 1},
        {"native|inbuilt", "inbuilt", 0, 1},
        {"mynative", "native", 0, 0},
        {"zip", "inbuilt", 0, 0},
        {"Zip|tar", "ZIP", 0, 1},
        {"plugin", "zip", 1, 1},
        {"plugin", "zip", 0, 0},
        {"plugin", "inbuilt", 1, 0},
        {"zipper", "zip", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLoaderAllowed(c.list, c.name, c.wildcard), c.allowed)
            << (c.list ? c.list : "(null)") << " / " << c.name;
    }
    // Being listed is stricter than being allowed: the name itself must appear, so "default" and
    // "plugin" do not count.
    EXPECT_EQ(IsLoaderListed("default", "zip"), 0);
    EXPECT_EQ(IsLoaderListed("plugin", "zip"), 0);
    EXPECT_EQ(IsLoaderListed("a|zip", "zip"), 1);
}

TEST(ActivateLoaders, EntersNamedPluginsOnce) {
    fake::ResetAll();
    vcPluginInfo zip = fake::MakeAdapter("zip");
    vcPluginInfo off = fake::MakeAdapter("off");
    off.disabled = 1;
    vcPluginInfo image = fake::MakeAdapter("img");
    image.capabilities = PLUGINCAPS_IMAGE;
    AddLoadedPlugin(&zip);
    AddLoadedPlugin(&off);
    AddLoadedPlugin(&image);

    ActivateLoaders("default", PLUGINCAPS_FILEADAPTER);
    EXPECT_EQ(*GetLoaderList(PLUGINCAPS_FILEADAPTER), nullptr);

    // "ZIP" and "zip" mean one plugin, which gets a single node. The disabled plugin and the one
    // without the adapter capability stay out although named.
    ActivateLoaders("inbuilt|ZIP|off|img|zip", PLUGINCAPS_FILEADAPTER);
    vcAdapterNode* node = *GetLoaderList(PLUGINCAPS_FILEADAPTER);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->info, &zip);
    EXPECT_EQ(node->next, nullptr);
    EXPECT_EQ(zip.activatedByList, 1u);
    EXPECT_EQ(off.activatedByList, 0u);
    EXPECT_EQ(image.activatedByList, 0u);
    fake::ResetAll();
}

TEST(GetLoaderName, NamesBuiltinLoadersAndPlugins) {
    vcPluginInfo info{};
    info.moduleName = "zip";
    EXPECT_STREQ(GetLoaderName(LOADER_INBUILT), "inbuilt");
    EXPECT_STREQ(GetLoaderName(LOADER_NATIVE), "native");
    EXPECT_STREQ(GetLoaderName(reinterpret_cast<intptr_t>(&info)), "zip");
}
