// Positions at the ends of the number range (what a position of NaN or of
// either infinity saturates to): every placing step keeps them saturated,
// whatever the anchor, and never computes a place past the range.
#include <cmath>
#include <limits>

#include "layers/layer_command_fixture.h"
#include "scene/layer_lookup.h"

namespace brushtest {
namespace {

class LayerFarPlaces : public LayerCommandTest {};

const double kInf = std::numeric_limits<double>::infinity();
const double kFar[] = {-2147483648.0, 2147483647.0, -kInf, kInf, std::nan(""), -2147483649.0, 2147483648.0};

TEST_F(LayerFarPlaces, LayersPlacedAtTheEndsStayThereThroughEveryMove) {
    Ok("createbrush", {1, 40, 30, double(0xFF0000)});
    for (double far : kFar) {
        for (bool onX : {true, false}) {
            SCOPED_TRACE(testing::Message() << far << (onX ? " as x" : " as y"));
            const double x = onX ? far : 5, y = onX ? 5 : far;
            Ok("displaybrush", {1, x, y, Options({{"anchorx", 1}, {"anchory", 1}})});
            Ok("displaybrushpart", {1, 0, 0, x, y, 20, 10, Options({{"anchorx", 0.5}, {"anchory", 0.5}})});
            for (int32_t layer : {1, 2}) {
                Ok("setlayeranchor", {layer, 0.5, 0.5});
                Ok("setlayeranchor", {layer, 1, 1});
                Ok("translatelayer", {layer, far, far});
                Ok("translatelayer", {layer, -far, -far});
                Ok("setlayerstyle", {layer, Options({{"anchorx", 0}, {"anchory", 1}})});
                Ok("setlayerstyle", {layer, Options({{"x", x}, {"y", y}, {"anchorx", 1}})});
                Ok("setlayerstyle", {layer, Options({{"translatex", far}, {"translatey", far}})});
                const vcLayerPlacement* p = GetLayerByIndex(bgpic, layer)->basePlacement;
                EXPECT_LE(p->originX, p->x);
                EXPECT_LE(p->originY, p->y);
            }
            Ok("freelayers", {});
        }
    }
}

// Without layers the picture goes straight to the output, moved by its
// anchor: nothing of it lands inside.
TEST_F(LayerFarPlaces, PicturesDrawnAtTheEndsWithoutLayersDrawNothing) {
    display->layersOn = 0;
    Ok("createbrush", {1, 40, 30, double(0xFF0000)});
    for (double far : kFar) {
        for (double anchor : {0.0, 0.5, 1.0}) {
            SCOPED_TRACE(testing::Message() << far << " anchor " << anchor);
            presented.clear();
            Ok("displaybrush", {1, 0, far, Options({{"anchorx", anchor}, {"anchory", anchor}})});
            Ok("displaybrush", {1, far, 0, Options({{"anchorx", anchor}, {"anchory", anchor}})});
            Ok("displaybrushpart", {1, 0, 0, far, far, 20, 10, Options({{"anchorx", anchor}, {"anchory", anchor}})});
        }
    }
    EXPECT_EQ(Box(display->backgroundBuffer, 0xFF0000), (std::vector<int32_t>{-1, -1, -1, -1}));
}

}  // namespace
}  // namespace brushtest
