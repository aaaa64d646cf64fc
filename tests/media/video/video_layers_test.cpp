// Videos in layers: one picture as a layer (DisplayVideoFrame, InsertLayer),
// playback into a layer ("uselayer"), closing a video that layers still
// show (and what its end event names then), and a placeholder that cannot
// be made.
#include "brush/display_object.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/system_events.h"
#include "display/events/event_library.h"
#include "display/graphics/attributes.h"
#include "layers/layer_order_commands.h"
#include "media/anim/anim_list.h"
#include "media/audio/audio_engine.h"
#include "media/video/video_library_fixture.h"
#include "scene/layer_objects.h"
#include "scene/layer_redraw.h"
#include "scene/scene_services.h"

namespace {

using videotest::ColorOf;
using videotest::VideoLibraryTest;

class VideoLayerTest : public VideoLibraryTest {
protected:
    void SetUp() override {
        VideoLibraryTest::SetUp();
        display->layersOn = 1;
    }
    void TearDown() override {
        FailHostAllocationAt(0);
        VideoLibraryTest::TearDown();
    }
    uint32_t ComposedAt(int32_t x, int32_t y) {
        RedrawDisplayRect(L, 0, 0, 64, 64, 0);
        return Composed(x, y);
    }
    size_t VideoCount() {
        size_t n = 0;
        for (vcVideo* v = FirstVideo(); v; v = NextVideo(v)) ++n;
        return n;
    }
    // As the layer commands remove one: its playback stops.
    void RemoveLayer(int position) {
        RemoveLayerCore(L, GetLayerByIndex(bgpic, position), 0, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    }
    vctest::Arg UseLayer() {
        return Table([&] { Field("uselayer", 1); });
    }
};

TEST_F(VideoLayerTest, OnePictureBecomesALayerAndAShownVideoGivesTheNextLayerACopy) {
    Ok("openvideo", {1, clip});
    Ok("displayvideoframe", {1, 8, 4, 0});
    ASSERT_EQ(CountLayers(bgpic), 1);
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    EXPECT_EQ(layer->objectType, OBJTYPE_VIDEO);
    // At the start the second picture, at the source size.
    EXPECT_EQ(ComposedAt(8, 4), ColorOf(1));
    EXPECT_EQ(Composed(8 + 15, 4 + 7), ColorOf(1));
    EXPECT_EQ(Composed(7, 4), 0u);
    EXPECT_EQ(Composed(8 + 16, 4), 0u);
    EXPECT_EQ(Video(1)->state, uint32_t(VIDEOSTATE_STOPPED));
    EXPECT_EQ(Video(1)->inLayer, 1u);
    EXPECT_EQ(PlayerOf(1)->layer, layer);
    EXPECT_EQ(Call("getvideoframe", {5, 1, 1}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("playvideo", {1}), ERR_DBVIDEOLAYER);
    // Shown already: the second layer plays a private copy.
    Ok("displayvideoframe", {1, 30, 30, 0});
    EXPECT_EQ(CountLayers(bgpic), 2);
    EXPECT_EQ(VideoCount(), 2u);
    EXPECT_EQ(ComposedAt(30, 30), ColorOf(1));
    // Removing the layers lets go of the copy and of the video's hold.
    RemoveLayer(2);
    RemoveLayer(1);
    EXPECT_EQ(VideoCount(), 1u);
    EXPECT_EQ(PlayerOf(1)->layer, nullptr);
    EXPECT_EQ(Video(1)->inLayer, 0u);
    Ok("seekvideo", {1, 200});
    Ok("getvideoframe", {5, 1, 1});
}

TEST_F(VideoLayerTest, RefusedPictures) {
    Ok("openvideo", {1, clip});
    EXPECT_EQ(Call("displayvideoframe", {1, 0, 0, 1000}), ERR_SEEKRANGE);
    EXPECT_EQ(Call("displayvideoframe", {9, 0, 0, 0}), ERR_FINDVIDEO);
    Video(1)->seekable = 0;
    EXPECT_EQ(Call("displayvideoframe", {1, 0, 0, 200}), ERR_SEEKFORMAT);
    display->layersOn = 0;
    EXPECT_EQ(Call("displayvideoframe", {1, 0, 0, 0}), ERR_NOLAYERS);
    EXPECT_EQ(CountLayers(bgpic), 0);
}

TEST_F(VideoLayerTest, InsertLayerPutsAVideoPictureAtItsPosition) {
    Ok("openvideo", {1, clip});
    Ok("openvideo", {2, clip});
    Ok("displayvideoframe", {1, 0, 0, 0});
    vcLayer* inserted = nullptr;
    ASSERT_EQ(InsertLayerCore(L, 1, OBJTYPE_VIDEO, {2, nullptr}, 40, 40, 0, 0, &inserted), 0);
    ASSERT_EQ(CountLayers(bgpic), 2);
    EXPECT_EQ(GetLayerByIndex(bgpic, 1), inserted);
    EXPECT_EQ(inserted->objectId, (vcObjectId{2, nullptr}));
    EXPECT_EQ(ComposedAt(40, 40), ColorOf(1));
    EXPECT_EQ(InsertLayerCore(L, 1, OBJTYPE_VIDEO, {7, nullptr}, 0, 0, 0, 0, nullptr), ERR_FINDVIDEO);
}

TEST_F(VideoLayerTest, PlaybackIntoALayerAndClosingWhileTheLayerShowsIt) {
    Ok("openvideo", {1, clip});
    Ok("playvideo", {1, 4, 4, UseLayer()});
    ASSERT_EQ(CountLayers(bgpic), 1);
    EXPECT_EQ(Video(1)->state, uint32_t(VIDEOSTATE_PLAYING));
    EXPECT_EQ(Video(1)->inLayer, 1u);
    // The black placeholder, then the first picture.
    EXPECT_EQ(ComposedAt(4, 4), 0u);
    ASSERT_TRUE(videotest::WaitFor([&] {
        LockMutex(display->displayLock);
        const bool queued = display->pendingFrames != nullptr;
        UnlockMutex(display->displayLock);
        return queued;
    }));
    ASSERT_EQ(PresentPendingVideoFrames(L), 0);
    EXPECT_EQ(ComposedAt(4, 4), ColorOf(0));
    EXPECT_EQ(Call("setvideosize", {1, 8, 8}), ERR_VIDLAYERFUNC);
    // Closed, the video plays on in its layer until the layer goes.
    Ok("closevideo", {1});
    EXPECT_EQ(Video(1), nullptr);
    ASSERT_EQ(VideoCount(), 1u);
    EXPECT_EQ(FirstVideo()->state, uint32_t(VIDEOSTATE_PLAYING));
    EXPECT_EQ(decoder.closeCount.load(), 0);
    RemoveLayer(1);
    EXPECT_EQ(VideoCount(), 0u);
    EXPECT_EQ(decoder.closeCount.load(), 1);
}

// A video closed while its layer plays it goes on in that layer under its
// automatic id: every new picture rebuilds the layer from the held record,
// also when the script opened another video onto the freed id meanwhile.
TEST_F(VideoLayerTest, AClosedVideoPlaysOnInItsLayer) {
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "another video opened onto the id" : "closed only");
        clock.Set(videotest::kStart);
        Ok("openvideo", {1, clip});
        Ok("playvideo", {1, 4, 4, UseLayer()});
        vcVideo* played = Video(1);
        ASSERT_TRUE(WaitForPendingFrame());
        ASSERT_EQ(PresentPendingVideoFrames(L), 0);
        ASSERT_EQ(ComposedAt(4, 4), ColorOf(0));
        // The player holds every packet before another open starts the
        // test's decoder over.
        ASSERT_TRUE(videotest::WaitFor([&] { return decoder.next.load() == decoder.frames.size(); }));
        Ok("closevideo", {1});
        if (reopened) Ok("openvideo", {1, clip});
        // Played to its end, its pictures taken as the main thread takes them.
        ASSERT_TRUE(videotest::WaitFor([&] {
            EXPECT_EQ(PresentPendingVideoFrames(L), 0);
            clock.Advance(0.05);
            return played->state.load() == VIDEOSTATE_ENDED;
        }));
        EXPECT_EQ(PresentPendingVideoFrames(L), 0);
        EXPECT_NE(ComposedAt(4, 4), ColorOf(0));
        ASSERT_EQ(CountLayers(bgpic), 1);
        vcLayer* layer = GetLayerByIndex(bgpic, 1);
        EXPECT_EQ(layer->objectId, (vcObjectId{0, played}));
        EXPECT_EQ(GetVideoPlayerRecord(static_cast<vcVideoHandle*>(played->player))->layer, layer);
        if (reopened) {
            // The new video 1 is untouched by the old one's pictures.
            ASSERT_NE(Video(1, 0), nullptr);
            EXPECT_NE(Video(1, 0), played);
            EXPECT_EQ(Video(1, 0)->state, uint32_t(VIDEOSTATE_STOPPED));
            EXPECT_EQ(Video(1, 0)->inLayer, 0u);
            EXPECT_EQ(PlayerOf(1)->layer, nullptr);
        }
        // The layer going lets go of the closed video, and only of it.
        RemoveLayer(1);
        EXPECT_EQ(VideoCount(), reopened ? 1u : 0u);
        if (reopened) Ok("closevideo", {1});
        FreePendingVideoFrames(display);
    }
}

// What a layer's rebuild may do: the layer going frees its video (its
// player with it) before the new layer is reported.
vcState* gClosingState = nullptr;
int gRebuilds = 0;
vcErrorCode RebuildClosingEverything(vcState* L, vcDisplay*, vcLayer** layer, vcBitMap* image) {
    ++gRebuilds;
    FreeColorBitMap(image);
    vcBGPic* bgpic = FindBGPicOfLayer(*layer);
    while (vcLayer* l = bgpic->layers.head)
        RemoveLayerCore(L, l, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    while (vcVideo* v = FirstVideo()) DeleteVideoObject(gClosingState, GetObjectHeaderId(v));
    *layer = nullptr;
    return 0;
}

// A player freed while its picture is presented: the rebuild reports the
// new layer into the caller's word, never into the freed player.
TEST_F(VideoLayerTest, APlayerFreedWhileItsPictureIsPresentedIsNotWrittenTo) {
    Ok("openvideo", {1, clip});
    Ok("playvideo", {1, 0, 0, UseLayer()});
    ASSERT_TRUE(WaitForPendingFrame());
    vcLayerOperations* ops = GetLayerOperations();
    const auto saved = ops->rebuildInPlace;
    ops->rebuildInPlace = RebuildClosingEverything;
    gClosingState = L;
    gRebuilds = 0;
    EXPECT_EQ(PresentPendingVideoFrames(L), 0);
    ops->rebuildInPlace = saved;
    EXPECT_EQ(gRebuilds, 1);
    EXPECT_EQ(VideoCount(), 0u);
    EXPECT_EQ(display->pendingFrames, nullptr);
}

// A closed video's end event never names the id the script freed: one
// queued before the close goes with it, and a video that a layer plays on
// names its own automatic id from the close on.
TEST_F(VideoLayerTest, AClosedVideosEndNeverNamesItsOldId) {
    struct Case {
        const char* name;
        bool inLayer, closedFirst;
    };
    const Case cases[] = {
        {"ended, then closed", false, false},
        {"ended in a layer, then closed", true, false},
        {"closed while a layer plays it, then ended", true, true},
    };
    uint32_t kind = 0, value = 0, count = 0;
    vcObjectId id{};
    SetSoundHandlerFlag("onvideoend", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (GetSystemEvent(&kind, &id, &value, &count)) {
        }
        clock.Set(videotest::kStart);
        Ok("openvideo", {1, clip});
        if (c.inLayer) {
            Ok("playvideo", {1, 4, 4, UseLayer()});
        } else {
            Ok("playvideo", {1});
        }
        vcVideo* v = Video(1);
        ASSERT_NE(v, nullptr);
        if (c.closedFirst) Ok("closevideo", {1});
        // Played to its end, its pictures taken as the main thread takes them.
        ASSERT_TRUE(videotest::WaitFor([&] {
            EXPECT_EQ(PresentPendingVideoFrames(L), 0);
            clock.Advance(0.05);
            return v->state.load() == VIDEOSTATE_ENDED;
        }));
        // The end is posted under the list lock, with the state.
        LockMutex(GetVideoListState()->videoListLock);
        UnlockMutex(GetVideoListState()->videoListLock);
        if (!c.closedFirst) Ok("closevideo", {1});
        std::vector<vcObjectId> named;
        while (GetSystemEvent(&kind, &id, &value, &count)) named.push_back(id);
        const std::vector<vcObjectId> expected =
            c.closedFirst ? std::vector<vcObjectId>{vcObjectId{0, v}} : std::vector<vcObjectId>{};
        EXPECT_EQ(named, expected);
        if (c.inLayer) RemoveLayer(1);
        EXPECT_EQ(VideoCount(), 0u);
    }
    SetSoundHandlerFlag("onvideoend", 0);
}

// Holders of a video or an anim × the script letting go of it (closed or
// freed, or another object opened onto its id): a layer that goes on
// showing it keeps the record until it goes, anything else lets go at once.
// Each cell ends with pictures presented, the whole display drawn and the
// layers removed, reading nothing freed.
TEST_F(VideoLayerTest, EveryHolderLetsGoOfWhatTheScriptCloses) {
    enum class Holder { PlayingLayer, StillLayer, QueuedFrame, AnimLayer };
    struct Case {
        const char* name;
        Holder holder;
        bool replaced;  // another object opened onto the id
    };
    const Case cases[] = {
        {"video playing in a layer, closed", Holder::PlayingLayer, false},
        {"video playing in a layer, replaced", Holder::PlayingLayer, true},
        {"video shown as a still layer, closed", Holder::StillLayer, false},
        {"video shown as a still layer, replaced", Holder::StillLayer, true},
        {"video with a picture queued, closed", Holder::QueuedFrame, false},
        {"video with a picture queued, replaced", Holder::QueuedFrame, true},
        {"anim shown in a layer, freed", Holder::AnimLayer, false},
        {"anim shown in a layer, replaced", Holder::AnimLayer, true},
    };
    constexpr uint32_t kAnimColour = 0xFF0000, kOtherAnimColour = 0x0000FF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.Set(videotest::kStart);
        const bool video = c.holder != Holder::AnimLayer;
        switch (c.holder) {
        case Holder::PlayingLayer:
            Ok("openvideo", {1, clip});
            Ok("playvideo", {1, 4, 4, UseLayer()});
            break;
        case Holder::StillLayer:
            Ok("openvideo", {1, clip});
            Ok("displayvideoframe", {1, 4, 4, 0});
            break;
        case Holder::QueuedFrame:
            Ok("openvideo", {1, clip});
            Ok("playvideo", {1, 4, 4});
            break;
        case Holder::AnimLayer:
            brushtest::MakeTestAnim({1, nullptr}, 4, 4, {kAnimColour});
            ASSERT_EQ(DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = {1, nullptr}, .x = 4, .y = 4}),
                      0);
            break;
        }
        if (c.holder == Holder::PlayingLayer || c.holder == Holder::QueuedFrame) {
            ASSERT_TRUE(WaitForPendingFrame());
            // Every packet read before another open starts the decoder over.
            ASSERT_TRUE(videotest::WaitFor([&] { return decoder.next.load() == decoder.frames.size(); }));
        }

        if (video) {
            Ok("closevideo", {1});
            if (c.replaced) Ok("openvideo", {1, clip});
        } else {
            ASSERT_EQ(DeleteAnim(L, {1, nullptr}, 1), 0);
            if (c.replaced) brushtest::MakeTestAnim({1, nullptr}, 4, 4, {kOtherAnimColour});
        }

        EXPECT_EQ(PresentPendingVideoFrames(L), 0);
        const bool layered = c.holder != Holder::QueuedFrame;
        EXPECT_EQ(CountLayers(bgpic), layered ? 1 : 0);
        EXPECT_EQ(display->pendingFrames, nullptr);
        uint32_t shown = ColorOf(1);  // the still picture: the second one
        if (c.holder == Holder::PlayingLayer) shown = ColorOf(0);
        if (c.holder == Holder::QueuedFrame) shown = 0;
        if (c.holder == Holder::AnimLayer) shown = kAnimColour;
        EXPECT_EQ(ComposedAt(4, 4), shown);
        if (c.holder == Holder::PlayingLayer) {
            // The next pictures reach the layer.
            EXPECT_TRUE(videotest::WaitFor([&] {
                EXPECT_EQ(PresentPendingVideoFrames(L), 0);
                clock.Advance(0.05);
                return ComposedAt(4, 4) != ColorOf(0);
            }));
        }

        if (layered) RemoveLayer(1);
        EXPECT_EQ(ComposedAt(4, 4), 0u);
        const size_t left = c.replaced ? 1 : 0;
        if (video) {
            EXPECT_EQ(VideoCount(), left);
            if (c.replaced) Ok("closevideo", {1});
        } else {
            size_t anims = 0;
            for (vcObjectHeader* h = GetAnimState()->animList.head; h; h = h->next) ++anims;
            EXPECT_EQ(anims, left);
            FreeAllAnims(L);
        }
        FreePendingVideoFrames(display);
    }
}

// A video closed while its layer plays it is no longer the script's: no
// lookup or count finds it; its end is still told under its automatic id.
TEST_F(VideoLayerTest, AClosedVideoItsLayerPlaysIsGoneForTheScriptButEnds) {
    PushValue(L, VM_GLOBALSINDEX);
    ASSERT_EQ(OpenEventLibrary(L), 0);
    SetStackTop(L, 0);
    Ok("openvideo", {1, clip});
    Ok("playvideo", {1, 4, 4, UseLayer()});
    vcVideo* v = Video(1);
    ASSERT_NE(v, nullptr);
    Ok("closevideo", {1});
    ASSERT_EQ(VideoCount(), 1u);
    EXPECT_EQ(FindObject(OBJTYPE_VIDEO, {0, v}), nullptr);
    EXPECT_EQ(CountObjectsOfType(OBJTYPE_VIDEO), 0);
    EXPECT_EQ(GetObjectTypeByPointer(v), -1);
    EXPECT_EQ(Call("getattribute", {OBJTYPE_VIDEO, vctest::Pointer{v}, ATTRWIDTH}), ERR_FINDARRAY);

    std::vector<void*> heard;
    auto handler = Native([&](vcState* S) {
        PushString(S, "id");
        GetTable(S, 1);
        heard.push_back(GetUserData(S, -1));
        SetStackTop(S, 1);
        return 0;
    });
    Ok("installeventhandler", {Fields({{"onvideoend", handler}})});
    uint32_t kind = 0, value = 0, count = 0;
    vcObjectId id{};
    while (GetSystemEvent(&kind, &id, &value, &count)) {
    }
    PostSystemEvent(SYSEVENT_VIDEOEND, {0, v}, 0, 1, 0, 0);
    Ok("checkevent");
    EXPECT_EQ(heard, std::vector<void*>{v});
    Ok("installeventhandler", {Fields({{"onvideoend", 0}})});
    RemoveLayer(1);
    EXPECT_EQ(VideoCount(), 0u);
}

TEST_F(VideoLayerTest, APlaceholderThatCannotBeMadeLeavesTheVideoStopped) {
    Ok("openvideo", {1, clip});
    struct Case {
        int64_t failingAllocation;
        vcErrorCode error;
    };
    const Case cases[] = {{1, ERR_BITMAP}, {2, ERR_MEM}};
    for (const Case& c : cases) {
        FailHostAllocationAt(c.failingAllocation);
        EXPECT_EQ(Call("playvideo", {1, 0, 0, UseLayer()}), c.error) << c.failingAllocation;
        FailHostAllocationAt(0);
        EXPECT_EQ(Video(1)->state, uint32_t(VIDEOSTATE_STOPPED)) << c.failingAllocation;
        EXPECT_EQ(Video(1)->inLayer, 0u);
        EXPECT_EQ(Video(1)->display, nullptr);
        EXPECT_EQ(CountLayers(bgpic), 0);
    }
    Ok("playvideo", {1, 0, 0, UseLayer()});
    EXPECT_EQ(CountLayers(bgpic), 1);
}

}  // namespace
