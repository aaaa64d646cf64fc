// The video library's commands on a display without layers: the states
// and their refusals, seeking, sizes, volume, the loader list and the
// list of video objects.
#include "media/video/video_library_fixture.h"

#include "display/graphics/attributes.h"
#include "display/graphics/scaled_size.h"
#include "display/lifecycle/display_size.h"
#include "scene/screen_entry.h"
#include "scene/special_coords.h"
#include "support/fake_display_adapter.h"

#include <cmath>
#include <limits>
#include <thread>

#include "media/video/video_clock.h"

namespace {

using videotest::VideoLibraryTest;
using vctest::Nil;

// Opened with Nil, the video gets an id of its own, handed back as light userdata. Opened with a
// number already in use, it takes the place of the older video of that number.
TEST_F(VideoLibraryTest, OpenGivesAnAutomaticIdOrReplacesANumberedVideo) {
    ASSERT_EQ(Call("openvideo", {Nil{}, clip}), 0);
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    Ok("openvideo", {1, clip});
    vcVideo* first = Video(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->sourceWidth, 16u);
    EXPECT_EQ(first->width, 16u);
    EXPECT_EQ(first->volume, 64u);
    EXPECT_EQ(first->duration, 1000u);
    EXPECT_EQ(first->seekable, 1u);
    Ok("openvideo", {1, clip});
    // The one close belongs to the first video 1, which the second open replaced. So two videos
    // are left in the list: the one with the automatic id and the new video 1.
    EXPECT_EQ(decoder.closeCount.load(), 1);
    int count = 0;
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v)) ++count;
    EXPECT_EQ(count, 2);
    Ok("closevideo", {1});
    EXPECT_EQ(Video(1), nullptr);
    EXPECT_EQ(Call("closevideo", {1}), ERR_FINDVIDEO);
    // Two ways to fail: this path has no file behind it, so reading fails. The next one exists but
    // is not a clip the decoder takes, so the failure comes from the loaders.
    EXPECT_EQ(Call("openvideo", {2, Path("clip.none")}), ERR_READFILE);
    const std::string other = Path("clip.txt");
    std::fclose(std::fopen(other.c_str(), "wb"));
    EXPECT_EQ(Call("openvideo", {2, other}), ERR_LOADVIDEO);
}

TEST_F(VideoLibraryTest, PlayPauseResumeStopFollowTheStates) {
    Ok("openvideo", {1, clip});
    Ok("playvideo", {1, 10, 20});
    vcVideo* v = Video(1);
    EXPECT_EQ(v->state, uint32_t(VIDEOSTATE_PLAYING));
    EXPECT_EQ(v->display, display);
    EXPECT_EQ(v->screenX, 10);
    EXPECT_EQ(v->screenY, 20);
    EXPECT_EQ(PlayerOf(1)->x, 10);
    EXPECT_EQ(PlayerOf(1)->y, 20);
    struct Step {
        const char* command;
        vcErrorCode result;
        double playing;  // IsVideoPlaying afterwards
    };
    // The rows build on each other: each starts in the state the row before it left. A refused
    // command must leave that state alone, so the second pausevideo gives ERR_VIDNOTPLAYING and
    // the video still counts as not playing.
    const Step steps[] = {
        {"resumevideo", ERR_VIDNOTPAUSED, 1}, {"playvideo", ERR_VIDPLAYING, 1}, {"pausevideo", 0, 0},
        {"pausevideo", ERR_VIDNOTPLAYING, 0}, {"playvideo", ERR_VIDPAUSED, 0},  {"resumevideo", 0, 1},
        {"stopvideo", 0, 0},                  {"stopvideo", ERR_VIDSTOPPED, 0}, {"pausevideo", ERR_VIDNOTPLAYING, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Call(s.command, {1}), s.result) << s.command;
        Ok("isvideoplaying", {1});
        EXPECT_EQ(Number(), s.playing) << s.command;
    }
    // The record outlives the stop, so v stays usable; only its tie to the display is gone.
    EXPECT_EQ(v->display, nullptr);
    // Played again after a stop.
    Ok("playvideo", {1});
    EXPECT_EQ(v->state, uint32_t(VIDEOSTATE_PLAYING));
}

// The clip ends while a pause waits for the player: the test's thread, in
// its first wait inside the pause, moves the clock past the last picture
// and waits until the refresh thread has found the end.
struct EndDuringPause {
    // The hook replaces the wait for all threads that go through the video clock, so it compares
    // ids to act only on the test's own thread.
    std::thread::id thread;
    // One shot: set right before the pause and cleared by the first matching wait, so later waits
    // pass straight through.
    bool armed = false;
    vcVideo* video = nullptr;
    vcVideoPlayer* player = nullptr;
    vctest::FakeVideoClock* clock = nullptr;
    // The wait function that was installed before; the hook hands each call on to it.
    int32_t (*wait)(int32_t) = nullptr;
};
// Kept at namespace scope because the hook is a plain function pointer and has no argument to
// carry this data.
EndDuringPause endDuringPause;

int32_t WaitEndingTheClip(int32_t ms) {
    EndDuringPause& e = endDuringPause;
    if (std::this_thread::get_id() == e.thread && e.armed) {
        e.armed = false;
        // The second and last picture is due at 0.2 after the start, so this time is just past it.
        e.clock->Set(videotest::kStart + 0.2 + videotest::kJustAfter);
        videotest::WaitFor([&] {
            const uint32_t state = e.video->state;
            // The ended flag alone is not enough. The state must also have left PLAYING, and
            // PAUSED is accepted besides ENDED because the pause in progress sets a state too.
            return e.player->ended.load() && (state == VIDEOSTATE_ENDED || state == VIDEOSTATE_PAUSED);
        });
    }
    return e.wait(ms);
}

// A channel option at the ends of the number range is taken as it is and
// never turned into an index past them.
TEST_F(VideoLibraryTest, PlayTakesChannelsAtTheEndsOfTheRange) {
    Ok("openvideo", {1, clip});
    const double inf = std::numeric_limits<double>::infinity();
    // The lowest and highest 32-bit integers, where one step further would overflow, and the
    // infinities and NaN, which have no integer value at all. Converting those to an integer
    // unchecked is undefined in C++.
    for (double channel : {-2147483648.0, -inf, std::nan(""), 2147483647.0, inf}) {
        SCOPED_TRACE(channel);
        Ok("playvideo", {1, 0, 0, Options({{"channel", channel}})});
        // Without the stop, the next round's playvideo would be refused with ERR_VIDPLAYING.
        Ok("stopvideo", {1});
    }
}

TEST_F(VideoLibraryTest, APauseAtTheClipsEndLeavesTheEndToCome) {
    // With two pictures the last one is due at 0.2, the time the hook moves the clock past.
    decoder.frames.resize(2);
    Ok("openvideo", {1, clip});
    // Filled in after openvideo, since the video and its player must exist, and before the hook is
    // installed, so that the saved wait is the earlier one and not the hook itself. It starts
    // unarmed: waits during the start of playing must not set off the end.
    endDuringPause = {std::this_thread::get_id(), false, Video(1), PlayerOf(1), &clock, GetVideoClock()->realWaitMs};
    GetVideoClock()->realWaitMs = WaitEndingTheClip;
    Ok("playvideo", {1});
    vcVideoPlayer* p = PlayerOf(1);
    // The first picture is shown, the last waits for its time and the
    // reader is at the end of the file.
    ASSERT_TRUE(videotest::WaitFor([&] {
        return p->framesQueued.load() == 1 && p->displaying.load() == 0 && p->endOfFile.load() == 1;
    }));
    endDuringPause.armed = true;
    Ok("pausevideo", {1});
    // Shows that the pause did wait and the hook ran. Otherwise the rest could pass without the
    // clip having ended inside the pause.
    EXPECT_FALSE(endDuringPause.armed);
    Ok("resumevideo", {1});
    // The end found during the pause must not get lost: once resumed, the video still has to
    // arrive at ENDED.
    EXPECT_TRUE(videotest::WaitFor([&] { return Video(1)->state == VIDEOSTATE_ENDED; }));
    Ok("isvideoplaying", {1});
    EXPECT_EQ(Number(), 0);
}

TEST_F(VideoLibraryTest, SeekStaysInsideTheDuration) {
    Ok("openvideo", {1, clip});
    // Valid positions run from 0 to the duration less one: with a duration of 1000, 999 is
    // accepted while 1000 and -1 are refused.
    EXPECT_EQ(Call("seekvideo", {1, 1000}), ERR_SEEKRANGE);
    EXPECT_EQ(Call("seekvideo", {1, -1}), ERR_SEEKRANGE);
    EXPECT_EQ(Call("seekvideo", {1, 999}), 0);
    // Position 0 is inside the range, so the refusal that follows can only come from the cleared
    // flag.
    Video(1)->seekable = 0;
    EXPECT_EQ(Call("seekvideo", {1, 0}), ERR_SEEKFORMAT);
}

TEST_F(VideoLibraryTest, VolumeIsClampedAndReachesAPlayingVideo) {
    Ok("openvideo", {1, clip});
    struct Case {
        vctest::Arg volume;
        uint32_t stored;
    };
    // Volumes are kept within 0 to 64: 80 becomes 64 and -5 becomes 0. A percentage is taken of
    // the full 64, so "50%" gives 32.
    const Case cases[] = {{80, 64}, {-5, 0}, {32, 32}, {"50%", 32}};
    for (const Case& c : cases) {
        Ok("setvideovolume", {1, c.volume});
        EXPECT_EQ(Video(1)->volume, c.stored);
    }
    Ok("playvideo", {1});
    // The player holds a volume of its own, which must follow while it runs, and with the clamped
    // value.
    Ok("setvideovolume", {1, 80});
    EXPECT_EQ(PlayerOf(1)->volume, 64u);
}

TEST_F(VideoLibraryTest, SizeChangesResizeARunningPlayerWithoutARestart) {
    // Two frames: the decoder never waits for room in the frame queue,
    // which a new size must get hold of while the clock stands still.
    decoder.frames.resize(2);
    Ok("openvideo", {1, clip});
    EXPECT_EQ(Call("setvideosize", {1, 0, 8}), ERR_BADDIMENSIONS);
    // 200% of the source width 16 is 32; the height follows from the aspect ratio, 8 * 32 / 16 =
    // 16.
    Ok("setvideosize", {1, "200%", KEEPASPRAT});
    EXPECT_EQ(Video(1)->width, 32u);
    EXPECT_EQ(Video(1)->height, 16u);
    Ok("playvideo", {1, 4, 4});
    vcVideoPlayer* p = PlayerOf(1);
    EXPECT_EQ(p->width, 32u);
    // Together with the unchanged player pointer below, an unchanged open count shows that the
    // resize did not reopen the clip.
    const uint32_t opens = uint32_t(decoder.openCount.load());
    // The size the video already has: the player keeps its width.
    Ok("setvideosize", {1, 32, 16});
    EXPECT_EQ(p->width, 32u);
    Ok("setvideosize", {1, 24, 12, 1});
    EXPECT_EQ(p->width, 24u);
    EXPECT_EQ(p->height, 12u);
    EXPECT_EQ(p->smooth, 1u);
    EXPECT_EQ(PlayerOf(1), p);
    EXPECT_EQ(uint32_t(decoder.openCount.load()), opens);
    Ok("setvideoposition", {1, 7, 9});
    EXPECT_EQ(p->x, 7);
    EXPECT_EQ(p->y, 9);
    Ok("setvideoposition", {1, SPECIAL_CENTER, 0});
    // Centring uses the current width of 24 and gives 20; the source width of 16 would have given
    // 24.
    EXPECT_EQ(Video(1)->x, (64 - 24) / 2);
}

TEST_F(VideoLibraryTest, AResizeGoesThroughWhileTheDecoderWaitsForRoom) {
    decoder.frames.resize(8);
    // The fixture fills in only the first four pictures. The added ones need times too, 0.8 to
    // 1.4, to keep the even spacing of 0.2.
    for (size_t k = 4; k < 8; ++k) {
        decoder.frames[k].color = videotest::ColorOf(k);
        decoder.frames[k].timestamp = double(k) * 0.2;
    }
    Ok("openvideo", {1, clip});
    Ok("playvideo", {1});
    vcVideoPlayer* p = PlayerOf(1);
    // The first picture is shown, two wait for their time and the decoder
    // holds the fourth until there is room, which the standing clock never
    // makes.
    ASSERT_TRUE(videotest::WaitFor([&] { return p->framesQueued.load() == 2 && p->decoderBusy.load() == 1; }));
    // The clock stands still, so a resize that waited for a picture to be shown and make room
    // would never return.
    Ok("setvideosize", {1, 32, 16});
    EXPECT_EQ(p->width, 32u);
    EXPECT_EQ(Video(1)->state, uint32_t(VIDEOSTATE_PLAYING));
    // The decoder goes on into the new slots.
    ASSERT_TRUE(videotest::WaitFor([&] { return p->framesQueued.load() >= 1; }));
}

TEST_F(VideoLibraryTest, HugeSizesOnAScaledDisplaySaturate) {
    Ok("openvideo", {1, clip});
    // At a ratio of 4 the width would be 8000000000, past the 32-bit limit of 2147483647, so it
    // has to stop there. The height, 1 * 4 = 4, shows that normal values are still scaled exactly.
    display->scaleWidth = display->scaleHeight = 128;
    display->scaleRatioX = display->scaleRatioY = 4.0;
    display->layerScale = 1;
    Ok("setvideosize", {1, 2000000000, 1});
    ComputeVideoScreenRect(display, Video(1), 1, 1, 0);
    EXPECT_EQ(Video(1)->screenWidth, uint32_t(INT32_MAX));
    EXPECT_EQ(Video(1)->scaledWidth, INT32_MAX);
    EXPECT_EQ(Video(1)->screenHeight, 4u);
    // Set back by hand, since the fixture's own teardown code runs after this and does not reset
    // the scale.
    display->scaleWidth = display->scaleHeight = 0;
    display->scaleRatioX = display->scaleRatioY = 1.0;
    display->layerScale = 0;
}

TEST_F(VideoLibraryTest, DriverChoiceAndModeRequests) {
    EXPECT_EQ(Call("forcevideomode"), ERR_UNSUPPORTEDFEAT);
    Ok("isvideo", {clip});
    EXPECT_EQ(Number(), 1);
    Ok("forcevideodriver", {5});
    Ok("openvideo", {1, clip});
    // With 0 the same clip that opened under 5 is no longer recognised: openvideo fails in the
    // loaders and isvideo answers 0. Setting 1 afterwards makes it open again.
    Ok("forcevideodriver", {0});
    EXPECT_EQ(Call("openvideo", {2, clip}), ERR_LOADVIDEO);
    Ok("isvideo", {clip});
    EXPECT_EQ(Number(), 0);
    Ok("forcevideodriver", {1});
    Ok("openvideo", {2, clip});
}

TEST_F(VideoLibraryTest, PlayingIsRefusedOnTransparentPicturesAndRedirectedOutput) {
    Ok("openvideo", {1, clip});
    EXPECT_EQ(Call("playvideo", {1, 0, 0, Table([&] { Field("uselayer", 1); })}), ERR_NOLAYERS);
    display->outputKind = OUTPUTKIND_MASK;
    EXPECT_EQ(Call("playvideo", {1}), ERR_SELECTMASK);
    display->outputKind = OUTPUTKIND_ALPHA;
    EXPECT_EQ(Call("playvideo", {1}), ERR_SELECTALPHACHANNEL);
    // Back to normal output first; otherwise the next refusal would still be about the redirected
    // output and not about the mask.
    display->outputKind = OUTPUTKIND_DISPLAY;
    vcBitMap* mask = AllocMask(nullptr, 64, 64, 1, nullptr, 0);
    bgpic->mask = mask;
    EXPECT_EQ(Call("playvideo", {1}), ERR_VIDEOTRANS);
    // Taken off the picture before it is freed, so the picture is not left pointing at freed
    // memory.
    bgpic->mask = nullptr;
    FreeMask(mask);
    // None of the refused calls may leave the video half started.
    EXPECT_EQ(Video(1)->state, uint32_t(VIDEOSTATE_STOPPED));
}

TEST_F(VideoLibraryTest, StoppingTheVideosOfADisplay) {
    // The test decoder serves one stream at a time: one video per round.
    Ok("openvideo", {1, clip});
    // The empty string means no second command, so the first round stops a playing video and the
    // second a paused one. The second round also shows that a video stopped this way can be played
    // again.
    for (const char* then : {"", "pausevideo"}) {
        Ok("playvideo", {1});
        if (*then) Ok(then, {1});
        StopVideosOnDisplay(L, display);
        EXPECT_EQ(Video(1)->state, uint32_t(VIDEOSTATE_STOPPED)) << then;
        EXPECT_EQ(Video(1)->display, nullptr);
        EXPECT_EQ(Call("stopvideo", {1}), ERR_VIDSTOPPED);
    }
}

TEST_F(VideoLibraryTest, AttributesOfAVideo) {
    Ok("openvideo", {1, clip});
    // A size other than the source's keeps the two groups of attributes apart: ATTRWIDTH must
    // still give 16 while ATTRSCALEWIDTH gives 32. The last argument is what ATTRSCALEMODE
    // returns.
    Ok("setvideosize", {1, 32, 16, 1});
    struct Case {
        int32_t attribute;
        double value;
    };
    const Case cases[] = {
        {ATTRWIDTH, 16},       {ATTRHEIGHT, 8},      {ATTRDURATION, 1000}, {ATTRCANSEEK, 1},
        {ATTRSCALEWIDTH, 32},  {ATTRSCALEHEIGHT, 16}, {ATTRSCALEMODE, 1},  {ATTRDRIVER, 1},
        {ATTRPLAYING, 0},      {ATTRPAUSED, 0},
    };
    for (const Case& c : cases) {
        Ok("getattribute", {OBJTYPE_VIDEO, 1, c.attribute});
        EXPECT_EQ(Number(), c.value) << c.attribute;
    }
    Ok("playvideo", {1});
    Ok("getattribute", {OBJTYPE_VIDEO, 1, ATTRPLAYING});
    EXPECT_EQ(Number(), 1);
    Ok("pausevideo", {1});
    Ok("getattribute", {OBJTYPE_VIDEO, 1, ATTRPAUSED});
    EXPECT_EQ(Number(), 1);
    EXPECT_EQ(Call("getattribute", {OBJTYPE_VIDEO, 9, ATTRWIDTH}), ERR_FINDVIDEO);
}

}  // namespace

namespace {

TEST_F(VideoLibraryTest, AClosedWindowSuspendsItsVideosAndReopeningResumesThem) {
    Ok("openvideo", {1, clip});
    Ok("playvideo", {1, 4, 6});
    EXPECT_EQ(IsVideoPlayingOnDisplay(display, 1, 0), 1);
    EXPECT_EQ(IsPointOnPlayingVideo(display, 4, 6), 1);
    // Placed at x 4 with a width of 16, the video covers columns 4 to 19, so 20 is the first one
    // outside.
    EXPECT_EQ(IsPointOnPlayingVideo(display, 4 + 16, 6), 0);
    SuspendDisplayVideos(display);
    EXPECT_EQ(Video(1)->state, uint32_t(VIDEOSTATE_SUSPENDED));
    // The player is kept and only hidden, which is why resuming can go on with it.
    EXPECT_EQ(PlayerOf(1)->hidden.load(), 1u);
    Ok("isvideoplaying", {1});
    EXPECT_EQ(Number(), 0);
    EXPECT_EQ(IsVideoPlayingOnDisplay(display, 1, 0), 0);
    ResumeDisplayVideos(display);
    EXPECT_EQ(Video(1)->state, uint32_t(VIDEOSTATE_PLAYING));
    EXPECT_EQ(PlayerOf(1)->hidden.load(), 0u);
    // A video paused by the user must come back paused: suspending and resuming the display may
    // not set it playing.
    Ok("pausevideo", {1});
    SuspendDisplayVideos(display);
    ResumeDisplayVideos(display);
    EXPECT_EQ(Video(1)->state, uint32_t(VIDEOSTATE_PAUSED));
    // A suspended video is still stopped and freed cleanly.
    SuspendDisplayVideos(display);
    Ok("closevideo", {1});
    EXPECT_EQ(Video(1), nullptr);
    EXPECT_EQ(IsVideoPlayingOnDisplay(display, 0, 0), 0);
}

}  // namespace

namespace {

TEST_F(VideoLibraryTest, AScaledDisplayOfANewSizeLaysItsVideosOutAgain) {
    Ok("openvideo", {1, clip});
    Ok("playvideo", {1, 4, 6});
    // Shown at twice its size: the picture keeps its size, the scale
    // changes.
    display->layerScale = 1;
    display->scaleWidth = display->scaleHeight = 128;
    // Deliberately not yet the right ratio: ApplyDisplaySize has to work it out from the new size,
    // 128 / 32 = 4. The position 4, 6 then becomes 16, 24 and the width 16 becomes 64.
    display->scaleRatioX = display->scaleRatioY = 1.0;
    ASSERT_EQ(ApplyDisplaySize(L, display, 0, 0, 32, 32, 0, 0, 0, APPLY_PICTURESIZE | APPLY_NOWINDOW), 0);
    EXPECT_EQ(display->scaleRatioX, 4.0);
    EXPECT_EQ(Video(1)->screenX, 16);
    EXPECT_EQ(Video(1)->screenY, 24);
    EXPECT_EQ(Video(1)->screenWidth, 64u);
    EXPECT_EQ(PlayerOf(1)->x, 16);
    EXPECT_EQ(PlayerOf(1)->width, 64u);
    // The last column the video covers, 16 + 64 - 1 = 79, so the hit test must use the scaled
    // width.
    EXPECT_EQ(IsPointOnPlayingVideo(display, 16 + 63, 24), 1);
    display->layerScale = 0;
    display->scaleWidth = display->scaleHeight = 0;
    display->scaleRatioX = display->scaleRatioY = 1.0;
}

TEST_F(VideoLibraryTest, AnotherPictureOnTheDisplayStopsItsVideos) {
    vcBGPic* other = nullptr;
    ASSERT_EQ(CreateBGPic(L, {2, nullptr}, 64, 64, 0x000000, &other), 0);
    Ok("openvideo", {1, clip});
    Ok("playvideo", {1});
    // Swaps in picture 2 while the video plays on the old one; the video must be stopped and cut
    // loose from the display.
    Ok("setdisplayattributes", {Table([&] { Field("bgpic", 2); })});
    EXPECT_EQ(display->bgpic, other);
    EXPECT_EQ(Video(1)->state, uint32_t(VIDEOSTATE_STOPPED));
    EXPECT_EQ(Video(1)->display, nullptr);
}

// A picture on its way to the main thread while SetDisplayAttributes
// widens the display shows as far as the display reaches when it is taken
// (here as the picture of the video's entry).
TEST_F(VideoLibraryTest, SetDisplayAttributesWhileAFrameIsPresented) {
    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    Ok("openvideo", {1, clip});
    // From column 56 the video would reach to 72, which is 8 columns past the 64 wide display. At
    // a width of 80 it fits whole.
    Ok("playvideo", {1, 56, 4});
    vcScreenEntry* entry = Video(1)->screenEntry;
    ASSERT_NE(entry, nullptr);
    // The picture has to be queued before the display is widened, or there would be nothing on its
    // way during the change.
    ASSERT_TRUE(WaitForPendingFrame());
    Ok("setdisplayattributes", {Table([&] { Field("width", 80); })});
    ASSERT_EQ(display->width, 80);
    ASSERT_EQ(PresentPendingVideoFrames(L), 0);
    ASSERT_NE(entry->frameBitmap, nullptr);
    // The full width of 16 and not the 8 columns that fitted when the picture was queued.
    EXPECT_EQ((std::vector<int32_t>{entry->x, entry->y, entry->width, entry->height}),
              (std::vector<int32_t>{56, 4, 16, 8}));
    // Stopped while the adapter is still installed, so that the entry made under it goes first.
    Ok("stopvideo", {1});
    adapter.Remove();
}

TEST_F(VideoLibraryTest, WithADisplayAdapterAVideoIsAnEntryOfTheShownPicture) {
    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    Ok("openvideo", {1, clip});
    Ok("playvideo", {1, 4, 6});
    vcScreenEntry* entry = Video(1)->screenEntry;
    ASSERT_NE(entry, nullptr);
    // The entry is linked from three sides, the picture's list, the video and the player, and its
    // own video field points back. The stop below must clear the video's link and empty the list.
    EXPECT_EQ(bgpic->screenEntries, entry);
    EXPECT_EQ(entry->video, Video(1));
    EXPECT_EQ(entry->x, 4);
    EXPECT_EQ(entry->y, 6);
    EXPECT_EQ(entry->width, 16);
    EXPECT_EQ(PlayerOf(1)->screenEntry, entry);
    // The first picture becomes the entry's.
    ASSERT_TRUE(WaitForPendingFrame());
    // The player's side only queues the picture. The entry gets its bitmap when the main thread,
    // here the test, presents what is pending.
    ASSERT_EQ(PresentPendingVideoFrames(L), 0);
    ASSERT_NE(entry->frameBitmap, nullptr);
    // The mask drops the top byte, so only the colour itself is compared.
    EXPECT_EQ(ReadMaskOrPixel(entry->frameBitmap, 0, 0, 0) & 0xFFFFFF, videotest::ColorOf(0));
    Ok("stopvideo", {1});
    EXPECT_EQ(Video(1)->screenEntry, nullptr);
    EXPECT_EQ(bgpic->screenEntries, nullptr);
    adapter.Remove();
}

}  // namespace
