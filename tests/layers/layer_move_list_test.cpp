// Move lists: handles, what each kind of entry does to the layers, the one
// merged refresh, and what reaches the screen when a list stops at an
// error; Undo of the layers a drawing command made.
#include "layers/layer_move_list.h"

#include <algorithm>
#include <random>
#include <vector>

#include "brush/bgpic_create.h"
#include "brush/brush_constants.h"
#include "layers/layer_command_fixture.h"
#include "scene/async_draw.h"
#include "scene/layer_lookup.h"

namespace brushtest {
namespace {

constexpr int32_t MOVE_BRUSH_ = 3, UNDO = 10, HIDEBRUSH = 23, INSERTBRUSH = 24, HIDELAYER = 25, REMOVELAYER = 26,
                  NEXTFRAME = 29, NEXTFRAME2 = 34;

class MoveLists : public LayerCommandTest {
protected:
    void TearDown() override {
        FreeAllAsyncDraws(L);
        LayerCommandTest::TearDown();
    }
    vcMoveList* List(vcObjectId id) {
        vcMoveList* list = nullptr;
        FindMoveList(id, &list);
        return list;
    }
    std::vector<int32_t> Screen(int position) {
        const vcLayerPlacement* p = GetLayerByIndex(bgpic, position)->displayPlacement;
        return {p->screenX, p->screenY};
    }
    std::vector<int32_t> Rect(const Presented& p) { return {p.x, p.y, p.width, p.height}; }
};

TEST_F(MoveLists, AHandleIsMadeRunAndFreed) {
    ShowBrush(1, RED, 0, 0);
    ASSERT_EQ(Call("addmove", {Nil{}, MOVE_BRUSH_, 1, 20, 30}), 0);
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    void* handle = GetUserData(L, 1);
    Ok("domove", {Pointer{handle}});
    EXPECT_EQ(Screen(1), (std::vector<int32_t>{20, 30}));
    Ok("clearmove", {Pointer{handle}});
    EXPECT_EQ(Call("clearmove", {Pointer{handle}}), ERR_FINDARRAY);
    EXPECT_EQ(Call("domove", {Pointer{handle}}), ERR_FINDARRAY);
    // A stale handle names no new list either.
    EXPECT_EQ(Call("addmove", {Pointer{handle}, MOVE_BRUSH_, 1}), ERR_FINDARRAY);

    // A number names a list, made by its first entry.
    Ok("addmove", {7, MOVE_BRUSH_, 1, 5, 5});
    EXPECT_EQ(GetStackTop(L), 0);
    EXPECT_EQ(Call("domove", {8}), ERR_FINDMOVE);
    EXPECT_EQ(Message(ERR_FINDMOVE), "Could not find move queue 8!");
    Ok("clearmove", {7});
    EXPECT_EQ(Call("clearmove", {7}), ERR_FINDMOVE);
}

TEST_F(MoveLists, TheFiveHundredThirteenthEntryIsRefused) {
    for (int i = 0; i < MOVELIST_CAPACITY; ++i) Ok("addmove", {1, MOVE_BRUSH_, 1, i, 0});
    EXPECT_EQ(Call("addmove", {1, MOVE_BRUSH_, 2, 99, 99}), ERR_INTERNAL);
    const vcMoveList* list = List({1, nullptr});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, MOVELIST_CAPACITY);
    EXPECT_EQ(list->entries[MOVELIST_CAPACITY - 1].x, MOVELIST_CAPACITY - 1);
}

TEST_F(MoveLists, ABrushNotShownGetsItsLayerThenIsMoved) {
    ShowBrush(1, WHITE, 0, 0, 64, 64);
    Ok("createbrush", {2, 10, 10, double(RED)});
    Ok("addmove", {1, MOVE_BRUSH_, 2, 5, 6});
    Ok("domove", {1});
    ASSERT_EQ(CountLayers(bgpic), 2);
    EXPECT_EQ(Order(), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{5, 6, 14, 15}));
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(Rect(presented[0]), (std::vector<int32_t>{5, 6, 10, 10}));

    // Moved away by another command, the second run brings it back.
    Ok("translatelayer", {2, 30, 30});
    presented.clear();
    Ok("domove", {1});
    EXPECT_EQ(CountLayers(bgpic), 2);
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{5, 6, 14, 15}));
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(Rect(presented[0]), (std::vector<int32_t>{5, 6, 40, 40}));  // old and new places
}

TEST_F(MoveLists, OverlappingMovesAreRefreshedAsOneRectangle) {
    ShowBrush(1, RED, 0, 0);
    ShowBrush(2, GREEN, 40, 40);
    ShowBrush(3, BLUE, 50, 0);
    Ok("addmove", {1, MOVE_BRUSH_, 1, 10, 10});
    Ok("addmove", {1, MOVE_BRUSH_, 2, 15, 15});
    Ok("domove", {1});
    ASSERT_EQ(presented.size(), 1u);
    // Brush 1 from (0, 0) to (10, 10), brush 2 from (40, 40) to (15, 15).
    EXPECT_EQ(Rect(presented[0]), (std::vector<int32_t>{0, 0, 50, 50}));
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{10, 10, 19, 19}));
    EXPECT_EQ(Composed(15, 15), GREEN);

    // Apart, each gets its own.
    presented.clear();
    Ok("addmove", {2, MOVE_BRUSH_, 1, 0, 0});
    Ok("addmove", {2, MOVE_BRUSH_, 3, 50, 50});
    Ok("domove", {2});
    EXPECT_EQ(presented.size(), 2u);
}

TEST_F(MoveLists, EntriesOfOneObjectMoveItsBackmostLayerInListOrder) {
    ShowBrush(1, RED, 0, 0);
    ShowBrush(2, GREEN, 20, 0);
    ShowBrush(1, RED, 40, 0);
    Ok("addmove", {1, MOVE_BRUSH_, 1, 5, 50});
    Ok("addmove", {1, MOVE_BRUSH_, 2, 25, 50});
    Ok("addmove", {1, MOVE_BRUSH_, 1, 7, 60});
    Ok("addmove", {1, HIDEBRUSH, 2});
    Ok("domove", {1});
    EXPECT_EQ(Screen(1), (std::vector<int32_t>{7, 60}));
    EXPECT_EQ(Screen(2), (std::vector<int32_t>{25, 50}));
    EXPECT_EQ(GetLayerByIndex(bgpic, 2)->hidden, 1);
    EXPECT_EQ(Screen(3), (std::vector<int32_t>{40, 0}));  // the front one of brush 1 stays
}

// The merge as the list runs it: each live rectangle in turn takes in every
// other live one it meets, in list order, tested against what it has grown
// to so far; the ones taken in lose their rectangles.
void MergeModel(std::vector<vcMoveEntry>& entries) {
    auto live = [&](size_t i) { return entries[i].done && entries[i].hasRect; };
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!live(i)) continue;
        vcMoveEntry& a = entries[i];
        for (size_t j = 0; j < entries.size(); ++j) {
            const vcMoveEntry& b = entries[j];
            if (j == i || !live(j) || !(a.y2 >= b.y1 && a.y1 <= b.y2 && a.x2 >= b.x1 && a.x1 <= b.x2)) continue;
            a.x1 = std::min(a.x1, b.x1), a.y1 = std::min(a.y1, b.y1);
            a.x2 = std::max(a.x2, b.x2), a.y2 = std::max(a.y2, b.y2);
            entries[j].hasRect = 0;
        }
    }
}

TEST(MoveAreas, MergeAsTheListRunsIt) {
    std::mt19937 rng(11);
    // Lists shorter and longer than a block of eight, fields dense enough
    // for chains of merges (where the order decides), and entries not done
    // or without a rectangle, which take no part.
    for (int n : {0, 1, 2, 7, 8, 9, 31, 64, 100, MOVELIST_CAPACITY})
        for (int field : {40, 400, 4000}) {
            std::vector<vcMoveEntry> entries(static_cast<size_t>(n));
            for (vcMoveEntry& e : entries) {
                e.x1 = int32_t(rng() % uint32_t(field)) - 20;
                e.y1 = int32_t(rng() % uint32_t(field)) - 20;
                e.x2 = e.x1 + int32_t(rng() % 30);
                e.y2 = e.y1 + int32_t(rng() % 30);
                e.done = rng() % 8 != 0;
                e.hasRect = rng() % 8 != 0;
            }
            std::vector<vcMoveEntry> want = entries;
            MergeModel(want);
            MergeMoveAreas(entries.data(), n);
            for (int i = 0; i < n; ++i) {
                const vcMoveEntry &g = entries[size_t(i)], &w = want[size_t(i)];
                ASSERT_EQ(std::vector<int32_t>({g.hasRect, g.x1, g.y1, g.x2, g.y2}),
                          std::vector<int32_t>({w.hasRect, w.x1, w.y1, w.x2, w.y2}))
                    << n << " entries in " << field << ", entry " << i;
            }
        }
}

TEST_F(MoveLists, AnErrorShowsWhatTheEntriesBeforeItDid) {
    ShowBrush(1, RED, 0, 0);
    Ok("addmove", {1, LAYER, 1, 30, 30});
    Ok("addmove", {1, LAYER, 99, 0, 0});
    Ok("addmove", {1, HIDELAYER, 1});
    EXPECT_EQ(Call("domove", {1}), ERR_LAYERRANGE);
    EXPECT_EQ(GetLayerByIndex(bgpic, 1)->hidden, 0);  // the entry after the error did nothing
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{30, 30, 39, 39}));
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(Rect(presented[0]), (std::vector<int32_t>{0, 0, 40, 40}));
}

TEST_F(MoveLists, EveryKindOfEntryInOneRun) {
    // Layers: 1 red brush, 2 green brush, 3 blue brush, 4 and 5 boxes,
    // 6 the anim (frames red, green, blue).
    ShowBrush(1, RED, 0, 0);
    ShowBrush(2, GREEN, 20, 0);
    ShowBrush(3, BLUE, 40, 0);
    Ok("box", {0, 50, 4, 4, double(WHITE)});
    Ok("box", {10, 50, 4, 4, double(WHITE)});
    MakeTestAnim({9, nullptr}, 6, 6, {RED, GREEN, BLUE});
    Ok("insertlayer", {0, OBJTYPE_ANIM, 9, 50, 50});
    Ok("createbrush", {7, 4, 4, double(0x00FFFF)});
    Ok("setlayername", {2, "g"});
    presented.clear();

    Ok("addmove", {1, LAYER, 1, 0, 20, 1});           // moved and hidden
    Ok("addmove", {1, HIDELAYER, "g"});
    Ok("addmove", {1, HIDEBRUSH, 3});
    Ok("addmove", {1, UNDO, 14});                     // the front box (level 0 counts as 1)
    Ok("addmove", {1, NEXTFRAME2, 5, 100000, 100000, 2});  // after the undo: the anim
    Ok("addmove", {1, INSERTBRUSH, 7, 30, 30, 1});    // at the back
    Ok("addmove", {1, NEXTFRAME, 9, 40, 40});         // the anim's layer, the frame after
    Ok("domove", {1});

    ASSERT_EQ(CountLayers(bgpic), 6);
    const vcLayer* back = GetLayerByIndex(bgpic, 1);
    EXPECT_EQ(back->objectType, OBJTYPE_BRUSH);
    EXPECT_EQ(back->objectId.number, 7);
    EXPECT_EQ(GetLayerByIndex(bgpic, 2)->hidden, 1);
    EXPECT_EQ(Screen(2), (std::vector<int32_t>{0, 20}));
    EXPECT_EQ(GetLayerByIndex(bgpic, 3)->hidden, 1);
    EXPECT_EQ(GetLayerByIndex(bgpic, 4)->hidden, 1);
    EXPECT_EQ(GetLayerByIndex(bgpic, 5)->objectType, 14);
    EXPECT_EQ(Screen(5), (std::vector<int32_t>{0, 50}));  // the other box went
    const vcLayer* anim = GetLayerByIndex(bgpic, 6);
    EXPECT_EQ(static_cast<vcImagePlacement*>(anim->basePlacement)->frame, 2);
    EXPECT_EQ(Screen(6), (std::vector<int32_t>{40, 40}));
    EXPECT_EQ(Composed(42, 42), BLUE);
    EXPECT_EQ(Composed(31, 31), 0x00FFFFu);
    EXPECT_EQ(Composed(5, 5), 0u);
    EXPECT_EQ(Composed(11, 51), 0u);

    // Entries whose objects no layer shows make layers at the front; a
    // frame beyond the anim's is refused.
    Ok("removelayers");
    Ok("addmove", {2, NEXTFRAME, 9, 0, 0});
    Ok("addmove", {2, NEXTFRAME, 9, 10, 0, -1});
    Ok("domove", {2});
    ASSERT_EQ(CountLayers(bgpic), 2);
    EXPECT_EQ(static_cast<vcImagePlacement*>(GetLayerByIndex(bgpic, 1)->basePlacement)->frame, 1);
    EXPECT_EQ(Composed(1, 1), GREEN);
    Ok("removelayers");
    Ok("addmove", {3, NEXTFRAME, 9, 0, 0, 4});
    EXPECT_EQ(Call("domove", {3}), ERR_ANIMFRAME);
    Ok("addmove", {4, HIDEBRUSH, 1});
    EXPECT_EQ(Call("domove", {4}), ERR_WRONGUSAGE);
    Ok("addmove", {6, 99, 1});
    EXPECT_EQ(Call("domove", {6}), ERR_WRONGUSAGE);
}

TEST_F(MoveLists, AnAreaAtXTenThousandIsRefreshed) {
    // A picture wider than 10000 pixels: an area starting there is an
    // area like any other.
    vcBGPic* wide = nullptr;
    ASSERT_EQ(CreateBGPic(L, {2, nullptr}, 10050, 16, 0, &wide), 0);
    FreeDisplayBGBuffers(display);
    ShowBGPic(wide);
    ShowBrush(1, RED, 10000, 0);
    Ok("addmove", {1, HIDELAYER, 1});
    Ok("domove", {1});
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(Rect(presented[0]), (std::vector<int32_t>{10000, 0, 10, 10}));
    EXPECT_EQ(ReadMaskOrPixel(display->compositionBuffer, 10005, 5, 0), 0u);
    FreeDisplayLayers(L, wide, 1, 1);
    FreeDisplayBGBuffers(display);
    ShowBGPic(bgpic);
}

TEST_F(MoveLists, DoMoveNeedsLayersAndTheDisplayAsOutput) {
    Ok("addmove", {1, MOVE_BRUSH_, 1});
    display->layersOn = 0;
    display->outputKind = OUTPUTKIND_MASK;
    EXPECT_EQ(Call("domove", {1}), ERR_NOLAYERS);  // layers are tested first
    display->layersOn = 1;
    EXPECT_EQ(Call("domove", {1}), ERR_SELECTMASK);
    display->outputKind = OUTPUTKIND_DISPLAY;
}

TEST_F(MoveLists, UndoTakesTheLevelthFrontmostLayerOfTheKind) {
    Ok("box", {0, 0, 4, 4, double(RED)});
    ShowBrush(1, WHITE, 30, 30);
    Ok("box", {10, 0, 4, 4, double(GREEN)});
    Ok("box", {20, 0, 4, 4, double(BLUE)});
    presented.clear();
    Ok("undo", {14, 0, 2});
    EXPECT_EQ(CountLayers(bgpic), 3);
    EXPECT_EQ(Composed(10, 0), 0u);
    EXPECT_EQ(Composed(0, 0), RED);
    EXPECT_EQ(Composed(20, 0), BLUE);
    EXPECT_EQ(presented.size(), 1u);

    // No such layer: nothing changes.
    presented.clear();
    Ok("undo", {14, 0, 5});
    Ok("undo", {OBJTYPE_BRUSH, 2});
    EXPECT_EQ(CountLayers(bgpic), 3);
    EXPECT_TRUE(presented.empty());

    // The brush by its id; without refresh the screen keeps it.
    Ok("undo", {OBJTYPE_BRUSH, 1, 1, 1});
    EXPECT_EQ(CountLayers(bgpic), 2);
    EXPECT_TRUE(presented.empty());

    vcAsyncDraw* draw = nullptr;
    ASSERT_EQ(AddAsyncDraw(ADF_FX, nullptr, nullptr, nullptr, nullptr, DrawsInto, bgpic->layers.tail, &draw), 0);
    EXPECT_EQ(Call("undo", {14}), ERR_REMADLAYER);
    Ok("addmove", {1, REMOVELAYER, 2});
    EXPECT_EQ(Call("domove", {1}), ERR_REMADLAYER);
    EXPECT_EQ(CountLayers(bgpic), 2);
    display->layersOn = 0;
    EXPECT_EQ(Call("undo", {14}), ERR_NOLAYERS);
    display->layersOn = 1;
}

}  // namespace
}  // namespace brushtest
