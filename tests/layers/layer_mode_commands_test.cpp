// The layer-mode commands through the command harness on the brush
// fixture's 64 x 64 display: switching layers on and off and what stands in
// the way, empty brush and anim layers, and the layer list on the console.
#include "layers/layer_mode_commands.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "brush/bgpic_show.h"
#include "brush/brush_fixture.h"
#include "layers/layer_globals.h"
#include "layers/layer_transform.h"
#include "layers/layers_library.h"
#include "scene/async_draw.h"
#include "scene/layer_list.h"
#include "scene/screen_entry.h"

namespace brushtest {
namespace {

// Addresses differ from run to run: each "0x..." or "(nil)" becomes "%p".
std::string MaskAddresses(const std::string& text) {
    // One pass from left to right. A null printed inside brackets, "((nil))", becomes "(%p)", the
    // same text that a live address such as "(0x7f3a)" gives, so expected strings need only one
    // form.
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 5, "(nil)") == 0) {
            out += "%p";
            i += 5;
        } else if (text.compare(i, 2, "0x") == 0) {
            out += "%p";
            // The cast keeps a char with a negative value out of isxdigit, which is undefined for
            // it. The loop ends at the first character that is not a hex digit.
            for (i += 2; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {}
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Adds the layers library to the brush fixture and starts each test with layers on and an empty
// stack.
class LayerModeCommands : public BrushAndBGPicTest {
protected:
    void SetUp() override {
        BrushAndBGPicTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenLayersLibrary(L), 0);
        SetStackTop(L, 0);
        display->layersOn = 1;
    }
    void TearDown() override {
        // Queued draws go first, since they can refer to layers; the base fixture goes last,
        // because the calls before it still use L and display.
        FreeAllAsyncDraws(L);
        FreeDisplayLayers(L, bgpic, 1, 1);
        FreeAllAnims(L);
        FreeLayerGlobals(L);
        // A failed ASSERT leaves a test early, perhaps with the scale still set, so it is cleared
        // here too.
        display->layerScale = 0;
        BrushAndBGPicTest::TearDown();
    }
    // The tail of the list is the frontmost layer, so straight after a command that adds one in
    // front this is the new layer.
    vcLayer* Top() { return bgpic->layers.tail; }
    // Walks the whole list, so anims under automatic ids, which a test cannot name, are counted as
    // well.
    int AnimCount() {
        int n = 0;
        for (vcObjectHeader* h = GetAnimState()->animList.head; h; h = h->next) ++n;
        return n;
    }
    int BrushCount() {
        int n = 0;
        for (vcObjectHeader* h = GetBrushState()->brushList.head; h; h = h->next) ++n;
        return n;
    }
    // The error is checked only after the capture has ended; a failure message printed earlier
    // would land in the captured text.
    std::string Dump(std::vector<vctest::Arg> args) {
        testing::internal::CaptureStdout();
        const vcErrorCode err = Call("dumplayers", args);
        fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(err, 0) << Message(err);
        return MaskAddresses(out);
    }
};

TEST_F(LayerModeCommands, LayersSwitchOnlyWhenNothingStandsInTheWay) {
    display->layersOn = 0;
    vcScreenEntry sprite{};
    // The entry serves as its own sprite, so no real one has to be made.
    sprite.sprite = &sprite;
    bgpic->screenEntries = &sprite;
    EXPECT_EQ(Call("enablelayers"), ERR_NOSPRITES);
    // The entry lives on this test's stack, so it is unlinked before other code can walk the list.
    bgpic->screenEntries = nullptr;
    vcAsyncDraw* draw = nullptr;
    ASSERT_EQ(AddAsyncDraw(ADF_FX, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &draw), 0);
    EXPECT_EQ(Call("enablelayers"), ERR_LAYERSWITCH);
    // Set by hand, because the pending draw blocks the command that would do it; the same draw
    // must block the other direction too.
    display->layersOn = 1;
    EXPECT_EQ(Call("disablelayers"), ERR_LAYERSWITCH);
    FreeAllAsyncDraws(L);
    EXPECT_EQ(display->layersOn, 1u);

    Ok("createbrush", {1, 8, 8, 0xFF0000});
    Ok("displaybrush", {1, 0, 0});
    display->layerScale = 1;
    EXPECT_EQ(Call("disablelayers"), ERR_NODISLAYERS);
    EXPECT_EQ(display->layersOn, 1u);
    // Each obstacle is cleared before the next is set, so the error code can come only from the
    // one under test.
    display->layerScale = 0;
    display->outputKind = OUTPUTKIND_BRUSH;
    EXPECT_EQ(Call("disablelayers"), ERR_LAYERSON);
    display->outputKind = OUTPUTKIND_DISPLAY;
    Ok("disablelayers");
    EXPECT_EQ(display->layersOn, 0u);
    EXPECT_EQ(CountLayers(bgpic), 1);  // they stay for when layers come back
    Ok("enablelayers");
    EXPECT_EQ(display->layersOn, 1u);
    EXPECT_EQ(Call("enablelayers", {1}), ERR_TOOMANYARGS);
}

TEST_F(LayerModeCommands, CreateLayerMakesEmptyBrushAndAnimLayers) {
    Ok("createbrush", {1, 64, 64, 0xFFFFFF});
    Ok("displaybrush", {1, 0, 0});
    Ok("createlayer", {0, 0, 100, 50});
    vcLayer* plain = Top();
    EXPECT_EQ(plain->objectType, OBJTYPE_BRUSH);
    // The placement keeps the requested width of 100 although the display is only 64 wide.
    EXPECT_EQ(plain->basePlacement->screenWidth, 100);
    EXPECT_EQ(plain->basePlacement->screenHeight, 50);
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Composed(10, 10), 0u);  // black, in front of the white one
    // The black layer covers rows 0 to 49, so at row 60 the white brush still shows.
    EXPECT_EQ(Composed(10, 60), 0xFFFFFFu);
    EXPECT_EQ(Brush(0), nullptr);  // under an automatic id only

    // Covers 10 to 29 both ways: (15, 15) lies inside it, (15, 60) below it. Being cleared, it
    // shows none of its red.
    Ok("createlayer", {10, 10, 20, 20, Options({{"frames", 3}, {"mask", 1}, {"clear", 1}, {"color", 0xFF0000}})});
    vcLayer* anim = Top();
    EXPECT_EQ(anim->objectType, OBJTYPE_ANIM);
    vcAnim* a = nullptr;
    // The anim is marked to be freed with its layer, so the lookup has to ask for such objects as
    // well.
    ASSERT_EQ(FindAnimById(L, anim->objectId, &a, FIND_DEFERRED), 0);
    EXPECT_EQ(a->frameCount, 3);
    EXPECT_EQ(a->deferredFree, 1);
    EXPECT_NE(a->masks[2], nullptr);
    EXPECT_EQ(a->transparentColour, 0xAFC0DEu);
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Composed(15, 60), 0xFFFFFFu);
    EXPECT_EQ(Composed(15, 15), 0u);  // fully transparent over the black layer

    // The objects go with their layers.
    const int brushes = BrushCount();
    // Removing the anim's layer must free the anim, and removing the plain layer exactly one
    // brush; brush 1, made by createbrush, stays.
    RemoveLayerCore(L, anim, 1);
    EXPECT_EQ(AnimCount(), 0);
    RemoveLayerCore(L, plain, 1);
    EXPECT_EQ(BrushCount(), brushes - 1);
}

TEST_F(LayerModeCommands, CreateLayerRefusesWhatItCannotMakeAndLeavesNothing) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, double>> options;
        int32_t width, height;
        vcErrorCode code;
    };
    // In the last two cases each side fits an int32_t, but the area, 4 * 10^18 pixels, does not.
    const std::vector<Case> cases = {
        {"mask and alpha", {{"mask", 1}, {"alphachannel", 1}}, 10, 10, ERR_WRONGUSAGE},
        {"negative frames", {{"frames", -1}}, 10, 10, ERR_WRONGUSAGE},
        {"frames beyond any memory", {{"frames", 2000000000}}, 30000, 30000, ERR_BITMAP},
        {"a frame beyond a bitmap", {{"frames", 2}}, 2000000000, 2000000000, ERR_BITMAP},
        {"a brush beyond a bitmap", {}, 2000000000, 2000000000, ERR_BITMAP},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("createlayer", {0, 0, c.width, c.height, Options(c.options)}), c.code) << c.what;
        // Checked after every case, so anything left behind is reported under the case that left
        // it.
        EXPECT_EQ(CountLayers(bgpic), 0) << c.what;
        EXPECT_EQ(AnimCount(), 0) << c.what;
        EXPECT_EQ(BrushCount(), 0) << c.what;
    }
    // A frame that cannot be had frees the frames made before it.
    FailHostAllocationAt(3);
    const vctest::Kept fourFrames = Options({{"frames", 4}});
    EXPECT_EQ(Call("createlayer", {0, 0, 8, 8, fourFrames}), ERR_BITMAP);
    FailHostAllocationAt(0);
    EXPECT_EQ(CountLayers(bgpic), 0);
    EXPECT_EQ(AnimCount(), 0);
}

TEST_F(LayerModeCommands, DumpLayersPrintsEachPlacementsRectangles) {
    Ok("createbrush", {1, 10, 10, 0xFF0000});
    Ok("displaybrush", {1, 5, 6});
    // The same brush again gives a second layer with the same id; only the first gets a name, so
    // the other prints an empty one.
    Ok("displaybrush", {1, 20, 20});
    Ok("setlayername", {1, "first"});
    const std::string head = "LAYER SYSTEM INFO - BGPIC: 0 (%p)\nsizeof(vcLayer): " +
                             std::to_string(sizeof(vcLayer)) + "\nLayers: 2\n";
    EXPECT_EQ(Dump({}), head +
                            "(1) BRUSH #1 (%p / \"first\") - X: 5 (5) - Y: 6 (6) - Width: 10 (10) - Height: 10 (10) "
                            "- Visible: 1\n"
                            "(2) BRUSH #1 (%p / \"\") - X: 20 (20) - Y: 20 (20) - Width: 10 (10) - Height: 10 (10) "
                            "- Visible: 1\n");
    // On a display that scales layers by 2 the display placements are twice
    // as large.
    display->layerScale = 1;
    // 128 over the fixture's 64 gives the factor 2.
    display->scaleWidth = display->scaleHeight = 128;
    ASSERT_EQ(FitBGPicToDisplay(L, display, bgpic, 1), 0);
    // X goes from 5 to 10 and Y from 6 to 12 in both columns, whereas a size keeps its own 10 and
    // doubles only in brackets.
    EXPECT_EQ(Dump({2}), head +
                             "(1) BRUSH #1 (%p / \"first\") - X: 10 (10) - Y: 12 (12) - Width: 10 (20) - Height: 10 "
                             "(20) - Visible: 1\n"
                             "(2) BRUSH #1 (%p / \"\") - X: 40 (40) - Y: 40 (40) - Width: 10 (20) - Height: 10 "
                             "(20) - Visible: 1\n");
    ASSERT_EQ(SetBGPicBitMaps(L, display, bgpic, 1), 0);
    display->layerScale = 0;
    // TearDown above resets layerScale but not these two, so the test puts them back itself.
    display->scaleWidth = display->scaleHeight = 0;
    EXPECT_EQ(Call("dumplayers", {1, 2}), ERR_TOOMANYARGS);
}

}  // namespace
}  // namespace brushtest
