// The module filter against its rule written out one sample and one side
// at a time: outputs and the state carried between runs bit for bit, over
// sums that stay in 16 bits and sums that clamp, in runs of uneven length.
#include "media/audio/module_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

void OneSideByRule(float a, float b, float state[3], std::vector<int32_t>& samples, size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i) {
        const float x = static_cast<float>(samples[i] >> 7);
        const float y1 = a * (x + state[0]) + b * state[1];
        const float y2 = a * (y1 + state[1]) + b * state[2];
        state[0] = x, state[1] = y1, state[2] = y2;
        samples[i] = std::clamp(static_cast<int32_t>(y2), -32768, 32767);
    }
}

TEST(ModuleFilter, BothSidesFollowTheOneSampleRule) {
    struct Case {
        const char* name;
        float a, b;
        int32_t range;  // sums drawn from -range..range
    };
    const Case cases[] = {
        {"the player's coefficients, in range", 0.2038551f, 0.5922898f, 32767 << 7},
        {"sums that clamp", 0.2038551f, 0.5922898f, 160000 << 7},
        {"a sharper filter", 0.45f, 0.1f, 1 << 24},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        std::uniform_int_distribution<int32_t> sums(-c.range, c.range);
        std::vector<int32_t> left(5000), right(5000);
        for (size_t i = 0; i < left.size(); ++i) left[i] = sums(random), right[i] = sums(random);
        std::vector<int32_t> wantLeft = left, wantRight = right;
        float state[2][3] = {{3.5f, -1.25f, 0.75f}, {-2, 4, 1}}, want[2][3];
        std::memcpy(want, state, sizeof state);
        size_t at = 0;
        for (size_t n : {size_t(1), size_t(0), size_t(17), size_t(1920), size_t(3062)}) {
            FilterModuleSamples(c.a, c.b, state[0], state[1], left.data() + at, right.data() + at, uint32_t(n));
            OneSideByRule(c.a, c.b, want[0], wantLeft, at, n);
            OneSideByRule(c.a, c.b, want[1], wantRight, at, n);
            at += n;
            ASSERT_EQ(std::memcmp(state, want, sizeof state), 0) << c.name << " after " << at;
        }
        EXPECT_EQ(left, wantLeft) << c.name;
        EXPECT_EQ(right, wantRight) << c.name;
    }
}

}  // namespace
