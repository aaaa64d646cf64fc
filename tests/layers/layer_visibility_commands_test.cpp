// Showing, hiding, moving and removing layers, alone or by group: where
// they end up, what the display shows, and that a group is redrawn once.
#include "layers/layer_visibility_commands.h"

#include "brush/brush_constants.h"
#include "layers/layer_command_fixture.h"
#include "scene/async_draw.h"
#include "scene/layer_lookup.h"
#include "scene/layer_redraw.h"

namespace brushtest {
namespace {

// Drives the layer commands on a 64 x 64 picture and checks three things: layer state, the colours
// found in the display's buffers, and how many redraws were presented. Layers are addressed by
// 1-based position or by group name, and a group is treated as one box. Coordinates near 100000
// are offsets from the current place, while this constant asks for centring. Tests clear the list
// of presented redraws before a step whose redraws they count.
constexpr int32_t CENTER = -100000;

class LayerVisibilityCommands : public LayerCommandTest {
protected:
    // Runs even when an ASSERT ends a test early, so a draw still attached to a layer is dropped
    // before the base fixture takes its state down.
    void TearDown() override {
        FreeAllAsyncDraws(L);
        LayerCommandTest::TearDown();
    }
    // The three members of group "g": 10 x 10 at (10, 10), (20, 10) and
    // (10, 20), touching; a lone blue layer at (40, 40).
    void MakeGroup() {
        // Brush numbers equal layer positions because the layers are shown in this order, which
        // the naming loop relies on. Members 1 and 3 share red, so a search for red covers both.
        ShowBrush(1, RED, 10, 10);
        ShowBrush(2, GREEN, 20, 10);
        ShowBrush(3, RED, 10, 20);
        ShowBrush(4, BLUE, 40, 40);
        for (int i = 1; i <= 3; ++i) SetLayerGroupName(GetLayerByIndex(bgpic, i), "g");
    }
    // Gives the placed top left corner from the layer itself, without looking at pixels. The
    // position must exist, as the lookup's result is used unchecked.
    std::vector<int32_t> Corner(int position) {
        const vcLayerPlacement* p = GetLayerByIndex(bgpic, position)->displayPlacement;
        return {p->screenX, p->screenY};
    }
};

TEST_F(LayerVisibilityCommands, ShowLayerPlacesOneLayerByItsAnchor) {
    ShowBrush(1, RED, 10, 20, 10, 6);
    Ok("hidelayer", {1});
    // A first value of -1 means that the colour was not found in the buffer at all.
    EXPECT_EQ(Box(display->compositionBuffer, RED)[0], -1);
    struct Case {
        Arg x, y;
        // The cases run in order, each starting where the last one left the layer. So 100005 and
        // 99998 move it by +5 and -2, from (10, 20) to (15, 18). Centring gives (64 - 10) / 2 = 27
        // and (64 - 6) / 2 = 29.
        std::vector<int32_t> box;
    } cases[] = {
        {Nil{}, Nil{}, {10, 20, 19, 25}},           // left out: where it was
        {100000, 100000, {10, 20, 19, 25}},
        {100005, 99998, {15, 18, 24, 23}},          // offsets from the current place
        {CENTER, CENTER, {27, 29, 36, 34}},         // centred on the 64 x 64 picture
        {0, 0, {0, 0, 9, 5}},
    };
    for (const Case& c : cases) {
        Ok("hidelayer", {1, 1});  // the second argument is ignored
        if (c.x.kind == Arg::NIL) Ok("showlayer", {1});
        else Ok("showlayer", {1, c.x, c.y});
        EXPECT_EQ(GetLayerByIndex(bgpic, 1)->hidden, 0);
        EXPECT_EQ(Box(display->compositionBuffer, RED), c.box) << c.x.number << "," << c.y.number;
    }
    // The anchor is the point placed.
    GetLayerByIndex(bgpic, 1)->anchorX = 1.0;
    Ok("showlayer", {1, 30, 0});
    // With the anchor at the right edge, x = 30 is where the 10 pixel wide layer ends: it covers
    // 20 to 29.
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{20, 0, 29, 5}));
}

TEST_F(LayerVisibilityCommands, AGroupMovesAsOneAndIsRedrawnOnce) {
    MakeGroup();
    Ok("hidelayer", {"g"});
    EXPECT_EQ(presented.size(), 1u) << "one merged redraw";
    EXPECT_EQ(Box(display->compositionBuffer, RED)[0], -1);
    EXPECT_EQ(Box(display->compositionBuffer, GREEN)[0], -1);
    EXPECT_EQ(Box(display->compositionBuffer, BLUE), (std::vector<int32_t>{40, 40, 49, 49}));
    EXPECT_EQ(GetLayerByIndex(bgpic, 4)->hidden, 0);

    // The union's corner goes to (0, 0); the members keep their offsets.
    presented.clear();
    Ok("showlayer", {"g", 0, 0});
    EXPECT_EQ(Corner(1), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(Corner(2), (std::vector<int32_t>{10, 0}));
    EXPECT_EQ(Corner(3), (std::vector<int32_t>{0, 10}));
    EXPECT_EQ(Box(display->compositionBuffer, GREEN), (std::vector<int32_t>{10, 0, 19, 9}));
    EXPECT_EQ(presented.size(), 1u);
    // Offsets move every member; #CENTER centres the union (20 x 20).
    Ok("showlayer", {"g", 100010, 100000});
    EXPECT_EQ(Corner(2), (std::vector<int32_t>{20, 0}));
    // Group names match without regard to case. The union lands at (64 - 20) / 2 = 22, and member
    // 3 keeps its offset of 10 below that.
    Ok("showlayer", {"G", CENTER, CENTER});
    EXPECT_EQ(Corner(1), (std::vector<int32_t>{22, 22}));
    EXPECT_EQ(Corner(3), (std::vector<int32_t>{22, 32}));
    // An unknown name and a position past the last layer give different errors.
    EXPECT_EQ(Call("showlayer", {"h"}), ERR_FINDLAYER);
    EXPECT_EQ(Call("hidelayer", {9}), ERR_LAYERRANGE);
}

TEST_F(LayerVisibilityCommands, TranslateAndNextFrame) {
    ShowBrush(1, RED, 10, 10);
    // These are plain distances, without the 100000 base: 10 + 5 = 15 and 10 - 3 = 7.
    Ok("translatelayer", {1, 5, -3});
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{15, 7, 24, 16}));
    EXPECT_EQ(Call("nextframe", {1}), ERR_NOANMLAYER);

    MakeTestAnim({7, nullptr}, 4, 4, {RED, GREEN, BLUE});
    Ok("insertlayer", {0, 4, 7, 40, 40});
    Ok("nextframe", {2});
    EXPECT_EQ(Box(display->compositionBuffer, GREEN), (std::vector<int32_t>{41, 40, 43, 43}));  // masked column
    // The frame argument counts from 1, so 3 picks blue, while the stored frame counts from 0.
    // Here x is absolute and y stays as it was.
    Ok("nextframe", {2, 50, 100000, 3});
    EXPECT_EQ(Box(display->compositionBuffer, BLUE), (std::vector<int32_t>{50, 40, 53, 43}));
    Ok("nextframe", {2});  // wraps to the first
    EXPECT_EQ(static_cast<vcImagePlacement*>(GetLayerByIndex(bgpic, 2)->basePlacement)->frame, 0);
}

TEST_F(LayerVisibilityCommands, RemoveLayerTakesAllMembersOrNone) {
    MakeGroup();
    vcAsyncDraw* draw = nullptr;
    // A running draw on the last member makes that layer unremovable. The whole group must be
    // checked before the first removal, or members 1 and 2 would already be gone when the error
    // comes back.
    ASSERT_EQ(AddAsyncDraw(ADF_FX, nullptr, nullptr, nullptr, nullptr, DrawsInto, GetLayerByIndex(bgpic, 3), &draw),
              0);
    EXPECT_EQ(Call("removelayer", {"g"}), ERR_REMADLAYER);
    EXPECT_EQ(CountLayers(bgpic), 4);
    EXPECT_EQ(Call("removelayers"), ERR_REMADLAYER);
    EXPECT_EQ(CountLayers(bgpic), 4);
    FreeAllAsyncDraws(L);

    presented.clear();
    Ok("removelayer", {"g"});
    EXPECT_EQ(Order(), (std::vector<int64_t>{4}));
    EXPECT_EQ(presented.size(), 1u);
    EXPECT_EQ(Box(display->compositionBuffer, RED)[0], -1);
    EXPECT_EQ(Box(display->compositionBuffer, GREEN)[0], -1);
    // The blue layer has moved up to position 1, now that the three below it are gone.
    Ok("removelayer", {1});
    EXPECT_EQ(CountLayers(bgpic), 0);
    EXPECT_EQ(Call("removelayer", {1}), ERR_LAYERRANGE);
}

TEST_F(LayerVisibilityCommands, RemoveLayerStopsAt256Members) {
    Ok("createbrush", {1, 1, 1, double(RED)});
    // One member more than the limit of 256. The call must fail without removing a part of the
    // group; renaming one layer then brings it down to 256, which passes.
    for (int i = 0; i < 257; ++i) {
        Ok("displaybrush", {1, i % 64, i / 64});
        SetLayerGroupName(bgpic->layers.tail, "many");
    }
    EXPECT_EQ(Call("removelayer", {"many"}), ERR_INTERNAL);
    EXPECT_EQ(CountLayers(bgpic), 257);
    Ok("setlayername", {1, "one"});
    Ok("removelayer", {"one"});
    Ok("removelayer", {"many"});
    EXPECT_EQ(CountLayers(bgpic), 0);
}

TEST_F(LayerVisibilityCommands, FreeLayersKeepsThePictureRemoveLayersDoesNot) {
    ShowBrush(1, RED, 10, 10);
    ShowBrush(2, GREEN, 30, 30);
    Ok("freelayers");
    EXPECT_EQ(CountLayers(bgpic), 0);
    EXPECT_TRUE(presented.empty()) << "nothing changes on screen";
    // The layers' pixels have been written into the background, which is why the redraw below,
    // with no layers left, still finds them.
    EXPECT_EQ(Box(display->backgroundBuffer, RED), (std::vector<int32_t>{10, 10, 19, 19}));
    EXPECT_EQ(Box(display->compositionBuffer, GREEN), (std::vector<int32_t>{30, 30, 39, 39}));
    // The picture stays when the display is composed again.
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{10, 10, 19, 19}));
    EXPECT_EQ(Box(display->compositionBuffer, GREEN), (std::vector<int32_t>{30, 30, 39, 39}));

    ShowBrush(4, BLUE, 50, 50);
    Ok("removelayers");
    EXPECT_EQ(CountLayers(bgpic), 0);
    EXPECT_EQ(Box(display->compositionBuffer, BLUE)[0], -1);
    ASSERT_EQ(presented.size(), 1u);
    // With no layer left to compose, the background buffer itself is what gets presented.
    EXPECT_EQ(presented[0].bitmap, display->backgroundBuffer);
    // FreeLayers(0) is RemoveLayers.
    ShowBrush(5, BLUE, 50, 50);
    Ok("freelayers", {0});
    EXPECT_EQ(Box(display->compositionBuffer, BLUE)[0], -1);
}

TEST_F(LayerVisibilityCommands, UnderSelectBGPicChangesWaitForTheEnd) {
    MakeGroup();
    // Nil selects the picture on display. Until endselect, layer changes are recorded but neither
    // composed nor presented, so the old pixels are still there.
    Ok("selectbgpic", {Nil{}});
    Ok("hidelayer", {"g"});
    Ok("removelayer", {4});
    EXPECT_TRUE(presented.empty());
    EXPECT_EQ(Box(display->compositionBuffer, GREEN), (std::vector<int32_t>{20, 10, 29, 19}));
    Ok("endselect");
    EXPECT_EQ(Box(display->compositionBuffer, GREEN)[0], -1);
    EXPECT_EQ(Box(display->compositionBuffer, BLUE)[0], -1);
    // FreeLayers of a picture that is selected but not shown is refused.
    vcBGPic* other = nullptr;
    ASSERT_EQ(CreateBGPic(L, {2, nullptr}, 32, 32, 0, &other), 0);
    Ok("selectbgpic", {2});
    EXPECT_EQ(Call("freelayers"), ERR_WRONGUSAGE);
    // Dropping the layers without keeping their image is allowed on a picture that is not shown.
    Ok("freelayers", {0});
    Ok("endselect");
}

}  // namespace
}  // namespace brushtest
