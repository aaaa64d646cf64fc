#include <climits>

#include "media/audio/module_fixture.h"
#include "media/audio/module_tables.h"

namespace {

TEST(ModuleRender, FirstRowSoundsAfterOneTickOnItsChannelsSide) {
    // Byte b at volume v gives (b * v * 255) >> 7 per internal sample on the
    // channel's side; a frame averages two of them.
    struct Case {
        int channel;
        int8_t value;
        int sampleVolume;
        int setVolume;  // Cxx parameter, -1 for none
        Frame frame960;
    };
    const Case cases[] = {
        {0, 100, 64, -1, {0, 12550}},    // volume 64 plays as 63
        {3, 100, 64, -1, {0, 12550}},
        {1, 100, 64, -1, {12550, 0}},
        {2, 100, 64, -1, {12550, 0}},
        {0, -100, 63, -1, {0, -12551}},  // the shift rounds down
        {1, 100, 64, 32, {6375, 0}},
        {1, 100, 20, 0x40, {12550, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        ModuleSpec spec = OneSampleSong({{0, 0, c.channel, 428, 1, c.setVolume < 0 ? 0 : 0xC,
                                          c.setVolume < 0 ? 0 : c.setVolume}},
                                        1000, c.value);
        spec.samples[0].volume = c.sampleVolume;
        LoadedModule m(spec);
        ASSERT_NE(m.player, nullptr);
        std::vector<Frame> frames = RenderFrames(m.player, 962);
        for (int f = 0; f < 960; ++f) {
            ASSERT_EQ(frames[f].left, 0) << f;
            ASSERT_EQ(frames[f].right, 0) << f;
        }
        EXPECT_EQ(frames[960].left, c.frame960.left);
        EXPECT_EQ(frames[960].right, c.frame960.right);
        EXPECT_EQ(frames[961].left, c.frame960.left);
    }
}

TEST(ModuleRender, WritesBigEndianLeftThenRight) {
    LoadedModule m(OneSampleSong({{0, 0, 0, 428, 1, 0, 0}, {0, 0, 1, 428, 1, 0xC, 0x20}}));
    ASSERT_NE(m.player, nullptr);
    std::vector<uint8_t> buffer(961 * 4, 0xEE);
    RenderModuleSamples(m.player, buffer.data(), 961);
    const uint8_t expected[4] = {0x18, 0xE7, 0x31, 0x06};  // 6375, 12550
    EXPECT_EQ(0, std::memcmp(&buffer[960 * 4], expected, 4));
}

TEST(ModuleRender, ChannelWithoutSampleStaysSilent) {
    // A note on a channel that never had a sample, and one naming a sample
    // number past 31.
    LoadedModule m(OneSampleSong({{0, 0, 1, 428, 0, 0, 0}, {0, 0, 2, 428, 0x50, 0, 0},
                                  {0, 1, 3, 428, 0, 0xC, 0x40}}));
    ASSERT_NE(m.player, nullptr);
    for (const Frame& f : RenderFrames(m.player, 48000)) {
        ASSERT_EQ(f.left, 0);
        ASSERT_EQ(f.right, 0);
    }
}

TEST(ModuleRender, ShortLoopPlaysOnceLongerLoopRepeats) {
    // 100 bytes of 50 at period 428 (1427 / 16384 samples a step): the 1149th
    // internal sample is the last; frame 1534 holds it and the first silent one.
    struct Case {
        int loopLengthWords;
        int frame1533, frame1534, frame5000;
    };
    for (const Case& c : {Case{0, 6275, 3137, 0}, Case{1, 6275, 3137, 0}, Case{2, 6275, 6275, 6275}}) {
        SCOPED_TRACE(c.loopLengthWords);
        ModuleSpec spec = OneSampleSong({{0, 0, 0, 428, 1, 0, 0}}, 100, 50);
        spec.samples[0].loopStartWords = 48;
        spec.samples[0].loopLengthWords = c.loopLengthWords;
        LoadedModule m(spec);
        ASSERT_NE(m.player, nullptr);
        std::vector<Frame> frames = RenderFrames(m.player, 5001);
        EXPECT_EQ(frames[1533].right, c.frame1533);
        EXPECT_EQ(frames[1534].right, c.frame1534);
        EXPECT_EQ(frames[5000].right, c.frame5000);
    }
}

TEST(ModuleRender, SampleOffsetPastTheLoopWrapsIntoIt) {
    // 9FF asks for sample 65280; a 100-byte loop over the whole sample puts
    // that at byte 80. Without a loop the sample is over at once. The sample
    // is the last bytes of the module, so a read past it is caught.
    std::vector<int8_t> ramp(100);
    for (int i = 0; i < 100; ++i) ramp[i] = int8_t(i);
    struct Case {
        int loopLengthWords;
        int frame960;
    };
    for (const Case& c : {Case{50, 10040}, Case{1, 0}}) {
        SCOPED_TRACE(c.loopLengthWords);
        ModuleSpec spec = OneSampleSong({{0, 0, 0, 428, 1, 0x9, 0xFF}});
        spec.samples[0].data = ramp;
        spec.samples[0].loopLengthWords = c.loopLengthWords;
        LoadedModule m(spec);
        ASSERT_NE(m.player, nullptr);
        std::vector<Frame> frames = RenderFrames(m.player, 48000 * 2);
        EXPECT_EQ(frames[960].right, c.frame960);
    }
}

TEST(ModuleRender, PeriodsPlayFromTheFinetuneRow) {
    struct Case {
        int period;
        int finetune;
        int32_t played;
        uint32_t step;
    };
    const Case cases[] = {
        {428, 0, 428, 1427},
        {300, 0, 113, 5405},  // not a table period: the last note
        {428, 1, 425, 1437},
        {856, 8, 907, 673},
        {113, 7, 108, 5656},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        ModuleSpec spec = OneSampleSong({{0, 0, 0, c.period, 1, 0, 0}});
        spec.samples[0].finetune = c.finetune;
        LoadedModule m(spec);
        ASSERT_NE(m.player, nullptr);
        AdvanceTicks(m.player, 1);
        EXPECT_EQ(m.channel(0).period, c.played);
        EXPECT_EQ(m.channel(0).step, c.step);
    }
}

TEST(ModuleRender, StepFromPeriodIn64Bits) {
    // 1172874197 div ((p x 96000) div 50); fine slides can leave the table's
    // range in both directions.
    struct Case {
        int32_t period;
        uint32_t step;
    };
    for (const Case& c : {Case{428, 1427}, Case{1, 610871}, Case{0, 0}, Case{-15, 0},
                          Case{1 << 20, 0}, Case{INT32_MAX, 0}, Case{610871, 1}, Case{610872, 0}})
        EXPECT_EQ(ModulePeriodStep(c.period, 96000), c.step) << c.period;
}

TEST(ModuleRender, FilterFollowsE0xOnly) {
    struct Case {
        int effect, param;
        uint8_t filterOn;
        int frame960, frame961;
    };
    // Filtered: two single-precision sections over a step of 12550 starting
    // from rest (521, 2182, 4488, 6637 per internal sample).
    for (const Case& c : {Case{0xE, 0x00, 1, 1351, 5562}, Case{0xE, 0x01, 0, 12550, 12550},
                          Case{0xE, 0x0A, 1, 1351, 5562}, Case{0, 0, 0, 12550, 12550}}) {
        SCOPED_TRACE(c.param);
        LoadedModule m(OneSampleSong({{0, 0, 0, 428, 1, c.effect, c.param}}));
        ASSERT_NE(m.player, nullptr);
        std::vector<Frame> frames = RenderFrames(m.player, 962);
        EXPECT_EQ(m.player->filterOn, c.filterOn);
        EXPECT_EQ(frames[960].right, c.frame960);
        EXPECT_EQ(frames[961].right, c.frame961);
        EXPECT_EQ(frames[960].left, 0);
    }
}

TEST(ModuleRender, FilterCanBeSwitchedOffAgain) {
    LoadedModule m(OneSampleSong({{0, 0, 0, 428, 1, 0xE, 0x00}, {0, 1, 0, 0, 0, 0xE, 0x01}}));
    ASSERT_NE(m.player, nullptr);
    AdvanceTicks(m.player, 1);
    EXPECT_EQ(m.player->filterOn, 1);
    AdvanceTicks(m.player, 6);
    EXPECT_EQ(m.player->filterOn, 0);
}

}  // namespace
