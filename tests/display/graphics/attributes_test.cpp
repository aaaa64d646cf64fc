// GetAttribute over the object types built so far: displays, pictures,
// the graphics library's objects, timers, event handlers, plugin types,
// and the errors of each path.
#include "display/graphics/attributes.h"

#include <gtest/gtest.h>

#include "display/events/event_fixture.h"
#include "display/events/handler_registry.h"
#include "display/graphics/clip_regions.h"
#include "display/graphics/graphics_fixture.h"
#include "scene/async_draw.h"
#include "surface/clip_region.h"

namespace {

using eventtest::ValueText;
using vctest::Arg;
using vctest::Kept;
using vctest::Nil;
using vctest::Pointer;

// Checks the getattribute command by making objects through commands or planting them in the
// program's state, then comparing the answers. Get turns all returned values into text and a
// failure into "error N", and One narrows that to a single string, so values and error codes fit
// into the same tables of cases. The object type chooses how the id is looked up and which
// attributes exist. SetUp builds the graphics session, the display list's registration and the
// render target on top of the event fixture's VM, and TearDown takes them down before the VM goes.
enum { BGPIC = 1, SAMPLE = 2, BRUSH = 3, ANIM = 4, DISPLAY = 21, LAYER = 22, MUSIC = 33, CLIPREGION = 35 };
enum { POINTER = 36, ASYNCDRAW = 37, EVENTHANDLER = 40, INTERVAL = 41, TIMEOUT = 42, MENU = 57, BOX = 14 };

class Attributes : public eventtest::EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        ASSERT_TRUE(graphicstest::OpenGraphicsSession(L, &dir));
        // Makes the fixture's displays reachable as objects of their type, which the count of
        // displays relies on.
        ASSERT_EQ(RegisterObjectList(&GetDisplayListState()->displayList), 0);
        target.width = 320;
        target.height = 200;
        GetBGPicState()->currentTarget = &target;
    }
    void TearDown() override {
        // Goes first, while the VM and the graphics session that the draws may need are still
        // open.
        FreeAllAsyncDraws(L);
        GetBGPicState()->currentTarget = nullptr;
        graphicstest::CloseGraphicsSession(L, dir);
        EventTest::TearDown();
    }
    // GetAttribute's values as text, or the error code as "error N".
    std::vector<std::string> Get(std::vector<Arg> args) {
        vcErrorCode err = Call("getattribute", args);
        if (err) return {"error " + std::to_string(err)};
        std::vector<std::string> values;
        for (int i = 1; i <= GetStackTop(L); ++i) values.push_back(ValueText(L, i));
        return values;
    }
    std::string One(std::vector<Arg> args) {
        // An error is a single string and passes through. Any other number of values becomes
        // "count N", which matches no expected answer, so a row that returns too much or too
        // little fails visibly.
        std::vector<std::string> v = Get(std::move(args));
        return v.size() == 1 ? v[0] : "count " + std::to_string(v.size());
    }

    std::string dir;
    vcBGPic target{};
};

TEST_F(Attributes, DisplayRowsAnswerForTheCurrentDisplayWithIdZero) {
    vcDisplay* d = displays[0];
    d->outputKind = OUTPUTKIND_DISPLAY;
    d->width = 320;
    d->height = 240;
    d->x = 12;
    d->y = 34;
    d->frameLeft = 3;
    d->frameTop = 20;
    d->frameHorizontal = 8;
    d->frameVertical = 25;
    d->flags = DISPFLAG_BORDERLESS | DISPFLAG_NOCLOSE;
    d->autoScale = 1;
    d->scaleWidth = 640;
    d->drawLimits[0] = 5, d->drawLimits[1] = 6, d->drawLimits[2] = 7, d->drawLimits[3] = 8;
    d->dpiX = 96;
    CopyStringBounded(d->title, sizeof d->title, "Hello");
    struct Case {
        int32_t attribute;
        const char* answer;
    };
    // Some answers are derived. The right border is the horizontal frame less its left part, 8 - 3
    // = 5, and the bottom one 25 - 20 = 5. Only scaleWidth is set, so the scale height falls back
    // to the display's own 240. The four drawLimits answer as cursor x and y, then left and right
    // margin.
    const Case cases[] = {
        {ATTRWIDTH, "320"},       {ATTRHEIGHT, "240"},     {ATTRRAWWIDTH, "320"},     {ATTRXPOS, "12"},
        {ATTRYPOS, "34"},         {ATTRBORDERLEFT, "3"},   {ATTRBORDERTOP, "20"},     {ATTRBORDERRIGHT, "5"},
        {ATTRBORDERBOTTOM, "5"},  {ATTRBORDERLESS, "1"},   {ATTRSIZEABLE, "0"},       {ATTRNOCLOSE, "1"},
        {ATTRSCALEMODE, "1"},     {ATTRSCALEWIDTH, "640"}, {ATTRSCALEHEIGHT, "240"},  {ATTRCURSORX, "5"},
        {ATTRCURSORY, "6"},       {ATTRMARGINLEFT, "7"},   {ATTRMARGINRIGHT, "8"},    {ATTRTITLE, "Hello"},
        {ATTRSTATE, "1"},         {ATTRMODE, "1"},         {ATTRBGPIC, "-1"},         {ATTRPOINTER, "-1"},
        {ATTRMENU, "-1"},         {ATTRMAXIMIZED, "0"},    {ATTRDOUBLEBUFFER, "0"},   {ATTRMASKMODE, "0"},
        {ATTRALPHAINTENSITY, "128"}, {ATTRADAPTER, "inbuilt"}, {ATTRXDPI, "96"},      {ATTRSPRITES, "0"},
        {ATTRLAYERS, "0"},        {ATTRHOSTSCALE, "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(One({DISPLAY, 0, c.attribute}), c.answer) << c.attribute;
    // Another display by its id.
    displays[1]->width = 99;
    EXPECT_EQ(One({DISPLAY, 2, ATTRWIDTH}), "99");
    EXPECT_EQ(One({DISPLAY, 5, ATTRWIDTH}), "error 1344");
    EXPECT_EQ(Get({DISPLAY, 0, ATTRHOSTTASKBAR}), (std::vector<std::string>{"0", "0", "0", "0", "0"}));
    // The first two values are an object type and its id: 21 is DISPLAY, with display 1. With the
    // double buffer active they change to 38 and 0, because output no longer goes straight to the
    // display.
    EXPECT_EQ(Get({DISPLAY, 0, ATTROUTPUTDEVICE}), (std::vector<std::string>{"21", "1", "0"}));
    d->doubleBufferActive = 1;
    EXPECT_EQ(Get({DISPLAY, 0, ATTROUTPUTDEVICE}), (std::vector<std::string>{"38", "0", "0"}));
    EXPECT_EQ(One({DISPLAY, 0, ATTRDOUBLEBUFFER}), "1");
}

TEST_F(Attributes, AnAttributeATypeLacksIsUnknown) {
    // The region and the pointer have to exist, so that the calls fail over the attribute and not
    // over a missing object.
    Ok("createclipregion", {1, BOX, 1, 2, 3, 4});
    Ok("createpointer", {2, graphicstest::POINTER, 0});
    const std::vector<Arg> cases[] = {
        {DISPLAY, 0, ATTRPUBSCREEN}, {DISPLAY, 0, 101}, {CLIPREGION, 1, ATTRTITLE}, {POINTER, 2, ATTRXPOS},
        {EVENTHANDLER, "onmousedown", ATTRWIDTH},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Call("getattribute", args), ERR_UNKNOWNATTR);
        EXPECT_EQ(Message(ERR_UNKNOWNATTR), "Unknown attribute specified!");
    }
}

TEST_F(Attributes, ObjectsOfTheGraphicsLibrary) {
    Ok("createclipregion", {1, BOX, 10, 20, 30, 40});
    EXPECT_EQ(Get({CLIPREGION, 1, ATTRXPOS})[0], "10");
    EXPECT_EQ(Get({CLIPREGION, 1, ATTRHEIGHT})[0], "40");
    EXPECT_EQ(One({CLIPREGION, 2, ATTRXPOS}), "error 1215");
    // A count doesn't need the region to exist: id 99 is unknown, yet the one region is counted.
    EXPECT_EQ(One({CLIPREGION, 99, ATTRCOUNT}), "1");
    // The picture row names the render target's region, whichever picture.
    vcClipRegion* region = nullptr;
    ASSERT_EQ(FindClipRegion({1, nullptr}, &region, 0), 0);
    target.clipRegion = region;
    EXPECT_EQ(One({CLIPREGION, 1, ATTRWIDTH}), "30");
    EXPECT_EQ(One({BGPIC, 7, ATTRCLIPREGION}), "error 1177");
    Ok("createpointer", {3, graphicstest::POINTER, 1});
    EXPECT_EQ(One({POINTER, 3, ATTRTYPE}), "1");
    EXPECT_EQ(One({POINTER, 3, ATTRWIDTH}), "16");
    EXPECT_EQ(One({POINTER, 4, ATTRWIDTH}), "error 1320");
}

// A producer that answers query 2 with its frame count, 3 with the frame it
// is at.
intptr_t CountingQuery(int32_t code, void*, void*) {
    // Any other query gives -7, a value no test expects, so a wrong query code would show in the
    // answer.
    return code == ASYNCQUERY_FRAMECOUNT ? 25 : code == ASYNCQUERY_CURRENTFRAME ? 4 : -7;
}
int32_t NoStep(void*, uint32_t*) { return 0; }
void NoFinish(void*, int32_t) {}

TEST_F(Attributes, AsyncDrawsAskTheirProducerForCountAndFrame) {
    vcAsyncDraw* withQuery = nullptr;
    vcAsyncDraw* without = nullptr;
    ASSERT_EQ(AddAsyncDraw(ADF_ANIM, NoStep, nullptr, NoFinish, NoFinish, CountingQuery, nullptr, &withQuery), 0);
    ASSERT_EQ(AddAsyncDraw(ADF_FX, NoStep, nullptr, NoFinish, NoFinish, nullptr, nullptr, &without), 0);
    EXPECT_EQ(One({ASYNCDRAW, Pointer{withQuery}, ATTRNUMFRAMES}), "25");
    EXPECT_EQ(One({ASYNCDRAW, Pointer{withQuery}, ATTRCURFRAME}), "4");
    EXPECT_EQ(One({ASYNCDRAW, Pointer{withQuery}, ATTRTYPE}), "2");
    // Without a query function there is nobody to ask, and the frame count is given as -1 rather
    // than as an error.
    EXPECT_EQ(One({ASYNCDRAW, Pointer{without}, ATTRNUMFRAMES}), "-1");
    EXPECT_EQ(One({ASYNCDRAW, 0, ATTRCOUNT}), "2");
}

TEST_F(Attributes, IntervalsAnswerTheirCurrentPeriodAndTimeoutsTheirFunction) {
    Kept f = Recorder();
    Ok("setinterval", {1, f, 50});
    Ok("changeinterval", {1, 70});
    // The answer follows the change from 50 to 70 and is not the period the interval was made
    // with.
    EXPECT_EQ(One({INTERVAL, 1, ATTRDURATION}), "70");
    EXPECT_EQ(One({INTERVAL, 1, ATTRUSERDATA}), "0");
    // Intervals have no count row, but the id is looked up first: the existing interval 1 fails
    // over the attribute, the unknown interval 2 over the id.
    EXPECT_EQ(One({INTERVAL, 1, ATTRCOUNT}), "error 1080");
    EXPECT_EQ(One({INTERVAL, 2, ATTRCOUNT}), "error 1194");
    Ok("settimeout", {5, f, 10000, "data"});
    EXPECT_EQ(One({TIMEOUT, 5, ATTRUSERDATA}), "data");
    ASSERT_EQ(Call("getattribute", {TIMEOUT, 5, ATTRFUNCTION}), 0);
    // A function has no text to compare, so the type of the value left on the stack is checked
    // instead.
    EXPECT_EQ(GetValueType(L, 1), VMT_FUNCTION);
    EXPECT_EQ(One({TIMEOUT, 6, ATTRDURATION}), "error 1195");
}

TEST_F(Attributes, EventHandlersByNameInstalledOrNot) {
    // A known event without a handler answers 0 for function and user data alike; only a name that
    // is no event at all is an error. Upper and lower case in the name make no difference.
    EXPECT_EQ(One({EVENTHANDLER, "OnMouseDown", ATTRFUNCTION}), "0");
    EXPECT_EQ(One({EVENTHANDLER, "onmusicend", ATTRUSERDATA}), "0");
    Ok("installeventhandler", {Fields({{"onmousedown", Recorder()}, {"onmusicend", Recorder()}}), 42});
    ASSERT_EQ(Call("getattribute", {EVENTHANDLER, "ONMOUSEDOWN", ATTRFUNCTION}), 0);
    EXPECT_EQ(GetValueType(L, 1), VMT_FUNCTION);
    // The 42 given as the second argument of installeventhandler comes back as the handler's user
    // data.
    EXPECT_EQ(One({EVENTHANDLER, "onmousedown", ATTRUSERDATA}), "42");
    ASSERT_EQ(Call("getattribute", {EVENTHANDLER, "OnMusicEnd", ATTRFUNCTION}), 0);
    EXPECT_EQ(GetValueType(L, 1), VMT_FUNCTION);
    EXPECT_EQ(Call("getattribute", {EVENTHANDLER, "nosuch", ATTRFUNCTION}), ERR_UNKNOWNTAG);
    EXPECT_EQ(Message(ERR_UNKNOWNTAG), "Unknown tag \"nosuch\"!");
}

TEST_F(Attributes, CountsTypesWithoutLookingTheIdUp) {
    Ok("createclipregion", {1, BOX, 1, 1, 2, 2});
    Ok("createclipregion", {Nil{}, BOX, 1, 1, 2, 2});
    struct Case {
        std::vector<Arg> args;
        const char* answer;
    };
    // Ids such as 12345 and 77 name nothing, yet the counts succeed. The other rows do look up the
    // id or judge the attribute, and a pointer id that isn't found gives a different error from a
    // number.
    const Case cases[] = {
        {{BRUSH, 12345, ATTRCOUNT}, "0"},     {{CLIPREGION, 0, ATTRCOUNT}, "2"},
        {{DISPLAY, 77, ATTRCOUNT}, "2"},      {{MENU, 1, ATTRCOUNT}, "0"},
        {{MENU, 1, ATTRWIDTH}, "error 1080"},
        // Libraries still to come find nothing.
        {{ANIM, 1, ATTRNUMFRAMES}, "error 1176"},
        {{ANIM, Pointer{&target}, ATTRWIDTH}, "error 1041"},
        {{SAMPLE, 3, ATTRDURATION}, "error 1178"}, {{SAMPLE, 3, ATTRTITLE}, "error 1178"},
        {{MUSIC, 4, ATTRDURATION}, "error 1231"},
    };
    for (const Case& c : cases) EXPECT_EQ(One(c.args), c.answer);
    // The same call as in the table, repeated to tie 1178 to its constant and to see the id in the
    // message.
    EXPECT_EQ(Call("getattribute", {SAMPLE, 3, ATTRDURATION}), ERR_FINDSAMPLE);
    EXPECT_EQ(Message(ERR_FINDSAMPLE), "Could not find sample 3!");
}

// Packs both arguments into the answer, so the test can tell that each arrived: id 3 gives 3 for
// ATTRWIDTH and 1003 for ATTRHEIGHT, which are attributes 0 and 1. The return value is the number
// of values pushed.
int WidgetAttribute(vcState* L, int attribute, void* id) {
    auto* pid = static_cast<vcPluginObjectId*>(id);
    PushNumber(L, attribute * 1000 + pid->number);
    return 1;
}

TEST_F(Attributes, PluginTypesCountTheirObjectsAndAskTheirHandler) {
    // Registration takes the address of the list head, not its content, so an object hooked on
    // later is counted too. The heads are static so that these addresses outlive the test body.
    static vcObjectHeader* widgets = nullptr;
    static vcObjectHeader* gadgets = nullptr;
    vcObjectHeader w{};
    int32_t widget = 0, gadget = 0;
    ASSERT_EQ(RegisterObjectType(&widgets, "Widget", WidgetAttribute, &widget, 0), 0);
    ASSERT_EQ(RegisterObjectType(&gadgets, "Gadget", nullptr, &gadget, 0), 0);
    // Objects of a plugin type carry the number that registration handed out.
    w.type = uint32_t(widget);
    widgets = &w;
    EXPECT_EQ(One({widget, 0, ATTRCOUNT}), "1");
    EXPECT_EQ(One({widget, 3, ATTRWIDTH}), "3");
    EXPECT_EQ(One({widget, 3, ATTRHEIGHT}), "1003");
    // Gadget was registered without an attribute handler, so there is nobody to ask. The next row
    // uses a number that no type has, and there even the count fails.
    EXPECT_EQ(One({gadget, 3, ATTRHEIGHT}), "error 1055");
    EXPECT_EQ(One({gadget + 1, 0, ATTRCOUNT}), "error 1055");
    // The record is a local variable while the list head is static, so it has to be unhooked
    // before the test returns.
    widgets = nullptr;
}

TEST_F(Attributes, LayersNeedLayersOn) {
    // With layers off the call fails before layer 1 is looked for; once they are on, the error
    // changes to that of a layer not found.
    EXPECT_EQ(One({LAYER, 1, ATTRWIDTH}), "error 1078");
    displays[0]->layersOn = 1;
    EXPECT_EQ(One({LAYER, 1, ATTRWIDTH}), "error 1081");
    EXPECT_EQ(Call("getattribute", {LAYER, "back", ATTRWIDTH}), ERR_FINDLAYER);
    // Layers are named by string or number, so a pointer is refused as the wrong kind of id, not
    // as an unknown layer.
    EXPECT_EQ(Call("getattribute", {LAYER, Pointer{&target}, ATTRWIDTH}), ERR_STRORNUM);
}

}  // namespace
