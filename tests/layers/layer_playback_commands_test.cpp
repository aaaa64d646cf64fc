// The media behind a layer: a CDXL video played in a layer and driven
// through its layer, and the frames of an anim layer changed in the
// layer's own copy.
#include "layers/layer_playback_commands.h"

#include "brush/brush_constants.h"
#include "brush/display_object.h"
#include "core/applet/applet.h"
#include "core/applet/applet_version.h"
#include "layers/layer_command_fixture.h"
#include "layers/layer_globals.h"
#include "layers/layers_library.h"
#include "layers/transition/transition_commands.h"
#include "media/video/video_library_fixture.h"
#include "support/cdxl_writer.h"
#include "support/heap_in_use.h"

namespace {

using vctest::Nil;

// The video library's session with the layers on, and a CDXL clip of four
// 16 x 8 frames.
class VideoLayers : public videotest::VideoLibraryTest {
protected:
    void SetUp() override {
        VideoLibraryTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenLayersLibrary(L), 0);
        SetStackTop(L, 0);
        display->layersOn = 1;
        display->outputKind = OUTPUTKIND_DISPLAY;
        vctest::CdxlSpec spec;
        spec.width = 16;
        spec.height = 8;
        for (int n = 0; n < 4; ++n) {
            vctest::CdxlFrame f;
            f.palette = {0x0000, uint16_t(0x0F00 >> (4 * n % 12))};
            f.pixels.assign(16 * 8, 1);
            spec.frames.push_back(f);
        }
        cdxl = Path("clip.cdxl");
        graphicstest::WriteFileBytes(cdxl, vctest::CdxlFile(spec));
    }
    void TearDown() override {
        VideoLibraryTest::TearDown();
        FreeLayerGlobals(L);
    }
    uint32_t State() { return Video(1)->state; }
    std::string cdxl;
};

TEST_F(VideoLayers, TheLayerCommandsDriveTheVideoOfAVideoLayer) {
    Ok("createbrush", {5, 4, 4, 0xFF0000});
    Ok("displaybrush", {5, 40, 40});
    Ok("openvideo", {1, cdxl});
    // A VIDEO layer showing a black first picture, as a frame drawn into a
    // layer leaves it; PlayLayer starts the video in it.
    const vcObjectId id{1, nullptr};
    vcLayer* layer = nullptr;
    ASSERT_EQ(CreateImageLayer(L, OBJTYPE_VIDEO, &id, 0, 0, 0, 0, 16, 8, nullptr, nullptr,
                               AllocColorBitMap(16, 8, 0, nullptr), nullptr, nullptr, -1, LAYERADD_QUIET, &layer),
              0);
    ASSERT_EQ(CountLayers(bgpic), 2);
    ASSERT_EQ(GetLayerByIndex(bgpic, 2), layer);
    EXPECT_EQ(State(), uint32_t(VIDEOSTATE_STOPPED));
    Ok("playlayer", {2});
    EXPECT_EQ(State(), uint32_t(VIDEOSTATE_PLAYING));
    EXPECT_EQ(Video(1)->inLayer, 1u);
    EXPECT_EQ(PlayerOf(1)->layer, layer);

    struct Step {
        const char* command;
        std::vector<vctest::Arg> args;
        vcErrorCode result;
        uint32_t state;
    };
    const Step steps[] = {
        {"pauselayer", {2}, 0, VIDEOSTATE_PAUSED},
        {"pauselayer", {2}, ERR_VIDNOTPLAYING, VIDEOSTATE_PAUSED},
        {"resumelayer", {2}, 0, VIDEOSTATE_PLAYING},
        {"seeklayer", {2, double(Video(1)->duration - 1)}, 0, VIDEOSTATE_PLAYING},
        {"seeklayer", {2, double(Video(1)->duration)}, ERR_SEEKRANGE, VIDEOSTATE_PLAYING},
        {"stoplayer", {2}, 0, VIDEOSTATE_STOPPED},
        {"stoplayer", {2}, ERR_VIDSTOPPED, VIDEOSTATE_STOPPED},
        {"resumelayer", {2}, ERR_VIDNOTPAUSED, VIDEOSTATE_STOPPED},
        {"playlayer", {2}, 0, VIDEOSTATE_PLAYING},
        {"stoplayer", {2}, 0, VIDEOSTATE_STOPPED},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Call(s.command, s.args), s.result) << s.command;
        EXPECT_EQ(State(), s.state) << s.command;
    }
    // The layer keeps showing the video, played again from its layer.
    EXPECT_EQ(GetLayerByIndex(bgpic, 2)->objectType, OBJTYPE_VIDEO);
    Ok("playlayer", {2});

    Ok("setlayervolume", {2, "50%"});
    EXPECT_EQ(Video(1)->volume, 32u);
    Ok("setlayervolume", {2, 10.7});
    EXPECT_EQ(Video(1)->volume, 10u);
    EXPECT_EQ(Call("setlayervolume", {2, "150%"}), ERR_PERCENTFORMAT);

    // Not a video layer, or no layer there.
    struct Refusal {
        std::vector<vctest::Arg> args;
        vcErrorCode result;
    } refusals[] = {{{1}, ERR_BADLAYERTYPE}, {{0}, ERR_LAYERRANGE}, {{3}, ERR_LAYERRANGE}, {{-1}, ERR_LAYERRANGE}};
    for (const Refusal& r : refusals) {
        EXPECT_EQ(Call("playlayer", r.args), r.result) << r.args[0].number;
        EXPECT_EQ(Call("stoplayer", r.args), r.result) << r.args[0].number;
    }
    EXPECT_EQ(Call("seeklayer", {1, 0}), ERR_BADLAYERTYPE);
    EXPECT_EQ(Call("playlayer", {2, 1}), ERR_TOOMANYARGS);
    display->layersOn = 0;
    EXPECT_EQ(Call("pauselayer", {2}), ERR_NOLAYERS);
    display->layersOn = 1;
}

// Every play or resume command on a video whose player runs answers the
// code of its state, or gives a new layer a copy with a player of its own:
// a running player is never started a second time. The video runs on the
// display, in a layer, paused, behind a hidden display, or in its layer
// after the script closed it or opened another video onto its id.
TEST_F(VideoLayers, APlayerThatRunsIsNeverStartedAgain) {
    enum Held { NotHeld, Closed, Replaced };
    struct Kind {
        const char* name;
        bool inLayer, paused, hidden;
        Held held;
    };
    const Kind kinds[] = {
        {"playing on the display", false, false, false, NotHeld},
        {"paused on the display", false, true, false, NotHeld},
        {"playing behind a hidden display", false, false, true, NotHeld},
        {"paused behind a hidden display", false, true, true, NotHeld},
        {"playing in a layer", true, false, false, NotHeld},
        {"paused in a layer", true, true, false, NotHeld},
        {"closed while its layer plays it", true, false, false, Closed},
        {"replaced while its layer plays it", true, false, false, Replaced},
    };
    const vctest::Arg useLayer = Table([&] { Field("uselayer", 1); });
    struct Command {
        const char* name;
        std::vector<vctest::Arg> args;
        bool layerCommand;
    };
    const Command commands[] = {
        {"playvideo", {1}, false},
        {"playvideo", {1, 0, 0, useLayer}, false},
        {"displayvideoframe", {1, 0, 0, 0}, false},
        {"resumevideo", {1}, false},
        {"playlayer", {1}, true},
        {"resumelayer", {1}, true},
    };
    // What each command answers on each kind, and the copies it makes.
    struct Answer {
        vcErrorCode code;
        int copies;
    };
    auto expected = [](const Kind& k, const Command& c) -> Answer {
        const std::string name = c.name;
        const bool resume = name == "resumevideo" || name == "resumelayer";
        if (k.held == Closed && !c.layerCommand) return {ERR_FINDVIDEO, 0};
        // The video opened onto the id is another, stopped one.
        if (k.held == Replaced && !c.layerCommand) return {resume ? ERR_VIDNOTPAUSED : 0, 0};
        if (resume) return {k.paused && !k.hidden ? 0 : ERR_VIDNOTPAUSED, 0};
        if (name == "displayvideoframe" || c.args.size() == 4) return {0, 1};
        return {k.paused ? ERR_VIDPAUSED : ERR_VIDPLAYING, 0};
    };
    auto videoCount = [] {
        int n = 0;
        for (vcVideo* v = FirstVideo(); v; v = NextVideo(v)) ++n;
        return n;
    };
    for (const Kind& k : kinds) {
        for (const Command& c : commands) {
            if (c.layerCommand && !k.inLayer) continue;
            SCOPED_TRACE(std::string(k.name) + ", " + c.name + (c.args.size() == 4 ? " uselayer" : ""));
            Ok("openvideo", {1, cdxl});
            if (k.inLayer) {
                Ok("playvideo", {1, 0, 0, useLayer});
            } else {
                Ok("playvideo", {1});
            }
            if (k.paused) Ok("pausevideo", {1});
            if (k.hidden) SuspendDisplayVideos(display);
            vcVideo* running = Video(1);
            ASSERT_NE(running, nullptr);
            const uint32_t state = running->state;
            if (k.held != NotHeld) Ok("closevideo", {1});
            if (k.held == Replaced) Ok("openvideo", {1, cdxl});
            const int before = videoCount();

            const Answer answer = expected(k, c);
            EXPECT_EQ(Call(c.name, c.args), answer.code);
            const bool resumed = answer.code == 0 && std::string(c.name).rfind("resume", 0) == 0;
            EXPECT_EQ(running->state, resumed ? uint32_t(VIDEOSTATE_PLAYING) : state);
            EXPECT_TRUE(IsVideoPlayerRunning(static_cast<vcVideoHandle*>(running->player)));
            EXPECT_EQ(videoCount(), before + answer.copies);

            StopVideosOnDisplay(L, nullptr);
            while (vcLayer* l = bgpic->layers.head) RemoveLayerCore(L, l, 1);
            while (vcVideo* v = FirstVideo()) DeleteVideoObject(L, GetObjectHeaderId(v));
            FreePendingVideoFrames(display);
        }
    }
}

// Round after round a video plays in a layer, is closed while the layer
// shows it and the layers are freed: the kept video goes with its layer,
// player and all, and nothing else stays behind, so after 300 rounds the
// heap holds what it held after 30.
TEST_F(VideoLayers, AVideoKeptByItsLayerLeavesNothingBehindRoundAfterRound) {
    const vctest::Arg useLayer = Table([&] { Field("uselayer", 1); });
    auto round = [&] {
        Ok("openvideo", {1, cdxl});
        Ok("playvideo", {1, 0, 0, useLayer});
        ASSERT_TRUE(WaitForPendingFrame());
        ASSERT_EQ(PresentPendingVideoFrames(L), 0);
        Ok("closevideo", {1});
        Ok("freelayers");
        EXPECT_EQ(FirstVideo(), nullptr);
        FreePendingVideoFrames(display);
        brushtest::presented.clear();
    };
    for (int i = 0; i < 30; ++i) round();
    const size_t after30 = vctest::HeapInUse();
    for (int i = 30; i < 300; ++i) round();
    const size_t after300 = vctest::HeapInUse();
    EXPECT_LE(after300, after30 + 1024) << after300 - after30 << " bytes more";
}

// A video layer an asynchronous removal is taking takes none of the layer
// commands of its video: each answers 1314 and the video plays on as it
// did until the removal ends.
TEST_F(VideoLayers, AVideoLayerBeingRemovedRefusesItsCommands) {
    PushValue(L, VM_GLOBALSINDEX);
    ASSERT_EQ(OpenTransitionLibrary(L), 0);
    SetStackTop(L, 0);
    Ok("openvideo", {1, cdxl});
    Ok("playvideo", {1, 0, 0, Table([&] { Field("uselayer", 1); })});
    ASSERT_EQ(CountLayers(bgpic), 1);
    Ok("removelayerfx", {1, Table([&] { Field("type", 1), Field("speed", 8), Field("async", 1); })});
    const vctest::Kept handle = Keep();
    Ok("asyncdrawframe", {handle});
    ASSERT_EQ(Num(1), 0);
    const uint32_t volume = Video(1)->volume;
    const struct {
        const char* command;
        std::vector<vctest::Arg> args;
    } rows[] = {{"stoplayer", {1}}, {"pauselayer", {1}},     {"resumelayer", {1}},
                {"playlayer", {1}}, {"seeklayer", {1, 100}}, {"setlayervolume", {1, 10}}};
    for (const auto& row : rows) {
        EXPECT_EQ(Call(row.command, row.args), ERR_LOCKEDOBJ) << row.command;
        EXPECT_EQ(State(), uint32_t(VIDEOSTATE_PLAYING)) << row.command;
        EXPECT_EQ(Video(1)->volume, volume) << row.command;
    }
    Ok("finishasyncdraw", {handle});
    EXPECT_EQ(CountLayers(bgpic), 0);
}

TEST_F(VideoLayers, OlderAppletsAreRefused) {
    vcApplet applet{};
    applet.compiledMajor = 5;
    applet.compiledMinor = 9;
    applet.versionCheck = 1;
    SetVersionCheckApplet(&applet);
    for (const char* command : {"playlayer", "stoplayer", "pauselayer", "resumelayer"})
        EXPECT_EQ(Call(command, {1}), ERR_OLDAPPLET) << command;
    EXPECT_EQ(Call("seeklayer", {1, 0}), ERR_OLDAPPLET);
    EXPECT_EQ(Call("setlayervolume", {1, 0}), ERR_OLDAPPLET);
    EXPECT_EQ(Message(ERR_OLDAPPLET),
              "This functionality is only available to applets compiled by Vellacort 6.0 or higher!");
    SetVersionCheckApplet(nullptr);
}

}  // namespace

namespace brushtest {
namespace {

class AnimLayerFrames : public LayerCommandTest {
protected:
    vcAnim* Anim(vcObjectId id) {
        vcAnim* a = nullptr;
        FindAnimById(L, id, &a, FIND_DEFERRED);
        return a;
    }
    const vcImagePlacement* Placement(int position) {
        return static_cast<const vcImagePlacement*>(GetLayerByIndex(bgpic, position)->basePlacement);
    }
};

TEST_F(AnimLayerFrames, OnlyTheLayerThatAsksGetsTheChange) {
    vcAnim* script = MakeTestAnim({9, nullptr}, 6, 6, {RED, GREEN, BLUE});
    Ok("insertlayer", {0, OBJTYPE_ANIM, 9, 0, 0});
    Ok("insertlayer", {0, OBJTYPE_ANIM, 9, 20, 0});
    Ok("modifylayerframes", {1, 2});  // two frames at the end
    const vcObjectId copyId = GetLayerByIndex(bgpic, 1)->objectId;
    EXPECT_NE(copyId, (vcObjectId{9, nullptr}));
    vcAnim* copy = Anim(copyId);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->frameCount, 5);
    EXPECT_EQ(copy->deferredFree, 1);
    EXPECT_EQ(Placement(1)->frame, 0);
    EXPECT_EQ(Placement(1)->playback[0], 5);
    // The script's anim and the other layer keep theirs.
    EXPECT_EQ(script->frameCount, 3);
    EXPECT_EQ(GetLayerByIndex(bgpic, 2)->objectId, (vcObjectId{9, nullptr}));
    vcAnim* found = nullptr;
    EXPECT_EQ(FindAnimById(L, copyId, &found, 0), ERR_FINDARRAY);  // scripts do not see the copy

    // Its own copy is changed in place; the shown picture keeps showing,
    // at its new index, without a redraw.
    Ok("nextframe", {1, 100000, 100000, 3});
    ASSERT_EQ(GetLayerByIndex(bgpic, 1)->objectId, copyId);
    EXPECT_EQ(Composed(2, 2), BLUE);
    presented.clear();
    Ok("modifylayerframes", {1, -1, 1});
    EXPECT_EQ(GetLayerByIndex(bgpic, 1)->objectId, copyId);
    EXPECT_EQ(copy->frameCount, 4);
    EXPECT_EQ(Placement(1)->frame, 1);
    EXPECT_EQ(Composed(2, 2), BLUE);
    EXPECT_TRUE(presented.empty());
    EXPECT_EQ(script->frameCount, 3);
}

TEST_F(AnimLayerFrames, RemovingTheShownFrameShowsTheFirst) {
    MakeTestAnim({9, nullptr}, 6, 6, {RED, GREEN, BLUE});
    Ok("insertlayer", {0, OBJTYPE_ANIM, 9, 0, 0});
    Ok("nextframe", {1, 100000, 100000, 3});
    EXPECT_EQ(Composed(2, 2), BLUE);
    presented.clear();
    Ok("modifylayerframes", {1, -1, 3});
    EXPECT_EQ(Placement(1)->frame, 0);
    EXPECT_EQ(Placement(1)->playback[0], 2);
    EXPECT_EQ(Composed(2, 2), RED);
    EXPECT_FALSE(presented.empty());
    EXPECT_EQ(Anim({9, nullptr})->frameCount, 3);

    EXPECT_EQ(Call("modifylayerframes", {1, -2, 1}), ERR_WRONGUSAGE);  // would leave none
    ShowBrush(1, RED, 30, 30);
    EXPECT_EQ(Call("modifylayerframes", {2, 1}), ERR_BADLAYERTYPE);
    EXPECT_EQ(Call("modifylayerframes", {3, 1}), ERR_LAYERRANGE);
}

}  // namespace
}  // namespace brushtest
