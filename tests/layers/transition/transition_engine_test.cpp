// The engine's arithmetic, the effect registry, and the set-up step counts
// of the families.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include <map>
#include <string>

#include "core/runtime/memory.h"
#include "layers/transition/transition.h"
#include "layers/transition/transition_commands.h"
#include "layers/transition/transition_registry.h"

namespace {

TEST(TransitionArithmetic, CountSteps) {
    struct Case {
        int32_t distance, step, noFinal, expected;
    } cases[] = {
        {0, 5, 0, 1}, {-3, 5, 1, 1}, {10, 3, 0, 5}, {9, 3, 1, 3}, {9, 3, 0, 4}, {98, 2, 0, 50}, {1, 1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountSteps(c.distance, c.step, c.noFinal), c.expected) << c.distance << "/" << c.step;
}

TEST(TransitionArithmetic, StepSizeForSpeed) {
    struct Case {
        int32_t speed, extent, expected;
    } cases[] = {
        {-1, 700, 10}, {-2, 700, 23}, {-3, 700, 3}, {-4, 700, 1}, {0, 700, 1}, {-1, 50, 1}, {17, 700, 17},
    };
    for (const Case& c : cases) EXPECT_EQ(StepSizeForSpeed(c.speed, c.extent, 70, 30, 200), c.expected) << c.speed;
}

TEST(TransitionArithmetic, RandomEffectsForPartsNeverNeedTheWholePicture) {
    srand48(99);
    std::set<int32_t> partial, whole;
    for (int i = 0; i < 10000; ++i) partial.insert(PickRandomEffect(1));
    for (int i = 0; i < 10000; ++i) whole.insert(PickRandomEffect(0));
    for (int32_t id : partial) {
        EXPECT_FALSE(IsFullPictureEffect(id)) << id;
        EXPECT_NE(id, 113);
        EXPECT_NE(id, RANDOMEFFECT);
    }
    // Every id with an effect is drawn, and only those.
    std::set<int32_t> withStep;
    for (int32_t id = 0; id < GetEffectCount(); ++id)
        if (GetEffectInfo(id)->step) withStep.insert(id);
    EXPECT_EQ(whole, withStep);
}

// The table is as long as its families reach: an effect added past
// RANDOMEFFECT gets its row, and a family that does not fit is refused
// with a reason instead of being written past the table.
TEST(TransitionRegistry, ItsRowsFollowTheFamilies) {
    size_t count = 0;
    const vcEffectFamily* const* families = GetEffectFamilies(&count);
    std::string problem;
    ASSERT_EQ(BuildEffectRows(families, count, &problem).size(), size_t(GetEffectCount()));
    EXPECT_EQ(problem, "");
    const vcTransitionStepFn step = GetEffectInfo(0)->step;
    const int32_t next = std::max(GetEffectCount(), RANDOMEFFECT + 1);  // the next free id
    struct Case {
        int32_t firstId, lastId;
        size_t rows;  // 0: refused
    } cases[] = {
        {next, next, size_t(next) + 1},
        {next, next + 4, size_t(next) + 5},
        {FX_UNNAMED, FX_UNNAMED, size_t(GetEffectCount())},
        {RANDOMEFFECT, RANDOMEFFECT, 0},
        {RANDOMEFFECT - 1, RANDOMEFFECT + 1, 0},
        {0, 0, 0},
        {112, 114, 0},
        {-1, 0, 0},
        {150, 149, 0},
        {40000, 40000, 0},
    };
    for (const Case& c : cases) {
        const vcEffectFamily added = {c.firstId, c.lastId, step, nullptr, 0, OLDPIC_NEVER, nullptr};
        std::vector<const vcEffectFamily*> all(families, families + count);
        all.push_back(&added);
        problem.clear();
        const std::vector<vcEffectInfo> rows = BuildEffectRows(all.data(), all.size(), &problem);
        EXPECT_EQ(rows.size(), c.rows) << c.firstId << "-" << c.lastId;
        EXPECT_EQ(problem.empty(), c.rows != 0) << c.firstId << "-" << c.lastId << ": " << problem;
        if (!c.rows || rows.size() != c.rows) continue;
        for (int32_t id = c.firstId; id <= c.lastId; ++id) EXPECT_EQ(rows[size_t(id)].step, step) << id;
        if (rows.size() > size_t(RANDOMEFFECT)) {
            EXPECT_EQ(rows[size_t(RANDOMEFFECT)].step, nullptr);
        }
    }
}

// One walk over every row against the id sets the engine tests; a new
// effect adds its ids to these sets.
TEST(TransitionRegistry, EveryRowHasItsProperties) {
    auto in = [](int32_t id, std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
        for (auto [a, b] : ranges)
            if (id >= a && id <= b) return true;
        return false;
    };
    for (int32_t id = 0; id < GetEffectCount(); ++id) {
        const vcEffectInfo* row = GetEffectInfo(id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(bool(row->fullPicture), in(id, {{74, 81}, {101, 104}, {111, 112}, {118, 131}, {133, 133}})) << id;
        EXPECT_EQ(bool(row->alphaFamily), in(id, {{115, 117}, {134, 138}})) << id;
        EXPECT_EQ(bool(row->selfCompositing), in(id, {{47, 73}, {84, 87}, {99, 100}, {116, 117}, {132, 133}})) << id;
        EXPECT_EQ(bool(row->seekable), in(id, {{55, 81}, {84, 87}, {97, 104}, {111, 112}, {114, 139}})) << id;
        EXPECT_EQ(bool(row->videoDump), in(id, {{101, 104}, {118, 118}, {124, 127}})) << id;
        uint8_t old = OLDPIC_NEVER;
        if (in(id, {{55, 73}, {84, 87}, {97, 100}, {114, 114}, {116, 117}, {132, 132}, {134, 139}}))
            old = OLDPIC_NOLAYERMODE;
        if (in(id, {{74, 74}, {76, 76}, {78, 81}, {101, 104}, {111, 112}, {115, 115}, {118, 131}, {133, 133}}))
            old = OLDPIC_ALWAYS;
        if (id == 75 || id == 77) old = OLDPIC_LAYERMODE;
        EXPECT_EQ(row->oldPicture, old) << id;
        int32_t partner = id;
        if (id == 24 || id == 26 || id == 30 || id == 32) partner = id + 1;
        if (id == 25 || id == 27 || id == 31 || id == 33) partner = id - 1;
        if (id >= 38 && id <= 46) partner = id + 50;
        if (id >= 88 && id <= 96) partner = id - 50;
        EXPECT_EQ(row->reversePartner, partner) << id;
        const bool built = in(id, {{0, 13}, {30, 33}, {38, 46}, {83, 83}, {88, 96}, {115, 117}}) ||
                           in(id, {{14, 29}, {34, 37}, {82, 82}, {105, 110}}) || in(id, {{55, 69}, {118, 131}});
        const bool moving = in(id, {{70, 77}, {99, 104}, {111, 112}, {47, 54}, {78, 81}});
        const bool shapeMasks = in(id, {{84, 87}, {97, 98}, {114, 114}});
        const bool perPixel = in(id, {{132, 139}});
        EXPECT_EQ(row->step != nullptr, built || moving || shapeMasks || perPixel) << id;
        // The fades, PUZZLE (its tile order), the flows and STRANGEPUSH (their
        // work pictures), SCROLL (its move), the shape-mask and the per-pixel
        // effects free what they keep.
        EXPECT_EQ(row->cleanup != nullptr,
                  in(id, {{115, 117}, {82, 82}, {70, 73}, {99, 100}, {47, 54}}) || shapeMasks || perPixel)
            << id;
    }
    const vcEffectInfo* random = GetEffectInfo(RANDOMEFFECT);
    EXPECT_TRUE(!random || !random->step);
    EXPECT_EQ(GetEffectInfo(GetEffectCount()), nullptr);
    EXPECT_EQ(GetEffectInfo(-1), nullptr);
}

struct SetUpCase {
    int32_t effect, width, height, speed;
    int32_t stepCount, stepSize;
};

// The set-up call alone: the step size left in speed and the step count.
TEST(TransitionSetUp, StepCountsOfTheFamilies) {
    const SetUpCase cases[] = {
        {32, 10, 100, -1, 50, 1},   // REVEALTOP: two rows a step
        {33, 10, 100, 1000, 2, 50},  // REVEALBOTTOM: the step is cut to half
        {30, 100, 10, -3, 50, 1},
        {83, 100, 100, 10, 20, 10},  // DIAGONAL
        {83, 100, 100, 30, 200, 1},  // above a quarter of the width: 1
        {38, 200, 100, 20, 10, 20},  // RECTCENTER
        {90, 300, 200, 100, 300, 1},  // too big a step: 1, E steps
        {0, 37, 23, -1, 37, 1},     // HSTRIPES
        {9, 37, 23, 50, 2, 22},     // VSTRIPES4: the step is at most the travel less one
        {7, 37, 1, -1, 1, 1},       // a travel of one pixel
    };
    for (const SetUpCase& c : cases) {
        vcTransition ctx{};
        ctx.effect = c.effect;
        ctx.width = c.width;
        ctx.height = c.height;
        ctx.speed = c.speed;
        ctx.parameter = 3;
        ASSERT_EQ(GetEffectInfo(c.effect)->step(&ctx, nullptr), 0);
        EXPECT_EQ(ctx.stepCount, c.stepCount) << c.effect;
        EXPECT_EQ(ctx.speed, c.stepSize) << c.effect;
        FreeHostMem(ctx.state);
    }
}

TEST(TransitionSetUp, RandomStripSizeOfAShortTravelIsOne) {
    // travel 1: the divisor leaves nothing to take the remainder of.
    vcTransition ctx{};
    ctx.effect = 7;
    ctx.width = 20;
    ctx.height = 1;
    ctx.speed = -1;
    ctx.parameter = RANDOMPARAMETER;
    srand(1);
    ASSERT_EQ(GetEffectInfo(7)->step(&ctx, nullptr), 0);
    EXPECT_EQ(static_cast<int32_t*>(ctx.state)[0], 1);
    FreeHostMem(ctx.state);
}

TEST(TransitionSetUp, StateThatCannotBeMadeIsOutOfMemory) {
    for (int32_t effect : {0, 9, 31, 83, 40, 95, 47, 78}) {
        vcTransition ctx{};
        ctx.effect = effect;
        ctx.width = ctx.height = 40;
        ctx.speed = -1;
        FailHostAllocationAt(1);
        EXPECT_EQ(GetEffectInfo(effect)->step(&ctx, nullptr), ERR_MEM) << effect;
        FailHostAllocationAt(0);
        EXPECT_EQ(ctx.state, nullptr);
    }
}

}  // namespace

namespace {

TEST(TransitionLibrary, ItsConstantsNameEveryEffect) {
    std::map<std::string, int32_t> names;
    std::set<int32_t> named;
    int count = 0;
    for (const vcConstantEntry* c = kTransitionConstants; c->name; ++c, ++count) {
        names[c->name] = int32_t(c->numberValue);
        named.insert(int32_t(c->numberValue));
    }
    EXPECT_EQ(names.size(), size_t(count)) << "a name given twice";
    for (int32_t id = 0; id < GetEffectCount(); ++id)
        EXPECT_EQ(named.count(id) != 0, GetEffectInfo(id)->step != nullptr || id == RANDOMEFFECT) << id;
    const std::pair<const char*, int32_t> samples[] = {
        {"HSTRIPES", 0},     {"VSTRIPES64", 13},   {"REVEALBOTTOM", 33}, {"RECTNORTHWEST", 46}, {"SCROLLWEST", 47},
        {"SCROLLLEFT", 47},  {"SCROLLSOUTH", 50},  {"DIAGONAL", 83},     {"RECTBACKCENTER", 88}, {"CARDBOTTOM", 112},
        {"SUN", 114},        {"DISSOLVE", 139},    {"RANDOMEFFECT", 140}, {"RANDOMPARAMETER", -1},
    };
    for (const auto& [name, id] : samples) EXPECT_EQ(names.at(name), id) << name;
    for (const auto& [name, id] : names) EXPECT_NE(id, 113) << name;
}

}  // namespace
