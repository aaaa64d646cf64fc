// The indexes beside a layer list on a 320 x 256 picture (several grid
// cells): after every step of a session that makes, moves, reorders,
// renames, restyles, hides and removes a hundred layers of shared brushes,
// positions, names, shown objects, the layers over any rectangle or point,
// the cover test and the composed picture must answer as a walk of the
// list does; brushes freed while layers show them live exactly as long as
// a layer shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "brush/bgpic_create.h"
#include "core/text/encoding.h"
#include "layers/layer_command_fixture.h"
#include "scene/layer_area.h"
#include "scene/layer_grid.h"
#include "scene/layer_lookup.h"
#include "scene/layer_objects.h"
#include "scene/layer_redraw.h"

namespace brushtest {
namespace {

// Three showings of each brush give 120 layers, enough to spread over many places of the picture
// and to put several layers on one brush.
constexpr int32_t kWidth = 320, kHeight = 256, kBrushes = 40;

// The rectangle on screen, used as the reference for point lookups and the cover test. The check
// of CollectLayersOver uses GetLayerArea instead.
vcRect ScreenOf(const vcLayer* l) {
    const vcLayerPlacement* p = l->displayPlacement;
    return {p->screenX, p->screenY, p->screenWidth, p->screenHeight};
}

// A small sequence that looks random and is the same every run.
int32_t Spread(int32_t i, int32_t range) { return int32_t((uint32_t(i) * 2654435761u >> 7) % uint32_t(range)); }

// The linked list is taken as the truth. Each check works out its answer by a plain walk and
// compares it with what the indexed lookup returns, so an index that misses an update shows up
// right after the step that caused it.
class LayerIndexTest : public LayerCommandTest {
protected:
    void SetUp() override {
        LayerCommandTest::SetUp();
        // The display's buffers are released before a picture of this test's own size is created
        // and shown. CreateBGPic stores the new picture in bgpic, so all walks and lookups below
        // read its layer list.
        FreeDisplayBGBuffers(display);
        ASSERT_EQ(CreateBGPic(L, {0, reinterpret_cast<void*>(1)}, kWidth, kHeight, 0x102030, &bgpic), 0);
        ShowBGPic(bgpic);
        // Sides run from 8 to 47 pixels. The colour factor reaches 200, and 0x010203 * 200 =
        // 13210200 still fits in 24 bits, so each brush has a colour of its own and a wrong
        // stacking order can show in the composed pixels.
        for (int32_t n = 1; n <= kBrushes; ++n)
            Ok("createbrush", {n, 8 + Spread(n, 40), 8 + Spread(n + 7, 40), double(0x010203u * uint32_t(n * 5))});
    }

    // Back to front, so the layer at list position p is element p - 1. The pointers hold only
    // until a layer is removed; take a new walk after each change.
    std::vector<vcLayer*> Walk() {
        std::vector<vcLayer*> walked;
        for (vcLayer* l = bgpic->layers.head; l; l = l->next) walked.push_back(l);
        return walked;
    }
    // Every call draws into the same composition buffer. The pixels are copied out before
    // returning, so two ways of composing can be compared.
    std::vector<uint32_t> ComposeAll(uint32_t flags) {
        RedrawLayerArea(L, display, bgpic, display->compositionBuffer, 0, 0, kWidth, kHeight,
                        REDRAW_NOSPRITES | flags);
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) pixels.push_back(ReadMaskOrPixel(display->compositionBuffer, x, y, 0));
        return pixels;
    }

    // A failing ASSERT leaves only this function: the steps that follow still run and are checked.
    // The step text is added to the failure messages to tell which change broke the index.
    void ExpectIndexesMatchWalk(const std::string& step) {
        const std::vector<vcLayer*> walked = Walk();
        const int count = int(walked.size());
        // Comes first because the loops below use the count as the limit for positions.
        ASSERT_EQ(CountLayers(bgpic), count) << step;
        // Positions run from 1 to count; 0 and count + 1 have to give null.
        EXPECT_EQ(GetLayerByIndex(bgpic, 0), nullptr) << step;
        EXPECT_EQ(GetLayerByIndex(bgpic, count + 1), nullptr) << step;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(GetLayerByIndex(bgpic, i + 1), walked[size_t(i)]) << step << " position " << i + 1;
            EXPECT_EQ(GetLayerPosition(walked[size_t(i)]), i + 1) << step;
        }

        // Names, in other letter case too.
        for (int i = 0; i < 130; ++i) {
            for (const std::string& name : {"n" + std::to_string(i), "N" + std::to_string(i)}) {
                // The walk stops at the rearmost match; 0 means no layer has the name.
                int expected = 0;
                for (int k = 0; k < count && !expected; ++k)
                    if (walked[size_t(k)]->name && CompareNoCase(walked[size_t(k)]->name, name.c_str()) == 0)
                        expected = k + 1;
                EXPECT_EQ(FindLayerByName(bgpic, name.c_str()), expected) << step << " " << name;
            }
        }

        // Shown objects: brush numbers and the automatic ids of freed ones.
        std::vector<vcObjectId> ids;
        // Numbers 0 and kBrushes + 1 belong to no created brush and test the lookup's miss.
        for (int32_t n = 0; n <= kBrushes + 1; ++n) ids.push_back({n, nullptr});
        // A freed brush's layers carry an id with a pointer. Several layers may add the same id,
        // which only repeats a check.
        for (const vcLayer* l : walked)
            if (l->objectId.pointer) ids.push_back(l->objectId);
        for (const vcObjectId& id : ids) {
            // The rearmost layer of the object is expected. Layers showing part of a brush count
            // as well, although the lookup asks for OBJTYPE_BRUSH.
            vcLayer* expected = nullptr;
            for (vcLayer* l : walked)
                if (!expected && l->objectId == id &&
                    (l->objectType == OBJTYPE_BRUSH || l->objectType == OBJTYPE_BRUSHPART))
                    expected = l;
            // Fresh for each id, so a pointer from the previous lookup cannot pass for this one's
            // answer.
            vcLayer* found = nullptr;
            vcBGPic* owner = nullptr;
            EXPECT_EQ(FindLayerUsingObject(OBJTYPE_BRUSH, id, nullptr, &owner, &found), expected ? 1 : 0) << step;
            EXPECT_EQ(found, expected) << step << " brush " << id.number;
            if (expected) {
                EXPECT_EQ(owner, bgpic) << step;
            }
        }

        // The layers over rectangles of every size and place, beyond the
        // edges too: all whose area reaches in, back to front.
        std::vector<vcRect> rects;
        // Ten rows by eight columns, from -40 up to y = 293 and x = 331, so some rectangles lie
        // wholly outside the picture. Each place gets a single pixel and a 45 x 30 rectangle; with
        // the full picture that makes 161 queries.
        for (int32_t y = -40; y < kHeight + 40; y += 37)
            for (int32_t x = -40; x < kWidth + 40; x += 53) {
                rects.push_back({x, y, 1, 1});
                rects.push_back({x, y, 45, 30});
            }
        rects.push_back({0, 0, kWidth, kHeight});
        for (const vcRect& r : rects) {
            std::vector<vcLayer*> over;
            ASSERT_TRUE(CollectLayersOver(L, bgpic, r, true, &over)) << step;
            // Strictly rising positions prove two things: the order is back to front, and a layer
            // that lies in several grid cells is reported once.
            for (size_t k = 1; k < over.size(); ++k)
                EXPECT_LT(GetLayerPosition(over[k - 1]), GetLayerPosition(over[k])) << step;
            for (vcLayer* l : walked) {
                vcRect area;
                GetLayerArea(L, l, l->displayPlacement, &area.x, &area.y, &area.w, &area.h);
                const bool found = std::find(over.begin(), over.end(), l) != over.end();
                // The check goes one way: a layer that overlaps must be in the result, but extra
                // layers are allowed, since a grid cell can hold neighbours that do not reach the
                // rectangle.
                EXPECT_TRUE(found || !RectsOverlapWH(area, r))
                    << step << " layer " << GetLayerPosition(l) << " over " << r.x << "," << r.y;
            }
            // Only the single pixels go on to the point lookup.
            if (r.w != 1) continue;
            // GetLayerAtPos: the frontmost whose screen rectangle holds the point.
            int expected = 0;
            // Walks from the front, so the first hit is the frontmost. Hidden layers count here,
            // unlike in the cover test below.
            for (int k = count; k >= 1 && !expected; --k)
                if (RectsOverlapWH(ScreenOf(walked[size_t(k - 1)]), r)) expected = k;
            Ok("getlayeratpos", {r.x, r.y});
            EXPECT_EQ(Num(1), expected) << step << " at " << r.x << "," << r.y;
        }

        // Uncovered: no visible layer in front overlaps it.
        for (int i = 0; i < count; ++i) {
            int uncovered = 1;
            for (int k = i + 1; k < count; ++k) {
                const vcLayer* l = walked[size_t(k)];
                // Layers that are hidden or have pendingSelect set cover nothing.
                if (!l->hidden && !l->pendingSelect && RectsOverlapWH(ScreenOf(walked[size_t(i)]), ScreenOf(l)))
                    uncovered = 0;
            }
            EXPECT_EQ(IsLayerUncovered(bgpic, walked[size_t(i)]), uncovered) << step << " layer " << i + 1;
        }

        // The composed picture: through the grid, and by walking every layer
        // (unscaled, where the two placements are one).
        EXPECT_EQ(ComposeAll(REDRAW_BGPICTURE), ComposeAll(REDRAW_UNSCALED)) << step;

        // A freed brush lives while a layer shows it, and no longer.
        for (vcObjectHeader* h = GetBrushState()->brushList.head; h; h = h->next) {
            if (!static_cast<vcBrush*>(h)->deferredDelete) continue;
            bool shown = false;
            // Compared by full id, not by number: once a number is used again, the freed brush and
            // the new one are told apart only this way.
            for (const vcLayer* l : walked) shown = shown || l->objectId == GetObjectHeaderId(h);
            EXPECT_TRUE(shown) << step << " keeps a freed brush no layer shows";
        }
    }
};

// The steps build on each other: positions and names in one depend on all before it, so a step
// inserted or moved changes what the later ones act on.
TEST_F(LayerIndexTest, EveryLookupAnswersAsAWalkOfTheList) {
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"shown three times each, partly beyond the edges, every other one named",
         [&] {
             // Brush 1 is shown at i = 0, 40 and 80. x runs from -30 to 349 and y from -30 to 285,
             // so layers can hang over every edge. Even i are named, giving n0 to n118.
             for (int32_t i = 0; i < 3 * kBrushes; ++i) {
                 Ok("displaybrush", {1 + i % kBrushes, Spread(i, kWidth + 60) - 30, Spread(i + 99, kHeight + 60) - 30});
                 if (i % 2 == 0) Ok("setlayername", {0, "n" + std::to_string(i)});
             }
         }},
        {"inserted at the back, in the middle and at the front",
         [&] {
             // Position 1 is the back and 0 stands for the front.
             Ok("insertlayer", {1, OBJTYPE_BRUSH, 3, 10, 10});
             Ok("insertlayer", {60, OBJTYPE_BRUSH, 4, 200, 100});
             Ok("insertlayer", {0, OBJTYPE_BRUSH, 5, 300, 240});
         }},
        {"moved by commands",
         [&] {
             // Every fourth layer moves by up to 30 pixels across and 20 down, either way. The
             // next two lines move layers by other commands, since each route has to update the
             // grid.
             for (int32_t p = 1; p <= CountLayers(bgpic); p += 4) Ok("translatelayer", {p, Spread(p, 61) - 30, Spread(p, 41) - 20});
             Ok("showlayer", {"n10", 5, 5});
             Ok("setlayerstyle", {7, Fields({{"x", 150}, {"y", 120}})});
         }},
        {"reordered",
         [&] {
             Ok("swaplayers", {2, 90});
             Ok("setlayerzpos", {10, 70});
             Ok("setlayerzpos", {80, 3});
             Ok("layertofront", {"n20", 0});
             Ok("layertoback", {50, 1});
         }},
        {"names dropped, moved and used again in another letter case",
         [&] {
             // Dropping the name frees it for the next line. "N4" then blocks "n4", as names that
             // differ only in letter case are the same name.
             Ok("setlayername", {FindLayerByName(bgpic, "n4"), ""});
             Ok("setlayername", {11, "N4"});
             EXPECT_NE(Call("setlayername", {12, "n4"}), 0);
             // 121 is odd and above 118, so it clashes with no name given earlier.
             Ok("setlayername", {FindLayerByName(bgpic, "n8"), "n121"});
         }},
        {"hidden, given shadows and borders",
         [&] {
             Ok("hidelayer", {15});
             Ok("setlayershadow", {20, 1, double(0x80000000u), 4, 6, 3});
             Ok("setlayerborder", {30, 1, double(0xFF00FF), 3});
             // Layer 20 gets a border on top of its shadow and is then moved, so its enlarged area
             // has to follow it.
             Ok("setlayerborder", {20, 1, double(0x00FF00), 2});
             Ok("translatelayer", {20, 40, -25});
         }},
        {"brushes freed while layers show them",
         [&] {
             for (int32_t n = 1; n <= 10; ++n) Ok("freebrush", {n});
             // The number is given up at once although the brush lives on, so freeing it again
             // fails.
             EXPECT_NE(Call("freebrush", {1}), 0);
             int kept = 0;
             for (vcObjectHeader* h = GetBrushState()->brushList.head; h; h = h->next)
                 kept += static_cast<vcBrush*>(h)->deferredDelete != 0;
             // Each of the ten freed brushes is still shown by a layer, so all ten stay in the
             // list.
             EXPECT_EQ(kept, 10);
         }},
        {"brushes made again under the freed numbers and shown",
         [&] {
             for (int32_t n = 1; n <= 3; ++n) {
                 // The old brush of this number still exists under its automatic id. Lookups by
                 // number must now find the new brush's layer, and lookups by the old id the old
                 // ones.
                 Ok("createbrush", {n, 12, 12, double(0xFFFFFF)});
                 Ok("displaybrush", {n, 100 + n * 20, 50});
             }
         }},
        {"removed by name, by position and while the list is walked",
         [&] {
             Ok("removelayer", {"n30"});
             Ok("removelayer", {1});
             Ok("removelayer", {CountLayers(bgpic)});
             int k = 0;
             for (vcLayer* l = bgpic->layers.head; l;) {
                 // The successor is read first, because l may not be touched after its removal.
                 // The first, fourth, seventh layer and so on go.
                 vcLayer* next = l->next;
                 if (k++ % 3 == 0) RemoveLayerCore(L, l, 0);
                 l = next;
             }
         }},
        {"all removed", [&] { Ok("removelayers"); }},
    };
    for (const Step& s : steps) {
        // The lambdas run here, not when the table is built, so counts and names looked up inside
        // them reflect all earlier steps.
        s.run();
        ExpectIndexesMatchWalk(s.what);
    }
    // No layer is left to keep a freed brush.
    for (vcObjectHeader* h = GetBrushState()->brushList.head; h; h = h->next)
        EXPECT_FALSE(static_cast<vcBrush*>(h)->deferredDelete);
}

// The list keeps the last position it found: right after each change, the
// position looked up just before and the one after it name the layers a
// walk finds there now.
TEST_F(LayerIndexTest, PositionsLookedUpRightAfterAChangeNameTheLayersNowThere) {
    // Eight layers of eight different brushes; a lookup that returns a neighbour gives a different
    // pointer and fails.
    for (int32_t i = 0; i < 8; ++i) Ok("displaybrush", {1 + i, 20 * i, 10});
    struct Step {
        const char* what;
        int position;
        std::function<void()> change;
    };
    // The position column is worked out while the table is built, with eight layers:
    // CountLayers(bgpic) - 1 is 7 and CountLayers(bgpic) is 8 throughout. Calls inside the lambdas
    // count at the time of the change. By the step that removes the front, seven layers are left,
    // so position 7 is the very layer that goes.
    const Step steps[] = {
        {"one inserted before it", 4, [&] { Ok("insertlayer", {2, OBJTYPE_BRUSH, 3, 10, 10}); }},
        {"it removed", 4, [&] { Ok("removelayer", {4}); }},
        {"the one before it removed", 5, [&] { Ok("removelayer", {2}); }},
        {"swapped with the front", 3, [&] { Ok("swaplayers", {3, CountLayers(bgpic)}); }},
        {"moved back", 6, [&] { Ok("setlayerzpos", {6, 1}); }},
        {"the front removed", CountLayers(bgpic) - 1, [&] { Ok("removelayer", {CountLayers(bgpic)}); }},
        {"one added at the front", CountLayers(bgpic), [&] { Ok("displaybrush", {9, 5, 5}); }},
        {"all removed", 1, [&] { Ok("removelayers"); }},
        {"shown again", 1, [&] { Ok("displaybrush", {2, 0, 0}); }},
    };
    for (const Step& s : steps) {
        // The result is dropped on purpose: the call only makes the list remember this position
        // before the change.
        GetLayerByIndex(bgpic, s.position);
        s.change();
        const std::vector<vcLayer*> walked = Walk();
        // Asks around the remembered position in both directions. s.position + 1 comes twice, once
        // reached from the position before it and once from two before it, so that a stale memory
        // is met from either side.
        for (int p : {s.position, s.position + 1, s.position - 1, s.position + 1, s.position + 2}) {
            // Positions below 1 or past the end have to give null, as after the removal of all
            // layers.
            vcLayer* expected = p >= 1 && p <= int(walked.size()) ? walked[size_t(p - 1)] : nullptr;
            EXPECT_EQ(GetLayerByIndex(bgpic, p), expected) << s.what << ", position " << p;
        }
    }
}

}  // namespace
}  // namespace brushtest
