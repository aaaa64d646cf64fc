// PUSH and SCROLL on whole pictures, every frame predicted by the model of
// push_model.h: from one bgpic to another with DisplayTransitionFX, and as
// a "bgpicemu" layer with ShowLayerFX, on 37 x 23 and 640 x 480 pictures
// that fill the display.
#include <gtest/gtest.h>

#include <string>

#include "brush/bgpic_create.h"
#include "brush/display_object.h"
#include "brush/move/move_job.h"
#include "core/runtime/memory.h"
#include "layers/transition/oracle_case.h"
#include "layers/transition/push_model.h"
#include "layers/transition/transition_fixture.h"
#include "scene/async_draw.h"
#include "scene/layer_redraw.h"

namespace transitiontest {
namespace {

using pushmodel::Point;

uint32_t PushOldColour(int32_t x, int32_t y) {
    return uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x80 | uint32_t(x >> 8) << 2 | uint32_t(y >> 8);
}
uint32_t PushNewColour(int32_t x, int32_t y) {
    return uint32_t((y * 3) & 0xFF) << 16 | uint32_t(x & 0xFF) << 8 | 0x40 | uint32_t(x >> 8) << 2 | uint32_t(y >> 8);
}

// What a display of any size shows, kept from every present.
struct WideMirror {
    int32_t w = 0, h = 0;
    Frame pixels;
};
inline WideMirror* wide = nullptr;

void WidePresent(vcBitMap* bitmap, int32_t srcX, int32_t srcY, vcDisplay*, int32_t x, int32_t y, int32_t w, int32_t h,
                 uint32_t) {
    if (!wide) return;
    for (int32_t j = std::max(0, -y); j < h && y + j < wide->h; ++j)
        for (int32_t i = std::max(0, -x); i < w && x + i < wide->w; ++i)
            wide->pixels[size_t((y + j) * wide->w + x + i)] = ReadMaskOrPixel(bitmap, srcX + i, srcY + j, 0) & 0xFFFFFF;
}

// What each step leaves: the new picture's top-left corner and, for PUSH,
// the old picture's.
struct Place {
    Point fresh, old;
    bool pushed;
};

// Where a SCROLL starts from (or leaves to) on a W x H target for a w x h
// picture whose home is `home`.
Point OutPoint(int32_t id, int32_t w, int32_t h, int32_t W, int32_t H, Point home) {
    const Point outs[] = {{-w, home.y}, {W, home.y}, {home.x, -h}, {home.x, H},
                          {W, -h},      {W, H},      {-w, H},      {-w, -h}};
    return outs[id - 47];
}

constexpr int32_t kSmallW = 37, kSmallH = 23;

int32_t MoverStep(int32_t speed) { return speed == -2 ? 15 : speed == -3 ? 5 : speed == -1 ? 10 : speed; }

std::vector<Place> ModelPlaces(int32_t id, int32_t speed, int32_t w, int32_t h) {
    std::vector<Place> places;
    if (id >= 78) {
        for (int32_t o : pushmodel::PushOffsets(speed, id <= 79 ? w : h)) {
            Place p{{}, {}, true};
            pushmodel::PushPlaces(id, o, w, h, &p.fresh, &p.old);
            places.push_back(p);
        }
        return places;
    }
    for (Point p : pushmodel::LinePlaces(OutPoint(id, w, h, w, h, {0, 0}), {0, 0}, MoverStep(speed)))
        places.push_back({p, {}, false});
    return places;
}

class WholePicture : public TransitionTest {
protected:
    void SetUp() override {
        TransitionTest::SetUp();
        wide = &shown;
        GetPresentState()->spy = WidePresent;
        GetTransitionState()->frameHook = [](vcTransition*, void* user) {
            auto* self = static_cast<WholePicture*>(user);
            self->CheckFrame();
        };
        GetTransitionState()->frameHookUser = this;
    }
    void TearDown() override {
        wide = nullptr;
        TransitionTest::TearDown();
    }
    // Bgpic 1 of the old colours on the display, bgpic 2 of the new ones.
    void ShowOldPicture(int32_t w, int32_t h) {
        Ok("createbgpic", {1, w, h, 0});
        Ok("createbgpic", {2, w, h, 0});
        vcBGPic *old = nullptr, *fresh = nullptr;
        ASSERT_EQ(FindBGPicById(L, {1, nullptr}, &old, 0), 0);
        ASSERT_EQ(FindBGPicById(L, {2, nullptr}, &fresh, 0), 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                WritePixelBitMap(old->bitmap, x, y, 0xFF000000u | PushOldColour(x, y), 0);
                WritePixelBitMap(fresh->bitmap, x, y, 0xFF000000u | PushNewColour(x, y), 0);
            }
        Ok("displaybgpic", {1});
        ASSERT_EQ(display->bgpic, old);
        shown.w = w, shown.h = h;
        shown.pixels.assign(size_t(w * h), 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) shown.pixels[size_t(y * w + x)] = PushOldColour(x, y);
    }
    // The frame after step `frames`: the old picture, the new one at its
    // place over it.
    void CheckFrame() {
        const size_t k = frames++;
        if (!fault.empty()) return;
        if (k >= model.size()) {
            fault = "more frames than the model";
            return;
        }
        fault = Against(model[k], [&](int32_t x, int32_t y) { return shown.pixels[size_t(y * shown.w + x)]; });
        if (!fault.empty()) fault += " of frame " + std::to_string(k + 1);
    }
    // The first pixel that differs from the old picture with the new one
    // at its place over it.
    template <typename Read>
    std::string Against(const Place& p, Read read) {
        const int32_t w = shown.w, h = shown.h;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t nx = x - p.fresh.x, ny = y - p.fresh.y;
                uint32_t want = PushOldColour(x, y);
                if (nx >= 0 && ny >= 0 && nx < w && ny < h) want = PushNewColour(nx, ny);
                else if (p.pushed) want = PushOldColour(x - p.old.x, y - p.old.y);
                if (read(x, y) != want) return "pixel " + std::to_string(x) + "," + std::to_string(y);
            }
        return "";
    }

    WideMirror shown;
    std::vector<Place> model;
    size_t frames = 0;
    std::string fault;
};

class WholePictureTest : public WholePicture, public testing::WithParamInterface<OracleCase> {};

TEST_P(WholePictureTest, EveryFrameMatchesTheModel) {
    const OracleCase c = GetParam();
    const bool emu = c.variant == Variant::Show;
    ShowOldPicture(c.w, c.h);
    model = ModelPlaces(c.id, c.speed, c.w, c.h);
    if (emu) {
        display->layersOn = 1;
        Ok("displaybgpicpart", {2, 0, 0, c.w, c.h});
        Ok("hidelayer", {1});
        Ok("showlayerfx", {1, Fields({{"type", c.id}, {"speed", c.speed}, {"bgpicemu", 1}, {"bgpic", 2}})});
    } else {
        Ok("displaytransitionfx", {2, Options({{"type", c.id}, {"speed", c.speed}})});
    }
    EXPECT_EQ(fault, "");
    EXPECT_EQ(frames, model.size());
    // The window ends on the whole new picture.
    for (int32_t y = 0; y < c.h; ++y)
        for (int32_t x = 0; x < c.w; ++x)
            ASSERT_EQ(shown.pixels[size_t(y * c.w + x)], PushNewColour(x, y)) << x << "," << y;
    if (emu) {
        ASSERT_NE(display->bgpic->layers.head, nullptr);
        EXPECT_EQ(display->bgpic->layers.head->hidden, 0);
        EXPECT_EQ(display->bgpic->layers.head->displayPlacement->transitionImage, nullptr);
    }
}

std::vector<OracleCase> WholePictureCases() {
    std::vector<OracleCase> cases;
    for (int32_t id : {78, 79, 80, 81, 47, 48, 49, 50, 51, 52, 53, 54})
        for (Variant v : {Variant::Plain, Variant::Show}) {
            for (int32_t speed : {-1, 7}) cases.push_back({id, speed, v, 37, 23, 0, 0});
            cases.push_back({id, -1, v, 640, 480, 0, 0});
        }
    for (int32_t id : {78, 81, 47, 52})
        for (int32_t speed : {-2, -3, 1000}) cases.push_back({id, speed, Variant::Plain, 23, 41, 0, 0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PushScroll, WholePictureTest, testing::ValuesIn(WholePictureCases()), OracleCaseName);

// PUSH as a draw object on a "bgpicemu" layer: every frame, and every jump
// with AsyncDrawFrame(h, n), leaves the layer's transition image as n
// synchronous steps do.
TEST_F(WholePicture, AsyncFramesAndJumpsEqualSynchronousSteps) {
    ShowOldPicture(kSmallW, kSmallH);
    display->layersOn = 1;
    for (int32_t id : {78, 79, 80, 81}) {
        model = ModelPlaces(id, -1, kSmallW, kSmallH);
        const size_t n = model.size();
        Ok("displaybgpicpart", {2, 0, 0, kSmallW, kSmallH});
        Ok("hidelayer", {1});
        Ok("showlayerfx", {1, Fields({{"type", id}, {"async", 1}, {"bgpicemu", 1}, {"bgpic", 2}})});
        PushValue(L, 1);
        const Kept handle = Keep();
        vcLayer* layer = display->bgpic->layers.head;
        auto image = [&](int32_t x, int32_t y) {
            return ReadMaskOrPixel(layer->displayPlacement->transitionImage, x, y, 0) & 0xFFFFFF;
        };
        for (size_t k = 1; k < n; ++k) {
            Ok("asyncdrawframe", {handle});
            ASSERT_EQ(Against(model[k - 1], image), "") << id << " frame " << k;
        }
        for (size_t jump : {size_t(1), n / 2, n - 1, size_t(3)}) {
            Ok("asyncdrawframe", {handle, double(jump)});
            ASSERT_EQ(Num(1), 0);
            ASSERT_EQ(Against(model[jump - 1], image), "") << id << " jump " << jump;
        }
        EXPECT_GT(RunToEnd(handle), 0);
        EXPECT_EQ(layer->hidden, 0);
        EXPECT_EQ(layer->displayPlacement->transitionImage, nullptr);
        EXPECT_EQ(Against(model.back(), [&](int32_t x, int32_t y) { return shown.pixels[size_t(y * shown.w + x)]; }),
                  "");
        Ok("removelayer", {1});
    }
}

// SCROLL of a brush on the 64 x 64 display: drawn straight (layers off), as
// the layer the engine makes for it, shown, hidden and removed as a layer;
// with a mask; with each of the mover's curves as the parameter.
enum class Scroll { Brush, BrushLayer, Show, Hide, Remove };

struct ScrollCase {
    int32_t id;
    Scroll kind;
    int32_t curve;
    bool masked;
};

std::string ScrollName(const testing::TestParamInfo<ScrollCase>& info) {
    const char* kinds[] = {"Brush", "BrushLayer", "Show", "Hide", "Remove"};
    const ScrollCase& c = info.param;
    return std::string(kinds[int(c.kind)]) + "_" + std::to_string(c.id) + "_curve" +
           (c.curve < 0 ? std::string("Random") : std::to_string(c.curve)) + (c.masked ? "_masked" : "");
}

constexpr int32_t kScrollW = kSmallW, kScrollH = kSmallH;
constexpr Point kHome{13, 20};

// The places of a move with a curve, from the mover's own path core (its
// geometry has tests of its own); the plain motion from the line model.
std::vector<Point> ScrollPlaces(int32_t id, int32_t curve, bool hide) {
    const Point out = OutPoint(id, kScrollW, kScrollH, kScreen, kScreen, kHome);
    const Point from = hide ? kHome : out, to = hide ? out : kHome;
    if (curve <= 0) return pushmodel::LinePlaces(from, to, 10);
    vcMoveJob job{};
    job.effect = curve;
    job.unit = job.speed = job.stepSize = 10;
    job.width = kScrollW;
    job.height = kScrollH;
    job.x = from.x, job.y = from.y, job.endX = to.x, job.endY = to.y;
    job.decelDistance = 60;
    job.decelStep = 1;
    job.direction = to.x > from.x ? 2 : 6;
    if (from.y == to.y && curve >= MOVEFX_SINE) BuildMoveCurve(&job, from.x, from.y, to.x, kScreen);
    else EXPECT_EQ(BuildMovePath(&job, from.x, from.y, to.x, to.y), 0);
    std::vector<Point> places;
    for (int done = 0; !done && places.size() < 1000;) {
        AdvanceMove(&job, &done);
        places.push_back({job.x, job.y});
    }
    FreeHostMem(job.path);
    return places;
}

class ScrollLayerTest : public TransitionTest, public testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollLayerTest, EveryFrameShowsTheBrushAtTheMoversPlace) {
    const ScrollCase c = GetParam();
    const bool hide = c.kind == Scroll::Hide || c.kind == Scroll::Remove;
    MakePictureBrush(1, kScrollW, kScrollH, c.masked);
    display->layersOn = c.kind == Scroll::Brush ? 0 : 1;
    if (c.kind >= Scroll::Show) Ok("displaybrush", {1, kHome.x, kHome.y});
    if (c.kind == Scroll::Show) Ok("hidelayer", {1});
    SyncMirror();
    const std::vector<Point> places = ScrollPlaces(c.id, c.curve, hide);
    const Kept table = Options({{"type", c.id}, {"parameter", c.curve}});
    const char* commands[] = {"displaybrushfx", "displaybrushfx", "showlayerfx", "hidelayerfx", "removelayerfx"};
    if (c.kind <= Scroll::BrushLayer) Ok(commands[int(c.kind)], {1, kHome.x, kHome.y, table});
    else Ok(commands[int(c.kind)], {1, table});

    ASSERT_EQ(frames.size(), places.size());
    for (size_t k = 0; k < places.size(); ++k) {
        Frame expected(size_t(kScreen * kScreen), 0);
        for (int32_t y = 0; y < kScrollH; ++y)
            for (int32_t x = 0; x < kScrollW; ++x) {
                const int32_t sx = places[k].x + x, sy = places[k].y + y;
                if (sx < 0 || sy < 0 || sx >= kScreen || sy >= kScreen || (c.masked && (x + y) % 3 == 0)) continue;
                expected[size_t(sy * kScreen + sx)] = PictureColour(x, y) & 0xFFFFFF;
            }
        ASSERT_EQ(frames[k], expected) << "frame " << k + 1 << " of " << places.size() << " at " << places[k].x
                                       << "," << places[k].y;
    }
    EXPECT_EQ(places.back().x, hide ? OutPoint(c.id, kScrollW, kScrollH, kScreen, kScreen, kHome).x : kHome.x);
    // The big wave spans half the display, not half the brush.
    if (c.curve == MOVEFX_BIGSINE && c.id <= 48) {
        int32_t swing = 0;
        for (const Point& p : places) swing = std::max(swing, std::abs(p.y - kHome.y));
        EXPECT_GT(swing, kScrollH / 2);
    }
    // The layer ends at home: visible, hidden or gone.
    if (c.kind == Scroll::Remove) {
        EXPECT_EQ(CountLayers(bgpic), 0);
    }
    if (c.kind != Scroll::Brush && c.kind != Scroll::Remove) {
        ASSERT_EQ(CountLayers(bgpic), 1);
        EXPECT_EQ(Layer()->hidden, hide ? 1 : 0);
        EXPECT_EQ(Layer()->basePlacement->x, kHome.x);
        EXPECT_EQ(Layer()->basePlacement->y, kHome.y);
    }
    EXPECT_EQ(screen, frames.back());
    EXPECT_EQ(Brush(1)->lockCount, 0u);
}

std::vector<ScrollCase> ScrollCases() {
    std::vector<ScrollCase> cases;
    for (int32_t id = 47; id <= 54; ++id)
        for (Scroll kind : {Scroll::Brush, Scroll::BrushLayer, Scroll::Show, Scroll::Hide, Scroll::Remove})
            cases.push_back({id, kind, RANDOMPARAMETER, false});
    for (Scroll kind : {Scroll::Brush, Scroll::Show, Scroll::Hide})
        for (int32_t id : {47, 51}) cases.push_back({id, kind, 0, true});
    for (int32_t curve = MOVEFX_BOUNCE; curve <= MOVEFX_UPPERCURVE; ++curve)
        for (int32_t id : {47, 48, 50})
            for (Scroll kind : {Scroll::Brush, Scroll::Show, Scroll::Hide}) cases.push_back({id, kind, curve, false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Scroll, ScrollLayerTest, testing::ValuesIn(ScrollCases()), ScrollName);

// The mover refuses a speed below 1: the scroll's set-up gives its code and
// draws nothing; the brush is free again.
TEST_F(TransitionTest, AScrollTheMoverRefusesGivesItsCode) {
    MakePictureBrush(1, kScrollW, kScrollH, false);
    for (int32_t layers : {0, 1}) {
        display->layersOn = layers;
        SyncMirror();
        EXPECT_EQ(Call("displaybrushfx", {1, 5, 5, Options({{"type", 49}, {"speed", 0}})}), ERR_WRONGUSAGE);
        EXPECT_TRUE(frames.empty());
        EXPECT_EQ(screen, Frame(size_t(kScreen * kScreen), 0));
        EXPECT_EQ(Brush(1)->lockCount, 0u);
    }
}

// A scroll as a draw object jumps to any of its steps: the layer stands
// where that many steps put it, and the window shows it there.
TEST_F(TransitionTest, AsyncScrollJumpsEqualThatManySteps) {
    display->layersOn = 1;
    MakePictureBrush(1, kScrollW, kScrollH, false);
    Ok("displaybrush", {1, kHome.x, kHome.y});
    for (const char* command : {"showlayerfx", "hidelayerfx"})
        for (int32_t id : {47, 50, 52}) {
            const bool hide = std::string(command) == "hidelayerfx";
            const std::vector<Point> places = ScrollPlaces(id, 0, hide);
            const int32_t total = int32_t(places.size());
            auto start = [&] {
                if (!hide) Ok("hidelayer", {1});
                Ok(command, {1, Options({{"type", id}, {"async", 1}})});
                PushValue(L, 1);
                return Keep();
            };
            for (int32_t n : {1, total / 2, total - 1}) {
                const Kept stepped = start();
                for (int32_t i = 0; i < n; ++i) Ok("asyncdrawframe", {stepped});
                const Frame atN = screen;
                Ok("finishasyncdraw", {stepped});
                Ok("showlayer", {1});
                const Kept jumped = start();
                // A few steps first: the jump goes back as well as forward.
                Ok("asyncdrawframe", {jumped});
                Ok("asyncdrawframe", {jumped});
                Ok("asyncdrawframe", {jumped, n});
                ASSERT_EQ(Num(1), 0);
                EXPECT_EQ(Layer()->basePlacement->x, places[size_t(n - 1)].x) << command << " " << id << " " << n;
                EXPECT_EQ(Layer()->basePlacement->y, places[size_t(n - 1)].y) << command << " " << id << " " << n;
                EXPECT_EQ(screen, atN) << command << " " << id << " " << n;
                EXPECT_GT(RunToEnd(jumped), 0);
                EXPECT_EQ(Layer()->hidden, hide ? 1 : 0);
                EXPECT_EQ(Layer()->basePlacement->x, kHome.x);
                Ok("showlayer", {1});
            }
        }
    EXPECT_EQ(GetAsyncDrawState()->asyncDrawList.head, nullptr);
}

// An asynchronous SCROLL whose layer is replaced between frames goes on
// moving the replacement, which ends at home; cancelled, a scroll puts its
// layer back home at once.
TEST_F(TransitionTest, AsyncScrollFollowsAReplacedLayerAndGoesHomeWhenCancelled) {
    display->layersOn = 1;
    MakePictureBrush(1, kScrollW, kScrollH, false);
    Ok("createbrush", {2, kScrollW, kScrollH, double(0x00FF00)});
    Ok("displaybrush", {1, kHome.x, kHome.y});
    Ok("hidelayer", {1});
    Ok("showlayerfx", {1, Options({{"type", 47}, {"async", 1}})});
    PushValue(L, 1);
    const Kept handle = Keep();
    Ok("asyncdrawframe", {handle});
    Ok("asyncdrawframe", {handle});
    EXPECT_EQ(Layer()->basePlacement->x, -kScrollW + 20);
    const vcObjectId two{2, nullptr};
    ASSERT_EQ(DisplayImageObject(L, {.replacePosition = 1, .objectType = OBJTYPE_BRUSH, .objectId = two,
                                     .x = Layer()->basePlacement->x, .y = kHome.y, .flags = LAYERADD_REPLACE}),
              0);
    ASSERT_EQ(CountLayers(bgpic), 1);
    Ok("asyncdrawframe", {handle});
    EXPECT_EQ(Layer()->basePlacement->x, -kScrollW + 30);
    EXPECT_EQ(RunToEnd(handle), 3);  // one more step, the one home, the call that ends it
    EXPECT_EQ(Layer()->hidden, 0);
    EXPECT_EQ(Layer()->basePlacement->x, kHome.x);
    EXPECT_EQ(screen[size_t(kHome.y * kScreen + kHome.x)], 0x00FF00u);
    EXPECT_EQ(GetAsyncDrawState()->asyncDrawList.head, nullptr);

    // Cancelled midway, a hide leaves the layer visible at home.
    Ok("hidelayerfx", {1, Options({{"type", 48}, {"async", 1}})});
    PushValue(L, 1);
    const Kept hiding = Keep();
    Ok("asyncdrawframe", {hiding});
    EXPECT_EQ(Layer()->basePlacement->x, kHome.x + 10);
    Ok("cancelasyncdraw", {hiding});
    EXPECT_EQ(Layer()->hidden, 0);
    EXPECT_EQ(Layer()->basePlacement->x, kHome.x);
    EXPECT_EQ(screen[size_t(kHome.y * kScreen + kHome.x)], 0x00FF00u);
    EXPECT_EQ(screen[size_t(kHome.y * kScreen + kHome.x + kScrollW)], 0u);
    EXPECT_EQ(Brush(2)->lockCount, 0u);
}

}  // namespace
}  // namespace transitiontest
