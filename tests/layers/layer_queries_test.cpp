// Layers as buttons and through GetAttribute: a brush shown with layers on
// becomes a layer whose drawn rectangle a layer button reacts to, and whose
// answers GetAttribute's layer path gives.
#include "layers/layer_queries.h"

#include "brush/brush_constants.h"
#include "brush/brush_fixture.h"
#include "brush/display_object.h"
#include "display/events/buttons.h"
#include "display/graphics/attributes.h"
#include "media/anim/anim_list.h"
#include "scene/layer_list.h"
#include "text/font_attributes.h"

namespace brushtest {
namespace {

enum { LAYERBUTTON_TYPE = 1 };

// Each test starts with one red 10 x 10 brush at (10, 20) as the only layer, so layer 1 covers x
// 10 to 19 and y 20 to 29.
class LayerQueries : public BrushTest {
protected:
    void SetUp() override {
        BrushTest::SetUp();
        // Makes the command a script global, so the tests can call it by name.
        PushString(L, "makebutton");
        PushNativeClosure(L, CmdMakeButton, 0);
        SetTable(L, VM_GLOBALSINDEX);
        // Layers go on before displaybrush runs, since only then does the brush become the layer
        // fetched below.
        display->layersOn = 1;
        display->outputKind = OUTPUTKIND_DISPLAY;
        Ok("createbrush", {1, 10, 10, double(RED)});
        Ok("displaybrush", {1, 10, 20});
        layer = GetLayerByIndex(bgpic, 1);
        ASSERT_NE(layer, nullptr);
    }
    void TearDown() override {
        // A button points at its layer, so the buttons go before the base class tears the rest
        // down.
        FreeBGPicButtons(L, bgpic);
        display->layersOn = 0;
        BrushTest::TearDown();
    }
    Kept Handlers() { return Fields({{"onmousedown", Native([](vcState*) { return 0; })}}); }
    // Turns every outcome into text, so one table can hold strings, numbers and failures alike: 10
    // becomes "10", and a failing call gives "error 1081" without reading a result. Fractions are
    // cut off.
    std::string Attribute(Arg layerArg, int32_t attribute) {
        vcErrorCode err = Call("getattribute", {LAYER, layerArg, attribute});
        if (err) return "error " + std::to_string(err);
        return GetValueType(L, 1) == VMT_STRING ? Str(1) : std::to_string(int64_t(Num(1)));
    }
    vcLayer* layer = nullptr;
};

TEST_F(LayerQueries, ALayerButtonCoversTheDrawnLayerHalfOpen) {
    Ok("makebutton", {1, LAYERBUTTON_TYPE, 1, 0, 0, Handlers()});
    vcBGPicButton* b = bgpic->buttons;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->layer, layer);
    struct Case {
        int32_t x, y;
        int hit;
    };
    // The right and bottom edges are 10 + 10 = 20 and 20 + 10 = 30, and they lie outside: (19, 29)
    // is the last pixel that hits, while x 20, y 30 and x 9 miss.
    const Case cases[] = {{10, 20, 1}, {19, 29, 1}, {20, 25, 0}, {15, 30, 0}, {9, 25, 0}};
    for (const Case& c : cases) EXPECT_EQ(HitTestButton(L, display, c.x, c.y, b), c.hit) << c.x << "," << c.y;
    // One button per layer; a hidden layer's button rests unless asked.
    EXPECT_EQ(Call("makebutton", {2, LAYERBUTTON_TYPE, 1, 0, 0, Handlers()}), ERR_WRONGUSAGE);
    // The brush is the only layer, so position 2 does not exist.
    EXPECT_EQ(Call("makebutton", {3, LAYERBUTTON_TYPE, 2, 0, 0, Handlers()}), ERR_LAYERRANGE);
    // Set on the record itself, so nothing but the button's answer is exercised.
    layer->hidden = 1;
    EXPECT_EQ(IsButtonParticipating(b), 0);
    b->whileHidden = 1;
    EXPECT_EQ(IsButtonParticipating(b), 1);
    layer->hidden = 0;
    // The button goes with its layer.
    DeleteButtonOfLayer(L, bgpic, layer);
    // An empty list also shows that the two refused calls left no button behind.
    EXPECT_EQ(bgpic->buttons, nullptr);
}

TEST_F(LayerQueries, GetAttributeAnswersForTheLayerAtItsPosition) {
    struct Case {
        int32_t attribute;
        const char* answer;
    };
    const Case cases[] = {
        {ATTRXPOS, "10"}, {ATTRYPOS, "20"},      {ATTRWIDTH, "10"},         {ATTRHEIGHT, "10"},
        {ATTRTYPE, "3"},  {ATTRVISIBLE, "1"},    {ATTRLAYERID, "1"},        {ATTRZPOS, "1"},
        {ATTRID, "1"},    {ATTRLAYERS, "1"},     {ATTRRAWWIDTH, "10"},      {ATTRGROUP, ""},
        {ATTRNUMFRAMES, "error 1515"},           {ATTRCURFRAME, "error 1155"},
        {ATTRTEXT, "error 1311"},                {ATTRFONTNAME, "error 1311"},
        {ATTRTITLE, "error 1080"},
    };
    for (const Case& c : cases) EXPECT_EQ(Attribute(1, c.attribute), c.answer) << c.attribute;
    // Positions count from 1, so with one layer both 2 and 0 are out of range.
    EXPECT_EQ(Attribute(2, ATTRXPOS), "error 1081");
    EXPECT_EQ(Attribute(0, ATTRXPOS), "error 1081");
    EXPECT_EQ(Call("getattribute", {LAYER, "nosuch", ATTRXPOS}), ERR_FINDLAYER);
    EXPECT_EQ(Message(ERR_FINDLAYER), "Cannot find layer \"nosuch\" in current BGPic!");
    // With layers off, even the position that answered above is refused.
    display->layersOn = 0;
    EXPECT_EQ(Attribute(1, ATTRXPOS), "error 1078");
}

// An anim layer answers for the anim it holds, also after the script freed
// that anim and made another under its id.
TEST_F(LayerQueries, AnAnimLayerAnswersForTheAnimItHolds) {
    for (const bool remade : {false, true}) {
        SCOPED_TRACE(remade ? "another anim made under the id" : "freed only");
        MakeTestAnim({1, nullptr}, 4, 4, {RED, GREEN});
        // The brush holds position 1, so the anim becomes layer 2. Frame 1 counts from 0 here,
        // while the attribute below counts from 1 and answers 2.
        ASSERT_EQ(DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = {1, nullptr}, .frame = 1, .x = 30,
                                         .y = 30}),
                  0);
        ASSERT_EQ(DeleteAnim(L, {1, nullptr}, 1), 0);
        // One frame instead of two: an answer looked up by id would give 1 frame, not the 2 of the
        // anim the layer holds.
        if (remade) MakeTestAnim({1, nullptr}, 2, 2, {BLUE});
        EXPECT_EQ(Attribute(2, ATTRNUMFRAMES), "2");
        EXPECT_EQ(Attribute(2, ATTRCURFRAME), "2");
        EXPECT_EQ(Attribute(2, ATTRFRAMEDELAY), "0");
        // Clears layer 2 and id 1, so the next round finds the same starting state.
        RemoveLayerCore(L, GetLayerByIndex(bgpic, 2), 1);
        FreeAllAnims(L);
    }
}

}  // namespace
}  // namespace brushtest
