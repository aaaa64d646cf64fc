// Layers on a 64 x 64 display (layers switched on by the harness): the
// order they are drawn in, what each change redraws, shadows, borders,
// transparency and filters in the composition buffer, the short way for a
// new picture on an uncovered top layer, and the areas queued while
// SelectBGPic draws into the shown picture.
#include "scene/layer_redraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "brush/brush_constants.h"
#include "brush/brush_fixture.h"
#include "brush/picture_fixture.h"
#include "core/vm/errors.h"
#include "layers/layer_position.h"
#include "media/layer_media.h"
#include "scene/layer_list.h"
#include "scene/layer_lookup.h"
#include "scene/output_selection.h"
#include "scene/screen_entry.h"
#include "surface/bitmap_blit.h"
#include "surface/effects/filter_bitmap.h"

namespace brushtest {
namespace {

// Colours are read as 0xRRGGBB: the shift brings the wanted byte down and the mask drops whatever
// lies above it, so 0x4080C0 gives 0x40 here, 0x80 in Green and 0xC0 in Blue.
uint32_t Red(uint32_t c) { return (c >> 16) & 0xFF; }
uint32_t Green(uint32_t c) { return (c >> 8) & 0xFF; }
uint32_t Blue(uint32_t c) { return c & 0xFF; }

// Gives each test a display with layers already on and drops that test's layers again. Pixels are
// checked through Composed, which reads the composition buffer, while Recomposed and the inherited
// presented list tell what reached the window and by which way.
class LayerRedraw : public BrushAndBGPicTest {
protected:
    void SetUp() override {
        BrushAndBGPicTest::SetUp();
        // Set after the base SetUp, which provides the display.
        display->layersOn = 1;
    }
    void TearDown() override {
        *GetLayerMediaService() = DefaultLayerMediaService();
        // Layers are freed while the display and picture of the base fixture still exist, and
        // after the media service is back to its defaults, so that freeing does not run a hook
        // left behind by a test.
        FreeDisplayLayers(L, bgpic, 1, 1);
        BrushAndBGPicTest::TearDown();
    }
    // The rectangles presented from the composition buffer (recomposed).
    std::vector<std::vector<int32_t>> Recomposed() {
        std::vector<std::vector<int32_t>> r;
        // Presentations from other bitmaps, such as a brush's own, are passed over. An empty
        // result therefore does not mean that nothing was shown; tests that need that look at
        // presented itself.
        for (const Presented& p : presented)
            if (p.bitmap == display->compositionBuffer) r.push_back({p.x, p.y, p.width, p.height});
        return r;
    }
    // Returns x, y, width and height of what the layer covers on the display, with its shadow or
    // border counted in.
    std::vector<int32_t> Area(vcLayer* layer) {
        int32_t x, y, w, h;
        GetLayerArea(L, layer, layer->displayPlacement, &x, &y, &w, &h);
        return {x, y, w, h};
    }
    // A white layer under everything, so that shadows show.
    void WhiteGround() {
        // The ground becomes layer 1, so the first brush a test displays after it is layer 2.
        Ok("createbrush", {9, 64, 64, double(WHITE)});
        Ok("displaybrush", {9, 0, 0});
    }
};

TEST_F(LayerRedraw, LayersDrawBackToFrontAndOnlyWhatIsCoveredIsRedrawn) {
    Ok("createbrush", {1, 10, 10, double(RED)});
    Ok("createbrush", {2, 10, 10, double(GREEN)});
    Ok("createbrush", {3, 20, 20, double(BLUE)});
    Ok("displaybrush", {1, 0, 0});
    Ok("displaybrush", {2, 5, 5});
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    // Red covers 0 to 9 and green 5 to 14 on both axes. (7, 7) lies in both, and the layer
    // displayed later wins; (2, 2) is red's alone.
    EXPECT_EQ(Composed(7, 7), GREEN);
    EXPECT_EQ(Composed(2, 2), RED);

    // Behind both: drawn at once by recomposing its area.
    presented.clear();
    // Position 1 is the back of the list, so blue goes under both and red and green move up to
    // positions 2 and 3.
    Ok("displaybrush", {3, 0, 0, Options({{"insertpos", 1}})});
    EXPECT_EQ(GetLayerByIndex(bgpic, 1)->objectId, (vcObjectId{3, nullptr}));
    EXPECT_EQ(Recomposed(), (std::vector<std::vector<int32_t>>{{0, 0, 20, 20}}));
    EXPECT_EQ(Composed(7, 7), GREEN);
    EXPECT_EQ(Composed(2, 2), RED);
    // Blue reaches to 19 but green ends at 14, so at (17, 17) nothing hides the new layer.
    EXPECT_EQ(Composed(17, 17), BLUE);

    // Appended without effects, AddLayer leaves the drawing to its creator;
    // the same layer put in between is refreshed by AddLayer itself.
    const vcObjectId redBrush{1, nullptr};
    using Rects = std::vector<std::vector<int32_t>>;
    // Three layers exist at this point: -1 appends, which gives position 4, and 2 puts the new
    // layer between blue and red.
    for (int32_t position : {-1, 2}) {
        presented.clear();
        vcLayer* added = nullptr;
        ASSERT_EQ(AddLayer(L, OBJTYPE_BRUSH, &redBrush, 40, 40, 10, 10, nullptr, nullptr, nullptr, nullptr, nullptr,
                           NewImagePlacement(0, 0, 40, 40, 10, 10), position, 0, &added),
                  0);
        EXPECT_EQ(GetLayerPosition(added), position == -1 ? 4 : 2);
        const Rects expected = position == -1 ? Rects{} : Rects{{40, 40, 10, 10}};
        EXPECT_EQ(Recomposed(), expected);
        // Taken out again without a redraw, so that the next pass starts from three layers once
        // more.
        RemoveLayerCore(L, added, 1);
    }

    // Removed: its area is recomposed without it.
    presented.clear();
    // Red sits at position 2 since blue was inserted beneath it.
    vcLayer* red = GetLayerByIndex(bgpic, 2);
    // With 0 as the third argument the removal redraws by itself; the call in the loop above
    // passes 1 to leave that out.
    RemoveLayerCore(L, red, 0);
    EXPECT_EQ(Recomposed(), (std::vector<std::vector<int32_t>>{{0, 0, 10, 10}}));
    EXPECT_EQ(Composed(2, 2), BLUE);
    EXPECT_EQ(Composed(7, 7), GREEN);
    EXPECT_EQ(CountLayers(bgpic), 2);
}

TEST_F(LayerRedraw, RemovingIntoAListGivesTheAreaAndStopsAVideoLayer) {
    // The hook is a plain function pointer, so its lambda cannot capture a local; a static vector
    // is reachable without capture. It outlives the test, hence the clear before use.
    static std::vector<vcLayer*> stopped;
    stopped.clear();
    GetLayerMediaService()->stopLayerVideo = [](vcState*, vcLayer* layer) {
        stopped.push_back(layer);
        return vcErrorCode(0);
    };
    WhiteGround();
    Ok("createbrush", {1, 10, 10, double(RED)});
    Ok("displaybrush", {1, 20, 20, Options({{"shadow", 1}})});
    vcLayer* layer = GetLayerByIndex(bgpic, 2);
    presented.clear();
    vcRectList list{};
    int32_t x = 0, y = 0, w = 0, h = 0;
    // Passing a list makes the removal record the area there instead of drawing it, and the four
    // pointers receive the same area as position and size.
    RemoveLayerCore(L, layer, 0, &x, &y, &w, &h, &list, 1);
    // The brush covers 20 to 29. Its shadow starts at 20 - 5 + 4 = 19 and is 10 + 2 * 5 = 20 wide,
    // so it reaches 38 and takes in the whole brush.
    EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{19, 19, 20, 20}));
    ASSERT_EQ(list.count, 1);
    // List entries hold inclusive corners, left, top, right, bottom, not sizes: 19 + 20 - 1 = 38.
    EXPECT_EQ((std::vector<int32_t>(list.rects[0], list.rects[0] + 4)), (std::vector<int32_t>{19, 19, 38, 38}));
    EXPECT_TRUE(presented.empty());  // the caller redraws the list
    EXPECT_TRUE(stopped.empty());    // not a video layer
    // Drawing the list does not free it; that is left to FreeRectList below.
    RedrawDirtyRects(L, &list);
    EXPECT_EQ(Composed(25, 25), WHITE);
    FreeRectList(&list);

    // A video layer's playback stops only when asked (two brush layers
    // stand in for video layers; removed without a redraw they show nothing).
    Ok("displaybrush", {1, 0, 0});
    Ok("displaybrush", {1, 30, 0});
    // The ground is still layer 1, so the two new brushes are 2 and 3. Just the type is changed,
    // as that is what the removal looks at.
    GetLayerByIndex(bgpic, 2)->objectType = OBJTYPE_VIDEO;
    GetLayerByIndex(bgpic, 3)->objectType = OBJTYPE_VIDEO;
    vcLayer* kept = GetLayerByIndex(bgpic, 2);
    RemoveLayerCore(L, kept, 1);
    EXPECT_TRUE(stopped.empty());
    vcLayer* video = GetLayerByIndex(bgpic, 2);
    // The last argument asks for playback to stop. The layer is compared by address afterwards and
    // not read, as it has been removed by then.
    RemoveLayerCore(L, video, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(stopped, std::vector<vcLayer*>{video});
}

TEST_F(LayerRedraw, ShadowBorderAndTransparency) {
    WhiteGround();
    Ok("createbrush", {1, 10, 10, double(RED)});
    Ok("createbrush", {2, 10, 10, double(GREEN)});

    // The default shadow: radius 5, size 4, south-east, black at half.
    Ok("displaybrush", {1, 20, 20, Options({{"shadow", 1}})});
    vcLayer* shadowed = GetLayerByIndex(bgpic, 2);
    EXPECT_EQ(Area(shadowed), (std::vector<int32_t>{19, 19, 20, 20}));
    EXPECT_EQ(Composed(25, 25), RED);
    // Both points lie outside the brush, which ends at 29, and inside the shadow, which ends at
    // 38. (32, 32) is well within it and (35, 35) nearer the rim, where the blur has thinned it.
    const uint32_t deep = Composed(32, 32), faint = Composed(35, 35);
    EXPECT_EQ(Red(deep), Blue(deep));  // grey
    // Black at half over white gives about 0x80; the bounds leave room for what the blur takes
    // away.
    EXPECT_LT(Red(deep), 0xC0u);
    EXPECT_GT(Red(deep), 0x60u);  // half opaque
    EXPECT_GT(Red(faint), Red(deep));
    EXPECT_LT(Red(faint), 0xFFu);
    // The shadow begins at 19, so column 18 and row 18 are the last ones it must leave untouched.
    EXPECT_EQ(Composed(18, 32), WHITE);
    EXPECT_EQ(Composed(32, 18), WHITE);

    // A border 2 pixels wide frames the brush.
    Ok("displaybrush", {2, 42, 4, Options({{"border", 1}, {"bordersize", 2}, {"bordercolor", double(BLUE)}})});
    // The border grows the area by 2 on each side: 42 - 2 = 40, 4 - 2 = 2 and 10 + 2 * 2 = 14.
    EXPECT_EQ(Area(GetLayerByIndex(bgpic, 3)), (std::vector<int32_t>{40, 2, 14, 14}));
    struct Probe {
        int32_t x, y;
        uint32_t colour;
    };
    // The frame spans 40 to 53 across and 2 to 15 down, the brush 42 to 51 and 4 to 13. The probes
    // take corners and sides of both and the first pixel beyond the frame on each side; blue at
    // (40, 2) shows that a frame this narrow keeps its corners.
    for (const Probe& p : {Probe{40, 2, BLUE}, Probe{41, 8, BLUE}, Probe{53, 15, BLUE}, Probe{52, 10, BLUE},
                           Probe{42, 4, GREEN}, Probe{51, 13, GREEN}, Probe{39, 8, WHITE}, Probe{54, 8, WHITE},
                           Probe{47, 1, WHITE}, Probe{47, 16, WHITE}})
        EXPECT_EQ(Composed(p.x, p.y), p.colour) << p.x << ", " << p.y;

    // Half transparent green over red: both show.
    Ok("displaybrush", {1, 5, 45});
    // 128 of 255 lets about half of the red below through, so both channels end near 127; the
    // tolerance of 3 absorbs rounding.
    Ok("displaybrush", {2, 5, 45, Options({{"transparency", 128}})});
    const uint32_t mixed = Composed(9, 49);
    EXPECT_NEAR(double(Red(mixed)), 127, 3);
    EXPECT_NEAR(double(Green(mixed)), 127, 3);
    EXPECT_EQ(Blue(mixed), 0u);
}

// A wide border is grown on a coarser grid: the same shape as the blur
// narrow borders are cut from, apart from pixels by its very edge.
TEST_F(LayerRedraw, AWideBorderHasTheShapeOfTheNarrowOnesRule) {
    // A red L: the brush's top right 8 x 8 is black and masked out.
    Ok("createbrush", {1, 12, 12, double(RED)});
    // Columns 4 to 11 of rows 0 to 7 turn black, the colour setbrushtransparency then masks out.
    // What stays is a bar 4 wide on the left and one 4 high at the bottom.
    RectFillBitMap(Brush(1)->bitmap, 4, 0, 8, 8, 0);
    Ok("setbrushtransparency", {1, 0});
    constexpr int32_t kSize = 45;
    Ok("displaybrush", {1, 30, 30, Options({{"border", 1}, {"bordersize", kSize}, {"bordercolor", double(BLUE)}})});
    vcLayerPlacement* p = GetLayerByIndex(bgpic, 1)->displayPlacement;
    ASSERT_NE(p->borderAlpha, nullptr);
    // The reference is rendered straight from the brush's mask, with the border size as radius and
    // a third of it, 15, as the last argument. It is owned by the test and freed below.
    vcBitMap* rule = RenderShadow(nullptr, Brush(1)->mask, 0, 0, 12, 12, 255, 1, 0, kSize, kSize / 3.0);
    ASSERT_NE(rule, nullptr);
    // The border adds its size on both sides: 12 + 2 * 45 = 102.
    const int32_t side = 12 + 2 * kSize;
    ASSERT_EQ(p->borderWidth, side);
    int inside = 0, differ = 0;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const uint32_t want = AlphaAt(rule, x, y), got = AlphaAt(p->borderAlpha, x, y);
            // Counts the pixels the reference covers, so that two empty bitmaps cannot pass as
            // equal.
            inside += want != 0;
            if (got == want) continue;
            ++differ;
            // Across the edge of the rule's shape within two pixels.
            bool nearEdge = false;
            // The window is cut off at the bitmap's edges, so at x = 0 it looks at columns 0 to 2.
            // A differing pixel passes if the reference has its value somewhere in the window,
            // which allows an edge moved by up to two pixels but no stray hole or spot.
            for (int32_t v = std::max(0, y - 2); v <= std::min(side - 1, y + 2); ++v)
                for (int32_t u = std::max(0, x - 2); u <= std::min(side - 1, x + 2); ++u)
                    nearEdge |= AlphaAt(rule, u, v) == got;
            EXPECT_TRUE(nearEdge) << x << "," << y;
        }
    FreeAlphaChannel(rule);
    EXPECT_GT(inside, 3000);
    // The bitmap has 102 * 102 = 10404 pixels, so fewer than two in a hundred may differ.
    EXPECT_LT(differ, 200);
    // It shows: the border's colour around the L, and beyond it the ground.
    EXPECT_EQ(Composed(30 - 20, 41), BLUE);
    EXPECT_EQ(Composed(31, 30), RED);
    // This is (6, 4) within the brush, inside the masked square, so the border's colour shows
    // through there.
    EXPECT_EQ(Composed(36, 34), BLUE);  // the masked corner
}

TEST_F(LayerRedraw, BordersAndShadowsTooLargeForABitmapAreLeftOut) {
    Ok("createbrush", {1, 10, 10, double(RED)});
    // The side would be 10 + 2 * 2^30, more than a 32-bit signed integer can hold. The command
    // still succeeds and draws the brush without its border.
    Ok("displaybrush", {1, 20, 20, Options({{"border", 1}, {"bordersize", 1 << 30}})});
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    int32_t ox, oy, w, h;
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    EXPECT_EQ(BuildBorderImage(L, layer, layer->displayPlacement, BLUE, 1 << 30, &ox, &oy, &w, &h, &image, &mask,
                               &alpha),
              ERR_BITMAP);
    // On failure no half-made bitmap is handed out that the caller would have to free.
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(Area(layer), (std::vector<int32_t>{20, 20, 10, 10}));  // a border that cannot be made covers nothing
    EXPECT_EQ(Composed(25, 25), RED);

    Ok("displaybrush", {1, 40, 40, Options({{"shadow", 1}, {"shadowradius", 1e9}})});
    vcLayer* shadowed = GetLayerByIndex(bgpic, 2);
    // The area is still worked out from the radius, though no such shadow can be made: its left
    // edge is 40 less the radius plus the offset of 4.
    EXPECT_EQ(Area(shadowed)[0], 40 - 1000000000 + 4);
    EXPECT_EQ(Composed(45, 45), RED);
    // The point lies inside that huge area but is not darkened or coloured, as no shadow is drawn.
    EXPECT_EQ(Composed(5, 5), 0u);
}

TEST_F(LayerRedraw, ABlurFilterBlursTheLayersOwnCopy) {
    Ok("createbrush", {1, 12, 12, double(RED)});
    // The brush is red in columns 0 to 5 and blue from 6 on. Displayed at x = 10, the seam falls
    // at 16.
    RectFillBitMap(Brush(1)->bitmap, 6, 0, 6, 12, BLUE);
    // Builds the options by hand as a table whose "filters" field holds a list with one entry, the
    // table with the name. Each raw set at -3 pops a key and its value, so the tables close from
    // the inside out and the options table is left for Keep.
    SetStackTop(L, 0);
    NewTable(L);
    PushString(L, "filters");
    NewTable(L);
    NewTable(L);
    PushString(L, "name");
    PushString(L, "BLUR");
    SetTableRaw(L, -3);
    // The list of filters counts from 0.
    SetTableIndexRaw(L, -2, 0);
    SetTableRaw(L, -3);
    const Kept options = Keep();
    Ok("displaybrush", {1, 10, 10, options});
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    EXPECT_TRUE(layer->filters[LAYERFILTER_BLUR].enabled);
    // The entry gave a name and nothing else, so the radius is the default.
    EXPECT_EQ(layer->filters[LAYERFILTER_BLUR].floatArgs[0], 5.0f);
    EXPECT_NE(layer->displayPlacement->filteredImage, nullptr);
    // Column 16 is the first blue one beside the seam; column 10 is the brush's left edge, six
    // pixels away, where red still outweighs blue.
    const uint32_t edge = Composed(16, 15), far = Composed(10, 15);
    EXPECT_GT(Red(edge), 0x20u);  // both colours meet at the seam
    EXPECT_GT(Blue(edge), 0x20u);
    EXPECT_GT(Red(far), Blue(far));
    // Column 5 touches the seam, so a blur written into the brush itself would show here first.
    EXPECT_EQ(ReadMaskOrPixel(Brush(1)->bitmap, 5, 5, 0), RED);  // the brush stays as it was
}

TEST_F(LayerRedraw, NamesMustBeShortAndUnique) {
    Ok("createbrush", {1, 4, 4, double(RED)});
    Ok("displaybrush", {1, 0, 0, Fields({{"name", "Hero"}})});
    const std::string long256(256, 'n'), long255(255, 'n');
    struct Case {
        std::string name;
        vcErrorCode code;
    };
    // 255 characters are the longest name accepted and 256 are refused. "hERO" collides with
    // "Hero" because case is ignored.
    for (const Case& c : {Case{long256, ERR_NAMETOOLONG}, Case{"hERO", ERR_NAMEUSED}, Case{long255, 0}}) {
        const int before = CountLayers(bgpic);
        EXPECT_EQ(Call("displaybrush", {1, 10, 10, Fields({{"name", c.name}})}), c.code) << c.name.size();
        // A refused name must not leave a layer behind, so the count grows just for the accepted
        // one.
        EXPECT_EQ(CountLayers(bgpic), before + (c.code ? 0 : 1));
    }
    EXPECT_EQ(FindLayerByName(bgpic, "HERO"), 1);
    // A group name is taken too.
    SetLayerGroupName(GetLayerByIndex(bgpic, 1), "crowd");
    // This layer is not in the picture's list; its new name is still held against the names and
    // group names in use there.
    vcLayer scratch{};
    EXPECT_EQ(AssignLayerName(&scratch, "CROWD"), ERR_NAMEUSED);
}

TEST_F(LayerRedraw, LayerArgumentsByNumberNameOrGroup) {
    Ok("createbrush", {1, 4, 4, double(RED)});
    Ok("displaybrush", {1, 0, 0, Fields({{"name", "a"}})});
    Ok("displaybrush", {1, 10, 0});
    Ok("displaybrush", {1, 20, 0});
    SetLayerGroupName(GetLayerByIndex(bgpic, 2), "pair");
    // The group is written in two cases on purpose: the lookup of "pair" further down must find
    // both members.
    SetLayerGroupName(GetLayerByIndex(bgpic, 3), "Pair");
    PushString(L, "layerarg");
    // Makes GetLayerArgument callable as a script command, so that its errors take the same way
    // out as those of real commands. On success it returns the position as a number.
    PushNativeClosure(L, [](vcState* L) {
        PushNumber(L, GetLayerArgument(L, 1, GetBGPicState()->currentTarget));
        return 1;
    }, 0);
    SetTableRaw(L, VM_GLOBALSINDEX);
    struct Case {
        Arg arg;
        vcErrorCode code;
        int position;
        const char* message;
    };
    // A number is taken as a position and a string as a name in either case. A table is neither,
    // and the message then names the argument at fault.
    const Case cases[] = {
        {Arg(2), 0, 2, nullptr},
        {Arg("A"), 0, 1, nullptr},
        {Arg(Options({})), ERR_STRORNUM, 0, "String or number expected in argument 1!"},
        {Arg("nosuch"), ERR_FINDLAYER, 0, "Cannot find layer \"nosuch\" in current BGPic!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("layerarg", {c.arg}), c.code);
        if (c.code) {
            EXPECT_EQ(Message(c.code), c.message);
        } else {
            EXPECT_EQ(Num(1), c.position);
        }
    }

    // Group members one after another.
    SetStackTop(L, 0);
    PushString(L, "pair");
    vcLayer* got = nullptr;
    // The group value is both input and output and carries the search on between calls. It starts
    // at 0, is 1 while another member remains, and becomes -1 with the last one, which is how a
    // caller's loop knows to end.
    int32_t group = 0;
    int byGroup = 0;
    ASSERT_EQ(ResolveLayerArgument(L, 1, bgpic, &got, &group, &byGroup), 0);
    EXPECT_EQ(got, GetLayerByIndex(bgpic, 2));
    EXPECT_EQ(group, 1);
    EXPECT_EQ(byGroup, 1);
    ASSERT_EQ(ResolveLayerArgument(L, 1, bgpic, &got, &group, &byGroup), 0);
    EXPECT_EQ(got, GetLayerByIndex(bgpic, 3));
    EXPECT_EQ(group, -1);
    PushNumber(L, 9);
    // The picture has three layers, so position 9 is out of range.
    EXPECT_EQ(ResolveLayerArgument(L, 2, bgpic, &got, &group, &byGroup), ERR_LAYERRANGE);
}

TEST_F(LayerRedraw, ANewPictureOnAnUncoveredTopLayerGoesStraightToTheWindow) {
    Ok("createbrush", {1, 10, 10, double(RED)});
    Ok("createbrush", {2, 10, 10, double(GREEN)});
    Ok("displaybrush", {1, 0, 0});
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    presented.clear();
    // An opaque, unfiltered layer with nothing above it needs no composing.
    RefreshLayer(L, layer, 1);
    ASSERT_EQ(presented.size(), 1u);
    // The bitmap presented is the brush's own, which shows that the composition buffer was passed
    // by.
    EXPECT_EQ(presented[0].bitmap, Brush(1)->bitmap);
    EXPECT_EQ((std::vector<int32_t>{presented[0].x, presented[0].y, presented[0].width, presented[0].height}),
              (std::vector<int32_t>{0, 0, 10, 10}));

    // Covered by another layer it is recomposed.
    Ok("displaybrush", {2, 5, 5});
    presented.clear();
    RefreshLayer(L, layer, 1);
    // Just the refreshed layer's own area is composed, not that of the layer covering it.
    EXPECT_EQ(Recomposed(), (std::vector<std::vector<int32_t>>{{0, 0, 10, 10}}));
    // So is a layer that mixes, and a hidden one shows nothing.
    vcLayer* top = GetLayerByIndex(bgpic, 2);
    // Even slight transparency needs the pixels underneath, so a top layer that has it must take
    // the composed way.
    top->transparency = 10;
    presented.clear();
    RefreshLayer(L, top, 1);
    EXPECT_EQ(Recomposed(), (std::vector<std::vector<int32_t>>{{5, 5, 10, 10}}));
    top->hidden = 1;
    presented.clear();
    RefreshLayer(L, top, 1);
    EXPECT_TRUE(presented.empty());
}

// The short way's question gives what GetLayerImage gives a draw: the
// brush itself, its turned copy, its filtered copy (made by the question),
// and the error of a layer on its way out.
TEST_F(LayerRedraw, TheShownImageIsWhatGetLayerImageGivesADraw) {
    const struct {
        const char* name;
        Kept options;
        // Runs on the displayed layer, for states that displaybrush is not asked to set through
        // the options.
        void (*change)(vcLayer*);
        vcErrorCode err;
    } cases[] = {
        {"plain", Options({}), [](vcLayer*) {}, 0},
        {"turned", Options({{"rotate", 30}}), [](vcLayer*) {}, 0},
        {"filtered", Options({}), [](vcLayer* l) { l->filters[LAYERFILTER_INVERT].enabled = 1; }, 0},
        {"on its way out", Options({}), [](vcLayer* l) { l->objectType = LAYERTYPE_REMOVING; }, ERR_WRONGUSAGE},
    };
    Ok("createbrush", {1, 12, 10, double(RED)});
    for (const auto& c : cases) {
        // Each case starts on an empty picture, so its layer is at position 1.
        FreeDisplayLayers(L, bgpic, 1, 1);
        Ok("displaybrush", {1, 3, 4, c.options});
        vcLayer* layer = GetLayerByIndex(bgpic, 1);
        const int32_t type = layer->objectType;
        c.change(layer);
        vcShownImage shown;
        // Asked before GetLayerImage, so in the filtered case the copy does not exist yet and this
        // call has to make it. The other order would hide a failure to do so.
        EXPECT_EQ(GetShownLayerImage(L, layer, layer->displayPlacement, &shown), c.err) << c.name;
        vcShownImage plain;
        EXPECT_EQ(GetLayerImage(L, layer, layer->displayPlacement, 1, 1, -1, &plain.image, &plain.mask, &plain.alpha,
                                &plain.width, &plain.height, nullptr),
                  c.err)
            << c.name;
        // The pointers themselves are compared: both ways must hand out the same bitmaps, not
        // equal copies.
        EXPECT_EQ((std::vector<void*>{shown.image, shown.mask, shown.alpha}),
                  (std::vector<void*>{plain.image, plain.mask, plain.alpha}))
            << c.name;
        EXPECT_EQ(shown.width, plain.width) << c.name;
        EXPECT_EQ(shown.height, plain.height) << c.name;
        if (!c.err) {
            EXPECT_NE(shown.image, nullptr) << c.name;
        }
        // The true type is put back before the layer is freed, by the next case or by TearDown.
        layer->objectType = type;
    }
}

TEST_F(LayerRedraw, ChangesDuringSelectBGPicAppearMergedWhenItEnds) {
    Ok("createbrush", {1, 10, 10, double(RED)});
    Ok("createbrush", {2, 10, 10, double(GREEN)});
    // Selects the picture that is on display, so changes are queued instead of drawn.
    Ok("selectbgpic", {Pointer{bgpic}});
    presented.clear();
    Ok("displaybrush", {1, 0, 0});
    Ok("displaybrush", {2, 10, 10});  // touches the first at a corner
    Ok("displaybrush", {2, 40, 40});
    EXPECT_TRUE(presented.empty());
    // The layer is in the list at once but marked as waiting until endselect has drawn it.
    EXPECT_EQ(GetLayerByIndex(bgpic, 1)->pendingSelect, 1);
    Ok("endselect");
    // The first two areas end at 9 and begin at 10, so they join into their bounding box of 20 by
    // 20. The third lies apart and stays a rectangle of its own.
    EXPECT_EQ(Recomposed(), (std::vector<std::vector<int32_t>>{{0, 0, 20, 20}, {40, 40, 10, 10}}));
    EXPECT_EQ(Composed(5, 5), RED);
    EXPECT_EQ(GetLayerByIndex(bgpic, 1)->pendingSelect, 0);

    // A full-display rectangle: one whole redraw, also when more areas
    // come after it.
    Ok("selectbgpic", {Pointer{bgpic}});
    presented.clear();
    AddDirtyRect(3, 3, 2, 2);
    AddDirtyRect(0, 0, 64, 64);
    // The flag stands for the whole display, so the small area queued before it and those added
    // later no longer count one by one.
    EXPECT_EQ(display->fullRefreshPending, 1u);
    Ok("displaybrush", {1, 30, 30});
    AddDirtyRect(50, 50, 2, 2);
    Ok("endselect");
    EXPECT_EQ(Recomposed(), (std::vector<std::vector<int32_t>>{{0, 0, 64, 64}}));
    EXPECT_EQ(display->fullRefreshPending, 0u);
    // The queue must be empty after the redraw, or the next select would draw these areas again.
    EXPECT_EQ(display->pendingRects->count, 0);
    EXPECT_EQ(Composed(35, 35), RED);
}

TEST_F(LayerRedraw, AMovedLayersDisplayCopyFollowsAtDisplayScale) {
    Ok("createbrush", {1, 10, 10, double(RED)});
    Ok("displaybrush", {1, 10, 10});
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    // A separate display placement at twice the size: position 10 becomes 20 and 10 pixels become
    // 20, while basePlacement keeps the unscaled values.
    vcImagePlacement* copy = NewImagePlacement(0, 0, 10, 10, 10, 10);
    copy->screenX = copy->screenY = copy->originX = copy->originY = 20;
    copy->screenWidth = copy->screenHeight = 20;
    layer->displayPlacement = copy;
    display->layerScale = 1;
    display->scaleWidth = display->scaleHeight = 128;
    // 128 / 64 = 2, in step with the copy made above.
    display->scaleRatioX = display->scaleRatioY = 2.0;
    RelocateLayer(L, layer, nullptr, 15, 12, 1, 0, nullptr);
    EXPECT_EQ(layer->basePlacement->screenX, 15);
    EXPECT_EQ(layer->basePlacement->screenY, 12);
    // The copy's x stays in unscaled units, while its screen position is scaled: 15 * 2 = 30 and
    // 12 * 2 = 24.
    EXPECT_EQ(copy->x, 15);
    EXPECT_EQ(copy->screenX, 30);
    EXPECT_EQ(copy->screenY, 24);
    // Scaling is switched off again so that TearDown finds the display as SetUp left it.
    display->layerScale = 0;
    display->scaleWidth = display->scaleHeight = 0;
    display->scaleRatioX = display->scaleRatioY = 1.0;
}

TEST_F(LayerRedraw, LayersTurnOnOnlyWhenNothingStandsInTheWay) {
    vcScreenEntry sprite{};
    sprite.sprite = &sprite;  // any sprite will do
    struct Case {
        const char* what;
        uint32_t layersOn, doubleBuffer, outputKind;
        vcScreenEntry* entries;
        vcErrorCode code;
    };
    // The middle rows set one obstacle at a time, so each error has a single cause. The first row
    // sets several and still succeeds: with layers already on, the obstacles do not matter.
    const Case cases[] = {
        {"already on", 1, 1, OUTPUTKIND_BRUSH, &sprite, 0},
        {"double buffering", 0, 1, OUTPUTKIND_DISPLAY, nullptr, ERR_ENDDOUBLEBUFFER},
        {"drawing off screen", 0, 0, OUTPUTKIND_BRUSH, nullptr, ERR_LAYERSON},
        {"sprites on the picture", 0, 0, OUTPUTKIND_DISPLAY, &sprite, ERR_NOSPRITES},
        {"nothing in the way", 0, 0, OUTPUTKIND_DISPLAY, nullptr, 0},
    };
    for (const Case& c : cases) {
        display->layersOn = c.layersOn;
        display->doubleBufferActive = c.doubleBuffer;
        display->outputKind = c.outputKind;
        bgpic->screenEntries = c.entries;
        EXPECT_EQ(CheckLayerModeSwitch(display), c.code) << c.what;
        // The check also does the switching: in the last row layersOn goes from 0 to 1, and after
        // an error it stays 0.
        EXPECT_EQ(display->layersOn, c.code ? 0u : 1u) << c.what;
    }
    // The entries point at a local of this test and must not be left in the picture for TearDown.
    bgpic->screenEntries = nullptr;
    display->doubleBufferActive = 0;
    display->outputKind = OUTPUTKIND_DISPLAY;
}

TEST_F(LayerRedraw, TwoLayersSwapPlaces) {
    Ok("createbrush", {1, 10, 10, double(RED)});
    Ok("createbrush", {2, 10, 10, double(GREEN)});
    // Three red layers at x = 0, 5 and 10, then a green one at 15 on top; neighbours overlap by 5
    // pixels.
    for (int i = 0; i < 4; ++i) Ok("displaybrush", {i == 3 ? 2 : 1, i * 5, 0});
    std::vector<vcLayer*> start;
    for (int i = 1; i <= 4; ++i) start.push_back(GetLayerByIndex(bgpic, i));
    struct Case {
        int32_t a, b;
        vcErrorCode code;
        std::vector<int> order;  // indices into start, back to front
    };
    // The cases build on each other. {1, 4} exchanges the ends and {4, 1} undoes it with the
    // arguments turned round; neighbours, 2 and 3 or 3 and 4, are tried both ways because their
    // links point at each other. Equal positions and those out of range leave the order alone.
    const Case cases[] = {
        {1, 4, 0, {3, 1, 2, 0}}, {4, 1, 0, {0, 1, 2, 3}}, {2, 3, 0, {0, 2, 1, 3}}, {3, 2, 0, {0, 1, 2, 3}},
        {3, 4, 0, {0, 1, 3, 2}}, {4, 3, 0, {0, 1, 2, 3}}, {2, 2, 0, {0, 1, 2, 3}}, {0, 2, ERR_LAYERRANGE, {0, 1, 2, 3}},
        {2, 5, ERR_LAYERRANGE, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SwapLayerPositions(L, c.a, c.b), c.code);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(GetLayerByIndex(bgpic, i + 1), start[size_t(c.order[size_t(i)])]);
        // Tail and the head's prev are checked apart from the order, as walking forward from the
        // head would not notice a stale one.
        EXPECT_EQ(bgpic->layers.tail, start[size_t(c.order[3])]);
        EXPECT_EQ(bgpic->layers.head->prev, nullptr);
    }
    // The green layer at the back now: the red ones cover it.
    ASSERT_EQ(SwapLayerPositions(L, 4, 1), 0);
    // Green covers 15 to 24 and the third red layer 10 to 19, so x = 16 lies in both.
    EXPECT_EQ(Composed(16, 5), RED);
}

}  // namespace
}  // namespace brushtest

namespace brushtest {
namespace {

// The bottom layer drawn through its mask goes with the background in one
// pass: every redrawn area, inside, across or around the turned picture,
// shows what a copy of the background and then the layers' own blits
// make, and nothing outside the area changes. Layers it cannot take (cut
// by a clip region, transparent, hidden) keep the two steps.
TEST_F(LayerRedraw, ABottomMaskedLayerComposesAsBackgroundThenItsBlit) {
    vcBitMap* back = display->backgroundBuffer;
    // Each column gets its own colour, from 0x010203 at the left to 0x4080C0 at the right, so
    // background copied from a wrong column shows up as a wrong pixel.
    for (int32_t x = 0; x < 64; ++x) RectFillBitMap(back, x, 0, 1, 64, 0x010203u * uint32_t(x + 1));
    Ok("createbrush", {1, 24, 24, double(RED)});
    // Red rises by 0x10 a column and starts over at column 16, and the 7 keeps column 0 from being
    // black. Neighbouring columns differ, so a picture shifted by one pixel is noticed.
    for (int32_t x = 0; x < 24; ++x) RectFillBitMap(Brush(1)->bitmap, x, 0, 1, 24, 0x100000u * uint32_t(x % 16) + 7);
    Ok("createbrush", {2, 6, 6, double(BLUE)});
    struct Stack {
        const char* name;
        Kept options;
        bool top;  // a plain brush over it
    } stacks[] = {
        {"turned alone", Options({{"rotate", 30}}), false},
        {"turned under a brush", Options({{"rotate", 30}}), true},
        {"turned and half transparent", Options({{"rotate", 30}, {"transparency", 100}}), false},
        {"turned and hidden", Options({{"rotate", 30}, {"hidden", 1}}), true},
    };
    // Position and size: the whole display, a small square, pieces cutting across the picture, a
    // strip of two rows and the right-hand columns 47 to 63.
    const std::vector<std::vector<int32_t>> areas = {
        {0, 0, 64, 64}, {20, 20, 9, 9}, {3, 5, 30, 17}, {25, 26, 39, 38}, {0, 31, 64, 2}, {47, 0, 17, 64}};
    for (const Stack& s : stacks) {
        FreeDisplayLayers(L, bgpic, 1, 1);
        Ok("displaybrush", {1, 14, 12, s.options});
        if (s.top) Ok("displaybrush", {2, 20, 24});
        vcLayer* turned = GetLayerByIndex(bgpic, 1);
        vcLayerPlacement* p = turned->displayPlacement;
        // Without both an image and a mask the layer would not be drawn through a mask, and the
        // comparison would prove nothing about that case.
        ASSERT_TRUE(p->image && p->imageMask) << s.name;
        // What the two steps make: the background, then each layer's blit.
        const std::unique_ptr<vcBitMap, void (*)(vcBitMap*)> kept(AllocColorBitMap(64, 64, 0, nullptr),
                                                                  FreeColorBitMap);
        // Borrowed from kept, whose deleter frees the bitmap also when a failed ASSERT leaves the
        // test early.
        vcBitMap* want = kept.get();
        BltColorBitMap(back, 0, 0, want, 0, 0, 64, 64);
        // From head to tail is back to front, the order in which later blits cover earlier ones.
        for (vcLayer* layer = bgpic->layers.head; layer; layer = layer->next) {
            vcLayerPlacement* q = layer->displayPlacement;
            if (layer->hidden) continue;
            vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
            int32_t w = 0, h = 0;
            ASSERT_EQ(GetLayerImage(L, layer, q, 1, 1, -1, &image, &mask, &alpha, &w, &h, nullptr), 0);
            BlitLayerImage(L, image, 0, 0, want, q->screenX, q->screenY, w, h, w, h, 64, 64, mask, alpha,
                           layer->transparency, nullptr);
        }
        for (const auto& a : areas) {
            // The buffer is filled with a marker colour before each area, so any pixel written
            // outside the area is seen.
            RectFillBitMap(display->compositionBuffer, 0, 0, 64, 64, 0x5A5A5A);
            RedrawLayerArea(L, display, bgpic, display->compositionBuffer, a[0], a[1], a[2], a[3], 0);
            for (int32_t y = 0; y < 64; ++y)
                for (int32_t x = 0; x < 64; ++x) {
                    // The right and bottom ends are exclusive: {20, 20, 9, 9} covers 20 to 28.
                    const bool inside = x >= a[0] && x < a[0] + a[2] && y >= a[1] && y < a[1] + a[3];
                    // ASSERT stops at the first wrong pixel; an area has 4096 to compare, and a
                    // shifted picture would otherwise report a great many.
                    ASSERT_EQ(Composed(x, y), inside ? ReadMaskOrPixel(want, x, y, 0) : 0x5A5A5Au)
                        << s.name << ", area " << a[0] << " " << a[1] << " " << a[2] << " " << a[3] << " at " << x
                        << ", " << y;
                }
        }
    }
}

}  // namespace
}  // namespace brushtest
