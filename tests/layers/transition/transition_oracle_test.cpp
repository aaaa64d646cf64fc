// Every frame of every effect built so far, predicted by a model of each
// family's geometry written here: the pieces of the new picture each step
// uncovers. A brush of 37 x 23 distinct pixels is shown at (13, 20) on a
// black 64 x 64 picture, plain, through a mask, on a layer drawn in layer
// mode, and hidden again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "layers/transition/transition_fixture.h"

namespace transitiontest {
namespace {

// Predicts, step by step, which pieces of the picture an effect uncovers, and compares each
// prediction with the recorded frame. TransitionModel picks a family by id and gets one list of
// pieces per step, in picture coordinates, so the number of lists is also the expected frame
// count. The test paints the lists in order into a copy of the frame taken before the command, so
// pieces add up and may overlap or stick out of the picture, where the painting loop clips them.
// Model and command must both start from kTransitionSeed, because some stripe widths are random.
constexpr int32_t kW = 37, kH = 23, kX = 13, kY = 20;
constexpr unsigned kTransitionSeed = 4711;

struct Piece {
    int32_t x, y, w, h;
};
using StepPieces = std::vector<std::vector<Piece>>;

// Speeds -1, -2 and -3 divide the extent, other values are the step itself, and a result below 1
// becomes 1 so that the callers' loops advance. With extent 37 and divisor 70 the division gives
// 0, so the step is 1.
int32_t StepSize(int32_t speed, int32_t extent, int32_t normal, int32_t fast, int32_t slow) {
    const int32_t divisor = speed == -1 ? normal : speed == -2 ? fast : speed == -3 ? slow : 0;
    const int32_t s = divisor ? extent / divisor : speed;
    return s > 0 ? s : 1;
}

StepPieces Stripes(int32_t id, int32_t speed) {
    const bool across = id < 7;
    const int32_t travel = across ? kW : kH, cross = across ? kH : kW;
    const int32_t fixed[] = {0, 2, 4, 8, 16, 32, 64};
    int32_t strip = fixed[id % 7];
    // The draws must come in this order right after seeding, as the strip depends on which value
    // is r1 and which is r2. The modulus cannot be 0: r2 % 8 + 2 is at most 9, and 23 / 9 is still
    // 2.
    if (id % 7 == 0) {
        srand(kTransitionSeed);
        const int r1 = rand(), r2 = rand();
        strip = r1 % (travel / (r2 % 8 + 2));
    }
    // The random strip can be 0, and the loop over b would then never advance.
    strip = std::max(strip, 1);
    int32_t sp = StepSize(speed, travel, 70, 30, 200);
    if (travel <= sp) sp = travel - 1;
    StepPieces steps;
    for (int32_t k = 0;; ++k) {
        int32_t pos = k * sp;
        // The last step is pulled back to end exactly at the edge, so it may overlap the one
        // before. With travel 37 and sp 4, pos runs 0, 4, ... 32, then 36 becomes 33: ten steps.
        const bool last = pos >= travel - sp;
        if (last) pos = travel - sp;
        std::vector<Piece> pieces;
        for (int32_t b = 0; b < cross; b += 2 * strip) {
            // Neighbouring strips run against each other: the first of a pair starts at pos 0, the
            // second at the far edge, and far reaches 0 on the last step.
            const int32_t far = travel - pos - sp;
            if (across) {
                pieces.push_back({pos, b, sp, strip});
                pieces.push_back({far, b + strip, sp, strip});
            } else {
                pieces.push_back({b, pos, strip, sp});
                pieces.push_back({b + strip, far, strip, sp});
            }
        }
        steps.push_back(pieces);
        if (last) return steps;
    }
}

StepPieces Reveal(int32_t id, int32_t speed) {
    const bool rows = id == 32 || id == 33, forward = id == 30 || id == 32;
    const int32_t extent = rows ? kH : kW;
    // Capping at half the extent keeps a band of s + 1 lines inside the picture.
    const int32_t s = std::min(StepSize(speed, extent, 70, 30, 200), extent / 2);
    StepPieces steps;
    // Bands of s + 1 lines from one edge; the last one ends at the far edge.
    for (int32_t k = 0;; ++k) {
        // For extent 37 and s 4, forward bands start at 0, 5, ... 30, and the eighth, due at 35,
        // is moved back to 32. Backward they start at 32, 27, ... 2, and the eighth, due at -3, is
        // moved to 0.
        int32_t first = forward ? k * (s + 1) : extent - 1 - k * (s + 1) - s;
        const bool last = forward ? first >= extent - 1 - s : first + s <= s;
        if (last) first = forward ? extent - 1 - s : 0;
        steps.push_back({rows ? Piece{0, first, kW, s + 1} : Piece{first, 0, s + 1, kH}});
        if (last) return steps;
    }
}

StepPieces Diagonal(int32_t speed) {
    int32_t s = StepSize(speed, kW, 60, 20, 130);
    if (s > kW / 4) s = 1;
    StepPieces steps;
    // Each step lays s x s blocks along a diagonal that moves right by s. With s 4, step 3 has
    // front 12 and blocks at (8, 0), (4, 4) and (0, 8).
    for (int32_t k = 1;; ++k) {
        int32_t front = k * s;
        const bool last = front >= kW + kH;
        if (last) front = kW + kH;
        const int32_t rows = std::min(k, kH / s + 1);
        std::vector<Piece> pieces;
        for (int32_t i = 0; i < rows; ++i) pieces.push_back({front - (i + 1) * s, i * s, s, s});
        steps.push_back(pieces);
        if (last) return steps;
    }
}

// The rectangle of extent e keeps the picture's proportions.
void Extent(int32_t e, int32_t* w, int32_t* h) {
    *w = e;
    *h = int32_t(double(e) * double(kH) / double(kW) + 1.0);
}

// Anchors of RECT* 38..46 on each axis: 0 start, 1 centre, 2 end.
constexpr int32_t kAx[9] = {1, 1, 2, 2, 2, 1, 0, 0, 0};
// Read together with kAx by the same index: entry 2 is (2, 0), the top right corner, used by ids
// 40 and 90.
constexpr int32_t kAy[9] = {1, 0, 0, 1, 2, 2, 2, 1, 0};
int32_t At(int32_t anchor, int32_t room) { return anchor == 0 ? 0 : anchor == 1 ? room / 2 : room; }

// outer minus inner as a list of single-pixel-row pieces.
std::vector<Piece> Ring(Piece o, Piece in) {
    // An inner piece without width or height excludes nothing, so the result is then the whole
    // outer piece.
    std::vector<Piece> out;
    for (int32_t y = o.y; y < o.y + o.h; ++y)
        for (int32_t x = o.x; x < o.x + o.w; ++x)
            if (!(x >= in.x && x < in.x + in.w && y >= in.y && y < in.y + in.h)) out.push_back({x, y, 1, 1});
    return out;
}

StepPieces Rects(int32_t id, int32_t speed) {
    const bool grow = id < 88;
    const int32_t dir = grow ? id - 38 : id - 88;
    int32_t s = StepSize(speed, kW, 70, 30, 200);
    // Steps above a quarter of the width (9 here) fall back to 1, as in Diagonal.
    if (s > kW / 4) s = 1;
    StepPieces steps;
    if (grow) {
        for (int32_t size = s;; size += s) {
            Piece cur{}, prev{};
            const bool last = size >= kW;
            if (last) {
                cur = {0, 0, kW, kH};
                // Stepping size back means the last ring is cut against the size before the
                // previous one. With s 4, size 40 goes back to 36 and prev gets width 32, so the
                // ring of the step before is covered again.
                size -= s;
            } else {
                Extent(size, &cur.w, &cur.h);
            }
            Extent(size - s, &prev.w, &prev.h);
            cur.x = At(kAx[dir], kW - cur.w);
            cur.y = At(kAy[dir], kH - cur.h);
            // A centred rectangle with an odd rest is widened by one to leave equal margins: width
            // 4 leaves 33, so x is 16, the width becomes 5 and 16 columns remain on the right.
            if (kAx[dir] == 1 && (kW - cur.w) % 2) ++cur.w;
            if (kAy[dir] == 1 && (kH - cur.h) % 2) ++cur.h;
            prev.x = cur.x + At(kAx[dir], cur.w - prev.w);
            prev.y = cur.y + At(kAy[dir], cur.h - prev.h);
            steps.push_back(Ring(cur, prev));
            if (last) return steps;
        }
    }
    Piece outer{0, 0, 0, 0};
    // The first outer is 37 x 24, since Extent adds 1 even when the proportion is exact; the extra
    // row is clipped by the test.
    for (int32_t size = kW - s;; size -= s) {
        Extent(size + s, &outer.w, &outer.h);
        Piece inner{0, 0, 0, 0};
        if (size > 0) Extent(size, &inner.w, &inner.h);
        // The anchor is mirrored, so what remains of the old picture shrinks towards the opposite
        // side: id 90 has anchor (2, 0) and its inner rectangle sits at the bottom left.
        inner.x = At(2 - kAx[dir], kW - inner.w);
        inner.y = At(2 - kAy[dir], kH - inner.h);
        steps.push_back(Ring(outer, inner));
        if (size <= 0) return steps;
        // Only the position is carried over; the next round computes the same width and height
        // again from size + s.
        outer.x = inner.x;
        outer.y = inner.y;
    }
}

StepPieces TransitionModel(int32_t id, int32_t speed) {
    if (id <= 13) return Stripes(id, speed);
    if (id >= 30 && id <= 33) return Reveal(id, speed);
    if (id == 83) return Diagonal(speed);
    // Takes only ids 38 to 46 and 88 to 96; others would index outside kAx and kAy.
    return Rects(id, speed);
}

// A hide is modelled as the partner effect uncovering what lies below. Ids without a partner, the
// stripes and 83, are modelled as themselves.
int32_t ReversePartner(int32_t id) {
    if (id == 30 || id == 32) return id + 1;
    if (id == 31 || id == 33) return id - 1;
    if (id >= 38 && id <= 46) return id + 50;
    if (id >= 88 && id <= 96) return id - 50;
    return id;
}

// BackBuffer: the adapter asks for drawing into the background buffer;
// Scaled: the display autoscales (to its own size, so presents stay 1:1).
enum class TransitionVariant {
    // The order must match names in TransitionOracleCaseName, which is indexed by these values.
    Plain,
    Masked,
    LayerMode,
    Hide,
    HideLayerMode,
    Remove,
    BackBuffer,
    BackBufferHide,
    Scaled,
    ScaledHide,
    MaskedOnLayers,
    MaskedLayerMode,
    MaskedHide,
    MaskedHideLayerMode,
};

struct TransitionOracleCase {
    int32_t id;
    int32_t speed;
    TransitionVariant variant;
    int32_t x = kX, y = kY;  // where the picture goes; partly off the display in some cases
};

// Test names must be unique and cannot hold a minus sign, so N stands for it: a hide with id 30,
// speed -1 at (-9, -6) becomes "Hide_30_speedN1_atN9xN6".
std::string TransitionOracleCaseName(const testing::TestParamInfo<TransitionOracleCase>& info) {
    const char* names[] = {"Plain",          "Masked",          "LayerMode",  "Hide",       "HideLayerMode",
                           "Remove",         "BackBuffer",      "BackBufferHide", "Scaled", "ScaledHide",
                           "MaskedOnLayers", "MaskedLayerMode", "MaskedHide", "MaskedHideLayerMode"};
    const TransitionOracleCase& c = info.param;
    std::string at;
    if (c.x != kX || c.y != kY)
        at = "_at" + std::string(c.x < 0 ? "N" : "") + std::to_string(std::abs(c.x)) + "x" +
             std::string(c.y < 0 ? "N" : "") + std::to_string(std::abs(c.y));
    return std::string(names[int(c.variant)]) + "_" + std::to_string(c.id) + "_speed" +
           (c.speed < 0 ? "N" + std::to_string(-c.speed) : std::to_string(c.speed)) + at;
}

class TransitionOracleTest : public TransitionTest, public testing::WithParamInterface<TransitionOracleCase> {};

TEST_P(TransitionOracleTest, EveryFrameMatchesTheModel) {
    const TransitionOracleCase c = GetParam();
    const TransitionVariant v = c.variant;
    const bool hide = v == TransitionVariant::Hide || v == TransitionVariant::HideLayerMode ||
                      v == TransitionVariant::Remove || v == TransitionVariant::BackBufferHide ||
                      v == TransitionVariant::ScaledHide || v == TransitionVariant::MaskedHide ||
                      v == TransitionVariant::MaskedHideLayerMode;
    const bool forced = v == TransitionVariant::LayerMode || v == TransitionVariant::HideLayerMode ||
                        v == TransitionVariant::MaskedLayerMode || v == TransitionVariant::MaskedHideLayerMode;
    if (c.variant == TransitionVariant::BackBuffer || c.variant == TransitionVariant::BackBufferHide)
        display->adapterTransitionFlag = 1;
    if (c.variant == TransitionVariant::Scaled || c.variant == TransitionVariant::ScaledHide) {
        display->autoScale = 1;
        display->scaleWidth = display->scaleHeight = kScreen;
    }
    const bool layers = hide || forced || v == TransitionVariant::MaskedOnLayers;
    const bool masked = v == TransitionVariant::Masked || v == TransitionVariant::MaskedOnLayers ||
                        v == TransitionVariant::MaskedLayerMode || v == TransitionVariant::MaskedHide ||
                        v == TransitionVariant::MaskedHideLayerMode;
    MakePictureBrush(1, kW, kH, masked);
    display->layersOn = layers ? 1 : 0;
    // A hide needs the picture standing first, so it is placed before the frame "before" is taken.
    if (hide) Ok("displaybrush", {1, c.x, c.y});
    SyncMirror();
    const Frame before = screen;
    const int32_t effective = hide ? ReversePartner(c.id) : c.id;
    // Must stay ahead of the srand below, because Stripes seeds and draws from the same generator.
    const StepPieces steps = TransitionModel(effective, c.speed);

    std::vector<std::pair<const char*, double>> options{{"type", c.id}, {"speed", c.speed}};
    if (forced) options.push_back({"forcerealtimelayers", 1});
    const Kept table = Options(options);
    const bool backBuffer =
        c.variant == TransitionVariant::BackBuffer || c.variant == TransitionVariant::BackBufferHide;
    const bool scaled = c.variant == TransitionVariant::Scaled || c.variant == TransitionVariant::ScaledHide;
    // The pixels expected are the same on every output path, so only these checks show that the
    // variant's own path was taken.
    onFrame = [&](vcTransition* ctx) {
        EXPECT_EQ(ctx->backBuffer, backBuffer ? 1 : 0);
        EXPECT_EQ(ctx->scaledOutput, scaled ? 1 : 0);
    };
    srand(kTransitionSeed);
    if (hide) Ok(c.variant == TransitionVariant::Remove ? "removelayerfx" : "hidelayerfx", {1, table});
    else Ok("displaybrushfx", {1, c.x, c.y, table});

    // Uncovered: what stood there before; covered: the picture (where its
    // mask lets it through), or for a hide the black picture under it.
    auto shown = [&](int32_t x, int32_t y) -> uint32_t {
        if (hide) return 0;
        // Reads the display at this pixel, so callers must check onScreen first; off the display
        // the index would be wrong or out of range.
        if (masked && (x + y) % 3 == 0) return before[size_t((c.y + y) * kScreen + c.x + x)];
        return PictureColour(x, y) & 0xFFFFFF;
    };
    // Only what lies on the display is seen.
    auto onScreen = [&](int32_t x, int32_t y) {
        return c.x + x >= 0 && c.y + y >= 0 && c.x + x < kScreen && c.y + y < kScreen;
    };
    // Fatal on a mismatch, since the loop below indexes frames by step.
    ASSERT_EQ(frames.size(), steps.size());
    Frame expected = before;
    for (size_t k = 0; k < steps.size(); ++k) {
        for (const Piece& p : steps[k])
            for (int32_t y = std::max(p.y, 0); y < std::min(p.y + p.h, kH); ++y)
                for (int32_t x = std::max(p.x, 0); x < std::min(p.x + p.w, kW); ++x)
                    if (onScreen(x, y)) expected[size_t((c.y + y) * kScreen + c.x + x)] = shown(x, y);
        // Compares the whole frame, so a pixel drawn outside the predicted pieces, or too early,
        // fails as well.
        ASSERT_EQ(frames[k], expected) << "frame " << k + 1 << " of " << steps.size();
    }
    // The last frame is the whole new picture.
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            if (!onScreen(x, y)) continue;
            ASSERT_EQ(screen[size_t((c.y + y) * kScreen + c.x + x)], shown(x, y));
        }
    if (hide) {
        ASSERT_TRUE(c.variant == TransitionVariant::Remove ? bgpic->layers.head == nullptr
                                                           : bgpic->layers.head->hidden == 1);
        // After a removal there is no head layer left to ask, so the check then passes trivially.
        EXPECT_EQ(bgpic->layers.head ? bgpic->layers.head->displayPlacement->transitionImage : nullptr, nullptr);
    } else if (layers) {
        ASSERT_NE(bgpic->layers.tail, nullptr);
        EXPECT_EQ(bgpic->layers.tail->hidden, 0);
        EXPECT_EQ(bgpic->layers.tail->displayPlacement->transitionImage, nullptr);
    }
    EXPECT_EQ(Brush(1)->lockCount, 0u);
}

std::vector<TransitionOracleCase> TransitionOracleCases() {
    std::vector<int32_t> ids;
    for (int32_t id = 0; id <= 13; ++id) ids.push_back(id);
    for (int32_t id = 30; id <= 33; ++id) ids.push_back(id);
    for (int32_t id = 38; id <= 46; ++id) ids.push_back(id);
    ids.push_back(83);
    for (int32_t id = 88; id <= 96; ++id) ids.push_back(id);
    // The two speeds cover single-pixel steps (-1 gives 1 at this size) and a step of 4, which
    // divides neither 37 nor 23 and so needs the shortened or overlapping last step.
    std::vector<TransitionOracleCase> cases;
    for (int32_t id : ids)
        for (TransitionVariant v : {TransitionVariant::Plain, TransitionVariant::Masked, TransitionVariant::LayerMode,
                                    TransitionVariant::Hide, TransitionVariant::HideLayerMode})
            for (int32_t speed : {-1, 4}) cases.push_back({id, speed, v});
    for (int32_t id : {0, 31, 40, 83, 93}) cases.push_back({id, -2, TransitionVariant::Remove});
    for (int32_t id : {0, 7, 31, 32, 38, 83, 94})
        for (TransitionVariant v : {TransitionVariant::BackBuffer, TransitionVariant::BackBufferHide,
                                    TransitionVariant::Scaled, TransitionVariant::ScaledHide})
            cases.push_back({id, 3, v});
    for (int32_t id : {0, 7, 31, 32, 38, 83, 94})
        for (TransitionVariant v : {TransitionVariant::MaskedOnLayers, TransitionVariant::MaskedLayerMode,
                                    TransitionVariant::MaskedHide, TransitionVariant::MaskedHideLayerMode})
            cases.push_back({id, 2, v});
    for (int32_t id : {0, 7, 30, 33, 42, 83, 96})
        for (TransitionVariant v : {TransitionVariant::Plain, TransitionVariant::Masked, TransitionVariant::LayerMode,
                                    TransitionVariant::Hide}) {
            // At (40, 50) only the left 24 columns and top 14 rows are on the display; at (-9, -6)
            // the first 9 columns and 6 rows are cut off.
            cases.push_back({id, -1, v, 40, 50});
            cases.push_back({id, -1, v, -9, -6});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Effects, TransitionOracleTest, testing::ValuesIn(TransitionOracleCases()),
                         TransitionOracleCaseName);

}  // namespace
}  // namespace transitiontest
