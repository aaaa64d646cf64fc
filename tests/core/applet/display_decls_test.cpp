/*
 * Checks the display record of a declaration, from its defaults through reading to its use in VM
 * tables. FullDisplay supplies a filled description, ReadDisplay sends it through the builder and
 * the body reader at a given version, and the tests compare the resulting vcDisplayDesc. Fields
 * that a version lacks have to keep the values InitDisplayDesc gives, which is why the defaults
 * are tested on their own first. Further tests cover oversized lists and texts, a cut title, and a
 * display added without any file.
 */
#include "core/applet/display_decls.h"

#include <gtest/gtest.h>

#include "core/applet/applet_decls.h"
#include "core/applet/applet_fixture.h"
#include "core/vm/api.h"
#include "core/vm/state.h"

// A namespace of the file's own keeps the builder's names out of the
// files that share its translation unit.
namespace display_decls_test {
using namespace vcapplet;

namespace {

// The values differ from the defaults wherever the version table needs it, such as fillStyle 2
// against 1 or menu 33 against -1, so a field that was not read can be told from one that was.
DisplayDesc FullDisplay() {
    DisplayDesc d;
    d.bgpic = 4;
    d.x = 10;
    d.y = 20;
    d.width = 800;
    d.height = 600;
    d.color = 0x336699;
    d.flags = 0x1000;
    d.scaleWidth = 1600;
    d.scaleHeight = 1200;
    d.dragRegions = {{1, 0, 0, 100, 20}};
    d.sizeRegions = {{2, 5, 6, 7, 8}, {3, 1, 1, 1, 1}};
    d.title = "Main";
    d.fillStyle = 2;
    d.gradientEndColor = 0xFFFFFF;
    d.gradientAngle = 90;
    d.textureBrush = 9;
    d.gradient.style = 4;
    d.gradient.balance = 250000;
    d.gradient.stops = {{0xAA, 1000000}};
    d.reservedText1 = "r1";
    d.orientation = 1;
    d.monitor = 2;
    d.menuFlag = 1;
    d.menuId = 33;
    d.mode = 2;
    d.desktop = 1;
    d.screenWidth = 1024;
    d.screenHeight = 768;
    d.screenDepth = 32;
    d.hideTitleBar = 1;
    d.backfill.kind = 1;
    d.backfill.startColor = 0x123;
    d.xServer = ":1";
    d.reservedText2 = "r2";
    d.reservedText3 = "r3";
    d.reservedText4 = "r4";
    // The scale factor is stored with 16 fractional bits: 0x00018000 is 98304, and 98304 / 65536 =
    // 1.5.
    d.scaleFactor = 0x00018000;
    d.flags2 = 1;
    return d;
}

// The result belongs to the applet in f and is freed with it, so f has to outlive the pointer.
// Null covers both a failed read and an empty list, with the code left in err.
const vcDisplayDesc* ReadDisplay(AppletReadFixture& f, int major, int minor, const DisplayDesc& desc,
                                 vcErrorCode* err) {
    Decl d;
    d.type = DECL_DISPLAY;
    d.id = 2;
    d.display = desc;
    *err = f.Read(AppletOf(major, minor, {DeclSection{{d}, std::nullopt}, Text(11, "after")}));
    if (*err || !f.applet.preloadList) return nullptr;
    return static_cast<const vcDisplayDesc*>(f.applet.preloadList->sub);
}

TEST(DisplayDecls, Defaults) {
    vcDisplayDesc d;
    // The record is not initialised before the call, so the values compared below have to come
    // from InitDisplayDesc.
    InitDisplayDesc(&d);
    EXPECT_STREQ(d.title, "Vellacort");
    EXPECT_EQ(d.x, VC_CENTER);
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    EXPECT_EQ(d.fillStyle, 1u);
    EXPECT_EQ(d.menu, -1);
    EXPECT_EQ(d.scaleFactor, 1.0);
    EXPECT_EQ(d.gradient.style, 2u);
    EXPECT_EQ(d.gradient.centerX, 0.5);
    EXPECT_EQ(d.screen.mode, 1u);
    EXPECT_EQ(d.screen.backfill.pictureTransparency, -1);
}

TEST(DisplayDecls, EachVersionAddsItsFields) {
    struct Case {
        int major, minor;
        uint32_t fillStyle;       // from 4.7
        uint32_t gradientStyle;   // from 5.0
        const char* reserved1;    // from 5.2
        uint32_t orientation;     // from 5.3
        int32_t menu;             // from 6.0
        const char* reserved4;    // from 8.0
        double scaleFactor;
    };
    // The input is the same in each row, and a field keeps its default until its version is
    // reached: the menu stays -1 up to 5.3 and becomes 33 at 6.0.
    const Case cases[] = {
        {4, 6, 1, 2, "", 0, -1, "", 1.0},     {4, 7, 2, 2, "", 0, -1, "", 1.0},
        {5, 0, 2, 4, "", 0, -1, "", 1.0},     {5, 2, 2, 4, "r1", 0, -1, "", 1.0},
        {5, 3, 2, 4, "r1", 1, -1, "", 1.0},   {6, 0, 2, 4, "r1", 1, 33, "", 1.0},
        {8, 0, 2, 4, "r1", 1, 33, "r4", 1.5},
    };
    for (const Case& c : cases) {
        AppletReadFixture f;
        vcErrorCode err;
        const vcDisplayDesc* d = ReadDisplay(f, c.major, c.minor, FullDisplay(), &err);
        ASSERT_EQ(err, 0) << c.major << "." << c.minor;
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(f.applet.title, "after");
        EXPECT_STREQ(d->title, "Main");
        EXPECT_EQ(d->width, 800);
        EXPECT_EQ(d->color, 0x336699u);
        // The background colour also serves as the start of the gradient, in the old versions too.
        EXPECT_EQ(d->gradient.startColor, 0x336699u);
        EXPECT_EQ(d->flags, 0x1000u);
        EXPECT_EQ(d->dragRegionCount, 1);
        EXPECT_EQ(d->sizeRegionCount, 2);
        EXPECT_EQ(d->sizeRegions[0].height, 8);
        EXPECT_EQ(d->fillStyle, c.fillStyle) << c.major << "." << c.minor;
        EXPECT_EQ(d->gradient.style, c.gradientStyle) << c.major << "." << c.minor;
        EXPECT_STREQ(d->reservedText1, c.reserved1) << c.major << "." << c.minor;
        EXPECT_EQ(d->orientation, c.orientation) << c.major << "." << c.minor;
        EXPECT_EQ(d->menu, c.menu) << c.major << "." << c.minor;
        EXPECT_STREQ(d->reservedText4, c.reserved4) << c.major << "." << c.minor;
        EXPECT_EQ(d->scaleFactor, c.scaleFactor) << c.major << "." << c.minor;
        if (c.major >= 6) {
            EXPECT_EQ(d->monitor, 2u);
            EXPECT_EQ(d->screen.mode, 2u);
            EXPECT_EQ(d->screen.screenWidth, 1024);
            EXPECT_EQ(d->screen.screenDepth, 32);
            EXPECT_EQ(d->screen.backfill.hideTitleBar, 1u);
            EXPECT_EQ(d->screen.backfill.kind, 1u);
            EXPECT_EQ(d->screen.backfill.startColor, 0x123u);
            EXPECT_STREQ(d->xServer, ":1");
            EXPECT_STREQ(d->reservedText3, "r3");
        }
        if (c.major >= 5) {
            EXPECT_EQ(d->gradient.balance, 0.25);
            EXPECT_EQ(d->gradient.stops[0].position, 1.0);
        }
        EXPECT_EQ(d->flags2, c.major == 8 ? 1u : 0u);
    }
}

// The id is still set to 77, so the test shows that the flag decides and a leftover id is ignored.
TEST(DisplayDecls, MenuFlagZeroMeansNoMenu) {
    AppletReadFixture f;
    DisplayDesc desc = FullDisplay();
    desc.menuFlag = 0;
    desc.menuId = 77;
    vcErrorCode err;
    const vcDisplayDesc* d = ReadDisplay(f, 8, 0, desc, &err);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->menu, -1);
}

// The counts in the data exceed what the record can hold. The surplus has to be read and dropped,
// because the fields behind it would otherwise be taken from the wrong place.
TEST(DisplayDecls, CapacitiesCutWithoutLosingStep) {
    AppletReadFixture f;
    DisplayDesc desc = FullDisplay();
    desc.dragRegions.assign(70, Region{1, 2, 3, 4, 5});
    // Marks the 70th region, so its type 9 would betray a reader that stored the surplus over the
    // last kept entry.
    desc.dragRegions.back().type = 9;
    desc.title = std::string(300, 'T');
    desc.reservedText1 = std::string(100, 'r');
    desc.gradient.stops.assign(70, GradientStop{0x1, 500000});
    vcErrorCode err;
    const vcDisplayDesc* d = ReadDisplay(f, 8, 0, desc, &err);
    ASSERT_EQ(err, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->dragRegionCount, DISPLAYDESC_MAX_REGIONS);
    EXPECT_EQ(d->dragRegions[63].type, 1);
    // Of the 300 characters 255 remain, and of the other text's 100 remain 63, which leaves a byte
    // for the terminating zero in buffers of 256 and 64.
    EXPECT_EQ(std::string(d->title), std::string(255, 'T'));
    EXPECT_EQ(std::string(d->reservedText1), std::string(63, 'r'));
    EXPECT_EQ(d->gradient.stopCount, static_cast<uint32_t>(GRADIENT_MAX_STOPS));
    EXPECT_EQ(d->scaleFactor, 1.5);
    EXPECT_STREQ(f.applet.title, "after");
}

TEST(DisplayDecls, ShortTitleIsAReadError) {
    AppletReadFixture f;
    Decl d;
    d.type = DECL_DISPLAY;
    // Ten words, two empty region lists, then a title longer than the data.
    d.payload = std::string(40, '\0') + std::string(8, '\0') + std::string("\x01\x00" "abc", 5);
    Applet a;
    a.sections = {Version(8, 0), DeclSection{{d}, std::nullopt}};
    EXPECT_EQ(f.Read(a), ERR_READ);
    EXPECT_EQ(f.applet.preloadList, nullptr);
}

// Declarations are appended in call order, and an empty title keeps the default one. No fixture
// owns this applet, so the test frees the list itself.
TEST(DisplayDecls, AddDisplayDeclaration) {
    vcApplet applet{};
    ASSERT_EQ(AddDisplayDeclaration(&applet, "Hello"), 0);
    ASSERT_EQ(AddDisplayDeclaration(&applet, ""), 0);
    const vcPreloadEntry* e = applet.preloadList;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, DECL_DISPLAY);
    EXPECT_EQ(e->id, 1);
    EXPECT_EQ(e->argA, -1);
    EXPECT_EQ(e->name, nullptr);
    auto* d = static_cast<const vcDisplayDesc*>(e->sub);
    EXPECT_STREQ(d->title, "Hello");
    EXPECT_EQ(d->flags, uint32_t{DISPF_ACTIVE});
    EXPECT_STREQ(static_cast<const vcDisplayDesc*>(e->next->sub)->title, "Vellacort");
    FreePreloadList(applet.preloadList);
}

// The list is stored under the given name in the table on top of the stack and counts from 0, so
// index 1 is the second region with height 10.
TEST(DisplayDecls, RegionsBecomeListsFromZero) {
    vcState* L = OpenVM();
    const vcRegion regions[2] = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
    NewTable(L);
    ConvertRegionList(L, "dragregion", 2, regions);
    PushString(L, "dragregion");
    GetTableRaw(L, -2);
    GetTableIndexRaw(L, -1, 1);
    PushString(L, "height");
    GetTableRaw(L, -2);
    EXPECT_EQ(GetNumber(L, -1), 10);
    // Drops the number and the region's table, which brings the list back to the top for the next
    // lookup.
    SetStackTop(L, -3);
    GetTableIndexRaw(L, -1, 0);
    PushString(L, "type");
    GetTableRaw(L, -2);
    EXPECT_EQ(GetNumber(L, -1), 1);
    CloseVM(L);
}

}  // namespace
}  // namespace display_decls_test
