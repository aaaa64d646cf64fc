// Every transition family with a model, in a real window: read back from
// the X server on the middle frame of a run, the window shows what the
// family's model predicts for that step (saved for the eye too), and at
// the end the new picture. One harness over (family, model, cases): a
// family names its scene, its model and the effects it is checked with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "layers/transition/band_model.h"
#include "layers/transition/mask_model.h"
#include "layers/transition/moving_model.h"
#include "layers/transition/pixel_fx_model.h"
#include "layers/transition/push_model.h"
#include "layers/transition/scale_model.h"
#include "layers/transition/transition_window_fixture.h"
#include "scene/bgpic.h"
#include "surface/bitmap_draw.h"

namespace transitiontest {
namespace {

// The window fixture's geometry and brush colours, for the models here.
struct Window : TransitionWindowTest {
    using TransitionWindowTest::BrushColour;
    using TransitionWindowTest::kH;
    using TransitionWindowTest::kSide;
    using TransitionWindowTest::kW;
    using TransitionWindowTest::kX;
    using TransitionWindowTest::kY;
};
// The run models below are free functions, so they reach the fixture's constants through Window,
// whose using declarations make the names public there.
constexpr int32_t kSide = Window::kSide, kW = Window::kW, kH = Window::kH, kX = Window::kX, kY = Window::kY;

// What a run shows: the window (kSide x kSide, RGB) after step k, and the
// number of frames the run takes (0: not modelled).
struct MidwayRun {
    // Callable after the model function has returned, so each model captures its tables by value.
    // k is the transition's stepIndex and counts from 1: several models read entry k - 1.
    std::function<std::vector<uint32_t>(int32_t k)> midway;
    // When set, it is checked against both the frames the fixture counted and the transition's own
    // stepCount.
    size_t frames = 0;
};

// Where a family's runs start from. Brush: brush 1 (kW x kH, BrushColour)
// shown at (kX, kY) over a black bgpic. Pictures: DisplayTransitionFX from
// bgpic 9 (the family's old picture) to 10 (its new one).
enum class Scene { Brush, Pictures };

// Filled by position in the constants below, so a new field belongs at the end with a default. A
// Brush family leaves old and fresh null, which holds because they are called for Pictures only.
struct Family {
    const char* name;
    Scene scene;
    MidwayRun (*model)(int32_t effect);
    // Pictures: the colours of the old and the new picture.
    uint32_t (*old)(int32_t x, int32_t y);
    // Also the picture expected in the window once the run is over.
    uint32_t (*fresh)(int32_t x, int32_t y);
    // Midway some of the brush shows, and not all of it.
    bool partial = false;
    // The random numbers the run draws start here.
    void (*seed)() = nullptr;
    // The option "parameter" of the run (Pictures), 0 for none.
    uint32_t parameter = 0;
};

struct MidwayCase {
    const Family* family;
    int32_t effect;
    const char* screenshot;
};

// The window of a brush run: black but for the brush's place, which shows
// brush(x, y) for its own pixel (x, y).
std::vector<uint32_t> BrushWindow(const std::function<uint32_t(int32_t, int32_t)>& brush) {
    // 0 is black with no alpha, which is how the window's pixels look after Rgb.
    std::vector<uint32_t> window(size_t(kSide * kSide), 0);
    // The brush has to lie wholly inside the window: brush pixel (0, 0) lands at index kY * kSide
    // + kX, and nothing here clips a column past the right edge.
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) window[size_t((kY + y) * kSide + kX + x)] = brush(x, y);
    return window;
}

MidwayRun BandRun(int32_t effect) {
    // The same seed as in kBands, so that the model and the run draw the same random numbers.
    srand48(7);
    const bandmodel::StepPieces steps = bandmodel::Model(effect, -1, kW, kH);
    // Coverage is given k itself, not k - 1 as the per-step tables of the other brush models are.
    return {[steps](int32_t k) {
                const std::vector<uint8_t> covered = bandmodel::Coverage(steps, size_t(k), kW, kH);
                return BrushWindow([&](int32_t x, int32_t y) {
                    return covered[size_t(y * kW + x)] ? Window::BrushColour(x, y) : 0u;
                });
            },
            0};
}

MidwayRun MaskRun(int32_t effect) {
    // Splits the family by number: 84 to 87 are rolls, described line by line, and the higher ones
    // are shapes, described pixel by pixel. Only the matching table is filled; the other stays
    // empty and must not be read.
    const bool roll = effect <= 87;
    const maskmodel::Steps shapes = roll ? maskmodel::Steps{} : maskmodel::Shape(effect, -1, kW, kH);
    const std::vector<maskmodel::RollFrame> rolls =
        roll ? maskmodel::Roll(effect, -1, kW, kH, false) : std::vector<maskmodel::RollFrame>{};
    return {[=](int32_t step) {
                // Step 1 is entry 0. A step of 0 would wrap to a huge index, so this must not be
                // asked for the state before the first step.
                const size_t k = size_t(step - 1);
                return BrushWindow([&](int32_t x, int32_t y) -> uint32_t {
                    if (!roll) return shapes[k][size_t(y * kW + x)] ? Window::BrushColour(x, y) : 0u;
                    // 85 and 87 have one line state per column, 84 and 86 one per row. A rolled
                    // line shows the brush's line l.source in place of its own, so only the
                    // coordinate across the lines is swapped.
                    const bool columns = effect == 85 || effect == 87;
                    const maskmodel::LineState l = rolls[k][size_t(columns ? x : y)];
                    if (l.kind == maskmodel::Line::Flat) return Window::BrushColour(x, y);
                    if (l.kind == maskmodel::Line::Rolled)
                        return columns ? Window::BrushColour(l.source, y) : Window::BrushColour(x, l.source);
                    return 0u;
                });
            },
            0};
}

MidwayRun PixelFxRun(int32_t effect) {
    // The 5 has to stay equal to the seed in kPixelFx, or the dissolve's pixels appear in another
    // order than the model's. The table is built for every effect, but only the dissolve reads it.
    const std::vector<uint8_t> thresholds = pixelfxmodel::Thresholds(5, kW, kH);
    return {[=](int32_t k) {
                return BrushWindow([&](int32_t x, int32_t y) -> uint32_t {
                    // Four more threshold values pass with each step: at step 10 the pixels with
                    // thresholds 0 to 39 show, the others are still black.
                    if (effect == pixelfxmodel::kDissolve)
                        return thresholds[size_t(y * kW + x)] < 4 * k ? Window::BrushColour(x, y) : 0;
                    if (effect == pixelfxmodel::kPixelZoom1) {
                        // The last argument shrinks by one each step, for example to 13 at step
                        // 12, and every pixel takes the colour of the point it maps to.
                        const pixelfxmodel::Point p = pixelfxmodel::BlockOf(x, y, 25 - k);
                        return Window::BrushColour(p.x, p.y);
                    }
                    // Whatever is not matched above and is not the strudel is modelled as a
                    // ripple, so a new effect number in this family needs its own branch.
                    const bool strudel = effect == pixelfxmodel::kStrudel;
                    const pixelfxmodel::Point p = strudel ? pixelfxmodel::SwirlFrom(x, y, kW, kH, 8 * k)
                                                          : pixelfxmodel::RippleFrom(x, y, kW, kH, 64.0, k, 25);
                    // Blend level from black (0) to the brush's colour (255), in integer
                    // arithmetic. The strudel at step 45 gives 360 * 255 / 720 = 127; the ripple
                    // at step 12 gives 12 * 255 / 50 = 61.
                    const int32_t level = strudel ? 8 * k * 255 / 720 : k * 255 / 50;
                    return pixelfxmodel::Mix(0, Window::BrushColour(p.x, p.y), level);
                });
            },
            0};
}

MidwayRun ScaleRun(int32_t effect) {
    const std::vector<scalemodel::Rect> rects = scalemodel::StretchZoom(effect, -1, kW, kH, false);
    return {[rects](int32_t k) {
                const scalemodel::Rect r = rects[size_t(k - 1)];
                // Source column and row for each column and row of the scaled rectangle, so they
                // are indexed relative to its corner. The test for being inside comes first and
                // keeps those indices in range.
                const std::vector<int32_t> cols = scalemodel::Columns(kW, r.w), rows = scalemodel::Rows(kH, r.h);
                return BrushWindow([&](int32_t x, int32_t y) {
                    const bool in = x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
                    return in ? Window::BrushColour(cols[size_t(x - r.x)], rows[size_t(y - r.y)]) : 0u;
                });
            },
            0};
}

// Used twice, as the colour given to the model and as the run's "parameter" option in kMoving; of
// the moving effects, only the slides' model uses it.
constexpr uint32_t kSlideColour = 0xE02040;
// Red and green fit their bytes only for coordinates below 128. At (10, 20) this gives 0x14D730
// and MovingFresh 0xEB28C0; the differing blue bytes keep any old pixel from passing for a new
// one.
uint32_t MovingOld(int32_t x, int32_t y) { return uint32_t(x * 2) << 16 | uint32_t(255 - y * 2) << 8 | 0x30; }
uint32_t MovingFresh(int32_t x, int32_t y) { return uint32_t(255 - x * 2) << 16 | uint32_t(y * 2) << 8 | 0xC0; }

MidwayRun MovingRun(int32_t effect) {
    // The three flags are reverse, layer and masked: a change of whole bgpics is none of these.
    const movemodel::Steps steps = movemodel::Model(effect, -1, kSide, kSide, false, false, false, kSlideColour);
    return {[steps](int32_t k) {
                const movemodel::Colour fresh = MovingFresh, old = MovingOld;
                const movemodel::Visible all = [](int32_t, int32_t) { return true; };
                // Steps paint over what earlier ones left, as when a slide fills one more strip
                // each time, so the canvas starts from the old picture and replays steps 1 to k.
                // The result is shown, not colour, because the flows compose off screen and reveal
                // only part of it.
                movemodel::Canvas canvas(kSide, kSide, 0, 0, kSide, kSide, old, all);
                for (int32_t i = 0; i < k; ++i) canvas.Step(steps[size_t(i)], fresh, old, all);
                return canvas.shown;
            },
            0};
}

// Its blue byte, 0x80, differs from the 0xC0 of PushedFresh, so the two pictures cannot be
// confused at any pixel.
constexpr uint32_t kPushedOld = 0x204080;
uint32_t PushedOld(int32_t, int32_t) { return kPushedOld; }
uint32_t PushedFresh(int32_t x, int32_t y) { return uint32_t(x * 2) << 16 | uint32_t(y * 2) << 8 | 0xC0; }

// Where the new picture's corner is after each step; the old one is one
// colour, so its own place does not show.
MidwayRun PushRun(int32_t effect) {
    std::vector<pushmodel::Point> places;
    // The pushes get one offset per frame, turned into a corner; the old picture's corner is
    // computed too but dropped.
    if (effect >= 78) {
        for (int32_t o : pushmodel::PushOffsets(-1, kSide)) {
            pushmodel::Point p{}, old{};
            pushmodel::PushPlaces(effect, o, kSide, kSide, &p, &old);
            places.push_back(p);
        }
    } else {
        // The scrolls move the new picture along a line to (0, 0): 47 from one window width to the
        // left, any other number below 78 from beyond the lower right corner.
        const pushmodel::Point out = effect == 47 ? pushmodel::Point{-kSide, 0} : pushmodel::Point{kSide, kSide};
        places = pushmodel::LinePlaces(out, {0, 0}, 10);
    }
    return {[places](int32_t k) {
                const pushmodel::Point p = places[size_t(k - 1)];
                std::vector<uint32_t> window(size_t(kSide * kSide));
                for (int32_t y = 0; y < kSide; ++y)
                    for (int32_t x = 0; x < kSide; ++x) {
                        // Window pixel to new picture pixel. With the corner at (-30, 0), window
                        // column 5 shows the picture's column 35, and the last 30 window columns
                        // fall outside it and keep the old colour.
                        const int32_t nx = x - p.x, ny = y - p.y;
                        const bool in = nx >= 0 && ny >= 0 && nx < kSide && ny < kSide;
                        window[size_t(y * kSide + x)] = in ? PushedFresh(nx, ny) : kPushedOld;
                    }
                return window;
            },
            places.size()};
}

// Seeded again just before the run, so numbers drawn since BandRun seeded the generator do not
// shift those of the run.
const Family kBands{"band", Scene::Brush, BandRun, nullptr, nullptr, true, [] { srand48(7); }};
const Family kMasks{"mask", Scene::Brush, MaskRun, nullptr, nullptr, true};
const Family kPixelFx{"pixelfx", Scene::Brush, PixelFxRun, nullptr, nullptr, false, [] { srand(5); }};
const Family kScales{"scale", Scene::Brush, ScaleRun, nullptr, nullptr};
const Family kMoving{"moving", Scene::Pictures, MovingRun, MovingOld, MovingFresh, false, nullptr, kSlideColour};
const Family kPushScroll{"pushscroll", Scene::Pictures, PushRun, PushedOld, PushedFresh};

// Family name and effect together form the test's name, so a pair may appear only once. The models
// choose their branch by effect number and do not reject one they do not know.
const MidwayCase kCases[] = {
    {&kBands, 36, "transition_hlines_mid"},
    {&kBands, 24, "transition_vopencurtain_mid"},
    {&kBands, 15, "transition_hblinds16_mid"},
    {&kBands, 28, "transition_bars_mid"},
    {&kBands, 29, "transition_quarters_mid"},
    {&kBands, 82, "transition_puzzle_mid"},
    {&kBands, 105, "transition_spiral_mid"},
    {&kBands, 106, "transition_swiss_mid"},
    {&kBands, 107, "transition_quadrect_mid"},
    {&kBands, 108, "transition_hsplit_mid"},
    {&kBands, 110, "transition_upndown_mid"},
    {&kMasks, 97, "transition_clockwipe_mid"},
    {&kMasks, 98, "transition_star_mid"},
    {&kMasks, 114, "transition_sun_mid"},
    {&kMasks, 84, "transition_rolltop_mid"},
    {&kMasks, 85, "transition_rollleft_mid"},
    {&kMasks, 86, "transition_wallpapertop_mid"},
    {&kMasks, 87, "transition_wallpaperleft_mid"},
    {&kPixelFx, pixelfxmodel::kDissolve, "transition_dissolve_mid"},
    {&kPixelFx, pixelfxmodel::kPixelZoom1, "transition_pixelzoom1_mid"},
    {&kPixelFx, 135, "transition_water2_mid"},
    {&kPixelFx, pixelfxmodel::kStrudel, "transition_strudel_mid"},
    {&kScales, 61, "transition_zoomcenter_mid"},
    {&kScales, 56, "transition_stretchright_mid"},
    {&kScales, 59, "transition_hstretchcenter_mid"},
    {&kScales, 65, "transition_zoomsoutheast_mid"},
    {&kMoving, 74, "transition_hopengate_mid"},
    {&kMoving, 77, "transition_vclosegate_mid"},
    {&kMoving, 71, "transition_hflowbottom_mid"},
    {&kMoving, 72, "transition_vflowleft_mid"},
    {&kMoving, 99, "transition_hstrangepush_mid"},
    {&kMoving, 101, "transition_slideleft_mid"},
    {&kMoving, 104, "transition_slidebottom_mid"},
    {&kMoving, 111, "transition_cardtop_mid"},
    {&kPushScroll, 78, "transition_pushleft_mid"},
    {&kPushScroll, 81, "transition_pushbottom_mid"},
    {&kPushScroll, 47, "transition_scrollleft_mid"},
    {&kPushScroll, 52, "transition_scrollsoutheast_mid"},
};

// googletest finds this by argument lookup and uses it to describe the parameter in failure
// messages.
void PrintTo(const MidwayCase& c, std::ostream* os) { *os << c.family->name << " effect " << c.effect; }

// Gives names such as "band_36". googletest accepts only letters, digits and underscores here,
// which limits what a family may be called.
std::string MidwayCaseName(const testing::TestParamInfo<MidwayCase>& info) {
    return std::string(info.param.family->name) + "_" + std::to_string(info.param.effect);
}

// A test opens the scene, builds the model, registers the middle frame check and only then runs
// the effect; the check needs the model and has to be in place before the first frame.
class MidwayWindow : public TransitionWindowTest, public testing::WithParamInterface<MidwayCase> {
protected:
    // The scene the family starts from, on a kSide square window.
    vcDisplay* OpenScene(const Family& f) {
        if (f.scene == Scene::Brush) {
            vcDisplay* d = OpenBrushScene();
            if (d) ShowBlackPicture();
            return d;
        }
        vcDisplay* d = OpenDisplay(kSide);
        if (!d) return nullptr;
        // Makes bgpic 9 with the old colours, then 10 with the new ones. A picture that cannot be
        // found ends in a null display, which stops the test before any run.
        for (int32_t i = 0; i < 2; ++i) {
            Ok("createbgpic", {9 + i, kSide, kSide, 0});
            vcBGPic* picture = nullptr;
            if (FindBGPicById(L, {9 + i, nullptr}, &picture, 0) != 0) return nullptr;
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x)
                    WritePixelBitMap(picture->bitmap, x, y, 0xFF000000u | (i ? f.fresh(x, y) : f.old(x, y)), 0);
        }
        // Comes after the painting, so that the run starts from the finished old picture.
        Ok("displaybgpic", {9});
        return d;
    }
    void RunEffect(const Family& f, int32_t effect) {
        // Has to stay after the model is built and directly before the command, so that the run
        // begins at the start of the random sequence.
        if (f.seed) f.seed();
        if (f.scene == Scene::Brush) {
            Ok("displaybrushfx", {1, kX, kY, effect, -1});
            return;
        }
        // 0 stands for "no option", so a family cannot pass a parameter of 0, such as black, this
        // way.
        const auto options = f.parameter ? Options({{"type", effect}, {"parameter", double(f.parameter)}})
                                         : Options({{"type", effect}});
        Ok("displaytransitionfx", {10, options});
    }
    // What the window shows at the end: the brush in its place, or the new
    // picture.
    static std::vector<uint32_t> EndWindow(const Family& f) {
        if (f.scene == Scene::Brush) return BrushWindow(BrushColour);
        std::vector<uint32_t> window(size_t(kSide * kSide));
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) window[size_t(y * kSide + x)] = f.fresh(x, y);
        return window;
    }
    // Drops the top byte of pixels read from the window. Model output is compared as it is, so
    // models must leave that byte 0.
    static std::vector<uint32_t> Rgb(std::vector<uint32_t> argb) {
        for (uint32_t& p : argb) p &= 0xFFFFFF;
        return argb;
    }
};

TEST_P(MidwayWindow, TheWindowShowsTheModelMidwayAndTheNewPictureAtTheEnd) {
    const MidwayCase c = GetParam();
    const Family& f = *c.family;
    vcDisplay* d = OpenScene(f);
    ASSERT_NE(d, nullptr);
    const MidwayRun run = f.model(c.effect);
    // Counts the callback's calls: if it never ran, none of its checks would either, and the test
    // could pass on the end picture alone.
    int middles = 0;
    int32_t stepCount = 0;
    OnMiddleFrame([&](vcTransition* ctx) {
        ++middles;
        stepCount = ctx->stepCount;
        const std::vector<uint32_t> shown = Rgb(WindowPixels(d, kSide));
        vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, c.screenshot);
        const std::vector<uint32_t> want = run.midway(ctx->stepIndex);
        // Pixel by pixel, so that a failure names the first wrong position. The ASSERT leaves only
        // this lambda; the run and the checks after it still go on.
        for (size_t i = 0; i < shown.size(); ++i)
            ASSERT_EQ(shown[i], want[i]) << "at " << i % kSide << "," << i / kSide << " after " << ctx->stepIndex;
        // Guards against a frame that proves little, with nothing drawn yet or everything already.
        // It counts non-black pixels of the model, so a brush with black pixels of its own would
        // weaken the upper bound.
        if (f.partial) {
            size_t drawn = 0;
            for (uint32_t p : want) drawn += p != 0;
            EXPECT_GT(drawn, 0u);
            EXPECT_LT(drawn, size_t(kW * kH));
        }
    });
    RunEffect(f, c.effect);
    EXPECT_EQ(middles, 1);
    // Only PushRun gives a frame count; for the other families the length of the run is not
    // checked.
    if (run.frames) {
        EXPECT_EQ(size_t(frames), run.frames);
        EXPECT_EQ(size_t(stepCount), run.frames);
    }
    EXPECT_EQ(Rgb(WindowPixels(d, kSide)), EndWindow(f));
}

INSTANTIATE_TEST_SUITE_P(Families, MidwayWindow, testing::ValuesIn(kCases), MidwayCaseName);

}  // namespace
}  // namespace transitiontest
