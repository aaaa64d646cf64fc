// Clip regions that layers are clipped by, freed while the layers stay.
#include "display/graphics/clip_regions.h"

#include "brush/brush_constants.h"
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

}  // namespace
}  // namespace brushtest
