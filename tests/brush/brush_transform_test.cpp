// ScaleBrush, RotateBrush and TransformBrush on small brushes, and vector
// brushes drawn anew from their source at every size.
#include <gtest/gtest.h>

#include <algorithm>

#include "brush/brush_pixels.h"
#include "media/codecs/image_source.h"
#include "scene/bgpic.h"
#include "surface/argb_bitmap.h"

namespace brushtest {
namespace {

class BrushTransform : public BrushPixelTest {};

TEST_F(BrushTransform, ScalesToPixelsPercentagesAndKeptProportions) {
    MakeBrush(1, {2, 2, MASKED, {R, G, T, B}});
    Ok("scalebrush", {1, 4, "100%"});
    EXPECT_EQ(Read(1), (Pic{4, 2, MASKED, {R, R, G, G, T, T, B, B}}));
    Ok("scalebrush", {1, 100000, 1});  // 4 x 2 keeps its proportions: 2 x 1
    EXPECT_EQ(Read(1), (Pic{2, 1, MASKED, {R, G}}));

    // Its own size: not even copied.
    vcBitMap* before = Brush(1)->bitmap;
    Ok("scalebrush", {1, "100%", 1});
    EXPECT_EQ(Brush(1)->bitmap, before);
}

TEST_F(BrushTransform, BadSizesAndBusyBrushesKeepThePicture) {
    MakeBrush(1, {2, 2, ALPHA, {R, G, 0x80000000, B}});
    struct Case {
        const char* command;
        std::vector<Arg> args;
        vcErrorCode code;
    };
    const Case cases[] = {
        {"scalebrush", {1, 100000, 100000}, ERR_WRONGUSAGE},
        {"scalebrush", {1, 0, 4}, ERR_BADDIMENSIONS},
        {"scalebrush", {1, -3, 4}, ERR_BADDIMENSIONS},
        // Beyond 32 bits, from a number or a percentage: no bitmap holds it.
        {"scalebrush", {1, 1e12, 2}, ERR_BITMAP},
        {"scalebrush", {1, 2, "100000000000000%"}, ERR_BITMAP},
        {"scalebrush", {1, 100000, 1e10}, ERR_BITMAP},
        // Fits in 32 bits, not in a bitmap.
        {"scalebrush", {1, 2000000000, 2000000000}, ERR_BITMAP},
        {"scalebrush", {9, 4, 4}, ERR_FINDBRUSH},
        {"scalebrush", {1, "x%", 4}, ERR_PERCENTFORMAT},
        {"rotatebrush", {1, 30, 0}, ERR_WRONGUSAGE},
        {"rotatebrush", {1, 30, 1, 0}, ERR_WRONGUSAGE},
        {"transformbrush", {1, 0, 1, 1, 1}, ERR_WRONGUSAGE},
        {"transformbrush", {1, 1, 0, 0, 0}, ERR_WRONGUSAGE},
        // Not invertible, or not finite.
        {"transformbrush", {1, 1, 1, 1, 1}, ERR_WRONGUSAGE},
        {"transformbrush", {1, 1e308, 0, 0, 1e308}, ERR_WRONGUSAGE},
        {"rotatebrush", {9, 90}, ERR_FINDBRUSH},
    };
    const Pic before = Read(1);
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.command, c.args), c.code) << c.command << " " << Message(c.code);
        EXPECT_EQ(Read(1), before) << c.command;
    }

    // The brush the display draws into cannot change, whatever the arguments.
    WhileDrawingInto(1, [&] {
        EXPECT_EQ(Call("scalebrush", {1, 100000, 100000}), ERR_MODIFYABR);
        EXPECT_EQ(Call("rotatebrush", {1, 90, 0}), ERR_MODIFYABR);
        EXPECT_EQ(Call("transformbrush", {1, -1, 0, 0, 1}), ERR_MODIFYABR);
    });
    EXPECT_EQ(Message(ERR_MODIFYABR), "Attempt to modify the active brush!");
    EXPECT_EQ(Read(1), before);
}

TEST_F(BrushTransform, TurnsAndMirrorsCarryTheirPlanes) {
    MakeBrush(1, {3, 2, ALPHA, {R, G, B, 0x40FFFFFF, K, 0x80000000}});
    Ok("transformbrush", {1, -1, 0, 0, 1});
    EXPECT_EQ(Read(1), (Pic{3, 2, ALPHA, {B, G, R, 0x80000000, K, 0x40FFFFFF}}));

    // A quarter turn: 3 x 2 becomes 2 x 3, each pixel kept.
    MakeBrush(2, {3, 2, MASKED, {R, G, B, W, T, K}});
    Ok("rotatebrush", {2, 90});
    const Pic turned = Read(2);
    EXPECT_EQ(turned.width, 2);
    EXPECT_EQ(turned.height, 3);
    std::vector<uint32_t> sorted = turned.pixels, expected{R, G, B, W, T, K};
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    // And three more make the whole turn.
    for (int i = 0; i < 3; ++i) Ok("rotatebrush", {2, 90});
    EXPECT_EQ(Read(2), (Pic{3, 2, MASKED, {R, G, B, W, T, K}}));

    // Scaled through the rotation's factors: the general transform, whose
    // mask shows where the image lies.
    MakeBrush(3, {2, 2, NOPLANE, {R, G, B, W}});
    Ok("rotatebrush", {3, 0, 2, 1});
    EXPECT_EQ(Read(3), (Pic{4, 2, MASKED, {R, R, G, G, B, B, W, W}}));
    // Upside down, mask and all.
    MakeBrush(4, {2, 2, MASKED, {R, T, B, W}});
    Ok("transformbrush", {4, 1, 0, 0, -1});
    EXPECT_EQ(Read(4), (Pic{2, 2, MASKED, {B, W, R, T}}));
}

// A vector picture drawn at any size: the left half red, the right blue.
vcErrorCode DrawHalves(vcState*, vcImageSource*, const vcImageFrameRequest* request, vcImageFrameResult* result) {
    const int32_t w = request->width, h = request->height;
    vcBitMap* bitmap = AllocColorBitMap(w, h, 0, nullptr);
    if (!bitmap) return ERR_BITMAP;
    RectFillBitMap(bitmap, 0, 0, w, h, 0x0000FF);
    RectFillBitMap(bitmap, 0, 0, w / 2, h, 0xFF0000);
    result->bitmap = bitmap;
    result->width = w;
    result->height = h;
    return 0;
}

TEST_F(BrushTransform, VectorBrushesAreDrawnAnewAtEverySize) {
    vcImageSource* source = CreatePluginImageSource(nullptr, nullptr, nullptr, nullptr, DrawHalves, 100, 4, 0);
    ASSERT_NE(source, nullptr);
    vcImageFrameRequest whole{{1, 0, 0, 1}, 0, 0, 100, 4, nullptr, 0};
    vcImageFrameResult drawn{};
    ASSERT_EQ(DrawHalves(L, source, &whole, &drawn), 0);
    vcObjectId id{1, nullptr};
    ASSERT_EQ(AddBrush(&id, BRUSHKIND_VECTOR, 100, 4, 100, 0, source, drawn.bitmap, NOTRANSPARENCY, nullptr,
                       nullptr, nullptr, nullptr),
              0);
    // Down to 10 pixels and back: every column is red or blue, split in
    // the middle, as drawn at that size (a resampled 10-pixel picture
    // would still be sharp here, but its halves would not move).
    Ok("scalebrush", {1, 10, 4});
    EXPECT_EQ(Brush(1)->transformed, 1u);
    EXPECT_EQ(Read(1).pixels[4], R);
    EXPECT_EQ(Read(1).pixels[5], B);
    Ok("scalebrush", {1, 100, 4});
    Pic back = Read(1);
    ASSERT_EQ(back.width, 100);
    EXPECT_EQ(back.pixels[49], R);
    EXPECT_EQ(back.pixels[50], B);
    // Exactly the asked size, though 100 x (29 / 100) is 28.999...
    Ok("scalebrush", {1, 29, 4});
    EXPECT_EQ(Brush(1)->width, 29);
    Ok("scalebrush", {1, 7, 4});
    EXPECT_EQ(Read(1).pixels[2], R);
    EXPECT_EQ(Read(1).pixels[3], B);

    // A turn keeps the present scale: 7 x 4 turned is 4 x 7.
    Ok("rotatebrush", {1, 90});
    EXPECT_EQ(Brush(1)->width, 4);
    EXPECT_EQ(Brush(1)->height, 7);
}

}  // namespace
}  // namespace brushtest
