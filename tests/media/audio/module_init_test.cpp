/*
 * Checks what InitModulePlayer makes of a module: which sizes it accepts, how header, notes and
 * sample lengths arrive in the player, and the state a song starts from. BuildModule supplies the
 * bytes and the tests compare fields of the player with the spec behind them. The function is
 * called twice for a new player, first with a null player to learn the room needed, then with that
 * room to fill it.
 */
#include <cmath>

#include "media/audio/module_fixture.h"

namespace {

// Sample lengths and loop points are held in steps of 1/16384 byte, so 100 bytes are stored as
// 1638400.
constexpr uint32_t kOne = 16384;

// The highest pattern in the order list decides: 3 calls for four patterns, although 2 is never
// named. With no sample data the file ends at 1084 + 4096 = 5180, and one byte less is refused.
TEST(ModuleInit, ModuleMustHoldEveryPatternTheOrderListNames) {
    ModuleSpec spec;
    spec.orders = {0, 3, 1};
    std::vector<uint8_t> bytes = BuildModule(spec);
    ASSERT_EQ(bytes.size(), 1084u + 4 * 1024);
    // The notes lie behind the player record in the same block: 4 patterns of 64 rows and 4
    // channels.
    const size_t playerSize = sizeof(vcModulePlayer) + 4 * 64 * 4 * sizeof(vcModuleNote);

    struct Case {
        size_t size;
        size_t expected;
    };
    for (const Case& c : {Case{5180, playerSize}, Case{5179, 0}, Case{1083, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.size);
        std::unique_ptr<uint8_t[]> data(new uint8_t[c.size + 1]);
        std::memcpy(data.get(), bytes.data(), c.size);
        EXPECT_EQ(InitModulePlayer(nullptr, data.get(), c.size, 48000), c.expected);
    }
    EXPECT_EQ(InitModulePlayer(nullptr, nullptr, 5180, 48000), 0u);

    // A refused module leaves the player untouched.
    std::vector<uint8_t> record(playerSize, 0xAB);
    auto* player = reinterpret_cast<vcModulePlayer*>(record.data());
    EXPECT_EQ(InitModulePlayer(player, bytes.data(), 5179, 48000), 0u);
    EXPECT_EQ(std::vector<uint8_t>(playerSize, 0xAB), record);
}

TEST(ModuleInit, ReadsHeaderAndStartsSilentAtSpeedSixTempo125) {
    ModuleSpec spec;
    spec.title = "twenty-char-title!!!";
    spec.samples.push_back(MakeSample(FlatSampleData(10, 1), 40, 0x1F));
    spec.samples.back().name = "first";
    spec.samples.push_back(MakeSample(FlatSampleData(4, 1), 64, 8));
    spec.orders = {1, 0};
    spec.songLength = 200;  // counts as 128
    // Unequal digits in each field expose a swapped or lost half; sample 0x10 has nothing but its
    // upper digit.
    spec.notes = {{1, 63, 2, 0xABC, 0x1F, 0xE, 0x5A}, {0, 0, 1, 428, 0x10, 0, 0}};
    LoadedModule m(spec);
    ASSERT_NE(m.player, nullptr);
    vcModulePlayer& p = *m.player;

    // The title fills all 20 characters, so it is compared by length, not up to a terminating
    // zero.
    EXPECT_EQ(std::string(p.title, 20), "twenty-char-title!!!");
    EXPECT_EQ(std::string(p.samples[1].name), "first");
    EXPECT_EQ(p.patternCount, 2);
    EXPECT_EQ(p.songLength, 128);
    EXPECT_EQ(p.orders[0], 1);
    EXPECT_EQ(p.samples[1].finetune, 15u);
    EXPECT_EQ(p.samples[1].volume, 40u);
    EXPECT_EQ(p.samples[2].finetune, 8u);

    // Notes are stored by pattern, then row, then channel: (64 + 63) x 4 + 2 = 510.
    const vcModuleNote& note = p.patterns[(1 * 64 + 63) * 4 + 2];
    EXPECT_EQ(note.period, 0xABC);
    EXPECT_EQ(note.sample, 0x1Fu);
    EXPECT_EQ(note.effect, 0xE);
    EXPECT_EQ(note.param, 0x5A);
    EXPECT_EQ(note.x, 5);
    EXPECT_EQ(note.y, 0xA);
    EXPECT_EQ(p.patterns[1].sample, 0x10u);  // pattern 0, row 0, channel 1

    EXPECT_EQ(p.internalRate, 96000u);
    EXPECT_EQ(p.masterGain, 256u);
    EXPECT_EQ(p.flags, MODULEFLAG_FILTER_ALLOWED);
    EXPECT_EQ(p.speed, 6);
    EXPECT_EQ(p.tempo, 125);
    EXPECT_EQ(p.tickLength, 1920u);
    EXPECT_EQ(p.filterOn, 0);
    // 2 x A + B is 1, so a steady signal passes the filter at its own level.
    EXPECT_NEAR(p.filterA, 0.2038551, 1e-6);
    EXPECT_NEAR(p.filterB, 0.5922898, 1e-6);
    // The player points into the caller's buffer, which must therefore outlive it.
    EXPECT_EQ(p.moduleData, m.data.get());
    EXPECT_EQ(p.moduleSize, m.size);
    const uint32_t panning[4] = {0, 255, 255, 0};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(p.channels[c].position, -1) << c;
        EXPECT_EQ(p.channels[c].panning, panning[c]) << c;
        EXPECT_EQ(p.channels[c].sample, 0u) << c;
    }
}

TEST(ModuleInit, SampleDataCutByTheFileEndShortensSampleAndLoop) {
    ModuleSpec spec;
    spec.orders = {0};
    // 1: whole, loop past its end; 2: declared 50 words, 10 bytes present;
    // 3: nothing left.
    spec.samples.push_back(MakeSample(FlatSampleData(100, 1), 64, 0, 40, 30));
    spec.samples.push_back(MakeSample(FlatSampleData(10, 2), 64, 0, 2, 20));
    // Set after MakeSample, so the header declares 100 bytes while only 10 follow.
    spec.samples.back().lengthWords = 50;
    spec.samples.push_back(MakeSample({}, 64, 0, 0, 4));
    spec.samples.back().lengthWords = 8;
    LoadedModule m(spec);
    ASSERT_NE(m.player, nullptr);
    const uint8_t* sampleData = m.data.get() + 1084 + 1024;

    struct Case {
        int sample;
        size_t offset;
        uint32_t length, loopStart, loopLength;
    };
    // Sample 1 loops from 80 for 60 bytes, past its end at 100, so 20 remain. Sample 2 keeps 10
    // bytes, and its loop from 4 is cut to 6.
    for (const Case& c : {Case{1, 0, 100, 80, 20}, Case{2, 100, 10, 4, 6}, Case{3, 110, 0, 0, 0}}) {
        SCOPED_TRACE(c.sample);
        const vcModuleSample& s = m.player->samples[c.sample];
        EXPECT_EQ(s.data, sampleData + c.offset);
        EXPECT_EQ(s.length, c.length * kOne);
        EXPECT_EQ(s.loopStart, c.loopStart * kOne);
        EXPECT_EQ(s.loopLength, c.loopLength * kOne);
        EXPECT_EQ(s.loopEnd, (c.loopStart + c.loopLength) * kOne);
    }
    EXPECT_EQ(m.player->samples[0].length, 0u);
}

TEST(ModuleInit, InitialisingAgainRestartsTheSong) {
    LoadedModule m(OneSampleSong({{0, 0, 0, 428, 1, 0xF, 0x20}, {0, 1, 0, 0, 0, 0xE, 0x00}}));
    ASSERT_NE(m.player, nullptr);
    AdvanceTicks(m.player, 30);
    // Makes sure the song has moved, or the zero expected below would prove nothing.
    ASSERT_NE(m.player->row, 0);
    ASSERT_EQ(InitModulePlayer(m.player, m.data.get(), m.size, 48000), 1u);
    EXPECT_EQ(m.player->row, 0);
    // Tempo 32 had made a tick 7500 samples long; a restart must bring back the length for 125.
    EXPECT_EQ(m.player->tickLength, 1920u);
    EXPECT_EQ(m.player->filterOn, 0);
    EXPECT_EQ(m.channel(0).position, -1);
}

}  // namespace
