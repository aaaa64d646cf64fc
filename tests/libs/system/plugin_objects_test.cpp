// Plugin commands over a kit library plugin loaded as zip.vcp (version
// 2.1), and object data on timers and layers.
#include "core/errors/error_state.h"
#include "core/runtime/object_data.h"
#include "core/runtime/plugin_list.h"
#include "core/runtime/runtime_attrs.h"
#include "libs/system/system_fixture.h"
#include "libs/system/timer_objects.h"
#include "plugins/plugin_libraries.h"
#include "plugins/plugin_loader.h"
#include "plugins/plugin_scan.h"
#include "support/kit_plugins.h"

namespace systest {
namespace {

class Plugins : public SystemTest {
protected:
    // Adding the file yields the node that ActivatePlugin needs, so a failure in either step ends
    // the set-up at once.
    void SetUp() override {
        SystemTest::SetUp();
        SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
        path = dir.file("zip.vcp");
        vctest::InstallKitPlugin("kitzip", dir.path(), "zip.vcp");
        vcPluginNode* node = nullptr;
        ASSERT_EQ(AddPluginFile(path.c_str(), 0, &node), 0);
        ASSERT_EQ(ActivatePlugin(L, node), 0);
    }
    // Runs before the members are destroyed, so the plugins are unloaded while the temporary
    // directory still holds their files.
    void TearDown() override {
        UnloadAllPlugins();
        ResetRuntimeAttrs();
        SystemTest::TearDown();
    }

    vctest::KitLog log;
    vctest::TempDir dir;
    std::string path;
};

TEST_F(Plugins, HavePluginComparesVersions) {
    // Names match in any case, with or without the suffix. The version is compared before the
    // revision: 1.9 is met by 2.1 because 2 is greater than 1, while 2.2 fails on the revision and
    // 3 on the version alone.
    RunCases({
        {"haveplugin", {"zip"}, {1, 1}},
        {"haveplugin", {"ZIP.vcp"}, {1, 1}},
        {"haveplugin", {"zip", 2, 1}, {1, 1}},
        {"haveplugin", {"zip", 1, 9}, {1, 1}},
        {"haveplugin", {"zip", 2, 2}, {0, 0}},
        {"haveplugin", {"ZIP.vcp", 3}, {0, 0}},
        {"haveplugin", {"nosuch"}, {0, 0}},
    });
}

TEST_F(Plugins, ListEnableAndDisable) {
    Ok("getversion");
    PushString(L, "plugins");
    GetTableRaw(L, 1);
    // The list counts from 0, so this is the first plugin.
    GetTableIndexRaw(L, -1, 0);
    EXPECT_EQ(FieldText(-1, "modulename"), "zip");
    EXPECT_EQ(FieldText(-1, "version"), "2");
    EXPECT_EQ(FieldText(-1, "revision"), "1");
    EXPECT_EQ(FieldText(-1, "author"), "Vellacort tests");
    EXPECT_EQ(FieldText(-1, "url"), "");
    EXPECT_EQ(FieldText(-1, "path"), path);
    EXPECT_EQ(FieldText(-1, "disabled"), "0");

    Ok("disableplugin", {"ZIP.vcp"});
    Ok("getplugins");
    // A disabled plugin stays in the list with its flag set; the nil at index 1 shows that it is
    // still the only entry.
    GetTableIndexRaw(L, 1, 0);
    EXPECT_EQ(FieldText(-1, "disabled"), "1");
    GetTableIndexRaw(L, 1, 1);
    EXPECT_EQ(GetValueType(L, -1), VMT_NIL);
    Ok("enableplugin", {"zip"});
    EXPECT_EQ(FindLoadedPlugin("zip") != nullptr, true);

    EXPECT_EQ(Call("disableplugin", {"nosuch"}), ERR_FINDPLUGIN);
    EXPECT_EQ(Message(ERR_FINDPLUGIN), "Cannot find plugin nosuch!");
}

TEST_F(Plugins, LoadPluginOnceOnly) {
    // The same file is recognised by its full path and also without the suffix.
    EXPECT_EQ(Call("loadplugin", {path}), ERR_PLUGINDOUBLET);
    EXPECT_EQ(Message(ERR_PLUGINDOUBLET), "Plugin zip.vcp has already been loaded!");
    EXPECT_EQ(Call("loadplugin", {dir.file("zip")}), ERR_PLUGINDOUBLET);
    // No file named other exists here, and a missing file answers ERR_DLOPEN further down. Getting
    // ERR_WRONGUSAGE instead shows that the options are checked before the file is opened. A list
    // fails because its key is a number.
    EXPECT_EQ(Call("loadplugin", {dir.file("other"), List({1})}), ERR_WRONGUSAGE);
    // Options takes only numbers as values, so the table that makes this one unacceptable is put
    // in with rawset.
    Kept badValue = Options({});
    Ok("rawset", {badValue, "x", List({})});
    EXPECT_EQ(Call("loadplugin", {dir.file("other"), badValue}), ERR_WRONGUSAGE);

    // A new file loads and is required with the extra options.
    vctest::InstallKitPlugin("kitrequire", dir.path(), "extra.vcp");
    // The version option becomes the required version, with revision 0 when none is given, and the
    // remaining option reaches the plugin by name, as the log line "RequirePlugin 1.0 level"
    // shows.
    Ok("loadplugin", {dir.file("extra"), Options({{"version", 1}, {"level", 3}})});
    EXPECT_EQ(log.Events("extra"), (std::vector<std::string>{"InitPlugin", "RequirePlugin 1.0 level"}));
    ExpectResults(Call("haveplugin", {"extra", 1, 9}), {1, 1}, "loaded");
    EXPECT_EQ(Call("loadplugin", {dir.file("extra.vcp")}), ERR_PLUGINDOUBLET);
    EXPECT_EQ(Call("loadplugin", {dir.file("missing")}), ERR_DLOPEN);
}

class ObjectData : public SystemTest {};

TEST_F(ObjectData, NamesIgnoreCase) {
    // 53 is the object type of timers, as getobjecttype confirms in ObjectsOfAType.
    Ok("starttimer", {1});
    Ok("setobjectdata", {53, 1, "Name", "first"});
    Ok("setobjectdata", {53, 1, "name", "second"});
    ExpectResults(Call("getobjectdata", {53, 1, "NAME"}), {"second"}, "one entry");
    vcTimerObject* timer = nullptr;
    ASSERT_EQ(FindTimerById({1, nullptr}, &timer), 0);
    ASSERT_NE(timer->dataList, nullptr);
    // A single node means that the second name replaced the first entry instead of adding one that
    // differs only in case.
    EXPECT_EQ(timer->dataList->next, nullptr);
    ExpectResults(Call("haveobjectdata", {53, 1, "nAmE"}), {1}, "have");
    ExpectResults(Call("haveobjectdata", {53, 1, "other"}), {0}, "have not");

    Ok("clearobjectdata", {53, 1, "name"});
    EXPECT_EQ(Call("getobjectdata", {53, 1, "name"}), ERR_FINDOBJECTDATA);
    EXPECT_EQ(Message(ERR_FINDOBJECTDATA), "Data item \"name\" not found in specified object!");
    EXPECT_EQ(Call("clearobjectdata", {53, 1, "name"}), ERR_FINDOBJECTDATA);
    Ok("setobjectdata", {53, 1, "a", 1});
    Ok("setobjectdata", {53, 1, "b", 2});
    // Without a name the whole list is cleared, whereas clearing one missing name is an error.
    Ok("clearobjectdata", {53, 1});
    ExpectResults(Call("haveobjectdata", {53, 1, "a"}), {0}, "cleared");

    // A missing timer makes haveobject answer 0, but for layers the command fails while layers are
    // not enabled, before any id is looked up. getobjecttype answers -1 for a plain number instead
    // of failing.
    RunCases({
        {"setobjectdata", {53, 1, "", 1}, {Err{ERR_WRONGUSAGE}}},
        {"getobjectdata", {53, 2, "x"}, {Err{ERR_FINDARRAY}}},
        {"setobjectdata", {22, 1, "x", 1}, {Err{ERR_NOLAYERS}}},
        {"haveobject", {22, "layer"}, {Err{ERR_NOLAYERS}}},
        {"haveobject", {53, 1}, {1}},
        {"haveobject", {53, 7}, {0}},
        {"getobjecttype", {5}, {-1}},
    });
}

TEST_F(ObjectData, CopySharesValues) {
    Ok("starttimer", {1});
    Ok("starttimer", {2});
    Kept shared = List({1});
    Ok("setobjectdata", {53, 1, "table", shared});
    Ok("setobjectdata", {53, 1, "mine", "source"});
    Ok("setobjectdata", {53, 2, "MINE", "target"});
    // The final 0 keeps items the target already has, and MINE counts as the same name as mine.
    // Left out, as in the later call, it lets the source overwrite them.
    Ok("copyobjectdata", {53, 1, 53, 2, 0});
    ExpectResults(Call("getobjectdata", {53, 2, "mine"}), {"target"}, "kept");
    Ok("getobjectdata", {53, 2, "table"});
    // Equal pointers prove that both timers refer to one table, so a change made through one is
    // seen through the other.
    const void* copied = GetPointer(L, 1);
    Ok("getobjectdata", {53, 1, "table"});
    EXPECT_EQ(GetPointer(L, 1), copied);
    Ok("copyobjectdata", {53, 1, 53, 2});
    ExpectResults(Call("getobjectdata", {53, 2, "mine"}), {"source"}, "overwritten");
    EXPECT_EQ(Call("copyobjectdata", {53, 1, 53, 9}), ERR_FINDARRAY);
}

TEST_F(ObjectData, ObjectsOfAType) {
    Ok("getobjects", {53});
    EXPECT_EQ(Num(2), 0);
    Ok("starttimer", {4});
    Ok("starttimer", {Nil{}});
    // A nil id makes starttimer return an automatic id. It is saved now because the next command
    // replaces the results on the stack.
    void* automatic = const_cast<void*>(GetPointer(L, 1));
    Ok("getobjects", {53});
    EXPECT_EQ(Num(2), 2);
    // Numbered objects are listed as numbers and automatic ones as pointers. The list starts at 0,
    // and its length is the second result.
    GetTableIndexRaw(L, 1, 0);
    EXPECT_EQ(Num(-1), 4);
    GetTableIndexRaw(L, 1, 1);
    EXPECT_EQ(GetPointer(L, -1), automatic);
    ExpectResults(Call("getobjecttype", {Pointer{automatic}}), {53}, "automatic id");
    ExpectResults(Call("haveobject", {53, Pointer{automatic}}), {1}, "automatic id");
}

}  // namespace
}  // namespace systest
