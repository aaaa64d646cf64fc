// The engine seam: a kit vector plugin that records its jobs, and a
// plugin built for another processor, whose calls answer nothing.
#include <cstring>

#include "plugins/plugin_scan.h"
#include "scene/bgpic.h"
#include "support/kit_plugins.h"
#include "text/vector/vector_fixture.h"

namespace vectortest {
namespace {

// Runs path commands against vector engines that come from the plugin list instead of the built-in
// one. Each test puts a plugin in that list, selects it by name with setvectorengine, and checks
// either what the plugin was asked and answered or the error code. The selected engine outlives a
// single command, so tests that switch engines return to "default" before they end.
class VectorEnginesTest : public VectorTest {
protected:
    vctest::KitLog log;
    vctest::TempDir plugins;
};

TEST_F(VectorEnginesTest, KitPluginReceivesTheJobs) {
    vctest::InstallKitPlugin("kitvector", plugins.path(), "kitvector.vcp");
    ASSERT_EQ(AddPluginFile(plugins.file("kitvector.vcp").c_str(), 0, nullptr), 0);
    Ok("setvectorengine", {"KitVector"});
    // The name matches with or without its extension and in any case; choosing the same plugin
    // again adds no second InitPlugin to the log.
    Ok("setvectorengine", {"kitvector.VCP"});
    Segment();
    Ok("setlinejoin", {JOINBEVEL});
    GetDrawStyle()->lineWidth = 3;
    Ok("getpathextents", {1});
    // These are the plugin's canned numbers; the segment itself would give 10, 10, 50, 10.
    EXPECT_EQ((Box{Num(1), Num(2), Num(3), Num(4)}), (Box{1, 2, 3, 4}));
    Ok("getcurrentpoint", {1});
    EXPECT_EQ(Num(1), 7);
    EXPECT_EQ(Num(2), 8);
    Ok("translatepath", {1, 3, 4});
    Ok("setfont", {":::default_sans", 20});
    Ok("addtexttopath", {1, "A"});
    Ok("addtexttopath", {1, "B"});
    std::vector<std::string> expected = {
        "InitPlugin",
        "GetPathExtents item 1 nostroke 0 width 3 join 2 identity 1",
        "GetCurrentPoint",
        "TranslatePath 3 4",
        "CreateVectorFont",  // once for both texts
    };
    // Exact comparison: building the path with startpath, moveto and lineto must not reach the
    // plugin.
    EXPECT_EQ(log.Events("kitvector"), expected);

    // Back on the built-in engine the texts get the face again.
    Ok("setvectorengine", {"default"});
    GetDrawStyle()->fillStyle = FILLCOLOR;
    Ok("getpathextents", {1});
    EXPECT_GT(Num(3), 50);
    FreeAllVectorPaths(L);
    // The plugin's font is released through the plugin, even though the default engine is current
    // by now.
    EXPECT_EQ(log.Events("kitvector").back(), "FreeVectorFont");
}

TEST_F(VectorEnginesTest, ForeignProcessorEngineAnswersNothing) {
    vcPluginInfo info{};
    info.capabilities = PLUGINCAPS_VECTOR;
    info.kind = PLUGINKIND_FOREIGN;
    info.moduleName = "alien.vcp";
    ASSERT_EQ(AddLoadedPlugin(&info), 0);
    Ok("setvectorengine", {"alien"});
    Segment();
    Ok("getpathextents", {1});
    EXPECT_EQ((Box{Num(1), Num(2), Num(3), Num(4)}), (Box{0, 0, 0, 0}));
    Ok("getcurrentpoint", {1});
    EXPECT_EQ(Num(1), 0);
    Ok("translatepath", {1, 5, 5});
    Ok("setfont", {":::default_sans", 20});
    EXPECT_EQ(Call("addtexttopath", {1, "A"}), ERR_VFONT);
    // Deselect the engine before its entry goes; info is a local, so it must leave the list before
    // TearDown unloads plugins.
    Ok("setvectorengine", {"default"});
    RemoveLoadedPlugin(&info);
}

TEST_F(VectorEnginesTest, OnlyLoadedVectorPluginsAreEngines) {
    vcPluginInfo info{};
    info.capabilities = PLUGINCAPS_IMAGE;
    info.moduleName = "picture.vcp";
    ASSERT_EQ(AddLoadedPlugin(&info), 0);
    // The plugin is loaded, but without PLUGINCAPS_VECTOR its name is not found as an engine.
    EXPECT_EQ(Call("setvectorengine", {"picture"}), ERR_FINDPLUGIN);
    RemoveLoadedPlugin(&info);
    EXPECT_EQ(FindVectorEngine(std::string(300, 'a').c_str()), nullptr);
}

}  // namespace
}  // namespace vectortest
