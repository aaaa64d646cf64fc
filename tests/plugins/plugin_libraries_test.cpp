// What loaded plugins offer to scripts: command libraries, method tables,
// saver-format constants, file types and the list of plugins; and the order
// in which shutdown releases them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/constants.h"
#include "core/runtime/memory.h"
#include "core/startup/shutdown.h"
#include "core/vm/buffer.h"
#include "plugin_fixture.h"
#include "plugins/base_table.h"
#include "plugins/plugin_libraries.h"
#include "plugins/plugin_scan.h"

namespace {

using PluginLibraries = PluginTest;

vcPluginNode* Load(const std::string& path) {
    vcPluginNode* node = nullptr;
    EXPECT_EQ(AddPluginFile(path.c_str(), 0, &node), 0);
    return node;
}

bool GlobalIsFunction(vcState* L, const char* name) {
    PushString(L, name);
    GetTable(L, VM_GLOBALSINDEX);
    bool is = GetValueType(L, -1) == VMT_FUNCTION;
    SetStackTop(L, -2);
    return is;
}

TEST_F(PluginLibraries, TwoLibrariesBecomeCommandsConstantsAndAMethodTable) {
    vcPluginNode* node = Load(Install("kitlib", "kitlib.vcp"));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(ActivatePlugin(L, node), 0);
    EXPECT_EQ(log.Events("kitlib"), (std::vector<std::string>{"InitPlugin", "GetExtensions 2", "SetCurrentLibrary 0",
                                                               "SetCurrentLibrary 1", "InitLibrary"}));
    EXPECT_EQ(node->handle->info->libraryOpened, 1u);

    // The command runs as a global function under its lower-case name.
    PushString(L, "kithello");
    GetTable(L, VM_GLOBALSINDEX);
    ASSERT_EQ(CallFunction(L, 0, 0), 0);
    EXPECT_EQ(log.Events("kitlib").back(), "KitHello");

    double number = 0;
    const char* text = nullptr;
    ASSERT_EQ(LookupConstant(L, "kitanswer", &text, &number), 1);
    EXPECT_EQ(number, 42);

    // "widget:" is a method table of the module, its own __index.
    EXPECT_FALSE(GlobalIsFunction(L, "ping"));
    GetNamedMetaTable(L, "kitlib.vcp.widget");
    ASSERT_EQ(GetValueType(L, -1), VMT_TABLE);
    PushString(L, "__index");
    GetTableRaw(L, -2);
    EXPECT_TRUE(IsRawEqual(L, -1, -2));
    SetStackTop(L, -2);
    PushString(L, "ping");
    GetTableRaw(L, -2);
    EXPECT_EQ(GetValueType(L, -1), VMT_FUNCTION);
    ASSERT_EQ(CallFunction(L, 0, 0), 0);
    EXPECT_EQ(log.Events("kitlib").back(), "Ping");
    SetStackTop(L, -2);

    std::vector<std::string> names;
    for (vcLibraryEntry* e = GetLibraryRegistry()->libraryList; e; e = e->next) names.push_back(e->name);
    EXPECT_EQ(names, std::vector<std::string>{"kitlib"});
}

TEST_F(PluginLibraries, ALibraryKeptForRequirementIsNotRegisteredAtActivation) {
    vcPluginNode* node = Load(Install("kitlazy", "kitlazy.vcp"));
    ASSERT_EQ(ActivatePlugin(L, node), 0);
    EXPECT_FALSE(GlobalIsFunction(L, "kithello"));
    EXPECT_EQ(node->handle->info->libraryOpened, 0u);

    ASSERT_EQ(RequirePluginByName(L, "kitlazy.vcp", 0, 0, 0, 0, 0, nullptr, nullptr), 0);
    EXPECT_TRUE(GlobalIsFunction(L, "kithello"));
    ASSERT_EQ(RequirePluginByName(L, "KITLAZY", 0, 0, 0, 0, 0, nullptr, nullptr), 0);
    std::vector<std::string> events = log.Events("kitlazy");
    EXPECT_EQ(std::count(events.begin(), events.end(), "InitLibrary"), 1) << "registered once";
}

TEST_F(PluginLibraries, SaverFormatsBecomeConstants) {
    vcPluginNode* node = Load(Install("kitsaver", "kitsaver.vcp"));
    ASSERT_EQ(ActivatePlugin(L, node), 0);
    struct Case {
        const char* name;
        double id;
    };
    const Case cases[] = {{"IMGFMT_PCX", 5}, {"imgfmt_tga", 6}, {"ANMFMT_FLI", 3}, {"SMPFMT_VOC", 7}};
    for (const Case& c : cases) {
        double number = -1;
        EXPECT_EQ(LookupConstant(L, c.name, nullptr, &number), 1) << c.name;
        EXPECT_EQ(number, c.id) << c.name;
    }
    auto* formats = static_cast<vcSaverFormat*>(node->handle->info->saveImageFormats);
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(formats[0].flags, 8u);
    EXPECT_STREQ(formats[1].name, "TGA");
    EXPECT_EQ(formats[1].formatId, 6u);
    EXPECT_EQ(formats[2].name, nullptr);
    EXPECT_EQ(formats[3].name, nullptr);
    std::vector<std::string> events = log.Events("kitsaver");
    EXPECT_EQ(std::count(events.begin(), events.end(), "RegisterImageSaver"), 4) << "two passes of two formats";
}

// In-process savers for the pass rules.
int gCalls = 0;
int32_t MoreUntilThird(vcSaverFormat* format) {
    ++gCalls;
    format->flags = format->formatId < 2 ? uint32_t{SAVERMORE_ANIM} : 0u;
    format->formatId += 1;
    format->name = format->formatId == 1 ? "ONE" : format->formatId == 2 ? "TWO" : "THREE";
    return 1;
}
int32_t LongerInSecondPass(vcSaverFormat* format) {
    format->flags = 0;
    format->formatId = 9;
    format->name = gCalls++ == 0 ? "A" : "AVERYMUCHLONGERNAME";
    return 1;
}

TEST_F(PluginLibraries, SaverPassesFollowTheMoreFlag) {
    vcPluginInfo info{};
    void* formats = nullptr;
    gCalls = 0;
    ASSERT_EQ(RegisterSaverFormats(L, "anmfmt_", MoreUntilThird, &formats, SAVERMORE_ANIM, &info), 0);
    EXPECT_EQ(gCalls, 6);
    double number = 0;
    EXPECT_EQ(LookupConstant(L, "anmfmt_three", nullptr, &number), 1);
    EXPECT_EQ(number, 3);
    FreeHostMem(formats);
    formats = nullptr;

    // A name that grows between the passes never writes past the names.
    gCalls = 0;
    ASSERT_EQ(RegisterSaverFormats(L, "imgfmt_", LongerInSecondPass, &formats, SAVERMORE_IMAGE, &info), 0);
    EXPECT_EQ(LookupConstant(L, "imgfmt_a", nullptr, &number), 1);
    EXPECT_EQ(number, 9);
    FreeHostMem(formats);
}

// An in-process library whose method-table name is one character too long.
const vcPluginCommand kRows[] = {{"x", [](vcState*) { return 0; }}, {nullptr, nullptr}};
const vcPluginCommand* Rows() { return kRows; }
const vcPluginConstant* NoConstants() { return nullptr; }
const char* LongName() {
    static std::string name = std::string(64, 'm') + ":";
    return name.c_str();
}
int32_t InitCounted(vcState*) { return ++gCalls, 0; }

TEST_F(PluginLibraries, AMethodTableNameOver63CharactersIsAnInternalLimit) {
    vcPluginInfo info{};
    info.capabilities = PLUGINCAPS_LIBRARY;
    info.moduleName = "mod";
    info.libraryEntries[LIBENTRY_GETBASETABLE] = reinterpret_cast<void*>(LongName);
    info.libraryEntries[LIBENTRY_GETCOMMANDS] = reinterpret_cast<void*>(Rows);
    info.libraryEntries[LIBENTRY_GETCONSTANTS] = reinterpret_cast<void*>(NoConstants);
    info.libraryEntries[LIBENTRY_INITLIBRARY] = reinterpret_cast<void*>(InitCounted);
    ASSERT_EQ(AddLoadedPlugin(&info), 0);
    gCalls = 0;
    const int top = GetStackTop(L);
    EXPECT_EQ(RegisterPluginLibrary(L, GetPluginListState()->pluginList, 1, 1), ERR_INTERNAL);
    EXPECT_EQ(gCalls, 0) << "InitLibrary is not called";
    EXPECT_EQ(GetStackTop(L), top);
    RemoveLoadedPlugin(&info);
}

TEST_F(PluginLibraries, FileTypesArePluginOwnedCopies) {
    vcPluginNode* node = Load(Install("kitrequire", "kitrequire.vcp"));
    vcPluginInfo* info = node->handle->info;
    auto add = vcSlot<vcAddPluginFileTypeFn>(GetAPIBase()->sysBase, SYSSLOT_ADDPLUGINFILETYPE);
    char name[] = "Picture";
    EXPECT_EQ(add(info, 1, name, "image/x-kit", "kit|kt", 77, 0x1), 1);
    EXPECT_EQ(add(info, 2, "Other", nullptr, "oth", 78, 0), 1);
    name[0] = 'X';
    auto* first = static_cast<vcPluginFileType*>(info->fileTypes);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "Picture");
    EXPECT_STREQ(first->mimeType, "image/x-kit");
    EXPECT_STREQ(first->extensions, "kit|kt");
    EXPECT_EQ(first->formatId, 77u);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->mimeType, nullptr);
    EXPECT_EQ(first->next->formatId, 0u) << "stored only with flag 0x1";
    EXPECT_EQ(first->next->next, nullptr);
}

TEST_F(PluginLibraries, ThePluginArrayHoldsLoadedPluginsInListOrder) {
    EXPECT_EQ(GetPluginArray(), nullptr);
    vcPluginNode* a = Load(Install("kitrequire", "a.vcp"));
    AppendPluginNode("b.vcp", dir.file("_b.vcp").c_str());
    vcPluginNode* c = Load(Install("kitrequire", "c.vcp"));
    auto get = vcSlot<vcGetPluginArrayFn>(GetAPIBase()->pluginBase, PLUGINSLOT_GETPLUGINARRAY);
    vcPluginArrayElement* array = get();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[0].info, a->handle->info);
    EXPECT_EQ(array[0].next, &array[1]);
    EXPECT_EQ(array[1].info, c->handle->info);
    EXPECT_EQ(array[1].next, nullptr);
    vcSlot<vcFreePluginArrayFn>(GetAPIBase()->pluginBase, PLUGINSLOT_FREEPLUGINARRAY)(array);

    auto setDisabled = vcSlot<vcSetPluginWordFn>(GetAPIBase()->pluginBase, PLUGINSLOT_SETPLUGINDISABLED);
    auto setUser = vcSlot<vcSetPluginWordFn>(GetAPIBase()->pluginBase, PLUGINSLOT_SETPLUGINUSERWORD2);
    auto getUser = vcSlot<vcGetPluginUserWordFn>(GetAPIBase()->pluginBase, PLUGINSLOT_GETPLUGINUSERWORD);
    setDisabled(a->handle->info, 1);
    setUser(c->handle->info, 1234);
    EXPECT_EQ(a->handle->info->disabled, 1u);
    EXPECT_EQ(getUser(c->handle->info), 1234);
    EXPECT_EQ(FindLoadedPlugin("a"), nullptr) << "disabled";
    EXPECT_EQ(FindLoadedPlugin("C"), c->handle->info);
    EXPECT_EQ(FindPluginNodeByInfo(c->handle->info), c);
}

// Logs into the kit log when the VM runs its finalisers.
int LogFinalizer(vcState*) {
    if (FILE* f = std::fopen(std::getenv("VC_KIT_LOG"), "a")) {
        std::fputs("host finalizer\n", f);
        std::fclose(f);
    }
    return 0;
}

TEST_F(PluginLibraries, ShutdownFreesLibrariesBeforeTheVMAndClosesPluginsAfter) {
    vcPluginNode* node = Load(Install("kitlib", "kitlib.vcp"));
    ASSERT_EQ(ActivatePlugin(L, node), 0);
    NewUserData(L, 8);
    NewTable(L);
    PushString(L, "__gc");
    PushNativeClosure(L, LogFinalizer, 0);
    SetTableRaw(L, -3);
    SetValueMetaTable(L, -2);
    PushString(L, "kept");
    InsertValue(L, -2);
    SetTableRaw(L, VM_REGISTRYINDEX);

    ShutdownPlayer(0, L, nullptr, nullptr);
    L = nullptr;
    std::vector<std::string> lines = log.Lines();
    std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"kitlib FreeLibrary", "host finalizer", "kitlib ClosePlugin"}));
    EXPECT_EQ(GetPluginListState()->pluginList, nullptr);
}

}  // namespace
