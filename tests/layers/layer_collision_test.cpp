// Collision between boxes, brushes, layers and sprites: rectangles first,
// then masks, alpha channels and clip shapes pixel by pixel.
#include "layers/layer_collision.h"

#include <random>

#include "brush/brush_constants.h"
#include "brush/sprite/sprite_library.h"
#include "layers/layer_command_fixture.h"
#include "surface/clip_region.h"

namespace brushtest {
namespace {

enum { BOX = 14, BRUSH_VS_BOX = 46, LAYER_VS_BOX = 47, SPRITE_VS_BOX = 48, SPRITE_VS_BRUSH = 58, SHAPE = 28 };
enum { MASK = 28, ALPHA = 30 };  // RGBArrayToBrush's transparency kinds

class Collisions : public LayerCommandTest {
protected:
    void SetUp() override {
        LayerCommandTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenSpriteLibrary(L), 0);
        SetStackTop(L, 0);
    }
    // A w x h brush whose pixels listed in `opaque` are opaque and all others
    // transparent, through a mask or an alpha channel.
    void SpotBrush(int32_t number, int32_t w, int32_t h, std::vector<std::pair<int, int>> opaque, int kind) {
        NewTable(L);
        for (int i = 0; i < w * h; ++i) {
            bool set = false;
            for (auto [x, y] : opaque) set |= y * w + x == i;
            PushNumber(L, i);
            PushNumber(L, double(set ? 0xFF000000u | RED : 0u));
            SetTableRaw(L, -3);
        }
        Ok("rgbarraytobrush", {number, Keep(), w, h, kind});
    }
    double Collide(const std::vector<Arg>& args) {
        vcErrorCode err = Call("collision", args);
        EXPECT_EQ(err, 0) << Message(err);
        return err ? -1 : Num(1);
    }
};

TEST_F(Collisions, BoxesOverlapOnlyInside) {
    struct Case {
        std::vector<Arg> args;
        double hit;
    } cases[] = {
        {{BOX, 0, 0, 10, 10, 5, 5, 10, 10}, 1},
        {{BOX, 0, 0, 10, 10, 10, 0, 10, 10}, 0},   // touching at the right edge
        {{BOX, 0, 0, 10, 10, 0, 10, 10, 10}, 0},   // and at the bottom
        {{BOX, 0, 0, 10, 10, 9.9, 9.9, 1, 1}, 1},  // coordinates truncated
        {{BOX, 0, 0, 10, 10, -5, -5, 5, 5}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Collide(c.args), c.hit) << c.args[5].number << "," << c.args[6].number;
}

TEST_F(Collisions, BrushesArePixelExactWhereTheyHaveMasksOrAlpha) {
    Ok("createbrush", {1, 10, 10, double(RED)});
    Ok("createbrush", {2, 10, 10, double(RED)});
    for (int kind : {MASK, ALPHA}) {
        SpotBrush(3, 4, 4, {{3, 3}}, kind);
        SpotBrush(4, 4, 4, {{0, 0}}, kind);
        struct Case {
            std::vector<Arg> args;
            double hit;
        } cases[] = {
            {{OBJTYPE_BRUSH, 1, 0, 0, 2, 9, 9}, 1},   // no planes: rectangles
            {{OBJTYPE_BRUSH, 1, 0, 0, 2, 10, 0}, 0},
            {{OBJTYPE_BRUSH, 3, 0, 0, 4, 3, 3}, 1},   // one opaque pixel shared
            {{OBJTYPE_BRUSH, 3, 0, 0, 4, 2, 2}, 0},   // overlapping where one is transparent
            {{OBJTYPE_BRUSH, 3, 0, 0, 1, 2, 2}, 1},   // the spot over a plain brush
            {{OBJTYPE_BRUSH, 3, 0, 0, 1, -7, -7}, 0},
            {{BRUSH_VS_BOX, 3, 0, 0, 3, 3, 1, 1}, 1},
            {{BRUSH_VS_BOX, 3, 0, 0, 0, 0, 3, 3}, 0},
        };
        for (const Case& c : cases)
            EXPECT_EQ(Collide(c.args), c.hit) << (kind == MASK ? "mask " : "alpha ") << c.args[1].number << " vs "
                                              << c.args[4].number << " at " << c.args[5].number;
    }
    EXPECT_EQ(Call("collision", {OBJTYPE_BRUSH, 9, 0, 0, 1, 0, 0}), ERR_FINDBRUSH);
}

TEST_F(Collisions, LayersTakePartWithTheirPicturesAndClipShapes) {
    ShowBrush(1, RED, 0, 0);
    ShowBrush(2, RED, 5, 5);
    SpotBrush(3, 4, 4, {{0, 0}}, MASK);
    Ok("displaybrush", {3, 20, 20});  // layer 3: one opaque pixel at (20, 20)
    EXPECT_EQ(Collide({OBJTYPE_LAYER, 1, 2}), 1);
    EXPECT_EQ(Collide({LAYER_VS_BOX, 3, 20, 20, 1, 1}), 1);
    EXPECT_EQ(Collide({LAYER_VS_BOX, 3, 21, 20, 3, 4}), 0);

    // Layer 1 clipped to a shape whose only set column is x = 2.
    SpotBrush(4, 10, 10, {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}, {2, 9}}, MASK);
    Ok("createclipregion", {1, SHAPE, 4, 0, 0});
    Ok("setlayerstyle", {1, Fields({{"clipregion", 1}})});
    EXPECT_EQ(Collide({OBJTYPE_LAYER, 1, 2}), 0);
    Ok("translatelayer", {2, -3, 0});  // now from x = 2 on
    EXPECT_EQ(Collide({OBJTYPE_LAYER, 1, 2}), 1);
    EXPECT_EQ(Collide({OBJTYPE_LAYER, 2, 1}), 1);

    EXPECT_EQ(Call("collision", {OBJTYPE_LAYER, 1, 9}), ERR_LAYERRANGE);
    display->layersOn = 0;
    EXPECT_EQ(Call("collision", {OBJTYPE_LAYER, 1, 2}), ERR_NOLAYERS);
    display->layersOn = 1;
}

TEST_F(Collisions, SpritesMustBeOnScreen) {
    display->layersOn = 0;
    SpotBrush(3, 4, 4, {{3, 3}}, MASK);
    Ok("createbrush", {4, 4, 4, double(RED)});
    Ok("createsprite", {1, OBJTYPE_BRUSH, 3});
    Ok("createsprite", {2, OBJTYPE_BRUSH, 4});
    Ok("displaysprite", {1, 0, 0});
    Ok("displaysprite", {2, 3, 3});
    EXPECT_EQ(Collide({OBJTYPE_SPRITE, 1, 2}), 1);
    EXPECT_EQ(Collide({SPRITE_VS_BOX, 1, 0, 0, 3, 3}), 0);
    EXPECT_EQ(Collide({SPRITE_VS_BRUSH, 1, 4, 3, 3}), 1);
    EXPECT_EQ(Collide({SPRITE_VS_BRUSH, 1, 3, 1, 1}), 0);
    Ok("displaysprite", {2, 0, 0});
    EXPECT_EQ(Collide({OBJTYPE_SPRITE, 1, 2}), 1);  // the spot lies on the plain sprite

    Ok("createsprite", {5, OBJTYPE_BRUSH, 4});
    EXPECT_EQ(Call("collision", {OBJTYPE_SPRITE, 1, 5}), ERR_SPRITEONSCREEN);
    EXPECT_EQ(Message(ERR_SPRITEONSCREEN), "Sprite 5 is not on screen!");
    EXPECT_EQ(Call("collision", {OBJTYPE_SPRITE, Pointer{this}, 1}), ERR_SPRITEONSCREEN2);
    Ok("removesprites");
    display->layersOn = 1;
}

TEST_F(Collisions, ModesOutsideTheTableAreRefused) {
    for (int mode : {2, 13, 59, 0}) EXPECT_EQ(Call("collision", {mode, 0, 0}), ERR_WRONGUSAGE) << mode;
    EXPECT_EQ(Call("collision", {BOX, 0}), ERR_MISSINGPARAMTR);
}

// Wide masks at every bit offset against a pixel-by-pixel reference: the
// word-wise scan finds exactly the pixels the reference finds.
TEST(CollisionScan, WordWiseScanAgreesWithThePixels) {
    std::mt19937 random(7);
    const int32_t w = 150, h = 5;
    vcBitMap* a = AllocMask(nullptr, w, h, 1, nullptr, 0);
    vcBitMap* b = AllocMask(nullptr, w, h, 1, nullptr, 0);
    vcBitMap* alpha = AllocAlphaChannel(w, h, 1, nullptr, 0);
    ASSERT_TRUE(a && b && alpha);
    int hits = 0;  // both answers must occur for the comparison to mean anything
    for (int round = 0; round < 40; ++round) {
        // Sparse planes, so that most placements need a full scan.
        std::vector<char> setA(size_t(w * h)), setB(size_t(w * h)), setAlpha(size_t(w * h));
        FillMaskRect(a, 0, 0, w, h, 1);
        FillMaskRect(b, 0, 0, w, h, 1);
        FillAlphaRect(alpha, 0, 0, w, h, 0);
        for (int k = 0; k < 30; ++k) {
            const int32_t x[3] = {int32_t(random() % w), int32_t(random() % w), int32_t(random() % w)};
            const int32_t y[3] = {int32_t(random() % h), int32_t(random() % h), int32_t(random() % h)};
            FillMaskRect(a, x[0], y[0], 1, 1, 0);
            FillMaskRect(b, x[1], y[1], 1, 1, 0);
            FillAlphaRect(alpha, x[2], y[2], 1, 1, 9);
            setA[size_t(y[0] * w + x[0])] = setB[size_t(y[1] * w + x[1])] = setAlpha[size_t(y[2] * w + x[2])] = 1;
        }
        const int32_t dx = int32_t(random() % 80) - 40, dy = int32_t(random() % 5) - 2;
        const int32_t sx = int32_t(random() % 9);
        for (bool otherIsMask : {true, false}) {
            const std::vector<char>& other = otherIsMask ? setB : setAlpha;
            // Object 1 shows a from column sx on at (0, 0); object 2 at (dx, dy).
            int expected = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w - sx; ++x) {
                    const int32_t ox = x - dx, oy = y - dy;
                    if (ox < 0 || oy < 0 || ox >= w || oy >= h) continue;
                    if (setA[size_t(y * w + x + sx)] && other[size_t(oy * w + ox)]) expected = 1;
                }
            EXPECT_EQ(TestImageCollision(0, 0, w - sx, h, a, nullptr, sx, 0, dx, dy, w, h, otherIsMask ? b : nullptr,
                                         otherIsMask ? nullptr : alpha, 0, 0, nullptr, nullptr),
                      expected)
                << "round " << round << (otherIsMask ? " mask" : " alpha") << " dx " << dx << " sx " << sx;
            hits += expected;
        }
    }
    EXPECT_GT(hits, 0);
    EXPECT_LT(hits, 80);
    FreeMask(a);
    FreeMask(b);
    FreeAlphaChannel(alpha);
}

// Planes whose rows follow each other without a gap are scanned as one
// run: one shared pixel is found wherever it lies (first, last, in the bytes
// after the last whole block, either side of a kilobyte check), and a
// neighbouring pixel of the same byte is no hit.
TEST(CollisionScan, GaplessPlanesFindOneSharedPixelAnywhere) {
    struct Size {
        int32_t w, h;
    };
    for (const Size& size : {Size{64, 33}, Size{256, 70}, Size{128, 1}}) {
        const int32_t w = size.w, h = size.h;
        vcBitMap* a = AllocMask(nullptr, w, h, 1, nullptr, 0);
        vcBitMap* b = AllocMask(nullptr, w, h, 1, nullptr, 0);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(QueryBitMapAttr(a, BITMAPATTR_ROWLENGTH) * 8, w);  // no gap between rows
        const int32_t spots[][2] = {{0, 0}, {w - 1, h - 1}, {w / 2, h / 2}, {w - 1, 31 % h}, {0, 32 % h}};
        for (const auto& spot : spots) {
            const int32_t x = spot[0], y = spot[1];
            SCOPED_TRACE(testing::Message() << w << "x" << h << " at " << x << "," << y);
            for (bool same : {true, false}) {
                FillMaskRect(a, 0, 0, w, h, 1);
                FillMaskRect(b, 0, 0, w, h, 1);
                FillMaskRect(a, x, y, 1, 1, 0);
                FillMaskRect(b, same ? x : x ^ 1, y, 1, 1, 0);
                EXPECT_EQ(TestImageCollision(5, 7, w, h, a, nullptr, 0, 0, 5, 7, w, h, b, nullptr, 0, 0, nullptr, nullptr),
                          same ? 1 : 0);
            }
        }
        FreeMask(a);
        FreeMask(b);
    }
}

}  // namespace
}  // namespace brushtest
