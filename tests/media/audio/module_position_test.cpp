/*
 * Tests where a module player stands in its song, by row and position, and that this holds whether
 * or not sound is written. Small built songs are loaded into players, moved on by ticks or frames,
 * and read through AccessModulePosition or the player's own fields. The later tests run two
 * players on separately loaded copies of one spec, one rendering into a buffer and one without,
 * and compare their state afterwards. Jumps are requested through the same function that answers
 * the queries, and need a render call to take effect.
 */
#include <random>

#include "media/audio/module_fixture.h"

namespace {

// Pattern 1 gets no notes of its own, so the speed set in the first row of pattern 0 must carry
// over into it. Each pattern then takes 64 ticks and the whole song 128.
ModuleSpec TwoPositionSong() {
    ModuleSpec spec = OneSampleSong({{0, 0, 0, 428, 1, 0xF, 1}});  // a row a tick
    spec.orders = {0, 1};
    return spec;
}

TEST(ModulePosition, SongGoesOnAtPositionZeroAfterItsEnd) {
    LoadedModule m(TwoPositionSong());
    ASSERT_NE(m.player, nullptr);
    struct Case {
        int ticks;  // in total
        int position, row;
    };
    // The position and row name the next row to be read.
    int done = 0;
    // After 64 ticks all rows of pattern 0 are read, so position 1, row 0 is next. At 127 the row
    // is 127 - 64 = 63, and tick 128 wraps to the start.
    for (const Case& c : {Case{1, 0, 1}, Case{64, 1, 0}, Case{127, 1, 63}, Case{128, 0, 0},
                          Case{129, 0, 1}, Case{256, 0, 0}}) {
        SCOPED_TRACE(c.ticks);
        // One player runs through all cases, so only the difference from the last total is
        // advanced, and the totals must rise.
        AdvanceTicks(m.player, c.ticks - done);
        done = c.ticks;
        EXPECT_EQ(AccessModulePosition(m.player, 2, 0), c.position);
        EXPECT_EQ(AccessModulePosition(m.player, 1, 0), c.row);
    }
}

TEST(ModulePosition, PendingJumpAppliesBeforeTheNextRender) {
    struct Case {
        int32_t value;
        int position;
    };
    // The song has positions 0 and 1; a request outside that range lands on 0. The request for 0
    // is a real jump too, as it takes the row from 5 back to 0.
    for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{2, 0}, Case{-5, 0}, Case{255, 0}, Case{300, 0}}) {
        SCOPED_TRACE(c.value);
        LoadedModule m(TwoPositionSong());
        ASSERT_NE(m.player, nullptr);
        AdvanceTicks(m.player, 5);
        EXPECT_EQ(AccessModulePosition(m.player, 0, c.value), 0);
        EXPECT_EQ(AccessModulePosition(m.player, 1, 0), 5);  // not yet
        // A render of zero frames is enough to apply the jump, and it reads no row, so the row is
        // still 0 afterwards.
        RenderModuleSamples(m.player, nullptr, 0);
        EXPECT_EQ(AccessModulePosition(m.player, 2, 0), c.position);
        EXPECT_EQ(AccessModulePosition(m.player, 1, 0), 0);
        EXPECT_EQ(m.player->pendingJump, 0);
        // One more tick moves to row 1, which shows that the jump is used up and not applied
        // again.
        AdvanceTicks(m.player, 1);
        EXPECT_EQ(AccessModulePosition(m.player, 2, 0), c.position);
        EXPECT_EQ(AccessModulePosition(m.player, 1, 0), 1);
    }
}

TEST(ModulePosition, OtherQueriesAnswerMinusOne) {
    LoadedModule m(TwoPositionSong());
    ASSERT_NE(m.player, nullptr);
    // Queries 0, 1 and 2 are the jump, the row and the position; numbers on either side of them
    // are refused.
    for (int32_t what : {-1, 3, 100}) EXPECT_EQ(AccessModulePosition(m.player, what, 1), -1) << what;
    struct Case {
        uint32_t kind;
        int module;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 0}})
        EXPECT_EQ(IsModuleMusic(c.kind), c.module) << c.kind;
}

// A module of random notes and effects on all four channels over three
// patterns, with looped and one-shot samples.
ModuleSpec RandomSong(uint32_t seed) {
    // The same seed gives the same song, so a failing case can be repeated from its traced seed.
    std::mt19937 rng(seed);
    ModuleSpec spec;
    for (int s = 0; s < 4; ++s) {
        ModuleSampleSpec sample;
        // Sizes are even, from 2 to 1200 bytes, because loops are counted in two-byte words.
        sample.data.resize(2 * (1 + rng() % 600));
        for (int8_t& v : sample.data) v = int8_t(rng());
        int words = int(sample.data.size() / 2);
        sample.volume = int(rng() % 65);
        sample.finetune = int(rng() % 16);
        sample.loopStartWords = int(rng() % words);
        // A third of the samples get length 1, which plays once. Others may loop past their end:
        // with 10 words, a start of 9 and a length of 17 can occur.
        sample.loopLengthWords = int(rng() % 3 == 0 ? 1 : rng() % (words + 8));
        spec.samples.push_back(sample);
    }
    spec.orders = {0, 1, 2, 1};
    for (int p = 0; p < 3; ++p) {
        for (int r = 0; r < 64; ++r) {
            for (int c = 0; c < 4; ++c) {
                if (rng() % 3 == 0) continue;
                int period = rng() % 2 ? 113 + int(rng() % 744) : 0;
                // Only samples 1 to 4 exist, so 0 (none named) and 5 (not in the module) are
                // covered as well.
                int sample = int(rng() % 6);
                int effect = int(rng() % 16);
                int param = int(rng() % 256);
                // Keep some rows long enough to hear.
                if (effect == 0xF && param < 3) param = 3;
                spec.notes.push_back({p, r, c, period, sample, effect, param});
            }
        }
    }
    return spec;
}

TEST(ModulePosition, NullRendersKeepInStepWithRendering) {
    struct Case {
        uint32_t seed;
        uint32_t frames;
        uint32_t piece;  // frames per null render
    };
    // Piece sizes mostly do not divide the total, so the last null render is shorter: 240017
    // frames in pieces of 4800 leave 17.
    const Case cases[] = {{1, 961, 1}, {2, 48000, 7}, {3, 48000 * 5 + 17, 4800},
                          {4, 48000 * 3, 48000 * 3}, {5, 48000 * 4, 333}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        ModuleSpec spec = RandomSong(c.seed);
        LoadedModule heard(spec);
        LoadedModule followed(spec);
        ASSERT_NE(heard.player, nullptr);
        RenderFrames(heard.player, c.frames);
        for (uint32_t done = 0; done < c.frames;) {
            uint32_t n = std::min(c.piece, c.frames - done);
            RenderModuleSamples(followed.player, nullptr, n);
            done += n;
        }
        const vcModulePlayer& a = *heard.player;
        const vcModulePlayer& b = *followed.player;
        EXPECT_EQ(a.songPosition, b.songPosition);
        EXPECT_EQ(a.row, b.row);
        EXPECT_EQ(a.tickCounter, b.tickCounter);
        EXPECT_EQ(a.ticksLeft, b.ticksLeft);
        EXPECT_EQ(a.tickLength, b.tickLength);
        EXPECT_EQ(a.patternDelay, b.patternDelay);
        for (int ch = 0; ch < 4; ++ch) {
            SCOPED_TRACE(ch);
            EXPECT_EQ(a.channels[ch].position, b.channels[ch].position);
            EXPECT_EQ(a.channels[ch].sample, b.channels[ch].sample);
            // Comparing bytes also covers fields not named above. A pointer into a player's own
            // module data would differ here even with both players in step.
            EXPECT_EQ(0, std::memcmp(&a.channels[ch], &b.channels[ch], sizeof(vcModuleChannel)));
        }
    }
}

TEST(ModulePosition, OnlyTheRenderingPlayerInvertsLoopBytes) {
    // An 8-byte sample, loop from byte 2 to its end, inverted one byte a
    // row (EFF): bytes 3..7, then the invert position reaches the loop
    // length (byte 8 is outside the sample: skipped), then wraps to byte 2.
    ModuleSpec spec;
    spec.samples.push_back(MakeSample({1, 2, 3, 4, 5, 6, 7, 8}, 64, 0, 1, 3));
    spec.orders = {0};
    // A note holds one effect, so the speed of one tick a row is set from channel 1 while channel
    // 0 carries EFF.
    spec.notes = {{0, 0, 0, 428, 1, 0xE, 0xFF}, {0, 0, 1, 0, 0, 0xF, 1}};
    struct Case {
        int ticks;
        std::vector<int> inverted;
    };
    const Case cases[] = {
        {1, {}}, {2, {3}}, {6, {3, 4, 5, 6, 7}}, {7, {3, 4, 5, 6, 7}}, {8, {2, 3, 4, 5, 6, 7}},
        {9, {2, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        LoadedModule heard(spec);
        LoadedModule followed(spec);
        ASSERT_NE(heard.player, nullptr);
        // The only sample's 8 bytes end the module data, so they are found by counting back from
        // its size.
        const uint8_t* original = followed.data.get() + followed.size - 8;
        std::vector<uint8_t> before(original, original + 8);
        for (int t = 0; t < c.ticks; ++t) {
            // Renders just past the next tick, once per pass. A frame takes two internal samples,
            // so the count is rounded up: 1921 samples need 961 frames.
            uint32_t samples = heard.player->tickLength - heard.player->tickCounter + 1;
            RenderFrames(heard.player, (samples + 1) / 2);
        }
        AdvanceTicks(followed.player, c.ticks);

        std::vector<uint8_t> expected = before;
        for (int i : c.inverted) expected[i] = uint8_t(~expected[i]);
        const uint8_t* played = heard.data.get() + heard.size - 8;
        EXPECT_EQ(std::vector<uint8_t>(played, played + 8), expected);
        EXPECT_EQ(std::vector<uint8_t>(original, original + 8), before);
        // The follower's invert position moves on although its bytes stay as loaded.
        EXPECT_EQ(heard.channel(0).invertPosition, followed.channel(0).invertPosition);
        EXPECT_EQ(heard.channel(0).position, followed.channel(0).position);
    }
}

}  // namespace
