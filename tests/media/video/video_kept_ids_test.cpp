// A video closed while a layer shows it lives on under an automatic id that
// GetLayerStyle reads; that id is no handle for the script: no other layer
// can be made to show the closed video through it.
#include "layers/layers_library.h"
#include "media/video/video_library_fixture.h"
#include "scene/layer_redraw.h"

namespace {

using videotest::ColorOf;
using videotest::VideoLibraryTest;

class VideoKeptIdTest : public VideoLibraryTest {
protected:
    void SetUp() override {
        VideoLibraryTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenLayersLibrary(L), 0);
        SetStackTop(L, 0);
        display->layersOn = 1;
    }
};

TEST_F(VideoKeptIdTest, AClosedVideoIsShownByNoOtherLayerThroughItsAutomaticId) {
    Ok("openvideo", {1, clip});
    Ok("displayvideoframe", {1, 4, 4, 0});
    Ok("openvideo", {2, clip});
    Ok("displayvideoframe", {2, 30, 4, 0});
    Ok("createbrush", {3, 8, 8, double(brushtest::RED)});
    Ok("displaybrush", {3, 4, 30});
    vcVideo* held = Video(1);
    Ok("closevideo", {1});
    ASSERT_EQ(Video(1), nullptr);

    Ok("getlayerstyle", {1});
    PushString(L, "id");
    GetTable(L, 1);
    ASSERT_EQ(GetUserData(L, -1), static_cast<void*>(held));
    const vctest::Arg k = vctest::Pointer{held};

    // A brush layer looks the id up as a brush; a video is never restyled
    // into a layer; a video layer takes no "id" and keeps its video.
    EXPECT_EQ(Call("setlayerstyle", {3, Fields({{"id", k}})}), ERR_FINDARRAY);
    EXPECT_EQ(Call("setlayerstyle", {3, Fields({{"type", double(OBJTYPE_VIDEO)}, {"id", k}})}), ERR_WRONGUSAGE);
    Ok("setlayerstyle", {2, Fields({{"id", k}})});
    EXPECT_EQ(GetLayerByIndex(bgpic, 2)->objectId, (vcObjectId{2, nullptr}));
    EXPECT_EQ(GetLayerByIndex(bgpic, 3)->objectId, (vcObjectId{3, nullptr}));
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Composed(4, 30), brushtest::RED);
}

}  // namespace
