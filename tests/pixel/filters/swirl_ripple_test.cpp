// Swirl and ripple: where pixels come from, the folded angle, the distance
// table, the fades of the transitions and the sound handling of a ripple
// without radius or frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "pixel/filters/swirl_ripple.h"

namespace {

// A w x h picture of distinct words and a swirl job over it in place.
struct SwirlArea {
    int32_t w, h;
    std::vector<uint32_t> px;
    std::vector<double> sine, cosine;
    vcSwirlJob job{};
    SwirlArea(int32_t width, int32_t height) : w(width), h(height), px(size_t(w) * h), sine(kRotationTableSize),
                                               cosine(kRotationTableSize) {
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i);
        job.destination = px.data();
        job.sourceRowLength = job.secondRowLength = job.destinationRowLength = w;
        job.sine = sine.data(), job.cosine = cosine.data();
        job.format = PIXFMT_NATIVE32;
        job.width = w, job.height = h;
        InitRotationTables(&job);
    }
    std::vector<uint32_t> After(int32_t angle) {
        std::vector<uint32_t> out = px;
        job.destination = out.data();
        EXPECT_EQ(SwirlPixels32(&job, angle), 0);
        job.destination = px.data();
        return out;
    }
};

TEST(Swirl, AnglesAndRim) {
    SwirlArea a(100, 50);
    EXPECT_EQ(a.After(0), a.px);
    EXPECT_EQ(a.After(720), a.px);
    EXPECT_EQ(a.After(400), a.After(320));  // folded at 360
    EXPECT_EQ(a.After(719), a.After(1));
    const std::vector<uint32_t> turned = a.After(359);
    EXPECT_NE(turned, a.px);
    EXPECT_EQ(turned[50], a.px[50]);  // (50, 0): on the rim, it stays
    EXPECT_EQ(turned[0], a.px[0]);    // corners lie outside
    // The other way round: not the same picture.
    EXPECT_NE(a.After(-90), a.After(90));
}

TEST(Swirl, MasksFollowAndSecondPictureFades) {
    SwirlArea a(8, 8);
    std::vector<uint8_t> mask(8, 0);
    mask[3] = 0xFF;  // row 3 all set
    a.job.destinationMask = mask.data();
    a.job.destinationMaskRowSize = a.job.sourceMaskRowSize = 1;
    std::vector<uint32_t> before = a.px;
    ASSERT_EQ(SwirlPixels32(&a.job, 200), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t from = a.px[y * 8 + x];  // the word tells where the pixel came from
            EXPECT_EQ((mask[y] >> (7 - x)) & 1, from / 8 == 3 ? 1 : 0) << x << "," << y;
        }
    // With a second picture, angle 0 shows it and 720 the source.
    std::vector<uint32_t> second(64, 0x00FFFFFF), source(64, 0x00000000);
    a.job.source = source.data(), a.job.second = second.data();
    a.job.destinationMask = nullptr;
    ASSERT_EQ(SwirlPixels32(&a.job, 0), 0);
    EXPECT_EQ(a.px[9], 0x00FFFFFFu);
    ASSERT_EQ(SwirlPixels32(&a.job, 720), 0);
    EXPECT_EQ(a.px[9], 0x00000000u);  // 255 + (-255 * 255 >> 8)
}

TEST(Swirl, KeptRootsGiveWhatEachSwirlWorksOut) {
    // Kept between swirls, made again when the size changes.
    vcSwirlRoots kept{};
    const std::pair<int32_t, int32_t> sizes[] = {{40, 30}, {33, 47}, {40, 30}};
    for (const auto& [w, h] : sizes)
        for (const int32_t angle : {300, 500}) {
            SwirlArea a(w, h);
            const std::vector<uint32_t> own = a.After(angle);
            a.job.roots = &kept;
            EXPECT_EQ(a.After(angle), own) << w << "x" << h << " at " << angle;
            EXPECT_EQ(kept.width, w);
            EXPECT_EQ(kept.height, h);
        }
    FreeSwirlRoots(&kept);
    EXPECT_EQ(kept.roots, nullptr);
}

TEST(Swirl, AlphaModeShowsWhatTheAlphaPlaneShows) {
    // Alpha planes of one value all over, and one that differs only at its
    // last pixel (a corner, which stays where it is): the pixels shown are
    // the plain swirl's, the faded alpha is the plane's scaled by the level.
    struct Case {
        int32_t alpha, fadeDirection;
        bool lastPixelHidden;
    };
    const Case cases[] = {{255, 0, false}, {255, 1, false}, {128, 0, false}, {0, 0, false}, {255, 0, true}};
    constexpr int32_t kAngle = 300, kFill = 0x00ABCDEF;
    const int32_t level = kAngle * 255 / 720;
    for (const Case& c : cases) {
        SwirlArea a(40, 30);
        const std::vector<uint32_t> source = a.px;
        a.job.source = source.data();
        const std::vector<uint32_t> plain = a.After(kAngle);
        std::vector<uint8_t> alpha(source.size(), uint8_t(c.alpha)), outAlpha(source.size(), 7);
        if (c.lastPixelHidden) alpha.back() = 0;
        a.job.sourceAlpha = alpha.data(), a.job.destinationAlpha = outAlpha.data();
        a.job.sourceAlphaRowSize = a.job.destinationAlphaRowSize = a.w;
        a.job.fadeDirection = c.fadeDirection;
        std::vector<uint32_t> out(source.size(), kFill);
        a.job.destination = out.data();
        ASSERT_EQ(SwirlPixels32(&a.job, kAngle), 0);
        const int32_t fade = c.fadeDirection ? 255 - level : level;
        for (size_t i = 0; i < out.size(); ++i) {
            const int32_t shown = c.lastPixelHidden && i + 1 == out.size() ? 0 : c.alpha;
            ASSERT_EQ(out[i], shown ? plain[i] : uint32_t(kFill)) << c.alpha << " at " << i;
            ASSERT_EQ(outAlpha[i], shown * fade / 255) << c.alpha << " at " << i;
        }
    }
}

TEST(Swirl, GatheredModesMoveEveryPixelAsThePlainMove) {
    // The cross-fade and an opaque alpha mode gather what may move and copy
    // the columns beyond the circle: wide, tall, odd and tiny pictures meet
    // the circle at different columns.
    const std::pair<int32_t, int32_t> sizes[] = {{40, 30}, {30, 40}, {37, 23}, {23, 37}, {64, 64},
                                                 {1, 5},   {5, 1},   {2, 2},   {3, 1}};
    for (const auto& [w, h] : sizes)
        for (const int32_t angle : {300, 500}) {
            SwirlArea a(w, h);
            const std::vector<uint32_t> source = a.px, moved = a.After(angle);
            // Faded with itself a picture is itself (the words leave the
            // top byte 0).
            std::vector<uint32_t> out(source.size(), 0xFF000000u);
            a.job.source = source.data(), a.job.second = source.data(), a.job.destination = out.data();
            ASSERT_EQ(SwirlPixels32(&a.job, angle), 0);
            EXPECT_EQ(out, moved) << "cross-fade " << w << "x" << h << " at " << angle;
            std::vector<uint8_t> alpha(source.size(), 255), outAlpha(source.size());
            std::fill(out.begin(), out.end(), 0xFF000000u);
            a.job.second = nullptr, a.job.sourceAlpha = alpha.data(), a.job.destinationAlpha = outAlpha.data();
            a.job.sourceAlphaRowSize = a.job.destinationAlphaRowSize = w;
            ASSERT_EQ(SwirlPixels32(&a.job, angle), 0);
            EXPECT_EQ(out, moved) << "alpha mode " << w << "x" << h << " at " << angle;
        }
}

// A ripple job over a w x h picture in place.
struct RippleArea {
    int32_t w, h;
    std::vector<uint32_t> px;
    std::vector<int32_t> distances;
    std::vector<double> sine;
    vcRippleJob job{};
    RippleArea(int32_t width, int32_t height, int32_t cx, int32_t cy)
        : w(width), h(height), px(size_t(w) * h), distances(px.size()), sine(kRotationTableSize) {
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i);
        job.destination = px.data();
        job.sourceRowLength = job.secondRowLength = job.destinationRowLength = w;
        job.distances = distances.data(), job.sine = sine.data();
        job.waveLength = 4, job.amplitude = 3, job.width = w, job.height = h;
        job.format = PIXFMT_NATIVE32, job.centreX = cx, job.centreY = cy, job.radius = std::max(cx, cy);
        BuildRippleTables(&job);
    }
};

TEST(Ripple, DistancesAndMoves) {
    RippleArea a(9, 9, 4, 4);
    EXPECT_EQ(a.distances[(4 + 4) * 9 + 4 + 3], 5);  // (3, 4) away
    EXPECT_EQ(a.distances[(4 + 3) * 9 + 4 + 4], 5);
    EXPECT_EQ(a.distances[5 * 9 + 5], 1);            // (1, 1) away
    EXPECT_EQ(a.distances[4 * 9 + 4], 0);
    const std::vector<uint32_t> before = a.px;
    ASSERT_EQ(RipplePixels32(&a.job, -1), 0);
    EXPECT_EQ(a.px[4 * 9 + 4], before[4 * 9 + 4]);  // the centre stays
    EXPECT_NE(a.px, before);
    for (uint32_t p : a.px) EXPECT_LT(p, 81u);  // clamped inside
    // A transition with N = 10 peaks at frame 10 and is still at 0 and 20.
    RippleArea t(9, 9, 4, 4);
    t.job.halfCount = 10, t.job.amplitudeStep = 0.5;
    for (int32_t frame : {0, 10, 20}) {
        ASSERT_EQ(RipplePixels32(&t.job, frame), 0);
        EXPECT_EQ(t.job.amplitude, frame == 10 ? 5.0 : 0.0) << frame;
    }
}

TEST(Ripple, WholePicturesMoveAsThePixelRuleSays) {
    // Rows go through a factor per distance; against RippleDisplace pixel
    // by pixel, on odd sizes and centres, and with a distance table holding
    // an entry beyond what a factor table would cover (pixel by pixel too).
    struct Case {
        int32_t w, h, cx, cy, phase;
        double waveLength, amplitude;
        bool strayDistance;
    };
    const Case cases[] = {{17, 9, 8, 4, 0, 5, 2, false},   {9, 17, 2, 15, 3, 3.5, 1.5, false},
                          {33, 5, -3, 2, 1, 7, 4, false},  {1, 7, 0, 3, 2, 2, 1, false},
                          {23, 6, 11, 3, 0, 4, 3, true}};
    for (const Case& c : cases) {
        RippleArea area(c.w, c.h, c.cx, c.cy);
        area.job.phase = c.phase, area.job.waveLength = c.waveLength, area.job.amplitude = c.amplitude;
        if (c.strayDistance) area.distances[5] = c.w * c.h + 10;
        vcRippleJob rule = area.job;
        rule.cursor = area.distances.data();
        std::vector<uint32_t> want(area.px.size());
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                RippleDisplace(c.phase, x, y, &rule);
                want[size_t(y * c.w + x)] = area.px[size_t(rule.resultY * c.w + rule.resultX)];
            }
        ASSERT_EQ(RipplePixels32(&area.job, -1), 0);
        EXPECT_EQ(area.px, want) << c.w << "x" << c.h;
        EXPECT_EQ(area.job.cursor, rule.cursor);
        EXPECT_EQ(area.job.resultX, rule.resultX);
        EXPECT_EQ(area.job.resultY, rule.resultY);
    }
}

TEST(Ripple, NoRadiusOrNoFramesMovesNothing) {
    // Centre at (0, 0): radius 0 means no displacement.
    RippleArea a(6, 4, 0, 0);
    const std::vector<uint32_t> before = a.px;
    ASSERT_EQ(RipplePixels32(&a.job, -1), 0);
    EXPECT_EQ(a.px, before);
    // Frame 0 of a transition without frames: amplitude 0, level 0.
    RippleArea b(6, 4, 3, 2);
    b.job.halfCount = 0;
    ASSERT_EQ(RipplePixels32(&b.job, 0), 0);
    EXPECT_EQ(b.px, before);
    // The work copy cannot be made: nothing changes.
    FailHostAllocationAt(1);
    EXPECT_EQ(RipplePixels32(&b.job, -1), ERR_MEM);
    FailHostAllocationAt(0);
    EXPECT_EQ(b.px, before);
}

}  // namespace
