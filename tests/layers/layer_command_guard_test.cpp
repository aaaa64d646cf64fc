// Layer commands refuse to run while drawing goes to an off-screen picture
// or while the display's layers are off; under SelectBGPic they work on the
// selected picture's layers.
#include "layers/layer_command_guard.h"

#include <functional>

#include "brush/brush_constants.h"
#include "layers/layer_command_fixture.h"
#include "scene/output_selection.h"

namespace brushtest {
namespace {

// Calls layer commands while different outputs are selected and compares the result with what that
// output should give. The first test walks a table: each entry selects an output, layerexists is
// called by name, and endselect ends the selection before the next entry. The second calls
// CheckLayerCommand directly and looks at the display and picture it hands back. Both change
// shared display state by hand and restore it at the end.
class LayerCommandGuard : public LayerCommandTest {};

TEST_F(LayerCommandGuard, OffScreenOutputsAndLayersOffAreRefused) {
    ShowBrush(1, RED, 0, 0);
    Ok("setlayername", {1, "one"});
    MakeTestAnim({2, nullptr}, 4, 4, {RED, RED});
    Ok("createbrush", {3, 8, 8, 0.0});
    struct Case {
        const char* what;
        // Held as a callable so that building the table selects nothing; each selection is made
        // only when its own case runs.
        std::function<vcErrorCode()> select;
        vcErrorCode want;
    } cases[] = {
        {"brush", [&] { return Call("selectbrush", {3}); }, ERR_SELECTBRUSH},
        {"anim frame",
         [&] { return SelectOutputTarget(L, OBJTYPE_ANIM, {2, nullptr}, OUTPUTKIND_BRUSH, 1, 0, 0); },
         ERR_SELECTANIM},
        {"layer", [&] { return SelectOutputTarget(L, OBJTYPE_LAYER, {1, nullptr}, OUTPUTKIND_BRUSH, 0, 0, 0); },
         ERR_SELECTBRUSH},
        {"mask", [&] { return Call("selectmask", {3}); }, ERR_SELECTMASK},
        {"alpha channel", [&] { return Call("selectalphachannel", {3}); }, ERR_SELECTALPHACHANNEL},
        {"bgpic layers", [&] { return Call("selectbgpic", {Nil{}}); }, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.select(), 0) << c.what;
        EXPECT_EQ(Call("layerexists", {"one"}), c.want) << c.what;
        // Only a call that succeeded leaves a result to read, and there layer "one" must still be
        // found.
        if (!c.want) {
            EXPECT_EQ(Num(1), 1) << c.what;
        }
        Ok("endselect");
    }
    display->layersOn = 0;
    EXPECT_EQ(Call("layerexists", {"one"}), ERR_NOLAYERS);
    // The output check comes first.
    ASSERT_EQ(Call("selectbrush", {3}), 0);
    EXPECT_EQ(Call("layerexists", {"one"}), ERR_SELECTBRUSH);
    Ok("endselect");
    display->layersOn = 1;
}

TEST_F(LayerCommandGuard, TheTargetIsTheSelectedPicturesList) {
    ShowBrush(1, RED, 0, 0);
    vcDisplay* d = nullptr;
    vcBGPic* target = nullptr;
    ASSERT_EQ(CheckLayerCommand(&d, &target), 0);
    EXPECT_EQ(d, display);
    EXPECT_EQ(target, bgpic);
    vcBGPic* other = nullptr;
    ASSERT_EQ(CreateBGPic(L, {2, nullptr}, 32, 32, 0, &other), 0);
    ASSERT_EQ(Call("selectbgpic", {2}), 0);
    // The display result is optional: a null pointer in its place must not make the check fail.
    ASSERT_EQ(CheckLayerCommand(nullptr, &target), 0);
    EXPECT_EQ(target, other);
    Ok("endselect");
    // With no current display the check fails, although the display object itself still exists.
    GetDisplayListState()->currentDisplay = nullptr;
    EXPECT_EQ(CheckLayerCommand(&d, &target), ERR_FINDDISPLAY);
    GetDisplayListState()->currentDisplay = display;
}

}  // namespace
}  // namespace brushtest
