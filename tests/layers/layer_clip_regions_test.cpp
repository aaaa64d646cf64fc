// Clip regions that layers are clipped by, freed while the layers stay.
#include "display/graphics/clip_regions.h"

#include <functional>

#include "brush/brush_constants.h"
#include "display/graphics/graphics_library.h"
#include "layers/layer_command_fixture.h"
#include "scene/layer_list.h"
#include "surface/clip_region.h"

namespace brushtest {
namespace {

enum { CLIP_BOX = 14 };

class LayerClipRegions : public LayerCommandTest {};

TEST_F(LayerClipRegions, FreeingEveryRegionLeavesNoLayerClippedByOne) {
    vcLayer* clipped = ShowBrush(1, RED, 0, 0);
    vcLayer* plain = ShowBrush(2, RED, 20, 0);
    Ok("createclipregion", {1, CLIP_BOX, 0, 0, 5, 5});
    Ok("setlayerstyle", {1, Fields({{"clipregion", 1}})});
    ASSERT_NE(clipped->basePlacement, nullptr);
    ASSERT_NE(clipped->basePlacement->clipRegion, nullptr);
    FreeAllClipRegions(L);
    for (const vcLayer* l : {clipped, plain}) {
        for (const vcLayerPlacement* p : {l->basePlacement, l->renderedPlacement, l->displayPlacement}) {
            if (p) {
                EXPECT_EQ(p->clipRegion, nullptr);
            }
        }
    }
}

// A region the script freed while layers clip with it goes as soon as the
// last of them lets go, whichever way it does.
TEST_F(LayerClipRegions, AFreedRegionGoesWithTheLastLayerClippedByIt) {
    struct Case {
        const char* name;
        bool box;  // a shape layer made through the region, else a brush layer restyled onto it
        std::function<void(LayerCommandTest*)> letGo;
    };
    const Case cases[] = {
        {"a shape layer removed", true, [](LayerCommandTest* t) { t->Ok("removelayer", {1}); }},
        {"a brush layer removed", false, [](LayerCommandTest* t) { t->Ok("removelayer", {1}); }},
        {"restyled without a region", false,
         [](LayerCommandTest* t) { t->Ok("setlayerstyle", {1, t->Fields({{"clipregion", -1}})}); }},
        {"restyled onto another region", false,
         [](LayerCommandTest* t) { t->Ok("setlayerstyle", {1, t->Fields({{"clipregion", 2}})}); }},
    };
    // The list's records, kept ones included.
    auto Records = [] {
        int n = 0;
        for (const vcObjectHeader* h = GetGraphicsLibState()->clipRegionList.head; h; h = h->next) ++n;
        return n;
    };
    for (const Case& c : cases) {
        Ok("createclipregion", {1, CLIP_BOX, 0, 0, 5, 5});
        Ok("createclipregion", {2, CLIP_BOX, 0, 0, 6, 6});
        if (c.box) {
            Ok("setclipregion", {1});
            Ok("box", {0, 0, 10, 10, double(RED)});
            Ok("setclipregion", {-1});
        } else {
            ShowBrush(1, RED, 0, 0);
            Ok("setlayerstyle", {1, Fields({{"clipregion", 1}})});
        }
        Ok("freeclipregion", {1});
        EXPECT_EQ(CountObjectsOfType(OBJTYPE_CLIPREGION), 1) << c.name;  // gone for the script
        EXPECT_EQ(Records(), 2) << c.name;                                // kept for the layer
        c.letGo(this);
        EXPECT_EQ(Records(), 1) << c.name;
        Ok("removelayers", {});
        Ok("freeclipregion", {2});
    }
}

}  // namespace
}  // namespace brushtest
