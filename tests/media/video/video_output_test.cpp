// What the player shows and plays: YUV pictures converted and scaled into
// the output size, the soundtrack handed to the audio engine big-endian,
// size changes of paused and ended videos, a size change that cannot be
// allocated, and seek targets of position-seeking streams.
#include <gtest/gtest.h>

#include <new>

#include "media/audio/audio_engine.h"
#include "media/audio/mixer.h"
#include "media/audio/sound_library.h"
#include "media/video/video_clock.h"
#include "media/video/video_fixture.h"
#include "media/video/video_output.h"
#include "pixel/kernels/yuv_convert.h"
#include "scene/screen_entry.h"
#include "support/alsa_capture.h"
#include "support/cdxl_writer.h"
#include "support/fake_alsa.h"
#include "support/fake_audio_adapter.h"
#include "support/fake_display_adapter.h"
#include "support/paths.h"
#include "surface/color_convert.h"
#include "surface/display_adapter.h"

namespace videotest {
namespace {

// The pixel a uniform YUV picture of luma y and neutral chroma becomes.
uint32_t GrayOf(uint8_t y) {
    // The expected colour comes from the converter itself, so the tests don't pin a colour matrix.
    // A 2 x 2 picture needs four luma bytes but just one U and one V, and 128 is zero colour
    // difference. The three row strides are therefore 2, 1 and 1.
    const uint8_t Y[4] = {y, y, y, y}, U[1] = {128}, V[1] = {128};
    const uint8_t* planes[3] = {Y, U, V};
    const int32_t rows[3] = {2, 1, 1};
    uint32_t out[4] = {};
    vcYUVConvertJob job{planes, rows, out, 2, 2, 2, 2, 2, PIXFMT_NATIVE32, 4};
    YUV420ToRGB32Alt(&job);
    // The top byte is masked off here and in PendingPixels, so the comparisons look at colour
    // alone.
    return out[0] & 0xFFFFFF;
}

// Reads the first waiting picture under the display's lock, since player threads queue pictures
// while the test runs. An empty result means nothing is waiting.
std::vector<uint32_t> PendingPixels(vcDisplay* display) {
    std::vector<uint32_t> out;
    LockMutex(display->displayLock);
    if (vcPendingVideoFrame* f = display->pendingFrames) {
        // The bitmap's rows may be padded, so the index steps by bytesPerRow / 4 pixels a row
        // while just the visible width is copied.
        const auto* buffer = static_cast<const vcSoftBitMap*>(f->bitmap->handle);
        for (int32_t y = 0; y < f->height; ++y)
            for (int32_t x = 0; x < f->width; ++x)
                out.push_back(static_cast<const uint32_t*>(buffer->pixels)[y * (buffer->bytesPerRow / 4) + x] &
                              0xFFFFFF);
    }
    UnlockMutex(display->displayLock);
    return out;
}

class VideoOutputTest : public VideoPlayerTest {};

TEST_F(VideoOutputTest, YuvPicturesAreConvertedAtTheOutputSize) {
    struct Case {
        uint32_t width, height, smooth;
    };
    decoder.directRGB = false;
    Frames({0.0});
    // For a YUV picture the colour serves as the luma value, so GrayOf(0x90) is what each output
    // pixel must become.
    decoder.frames[0].color = 0x90;
    ASSERT_EQ(Open(), 0);
    // 8 x 4 is the picture's own size, 16 x 8 doubles it with and without smoothing, and 5 x 3
    // shrinks it to odd sides. As the picture is uniform, scaling must not change its colour, and
    // a deviating pixel points to a read or write in the wrong place.
    for (const Case& c : {Case{8, 4, 0}, Case{16, 8, 0}, Case{16, 8, 1}, Case{5, 3, 1}}) {
        ASSERT_EQ(Start(0, 0, c.width, c.height, c.smooth), 0);
        ASSERT_TRUE(WaitFor([&] { return !PendingFrames().empty(); }));
        const std::vector<uint32_t> pixels = PendingPixels(display);
        EXPECT_EQ(pixels, std::vector<uint32_t>(size_t(c.width) * c.height, GrayOf(0x90)))
            << c.width << "x" << c.height << " smooth " << c.smooth;
        // Stopping takes the waiting request back. Otherwise the next round's wait would be
        // satisfied by this round's picture.
        StopVideoPlayer(handle, display, 0);
    }
}

// A picture a player thread hands over is the slot's visible rows, whether
// they lie end to end (one block) or apart, and whether the copy's own
// rows are padded.
TEST_F(VideoOutputTest, AWorkerPictureHoldsTheSlotRowsWhateverTheirLayout) {
    struct Case {
        uint32_t width, height, rowLength;
    };
    // Row lengths count pixels: 8 of 8 and 5 of 5 lie end to end, 72 and 69 leave 64 unused pixels
    // after each row, and 4 x 1 is a single row.
    for (const Case& c : {Case{8, 4, 8}, Case{8, 4, 72}, Case{5, 3, 5}, Case{5, 3, 69}, Case{4, 1, 4}}) {
        // The padding holds 0xFFFFFF, which no visible pixel has (the largest is 3 * 256 + 7 + 1 =
        // 776), so padding copied by mistake shows up.
        std::vector<uint32_t> rows(size_t(c.rowLength) * c.height, 0xFFFFFF), expected;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) {
                // Each pixel encodes its own row and column, which exposes shifted or swapped
                // rows, and the + 1 keeps the first one different from cleared memory.
                rows[y * c.rowLength + x] = y * 256 + x + 1;
                expected.push_back(y * 256 + x + 1);
            }
        vcVideoFrameSlot slot{};
        slot.pixels = rows.data();
        slot.rowLength = c.rowLength;
        // This player is built by hand and has no threads. Its memory comes from AllocHostMem,
        // hence the placement new here and the explicit destructor call before FreeHostMem below.
        vcVideoPlayer* p = new (AllocHostMem(sizeof(vcVideoPlayer), 1)) vcVideoPlayer();
        p->width = c.width;
        p->height = c.height;
        PresentVideoFrame(display, &slot, p, 1);
        EXPECT_EQ(PendingPixels(display), expected) << c.width << "x" << c.height << " rows of " << c.rowLength;
        // The queued picture refers to the player, so it has to leave the display before the
        // player is destroyed. It would also be the first one PendingPixels finds in the next
        // round.
        RemoveDisplayVideoFrames(p, display, 1);
        p->~vcVideoPlayer();
        FreeHostMem(p);
    }
}

TEST_F(VideoOutputTest, TheSoundtrackReachesTheEngineBigEndian) {
    vctest::FakeAudioAdapter adapter;
    adapter.Install(4);
    decoder.channels = 1;
    decoder.rate = 8000;
    std::vector<double> stamps;
    // 300 samples at 8000 Hz last 0.0375 s, so each picture's timestamp matches the start of its
    // own sound.
    for (int k = 0; k < 10; ++k) stamps.push_back(k * 0.0375);
    Frames(stamps);
    std::vector<int16_t> all;
    for (size_t k = 0; k < decoder.frames.size(); ++k) {
        // The values run from -4000 in the first frame to 5299 in the last, so both signs occur
        // and both bytes of a sample matter.
        for (int i = 0; i < 300; ++i) decoder.frames[k].sound.push_back(int16_t(k * 1000 + i - 4000));
        all.insert(all.end(), decoder.frames[k].sound.begin(), decoder.frames[k].sound.end());
    }
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Start(), 0);
    ASSERT_NE(Player()->soundThread, nullptr);
    ASSERT_TRUE(WaitFor([&] { return adapter.Last() != nullptr; }));
    std::vector<uint8_t> got;
    // 500 samples take the whole first frame and 200 samples of the second, so the data crosses a
    // frame boundary. The pull is repeated until that many are delivered at once.
    ASSERT_TRUE(WaitFor([&] { return adapter.Pull(adapter.Last(), 500, &got) == 500; }));
    ASSERT_EQ(got.size(), 1000u);
    for (size_t i = 0; i < 500; ++i) {
        // The first sample, -4000, is 0xF060 and must arrive as the bytes F0, 60.
        const uint16_t expected = uint16_t(all[i]);
        ASSERT_EQ(got[2 * i], expected >> 8) << i;
        ASSERT_EQ(got[2 * i + 1], expected & 0xFF) << i;
    }
    // The clock is the sound's: what was decoded less what waits.
    const double master = GetMasterClock(Player());
    EXPECT_GT(master, 0.0);
    // Ten frames of 300 samples make 3000, or 0.375 s. The clock can't be ahead of everything that
    // was decoded.
    EXPECT_LE(master, 3000 / 8000.0);
    StopVideoPlayer(handle, display, 1);
    EXPECT_TRUE(adapter.Last()->freed);
}

// A start that fails once the soundtrack has opened its PCM (an
// allocation after it fails) closes that PCM again: the sound thread that
// would close it never ran.
TEST_F(VideoOutputTest, AStartThatFailsAfterTheSoundOpenedClosesItsPcm) {
    vctest::FakeAlsa alsa;
    ASSERT_EQ(InitAudioGlobals(), 0);
    ASSERT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
    decoder.channels = 1;
    decoder.rate = 8000;
    Frames({0.0});
    decoder.frames[0].sound = std::vector<int16_t>(300, 7);
    ASSERT_EQ(Open(), 0);
    bool failedAfterOpening = false;
    // Each round lets a later allocation fail, until a start needs fewer than that and succeeds.
    // The limit of 100 just keeps the loop finite.
    for (int failing = 1; failing < 100; ++failing) {
        SCOPED_TRACE(failing);
        // Comparing the open count before and after the start tells whether this attempt got as
        // far as opening a PCM.
        const int opensBefore = alsa.settings.opens.load();
        FailHostAllocationAt(failing);
        const vcErrorCode err = Start();
        // Disarmed at once, so that a count not yet used up can't hit an allocation outside the
        // start.
        FailHostAllocationAt(0);
        if (!err) {
            StopVideoPlayer(handle, display, 1);
            break;
        }
        // At least one failure must fall after the open. If each came earlier, the balanced counts
        // below would prove nothing.
        failedAfterOpening = failedAfterOpening || alsa.settings.opens.load() != opensBefore;
        // Checked after each failed start, before another can open a PCM and blur which attempt
        // left one behind.
        EXPECT_EQ(alsa.settings.closes.load(), alsa.settings.opens.load());
        EXPECT_EQ(Player()->sound.channel, nullptr);
    }
    EXPECT_TRUE(failedAfterOpening);
    EXPECT_EQ(alsa.settings.closes.load(), alsa.settings.opens.load());
    CloseAudioEngine();
    GetSoundLibState()->audioOpen = 0;
}

// A CDXL clip of five seconds at 6000 Hz through the capture device, the
// player's and the engine's clocks moving together: every sample of the
// soundtrack reaches the device, in order and right, before the end.
TEST_F(VideoOutputTest, TheWholeSoundtrackIsHeardBeforeTheEnd) {
    // 60 frames of 500 samples are 30000 samples. At 12 frames a second that gives 6000 samples a
    // second and five seconds of sound.
    constexpr uint32_t kFrames = 60, kSamplesPerFrame = 500;  // 12 frames a second
    vctest::CdxlSpec spec;
    spec.width = spec.height = 16;
    spec.frameSize = 12800;
    std::vector<int8_t> soundtrack;
    for (uint32_t n = 0; n < kFrames; ++n) {
        vctest::CdxlFrame f;
        f.palette = {0x000, 0xFFF};
        f.pixels.assign(16 * 16, n & 1);
        // The values stay within -125 and 125, and both the frame number and the sample index move
        // them, so a lost, repeated or swapped block no longer matches.
        for (uint32_t i = 0; i < kSamplesPerFrame; ++i) f.sound.push_back(int8_t((n * 37 + i * 11) % 251 - 125));
        soundtrack.insert(soundtrack.end(), f.sound.begin(), f.sound.end());
        spec.frames.push_back(f);
    }
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("sound.cdxl"), vctest::CdxlFile(spec));
    vctest::AlsaCapture capture;
    vctest::FakeAudioClock audioClock;
    ASSERT_EQ(InitAudioGlobals(), 0);
    // The end is reported only when a handler is wanted, and the loop below ends on that event.
    SetSoundHandlerFlag("onvideoend", 1);
    uint32_t w, h, d, s;
    intptr_t k;
    ASSERT_EQ(OpenVideoPlayer(dir.file("sound.cdxl").c_str(), nullptr, nullptr, nullptr, 0, &handle, &w, &h, &d, &s, &k),
              0);
    ASSERT_EQ(Start(), 0);
    ASSERT_FALSE(Player()->noSoundtrack);
    EXPECT_EQ(Player()->rate, 6000u);
    // Both clocks move on a hundredth of a second at a time until the end.
    EXPECT_TRUE(WaitFor([&] {
        // The audio clock counts milliseconds and the video clock seconds, so both advance by the
        // same 10 ms. The predicate does the advancing, once per poll, and five seconds of clip
        // take about 500 polls. The mixer is woken to notice the new time.
        audioClock.Advance(10);
        clock.Advance(0.01);
        WakeMixer();
        return GetSystemEvent(&kind, &id, &value, &count) != 0;
    }));
    EXPECT_EQ(kind, uint32_t(SYSEVENT_VIDEOEND));
    StopVideoPlayer(handle, display, 1);
    CloseAudioEngine();
    GetSoundLibState()->audioOpen = 0;
    SetSoundHandlerFlag("onvideoend", 0);
    // Read after the player and the engine are closed, when nothing more is written to the
    // capture.
    const std::vector<uint8_t> heard = capture.Read("6000-1-S16_BE");
    // Each 8-bit sample becomes two bytes, so at least 60000 are due. More may follow the
    // soundtrack, hence no exact size.
    ASSERT_GE(heard.size(), 2 * soundtrack.size());
    int wrong = 0;
    // A sample becomes the high byte and the low byte is zero: -125 arrives as 83, 00. Mismatches
    // are counted, so a shift gives one failure instead of thousands.
    for (size_t i = 0; i < soundtrack.size(); ++i)
        wrong += heard[2 * i] != uint8_t(soundtrack[i]) || heard[2 * i + 1] != 0;
    EXPECT_EQ(wrong, 0);
}

TEST_F(VideoOutputTest, ResizingAPausedVideoRescalesItsPicture) {
    std::vector<double> stamps;
    for (int k = 0; k < 10; ++k) stamps.push_back(k * 0.04);
    Frames(stamps);
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(WaitShown(ColorOf(0)));
    PauseVideoPlayer(handle);
    // Pictures queued before the pause still get shown. Once they have drained, the slot and the
    // position read below hold still.
    ASSERT_TRUE(DrainPaused());
    vcVideoPlayer* p = Player();
    const uint32_t picture = Shown();
    const uint32_t position = GetVideoPosition(handle);
    // The picture grows from 8 x 4 to 16 x 12 inside its slot. The player is paused, so no newly
    // decoded picture can supply the new pixels.
    ASSERT_EQ(SetVideoPlayerGeometry(handle, display, 3, 4, 16, 12, 1), 0);
    const vcVideoFrameSlot& slot = p->slots[p->lastDisplayedSlot];
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 16; ++x) ASSERT_EQ(slot.pixels[y * slot.rowLength + x] & 0xFFFFFF, picture);
    EXPECT_EQ(GetVideoPosition(handle), position);
    // No request may be left waiting, neither one at the old size nor a new one.
    EXPECT_TRUE(PendingFrames().empty());
    // The same size only moves it.
    uint32_t* const pixels = slot.pixels;
    ASSERT_EQ(SetVideoPlayerGeometry(handle, display, 9, 9, 16, 12, 1), 0);
    // An unchanged buffer address shows that a mere move neither reallocates nor rescales.
    EXPECT_EQ(p->slots[p->lastDisplayedSlot].pixels, pixels);
    EXPECT_EQ(p->x, 9);
}

TEST_F(VideoOutputTest, AnEndedVideoKeepsItsLastPictureAndASizeWithoutMemoryStopsIt) {
    Frames({0.0, 0.04});
    ASSERT_EQ(Open(), 0);
    // Round 0 changes the size and stops normally. Rounds 1 and 2 let the first and the second
    // allocation of a further size change fail.
    for (int failing : {0, 1, 2}) {
        ASSERT_EQ(Start(), 0);
        ASSERT_TRUE(WaitShown(ColorOf(0)));
        ASSERT_TRUE(ShowAt(1, 2, 0.04));
        vcVideoPlayer* p = Player();
        ASSERT_TRUE(WaitFor([&] { return p->ended.load() != 0; }));
        ASSERT_EQ(SetVideoPlayerGeometry(handle, display, 0, 0, 4, 2, 0), 0);
        const vcVideoFrameSlot& slot = p->slots[p->lastDisplayedSlot];
        EXPECT_EQ(slot.pixels[0] & 0xFFFFFF, ColorOf(1));
        // Column 3 of row 1 is the last pixel of the 4 x 2 picture, so together with pixel 0 both
        // ends of the rescaled picture are checked.
        EXPECT_EQ(slot.pixels[slot.rowLength + 3] & 0xFFFFFF, ColorOf(1));
        if (failing) {
            FailHostAllocationAt(failing);
            // On ERR_MEM the size change itself stops the video: display, refresh thread and both
            // slot buffers are gone, which is why this branch makes no stop call.
            EXPECT_EQ(SetVideoPlayerGeometry(handle, display, 0, 0, 12, 6, 0), ERR_MEM);
            FailHostAllocationAt(0);
            EXPECT_EQ(p->display, nullptr);
            EXPECT_EQ(p->refreshThread, nullptr);
            EXPECT_EQ(p->slots[0].pixels, nullptr);
            EXPECT_EQ(p->slots[1].pixels, nullptr);
        } else {
            StopVideoPlayer(handle, display, 0);
        }
        // The size changes altered the player's own measures, so the next round gets the decoder's
        // size back.
        p->width = decoder.width;
        p->height = decoder.height;
    }
}

TEST_F(VideoOutputTest, PositionSeeksMeasureFromTheShownFrameOrTheStart) {
    decoder.seekByPosition = true;
    // With 1000 positions a second one position equals one millisecond, which keeps the targets
    // below easy to check.
    decoder.positionsPerSecond = 1000;
    decoder.duration = 2000;
    Frames({0.0});
    ASSERT_EQ(Open(), 0);
    vcVideoPlayer* p = Player();
    EXPECT_EQ(p->fileSize, 100000u);
    struct Case {
        int32_t shown;      // stream position of the shown frame, -1 none
        double clockSeconds;
        uint32_t eof;
        uint32_t ms;
        uint32_t target;
    };
    const Case cases[] = {
        {-1, 0.0, 0, 500, 500},       // nothing shown: from position 0
        {300, 0.2, 0, 500, 600},      // 300 + 1000 x (0.5 - 0.2)
        {300, 0.2, 0, 0, 100},        // backwards
        {50, 0.2, 0, 0, 0},           // before the start: 0
        {300, 0.2, 1, 1500, 99500},   // at the end: from (2 s, file size)
    };
    for (const Case& c : cases) {
        p->streamPosition.store(c.shown);
        // The video clock is this offset plus the current time, so subtracting VideoNow() makes it
        // read exactly clockSeconds. The player was not started, so no thread of its own
        // overwrites these planted values.
        p->videoClockOffset.store(c.clockSeconds - VideoNow());
        p->endOfFile.store(c.eof);
        // The fourth case gives 50 + 1000 x (0 - 0.2) = -150, which is raised to 0. In the last,
        // the shown frame's 300 is ignored and the target is 100000 + 1000 x (1.5 - 2) = 99500.
        EXPECT_EQ(ConvertSeekPosition(p, c.ms), c.target) << c.shown << " " << c.ms;
    }
    p->endOfFile.store(0);
}

}  // namespace

namespace {

TEST_F(VideoOutputTest, AScreenEntryTakesTheFrameInAnAdaptersOwnBitmap) {
    vctest::FakeDisplayAdapter adapter;
    adapter.SetFlags(DISPLAYADAPTER_OWNSBITMAPS);
    adapter.Install();
    int window = 0;
    // The address of a local stands in for a window. With it, the open state and the place in the
    // display list, the display takes part in PresentPendingVideoFrames.
    display->windowHandle = &window;
    display->state = DISPSTATE_OPEN;
    GetDisplayListState()->displayList = display;
    vcScreenEntry entry{};
    // Starts at -1 so that the 0 expected later must have been written when the picture was taken.
    entry.tag = -1;
    Frames({0.0});
    ASSERT_EQ(Open(), 0);
    SetVideoPlayerScreenEntry(handle, &entry);
    ASSERT_EQ(Start(5, 6), 0);
    ASSERT_TRUE(WaitFor([&] { return !PendingFrames().empty(); }));
    EXPECT_EQ(PresentPendingVideoFrames(nullptr), 0);
    ASSERT_NE(entry.frameBitmap, nullptr);
    EXPECT_EQ(entry.tag, 0);
    EXPECT_EQ((std::vector<int32_t>{entry.x, entry.y, entry.width, entry.height}),
              (std::vector<int32_t>{5, 6, 8, 4}));
    // The frame moved into a bitmap the adapter made.
    EXPECT_EQ(QueryBitMapAttr(entry.frameBitmap, BITMAPATTR_WIDTH), 8);
    vcBitMapLock lock;
    ASSERT_TRUE(LockBitMapPixels(entry.frameBitmap, LOCKBITMAP_READ, &lock));
    // (7, 3) is the last pixel of the 8 x 4 picture.
    EXPECT_EQ(ReadLockedPixel(&lock, 7, 3) & 0xFFFFFF, ColorOf(0));
    UnlockBitMapPixels(&lock);
    StopVideoPlayer(handle, display, 1);
    // The entry keeps its bitmap after the player stops, so the test has to free it.
    FreeColorBitMap(entry.frameBitmap);
    // The list and the window handle are cleared before the fixture's teardown, as the handle
    // points at a local of this test.
    GetDisplayListState()->displayList = nullptr;
    display->windowHandle = nullptr;
    adapter.Remove();
}

}  // namespace
}  // namespace videotest
