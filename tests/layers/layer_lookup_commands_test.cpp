// Naming and finding layers: SetLayerName, LayerExists and GetLayerAtPos.
#include "layers/layer_lookup_commands.h"

#include "brush/brush_constants.h"
#include "layers/layer_command_fixture.h"
#include "scene/layer_lookup.h"

namespace brushtest {
namespace {

class LayerLookupCommands : public LayerCommandTest {};

TEST_F(LayerLookupCommands, NamesAreSetCheckedAndDropped) {
    ShowBrush(1, RED, 0, 0);
    ShowBrush(2, GREEN, 20, 0);
    ShowBrush(3, BLUE, 40, 0);
    SetLayerGroupName(GetLayerByIndex(bgpic, 3), "team");
    const std::string longest(255, 'n');
    struct Case {
        Arg position;
        std::string name;
        vcErrorCode err;
        std::vector<std::string> names;  // back to front, afterwards
    } cases[] = {
        {1, "Back", 0, {"Back", "", ""}},
        {0, "front", 0, {"Back", "", "front"}},          // 0 and below: the last layer
        {-3, "FRONT", 0, {"Back", "", "FRONT"}},         // its own old name is gone first
        {2, "back", ERR_NAMEUSED, {"Back", "", "FRONT"}},
        {2, "TEAM", ERR_NAMEUSED, {"Back", "", "FRONT"}},  // group names count
        {2, longest, 0, {"Back", longest, "FRONT"}},
        {2, longest + "n", ERR_NAMETOOLONG, {"Back", "", "FRONT"}},  // dropped, then refused
        {1, "front", ERR_NAMEUSED, {"", "", "FRONT"}},
        {3, "", 0, {"", "", ""}},
        {4, "x", ERR_LAYERRANGE, {"", "", ""}},
        {"Back", "x", ERR_NUMEXPECTED, {"", "", ""}},  // a position, never a name
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("setlayername", {c.position, c.name}), c.err) << c.name;
        EXPECT_EQ(Names(), c.names) << c.name;
    }
}

TEST_F(LayerLookupCommands, LayerExistsKnowsNamesNotGroups) {
    ShowBrush(1, RED, 0, 0);
    ShowBrush(2, GREEN, 20, 0);
    Ok("setlayername", {1, "Sky"});
    SetLayerGroupName(GetLayerByIndex(bgpic, 2), "clouds");
    struct Case {
        const char* name;
        int exists;
    } cases[] = {{"Sky", 1}, {"SKY", 1}, {"clouds", 0}, {"", 0}, {"Sea", 0}};
    for (const Case& c : cases) {
        Ok("layerexists", {c.name});
        EXPECT_EQ(Num(1), c.exists) << c.name;
    }
    Ok("setlayername", {1, ""});
    Ok("layerexists", {"Sky"});
    EXPECT_EQ(Num(1), 0);
}

TEST_F(LayerLookupCommands, GetLayerAtPosFindsTheFrontmostEvenHidden) {
    ShowBrush(1, RED, 0, 0, 30, 30);
    ShowBrush(2, GREEN, 20, 20, 10, 10);
    Ok("setlayername", {2, "top"});
    GetLayerByIndex(bgpic, 2)->hidden = 1;
    struct Case {
        int32_t x, y;
        int position;
        const char* name;
    } cases[] = {
        {25, 25, 2, "top"}, {20, 20, 2, "top"}, {29, 29, 2, "top"},  // hidden, still found
        {30, 25, 0, ""},   {19, 19, 1, ""},     {0, 0, 1, ""},
        {50, 50, 0, ""},   {-1, 5, 0, ""},
    };
    for (const Case& c : cases) {
        Ok("getlayeratpos", {c.x, c.y});
        EXPECT_EQ(Num(1), c.position) << c.x << "," << c.y;
        EXPECT_EQ(Str(2), c.name) << c.x << "," << c.y;
    }
}

TEST_F(LayerLookupCommands, SelectLayerDrawsIntoTheLayersOwnPicture) {
    ShowBrush(1, RED, 10, 10, 20, 20);
    Ok("setlayername", {1, "pic"});
    Ok("selectlayer", {"pic"});
    // Other layer commands wait until the drawing ends.
    EXPECT_EQ(Call("layerexists", {"pic"}), ERR_SELECTBRUSH);
    Ok("box", {0, 0, 5, 5, double(BLUE)});
    Ok("endselect");
    EXPECT_EQ(Box(display->compositionBuffer, BLUE), (std::vector<int32_t>{10, 10, 14, 14}));
    // The script's brush is untouched: the layer drew into a copy.
    EXPECT_EQ(ReadMaskOrPixel(Brush(1)->bitmap, 0, 0, 0), RED);
    EXPECT_EQ(Call("selectlayer", {2}), ERR_LAYERRANGE);
    EXPECT_EQ(Call("selectlayer", {"nothing"}), ERR_FINDLAYER);
}

// A shape layer has no picture of its own to draw into: it becomes a brush
// layer of its picture, and the brush lives as long as the layer.
TEST_F(LayerLookupCommands, SelectLayerTurnsABoxIntoABrushLayer) {
    Ok("setfillstyle", {1});
    Ok("box", {10, 10, 8, 6, double(RED)});
    Ok("selectlayer", {1});
    const vcLayer* layer = GetLayerByIndex(bgpic, 1);
    EXPECT_EQ(layer->objectType, OBJTYPE_BRUSH);
    const vcObjectId brush = layer->objectId;
    Ok("box", {0, 0, 2, 2, double(BLUE)});
    Ok("endselect");
    EXPECT_EQ(Box(display->compositionBuffer, BLUE), (std::vector<int32_t>{10, 10, 11, 11}));
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{10, 10, 17, 15}));
    Ok("getlayerstyle", {1});
    PushString(L, "type");
    GetTable(L, -2);
    EXPECT_EQ(Num(-1), OBJTYPE_BRUSH);
    vcBrush* b = nullptr;
    ASSERT_EQ(FindBrushById(L, brush, &b, FIND_DEFERRED | FIND_HARDWARE), 0);
    Ok("removelayer", {1});
    EXPECT_NE(FindBrushById(L, brush, &b, FIND_DEFERRED | FIND_HARDWARE), 0);
}

// An anim layer that alone keeps its anim (CreateLayer's) is drawn into in
// place, frame by frame.
TEST_F(LayerLookupCommands, SelectLayerDrawsIntoAFrameOfAnAnimLayer) {
    Ok("createlayer", {10, 10, 8, 8, Options({{"frames", 2}, {"color", double(RED)}})});
    const vcObjectId anim = GetLayerByIndex(bgpic, 1)->objectId;
    Ok("selectlayer", {1, 0, 2});
    Ok("box", {0, 0, 2, 2, double(BLUE)});
    Ok("endselect");
    EXPECT_EQ(GetLayerByIndex(bgpic, 1)->objectId, anim);
    vcAnim* a = nullptr;
    ASSERT_EQ(FindAnimById(L, anim, &a, FIND_DEFERRED), 0);
    EXPECT_EQ(ReadMaskOrPixel(a->bitmaps[1], 1, 1, 0), BLUE);
    EXPECT_EQ(ReadMaskOrPixel(a->bitmaps[0], 1, 1, 0), RED);
}

TEST_F(LayerLookupCommands, GetLayerAtPosReadsPictureCoordinatesOnAScaledDisplay) {
    ShowBrush(1, RED, 20, 20);
    // The display shows layers at twice the picture's size; the layer's
    // drawn rectangle is in display pixels.
    vcLayerPlacement* shown = GetLayerByIndex(bgpic, 1)->displayPlacement;
    display->layerScale = 1;
    display->scaleWidth = display->scaleHeight = 128;
    display->scaleRatioX = display->scaleRatioY = 2.0;
    struct Case {
        double x, y;
        int position;
    } cases[] = {{10, 10, 1}, {14.9, 14.9, 1}, {9, 10, 0}, {15, 10, 0}, {20, 20, 0}};
    for (const Case& c : cases) {
        Ok("getlayeratpos", {c.x, c.y});
        EXPECT_EQ(Num(1), c.position) << c.x << "," << c.y;
    }
    EXPECT_EQ(shown->screenX, 20);
    display->layerScale = 0;
    display->scaleWidth = display->scaleHeight = 0;
    display->scaleRatioX = display->scaleRatioY = 1.0;
}

}  // namespace
}  // namespace brushtest
