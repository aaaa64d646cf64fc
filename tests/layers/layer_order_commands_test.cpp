// Reordering layers: SwapLayers, LayerToBack, LayerToFront, SetLayerZPos
// and InsertLayer change the stack and what the display shows where the
// layers overlap.
#include "layers/layer_order_commands.h"

#include <algorithm>

#include "brush/brush_constants.h"
#include "layers/layer_command_fixture.h"

namespace brushtest {
namespace {

enum { BRUSH = 3, ANIM = 4, TEXTOBJECT = 8 };

// Four 10 x 10 brushes 1..4 stacked at (10, 10), 4 in front.
class LayerOrderCommands : public LayerCommandTest {
protected:
    void SetUp() override {
        LayerCommandTest::SetUp();
        const uint32_t colours[] = {RED, GREEN, BLUE, WHITE};
        for (int i = 0; i < 4; ++i) ShowBrush(i + 1, colours[i], 10, 10);
    }
    // The colour shown where all four overlap.
    uint32_t Front() { return Composed(15, 15); }
};

TEST_F(LayerOrderCommands, SetLayerZPosMovesAndShifts) {
    struct Case {
        Arg layer, z;
        vcErrorCode err;
        std::vector<int64_t> order;
    } cases[] = {
        {2, 3, 0, {1, 3, 2, 4}},            // the former third comes down to 2
        {3, 3, ERR_WRONGUSAGE, {1, 3, 2, 4}},  // its own position
        {1, -1, ERR_WRONGUSAGE, {1, 3, 2, 4}},
        {1, 0, 0, {3, 2, 4, 1}},            // 0: the front
        {2, 99, 0, {3, 4, 1, 2}},           // beyond the end: the front
        {4, 1, 0, {2, 3, 4, 1}},            // 1: the back
        {5, 1, ERR_LAYERRANGE, {2, 3, 4, 1}},
        {0, 2, ERR_LAYERRANGE, {2, 3, 4, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("setlayerzpos", {c.layer, c.z}), c.err) << c.layer.number << "->" << c.z.number;
        EXPECT_EQ(Order(), c.order) << c.layer.number << "->" << c.z.number;
    }
    EXPECT_EQ(Front(), RED);
    // Positions may be given by name, on both sides.
    Ok("setlayername", {1, "bottom"});
    Ok("setlayername", {3, "third"});
    Ok("setlayerzpos", {"bottom", "third"});
    EXPECT_EQ(Order(), (std::vector<int64_t>{3, 4, 2, 1}));
    EXPECT_EQ(Call("setlayerzpos", {"nowhere", 1}), ERR_FINDLAYER);
    EXPECT_EQ(Message(ERR_FINDLAYER), "Cannot find layer \"nowhere\" in current BGPic!");
}

TEST_F(LayerOrderCommands, ToFrontAndToBackSwapOrMove) {
    struct Case {
        const char* command;
        int layer, swap;
        std::vector<int64_t> order;
        uint32_t front;
    } cases[] = {
        {"layertofront", 4, 0, {1, 2, 3, 4}, WHITE},  // already there: nothing
        {"layertofront", 4, 1, {1, 2, 3, 4}, WHITE},
        {"layertofront", 1, 1, {4, 2, 3, 1}, RED},    // swapped with the front
        {"layertofront", 2, 0, {4, 3, 1, 2}, GREEN},  // moved, the others shift
        {"layertoback", 1, 1, {4, 3, 1, 2}, GREEN},
        {"layertoback", 4, 1, {2, 3, 1, 4}, WHITE},
        {"layertoback", 3, 0, {1, 2, 3, 4}, WHITE},
    };
    for (const Case& c : cases) {
        const std::vector<int64_t> before = Order();
        presented.clear();
        Ok(c.command, {c.layer, c.swap});
        EXPECT_EQ(Order(), c.order) << c.command << " " << c.layer << " " << c.swap;
        EXPECT_EQ(Front(), c.front) << c.command << " " << c.layer << " " << c.swap;
        // An unchanged stack redraws nothing.
        EXPECT_EQ(presented.empty(), before == c.order) << c.command << " " << c.layer << " " << c.swap;
    }
    // The swap is the default.
    Ok("layertofront", {1});
    EXPECT_EQ(Order(), (std::vector<int64_t>{4, 2, 3, 1}));
}

TEST_F(LayerOrderCommands, SwapLayersExchangesTwoPlaces) {
    Ok("swaplayers", {1, 4});
    EXPECT_EQ(Order(), (std::vector<int64_t>{4, 2, 3, 1}));
    EXPECT_EQ(Front(), RED);
    EXPECT_EQ(Call("swaplayers", {2, 2}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("swaplayers", {2, 5}), ERR_LAYERRANGE);
    EXPECT_EQ(Order(), (std::vector<int64_t>{4, 2, 3, 1}));
}

TEST_F(LayerOrderCommands, InsertLayerPlacesTheNewLayer) {
    Ok("createbrush", {9, 4, 4, double(BLUE)});
    struct Case {
        int position;
        std::vector<int64_t> order;
    } cases[] = {
        {0, {1, 2, 3, 4, 9}},  // 0 appends
        {1, {9, 1, 2, 3, 4}},
        {3, {1, 2, 9, 3, 4}},
        {99, {1, 2, 3, 4, 9}},  // beyond the end: appended
    };
    for (const Case& c : cases) {
        Ok("insertlayer", {c.position, BRUSH, 9, 30, 30});
        EXPECT_EQ(Order(), c.order) << c.position;
        Ok("removelayer", {int(std::find(c.order.begin(), c.order.end(), 9) - c.order.begin()) + 1});
    }
    // Shown at once, placed by its anchor like any brush; hidden on request.
    presented.clear();
    Ok("insertlayer", {2, BRUSH, 9, -100000, 40});
    EXPECT_EQ(Box(display->compositionBuffer, BLUE), (std::vector<int32_t>{30, 40, 33, 43}));
    EXPECT_FALSE(presented.empty());
    Ok("insertlayer", {2, BRUSH, 9, 0, 0, 1});
    EXPECT_EQ(GetLayerByIndex(bgpic, 2)->hidden, 1);
    EXPECT_EQ(Composed(0, 0), 0u);

    struct Bad {
        Arg position, type, id;
        vcErrorCode err;
    } bad[] = {
        {-1, BRUSH, 9, ERR_INVINSERT},
        {0, 99, 9, ERR_WRONGUSAGE},
        {0, BRUSH, 77, ERR_FINDBRUSH},
        {0, ANIM, 77, ERR_FINDANIM},
        {0, TEXTOBJECT, 77, ERR_FINDTEXTOBJECT},
    };
    const int before = CountLayers(bgpic);
    for (const Bad& b : bad) EXPECT_EQ(Call("insertlayer", {b.position, b.type, b.id, 0, 0}), b.err) << b.err;
    EXPECT_EQ(CountLayers(bgpic), before);
}

TEST_F(LayerOrderCommands, InsertLayerOfAnAnimShowsItsFirstFrame) {
    MakeTestAnim({5, nullptr}, 6, 6, {GREEN, RED});
    Ok("insertlayer", {1, ANIM, 5, 40, 40});
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    EXPECT_EQ(layer->objectType, ANIM);
    EXPECT_EQ(static_cast<vcImagePlacement*>(layer->basePlacement)->frame, 0);
    EXPECT_EQ(Box(display->compositionBuffer, GREEN), (std::vector<int32_t>{40, 40, 45, 45}));
}

}  // namespace
}  // namespace brushtest
