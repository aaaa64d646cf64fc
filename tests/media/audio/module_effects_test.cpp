/*
 * Plays small modules built in memory and checks what the effect column does to the player's
 * state, tick by tick. Notes go into a ModuleSpec, LoadedModule turns it into a player,
 * AdvanceTicks moves the song on, and the checks read the player or channel 0; RowsRead instead
 * logs which rows get read. Tick counts carry the meaning: a song starts at speed 6, so row 0 is
 * read on tick 1, row 1 on tick 7 and row 2 on tick 13, and an expected value follows from how
 * many ticks of a row an effect acts on.
 */
#include <functional>

#include "media/audio/module_fixture.h"
#include "media/audio/module_tables.h"

namespace {

// 96000 is the internal rate of a player opened at the fixture's default 48000, so the result
// compares directly with a channel's step.
uint32_t Step(int32_t period) { return ModulePeriodStep(period, 96000); }

// Parameters up to 0x1F set the speed and those from 0x20 up set the tempo, which is why 31 and 32
// are both here. The tick length follows from the tempo alone: 5760000 div (24 x 125) = 1920, and
// 5760000 div (24 x 255) = 941 with the fraction dropped.
TEST(ModuleEffects, SpeedAndTempoSetTheTickLength) {
    struct Case {
        std::vector<int> params;  // F effects on rows 0, 1, ...
        int speed, tempo;
        uint32_t tickLength;
    };
    const Case cases[] = {
        {{0x06, 0x7D}, 6, 125, 1920},
        {{0x20, 0x7D}, 6, 125, 1920},
        {{0x20}, 6, 32, 7500},  // (96000 x 60) div (32 x 24)
        {{0xFF}, 6, 255, 941},
        {{0x03, 0x00}, 3, 125, 1920},  // F00 changes nothing
        {{0x1F}, 31, 125, 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params[0]);
        std::vector<ModuleNoteSpec> notes;
        // The fields of a note are pattern, row, channel, period, sample, effect and parameter;
        // period 0 and sample 0 leave those columns empty.
        for (size_t r = 0; r < c.params.size(); ++r) notes.push_back({0, int(r), 0, 0, 0, 0xF, c.params[r]});
        LoadedModule m(OneSampleSong(notes));
        ASSERT_NE(m.player, nullptr);
        // Row r is read on tick 1 + 6 r while the speed is 6 or less.
        AdvanceTicks(m.player, 1 + 6 * int(c.params.size() - 1));
        EXPECT_EQ(m.player->speed, c.speed);
        EXPECT_EQ(m.player->tempo, c.tempo);
        EXPECT_EQ(m.player->tickLength, c.tickLength);
    }
}

// One row of channel 0 (after a first row that plays period 428 with
// sample 1 at volume 32), followed tick by tick.
struct TickCase {
    const char* name;
    std::vector<ModuleNoteSpec> notes;
    // Counted from the start of the song, not from the row that holds the effect: 8 ends one tick
    // after row 1 was read.
    int ticks;
    // Runs once, after the last tick, so it sees the sum of what the earlier ticks did.
    std::function<void(const vcModuleChannel&)> check;
};

void RunTickCases(const std::vector<TickCase>& cases) {
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Loop and sample are both 4000 bytes (2000 words), so the note keeps sounding however
        // long a case runs. Volume 32 leaves room for slides in both directions before the limits
        // 0 and 63.
        ModuleSpec spec = OneSampleSong(c.notes, 4000);
        spec.samples[0].volume = 32;
        spec.samples[0].loopLengthWords = 2000;
        LoadedModule m(spec);
        // A failed ASSERT returns from this helper only: the remaining cases are skipped, while
        // the calling test goes on.
        ASSERT_NE(m.player, nullptr);
        AdvanceTicks(m.player, c.ticks);
        c.check(m.channel(0));
    }
}

// Slides, tone portamento and vibrato leave the row's own tick alone and act on the other five.
// Fine slides and E5 do the reverse: they act once, on the row tick. The limits 113 and 856 bind
// the normal slides, so 120 - 32 stops at 113 and 808 + 32 + 32 stops at 856.
TEST(ModuleEffects, PitchEffectsStartOnTheTickAfterTheRow) {
    RunTickCases({
        {"slide up 2 on five ticks", {{0, 0, 0, 428, 1, 0x1, 2}}, 6,
         [](const vcModuleChannel& ch) {
             // Six ticks hold five slides: 428 - 5 x 2 = 418. The step must follow the period, or
             // the pitch heard would stay where it was.
             EXPECT_EQ(ch.period, 418);
             EXPECT_EQ(ch.step, Step(418));
         }},
        {"slide up waits for the row tick", {{0, 0, 0, 428, 1, 0x1, 2}}, 1,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.period, 428); }},
        {"slide down holds at 856", {{0, 0, 0, 808, 1, 0x2, 0x20}}, 6,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.period, 856); }},
        {"slide up holds at 113", {{0, 0, 0, 120, 1, 0x1, 0x20}}, 3,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.period, 113); }},
        {"tone portamento moves 8 a tick",
         {{0, 0, 0, 428, 1, 0, 0}, {0, 1, 0, 214, 0, 0x3, 8}}, 12,
         [](const vcModuleChannel& ch) {
             // Row 1 adds five moves of 8: 428 - 40 = 388. Its note 214 only becomes the target;
             // the period does not jump to it. With parameter 0 on row 2, speed and target are
             // kept, and five more moves give 348.
             EXPECT_EQ(ch.period, 388);
             EXPECT_EQ(ch.targetPeriod, 214);
             EXPECT_EQ(ch.step, Step(388));
         }},
        {"tone portamento stops at the target",
         {{0, 0, 0, 428, 1, 0, 0}, {0, 1, 0, 404, 0, 0x3, 0xFF}}, 9,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.period, 404); }},
        {"tone portamento keeps its speed",
         {{0, 0, 0, 428, 1, 0, 0}, {0, 1, 0, 214, 0, 0x3, 8}, {0, 2, 0, 0, 0, 0x3, 0}}, 18,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.period, 348); }},
        {"glissando plays the note at or below the slid period",
         {{0, 0, 0, 428, 1, 0xE, 0x31}, {0, 1, 0, 214, 0, 0x3, 8}}, 8,
         [](const vcModuleChannel& ch) {
             // One move of 8 has been made. The period keeps the exact slid value, so later moves
             // add up correctly, while only the step is rounded to the note 404.
             EXPECT_EQ(ch.period, 420);
             EXPECT_EQ(ch.step, Step(404));
         }},
        {"vibrato speed 4 depth 8 on five ticks", {{0, 0, 0, 428, 1, 0x4, 0x48}}, 6,
         [](const vcModuleChannel& ch) {
             // sine 0, 97, 180, 235, 255: the last gives (255 x 8) >> 7 = 15
             EXPECT_EQ(ch.effectivePeriod, 443);
             // Vibrato swings effectivePeriod and leaves the base period alone, so a following row
             // without the effect returns to 428. The position has moved on by 4 after each of
             // five ticks, hence 20.
             EXPECT_EQ(ch.period, 428);
             EXPECT_EQ(ch.vibratoPosition, 20u);
             EXPECT_EQ(ch.step, Step(443));
         }},
        {"square vibrato", {{0, 0, 0, 428, 1, 0xE, 0x42}, {0, 1, 0, 0, 0, 0x4, 0x88}}, 8,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.effectivePeriod, 428 + 15); }},
        {"a row without vibrato plays the period again",
         {{0, 0, 0, 428, 1, 0x4, 0x48}, {0, 1, 0, 0, 0, 0, 0}}, 7,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.effectivePeriod, 428); }},
        {"fine slide up has no lower limit", {{0, 0, 0, 113, 1, 0xE, 0x1F}}, 1,
         [](const vcModuleChannel& ch) {
             // 113 - 15 = 98, below the limit that holds a normal slide. The target moves along
             // with the period.
             EXPECT_EQ(ch.period, 98);
             EXPECT_EQ(ch.targetPeriod, 98);
             EXPECT_EQ(ch.step, Step(98));
         }},
        {"fine slide down", {{0, 0, 0, 428, 1, 0xE, 0x23}}, 6,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.period, 431); }},
        {"fine slide then slide goes on from it",
         {{0, 0, 0, 428, 1, 0xE, 0x1A}, {0, 1, 0, 0, 0, 0x1, 1}}, 12,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.period, 413); }},
        {"E5 sets the finetune for the note", {{0, 0, 0, 428, 1, 0xE, 0x51}}, 1,
         [](const vcModuleChannel& ch) {
             // The row's period 428 is exchanged for the same note at finetune 1, which is 425.
             EXPECT_EQ(ch.finetune, 1u);
             EXPECT_EQ(ch.period, 425);
         }},
    });
}

TEST(ModuleEffects, ArpeggioCyclesByTicksLeft) {
    // Ticks left after the decrease: 5, 4, 3, 2, 1, 0 -> y, x, none, ...
    // Period 428 is note 12; +7 is 285, +3 is 360.
    const int32_t expected[6] = {285, 360, 428, 285, 360, 428};
    // Parameter 0x37 gives x = 3 and y = 7 semitones. The row tick already sounds the y note,
    // because the choice goes by ticks left, modulo 3: 5 gives 2 (y), 4 gives 1 (x) and 3 gives 0
    // (the plain note).
    LoadedModule m(OneSampleSong({{0, 0, 0, 428, 1, 0x0, 0x37}}));
    ASSERT_NE(m.player, nullptr);
    for (int t = 0; t < 6; ++t) {
        AdvanceTicks(m.player, 1);
        EXPECT_EQ(m.channel(0).step, Step(expected[t])) << t;
        // Arpeggio changes the step only. If it wrote to the period, each tick would start from
        // the note of the tick before.
        EXPECT_EQ(m.channel(0).period, 428);
    }
}

// Unlike the pitch slides, volume slides and tremolo act on the row tick as well, so a full row
// counts six times: 32 - 6 x 4 = 8. The fine forms act once per row: 32 + 5 = 37 and 32 - 5 = 27.
TEST(ModuleEffects, VolumeEffects) {
    RunTickCases({
        {"C sets", {{0, 0, 0, 428, 1, 0xC, 0x20}}, 1,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.volume, 32); }},
        {"C64 plays as 63", {{0, 0, 0, 428, 1, 0xC, 0x40}}, 1,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.effectiveVolume, 63); }},
        {"slide down 4 on every tick of the row", {{0, 0, 0, 428, 1, 0xA, 0x04}}, 6,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.volume, 8); }},
        {"slide up holds at 63", {{0, 0, 0, 428, 1, 0xA, 0x60}}, 6,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.volume, 63); }},
        {"slide down holds at 0", {{0, 0, 0, 428, 1, 0xA, 0x0F}}, 3,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.volume, 0); }},
        {"6 slides with vibrato", {{0, 0, 0, 428, 1, 0x4, 0x48}, {0, 1, 0, 0, 0, 0x6, 0x02}}, 12,
         [](const vcModuleChannel& ch) {
             // 32 - 6 x 2 = 20. Parameter 0x02 belongs to the slide, so the vibrato has to go on
             // with the speed and depth from row 0.
             EXPECT_EQ(ch.volume, 20);
             EXPECT_NE(ch.effectivePeriod, 428);
         }},
        {"5 slides with tone portamento",
         {{0, 0, 0, 428, 1, 0, 0}, {0, 1, 0, 214, 0, 0x3, 4}, {0, 2, 0, 0, 0, 0x5, 0x10}}, 18,
         [](const vcModuleChannel& ch) {
             // The volume rises on six ticks of row 2, 32 + 6 = 38, but the period moves on five
             // ticks of each row: 428 - 20 - 20 = 388. The 4 per tick is remembered from row 1,
             // since 0x10 is the volume slide.
             EXPECT_EQ(ch.volume, 38);
             EXPECT_EQ(ch.period, 388);
         }},
        {"fine up", {{0, 0, 0, 428, 1, 0xE, 0xA5}}, 6,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.volume, 37); }},
        {"fine down", {{0, 0, 0, 428, 1, 0xE, 0xB5}}, 6,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.volume, 27); }},
        {"fine up holds at 63", {{0, 0, 0, 428, 1, 0xC, 0x3E}, {0, 1, 0, 0, 0, 0xE, 0xAF}}, 7,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.volume, 63); }},
        {"tremolo speed 4 depth 8 from the row tick", {{0, 0, 0, 428, 1, 0x7, 0x48}}, 6,
         [](const vcModuleChannel& ch) {
             // sine 0, 97, 180, 235, 255, 235: the last gives (235 x 16) >> 8 = 14
             EXPECT_EQ(ch.effectiveVolume, 46);
             // Tremolo adds its 14 to effectiveVolume only; the base volume stays at 32 and is
             // what the next row plays again.
             EXPECT_EQ(ch.volume, 32);
             EXPECT_EQ(ch.tremoloPosition, 24u);
         }},
        {"ramp tremolo goes down from position 32",
         {{0, 0, 0, 428, 1, 0xE, 0x71}, {0, 1, 0, 0, 0, 0x7, 0xF8}}, 10,
         // position 45: 45 x 8 - 512 = -152, (-152 x 16) >> 8 = -10
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.effectiveVolume, 22); }},
        {"no tremolo on the next row", {{0, 0, 0, 428, 1, 0x7, 0x48}, {0, 1, 0, 0, 0, 0, 0}}, 7,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.effectiveVolume, 32); }},
        {"a note without sample number keeps the volume",
         {{0, 0, 0, 428, 1, 0xC, 0x10}, {0, 1, 0, 214, 0, 0, 0}}, 7,
         [](const vcModuleChannel& ch) {
             // The new period is taken without touching the volume, so the 16 set by C10 on row 0
             // survives.
             EXPECT_EQ(ch.volume, 16);
             EXPECT_EQ(ch.period, 214);
         }},
        {"a sample number resets the volume",
         {{0, 0, 0, 428, 1, 0xC, 0x10}, {0, 1, 0, 0, 1, 0, 0}}, 7,
         [](const vcModuleChannel& ch) { EXPECT_EQ(ch.volume, 32); }},
    });
}

// The low digit of ED and E9 counts ticks from the row tick, which is tick 0. Delay 3 therefore
// starts the note on the fourth tick of the row, and retrigger 2 restarts it on ticks 0, 2 and 4.
TEST(ModuleEffects, CountersFireOnTickYOfTheRow) {
    struct Case {
        const char* name;
        std::vector<ModuleNoteSpec> notes;
        std::vector<bool> playsFromStart;  // after tick 1, 2, ...: position near 0
    };
    // The channel plays from row 0 on; row 1 (ticks 7..12) holds the effect.
    const Case cases[] = {
        {"note delay 3", {{0, 0, 0, 428, 1, 0, 0}, {0, 1, 0, 428, 1, 0xE, 0xD3}},
         {false, false, false, true, false, false}},
        {"note delay 0", {{0, 0, 0, 428, 1, 0, 0}, {0, 1, 0, 428, 1, 0xE, 0xD0}},
         {true, false, false, false, false, false}},
        {"retrigger every 2", {{0, 0, 0, 428, 1, 0, 0}, {0, 1, 0, 0, 0, 0xE, 0x92}},
         {true, false, true, false, true, false}},
        {"retrigger every 3", {{0, 0, 0, 428, 1, 0, 0}, {0, 1, 0, 0, 0, 0xE, 0x93}},
         {true, false, false, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleSpec spec = OneSampleSong(c.notes, 4000);
        spec.samples[0].loopLengthWords = 2000;
        LoadedModule m(spec);
        ASSERT_NE(m.player, nullptr);
        // Uses up row 0, so that index t below is the tick within row 1.
        AdvanceTicks(m.player, 6);
        for (size_t t = 0; t < c.playsFromStart.size(); ++t) {
            AdvanceTicks(m.player, 1);
            // Positions are read one or two internal samples after the tick.
            bool fromStart = m.channel(0).position <= 2 * int64_t{m.channel(0).step};
            EXPECT_EQ(fromStart, c.playsFromStart[t]) << "tick " << t;
        }
    }
}

TEST(ModuleEffects, NoteDelayStartsASilentChannelLate) {
    LoadedModule m(OneSampleSong({{0, 0, 0, 428, 1, 0xE, 0xD2}}));
    ASSERT_NE(m.player, nullptr);
    AdvanceTicks(m.player, 2);
    // Position -1 marks a channel that plays nothing. With delay 2, ticks 0 and 1 of the row pass
    // in silence and the third starts the sample.
    EXPECT_EQ(m.channel(0).position, -1);
    AdvanceTicks(m.player, 1);
    EXPECT_GE(m.channel(0).position, 0);
}

TEST(ModuleEffects, NoteCut) {
    struct Case {
        int y;
        int ticksWithVolume;
    };
    for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{5, 5}}) {
        SCOPED_TRACE(c.y);
        LoadedModule m(OneSampleSong({{0, 0, 0, 428, 1, 0xE, 0xC0 | c.y}}));
        ASSERT_NE(m.player, nullptr);
        for (int t = 0; t < 6; ++t) {
            AdvanceTicks(m.player, 1);
            // Full volume 64 plays as 63. The cut falls on tick y itself, so y = 0 leaves no
            // audible tick, and the volume stays 0 for the rest of the row.
            EXPECT_EQ(m.channel(0).effectiveVolume, t < c.ticksWithVolume ? 63 : 0) << t;
        }
    }
}

TEST(ModuleEffects, SampleWithoutNoteSwitchesAtTheLoopEnd) {
    ModuleSpec spec;
    // Both samples loop over all 4 of their bytes, so a loop end comes soon after the row. The
    // data values 10 and 90 tell which sample is heard.
    spec.samples.push_back(MakeSample(FlatSampleData(4, 10), 64, 0, 0, 2));
    spec.samples.push_back(MakeSample(FlatSampleData(4, 90), 20, 0, 0, 2));
    spec.orders = {0};
    spec.notes = {{0, 0, 0, 428, 1, 0, 0}, {0, 1, 0, 0, 2, 0, 0}};
    LoadedModule m(spec);
    ASSERT_NE(m.player, nullptr);
    AdvanceTicks(m.player, 7);
    // The row names the sample: its volume now, its data at the loop end.
    EXPECT_EQ(m.channel(0).pendingSample, 2u);
    EXPECT_EQ(m.channel(0).volume, 20);
    std::vector<Frame> frames = RenderFrames(m.player, 100);
    EXPECT_EQ(m.channel(0).sample, 2u);
    EXPECT_EQ(m.channel(0).pendingSample, 0u);
    // Byte 90, volume 20 and a side weight of 255 give 459000 >> 7 = 3585. Because the data is
    // flat, the exact playing position does not matter.
    EXPECT_EQ(frames[99].right, (90 * 20 * 255) >> 7);
}

// Row 1 names sample 2 without a note, which leaves it pending. A bare note on row 2 takes it at
// once beside effect 0, C or F; beside A the note restarts sample 1 and sample 2 goes on waiting.
// The long loops keep the loop end out of the 13 ticks, so it cannot make the switch instead.
TEST(ModuleEffects, NoteWithoutSampleNumberTakesTheLastOneOnlyWithEffect0CF) {
    struct Case {
        int effect;
        uint32_t sample;
        uint32_t pending;
    };
    for (const Case& c : {Case{0x0, 2, 0}, Case{0xC, 2, 0}, Case{0xF, 2, 0}, Case{0xA, 1, 2}}) {
        SCOPED_TRACE(c.effect);
        ModuleSpec spec;
        spec.samples.push_back(MakeSample(FlatSampleData(4000, 10), 64, 0, 0, 2000));
        spec.samples.push_back(MakeSample(FlatSampleData(4000, 90), 64, 0, 0, 2000));
        spec.orders = {0};
        spec.notes = {{0, 0, 0, 428, 1, 0, 0}, {0, 1, 0, 0, 2, 0, 0}, {0, 2, 0, 428, 0, c.effect, 0}};
        LoadedModule m(spec);
        ASSERT_NE(m.player, nullptr);
        AdvanceTicks(m.player, 13);
        EXPECT_EQ(m.channel(0).sample, c.sample);
        EXPECT_EQ(m.channel(0).pendingSample, c.pending);
    }
}

// The rows read, as (song position, row), one a tick at speed 1.
std::vector<std::pair<int, int>> RowsRead(const ModuleSpec& spec, int ticks) {
    LoadedModule m(spec);
    std::vector<std::pair<int, int>> rows;
    // An empty list matches no case, so a module that fails to load shows up as a failed
    // comparison.
    if (!m.player) return rows;
    for (int t = 0; t < ticks; ++t) {
        // With both counters at 0 the next tick reads a row. Position and row must be noted before
        // that tick, because reading moves them on.
        if (m.player->ticksLeft == 0 && m.player->patternDelay == 0)
            rows.emplace_back(m.player->songPosition, m.player->row);
        AdvanceTicks(m.player, 1);
    }
    return rows;
}

// B chooses the position and D the row, and together they use both. D's parameter is read as
// decimal digits: 0x12 is row 12, and 0x70 would be row 70, past the last row 63, so it becomes 0.
// E6 counts repeats, so E62 plays its rows three times in all.
TEST(ModuleEffects, JumpsBreaksAndLoopsChooseTheNextRow) {
    using Rows = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        std::vector<ModuleNoteSpec> notes;
        // 3 matches the order list. 200 counts as 128, which makes 127 the last position B can
        // reach and sends 128 to 0.
        int songLength;
        Rows rows;
    };
    const Case cases[] = {
        {"B jumps after the row", {{0, 1, 1, 0, 0, 0xB, 2}}, 3, {{0, 0}, {0, 1}, {2, 0}, {2, 1}}},
        {"D00 breaks to the next position", {{0, 0, 1, 0, 0, 0xD, 0x00}}, 3, {{0, 0}, {1, 0}, {1, 1}}},
        {"D breaks to a decimal row", {{0, 0, 1, 0, 0, 0xD, 0x12}}, 3, {{0, 0}, {1, 12}, {1, 13}}},
        {"D past the pattern breaks to row 0", {{0, 0, 1, 0, 0, 0xD, 0x70}}, 3, {{0, 0}, {1, 0}}},
        {"B and D together", {{0, 0, 1, 0, 0, 0xD, 0x05}, {0, 0, 2, 0, 0, 0xB, 2}}, 3,
         {{0, 0}, {2, 5}}},
        {"B beyond the song goes to 0", {{0, 1, 1, 0, 0, 0xB, 5}}, 3, {{0, 0}, {0, 1}, {0, 0}, {0, 1}}},
        {"B beyond 128 with a song length above 128", {{0, 0, 1, 0, 0, 0xB, 0x80}}, 200,
         {{0, 0}, {0, 0}}},
        {"B to 127 with a song length above 128", {{0, 0, 1, 0, 0, 0xB, 0x7F}}, 200,
         {{0, 0}, {127, 0}}},
        {"D at the last position goes to 0", {{2, 0, 1, 0, 0, 0xD, 0x00}, {0, 0, 2, 0, 0, 0xB, 2}},
         3, {{0, 0}, {2, 0}, {0, 0}, {2, 0}}},
        {"pattern loop twice",
         {{0, 0, 1, 0, 0, 0xE, 0x60}, {0, 1, 1, 0, 0, 0xE, 0x62}}, 3,
         {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 2}}},
        {"pattern loop from row 0 without E60",
         {{0, 2, 1, 0, 0, 0xE, 0x61}}, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 0}, {0, 1}, {0, 2}, {0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleSpec spec = OneSampleSong(c.notes);
        // Speed 1 is set in channel 0 of the first row; the cases keep to channels 1 and 2 so that
        // this note does not collide with theirs.
        spec.notes.push_back({0, 0, 0, 0, 0, 0xF, 1});
        spec.orders = {0, 1, 2};
        spec.songLength = c.songLength;
        EXPECT_EQ(RowsRead(spec, int(c.rows.size())), c.rows);
    }
}

TEST(ModuleEffects, PatternDelayRepeatsTheRowsTicks) {
    ModuleSpec spec = OneSampleSong({{0, 0, 0, 428, 1, 0xE, 0xE2}});
    LoadedModule m(spec);
    ASSERT_NE(m.player, nullptr);
    AdvanceTicks(m.player, 1);
    // Once a row has been read, the player's row already names the next one.
    EXPECT_EQ(m.player->row, 1);
    AdvanceTicks(m.player, 17);
    EXPECT_EQ(m.player->row, 1);  // row 1 waits for 2 more rows of 6 ticks
    // Row 0 lasts (1 + 2) x 6 = 18 ticks, so tick 19 is the one that reads row 1.
    AdvanceTicks(m.player, 1);
    EXPECT_EQ(m.player->row, 2);
}

}  // namespace
