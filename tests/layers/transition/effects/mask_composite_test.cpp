// The two routines behind the shape-mask effects, checked on small
// software bitmaps: the alpha copy through a 1-bit mask, and the composite
// of old and new picture that reaches a destination in one blit.
#include "layers/transition/effects/mask_composite.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/graphics/safe_blt.h"
#include "layers/transition/transition.h"
#include "layers/transition/transition_fixture.h"
#include "surface/bitmap_draw.h"
#include "surface/bitmap_fixtures.h"

namespace transitiontest {
namespace {

using bitmap_test::BitMapPtr;
using bitmap_test::NewAlpha;
using bitmap_test::NewMask;
using bitmap_test::PlaneBytes;
using bitmap_test::PlaneRow;

struct AlphaCase {
    const char* name;
    std::vector<uint8_t> maskBytes;  // the first byte of each row
    int32_t width, height, invert;
    std::vector<std::vector<int>> rows;  // expected: 's' = the source byte, '.' = 0, '-' = untouched
};

// The source alpha holds 10 * row + x + 1; the destination starts at 0x77.
const AlphaCase kAlphaCases[] = {
    {"bits 0 and 2 keep the source", {0xA0}, 8, 1, 0, {{'s', '.', 's', '.', '.', '.', '.', '.'}}},
    {"inverted: the other six", {0xA0}, 8, 1, 1, {{'.', 's', '.', 's', 's', 's', 's', 's'}}},
    {"only width pixels change", {0xFF}, 3, 1, 0, {{'s', 's', 's', '-', '-', '-', '-', '-'}}},
    {"width 0 writes nothing", {0xA0}, 0, 1, 0, {{'-', '-', '-', '-', '-', '-', '-', '-'}}},
    {"height 0 writes nothing", {0xA0}, 8, 0, 1, {{'-', '-', '-', '-', '-', '-', '-', '-'}}},
    {"each row its own bits", {0x80, 0x01}, 8, 2, 0,
     {{'s', '.', '.', '.', '.', '.', '.', '.'}, {'.', '.', '.', '.', '.', '.', '.', 's'}}},
};

TEST(CopyAlphaThroughMask, CopiesTheSourceWhereTheBitSaysSo) {
    for (const AlphaCase& c : kAlphaCases) {
        SCOPED_TRACE(c.name);
        BitMapPtr mask = NewMask(16, 2), src = NewAlpha(16, 2), dst = NewAlpha(16, 2);
        for (size_t row = 0; row < c.maskBytes.size(); ++row) PlaneBytes(mask.get())[row * PlaneRow(mask.get())] =
                                                                  c.maskBytes[row];
        // Bits beyond the first byte are set, so a routine reading past the
        // width would show.
        for (int y = 0; y < 2; ++y) PlaneBytes(mask.get())[y * PlaneRow(mask.get()) + 1] = 0xFF;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 16; ++x) {
                PlaneBytes(src.get())[y * PlaneRow(src.get()) + x] = uint8_t(10 * y + x + 1);
                PlaneBytes(dst.get())[y * PlaneRow(dst.get()) + x] = 0x77;
            }
        CopyAlphaThroughMask(mask.get(), dst.get(), src.get(), c.width, c.height, c.invert);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 16; ++x) {
                const int want = y < int(c.rows.size()) && x < 8 ? c.rows[size_t(y)][size_t(x)] : '-';
                const int expected = want == 's' ? 10 * y + x + 1 : want == '.' ? 0 : 0x77;
                EXPECT_EQ(PlaneBytes(dst.get())[y * PlaneRow(dst.get()) + x], expected) << "x " << x << " y " << y;
            }
    }
}

constexpr uint32_t kOld = 0xFF102030u;
constexpr uint32_t kBackground = 0xFF0000FFu;

uint32_t NewColourAt(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x << 16 | y << 8 | 0x80); }

class CompositeThroughWorkBitMapTest : public TransitionTest {};

struct CompositeCase {
    const char* name;
    bool mask, alpha;
};

// The new picture's shape: pixels with (x + y) even. As a mask its bits;
// as an alpha channel 255 there and 0 elsewhere.
bool InShape(int32_t x, int32_t y) { return (x + y) % 2 == 0; }

TEST_F(CompositeThroughWorkBitMapTest, OldUnderNewThroughTheShapeInOneRectangle) {
    const CompositeCase cases[] = {
        {"neither: the new rectangle unchanged", false, false},
        {"through the mask", true, false},
        {"through the alpha channel", false, true},
    };
    constexpr int32_t kW = 12, kH = 9;
    BitMapPtr fresh = bitmap_test::NewColour(kW, kH), old = bitmap_test::NewColour(kW, kH),
              work = bitmap_test::NewColour(6, 5);
    BitMapPtr shapeMask = NewMask(kW, kH), shapeAlpha = NewAlpha(kW, kH);
    RectFillBitMap(old.get(), 0, 0, kW, kH, kOld);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            WritePixelBitMap(fresh.get(), x, y, NewColourAt(x, y), 0);
            if (InShape(x, y)) WritePixelBitMap(shapeMask.get(), x, y, MASKVISIBLE, 1);
            PlaneBytes(shapeAlpha.get())[y * PlaneRow(shapeAlpha.get()) + x] = InShape(x, y) ? 255 : 0;
        }
    for (const CompositeCase& c : cases) {
        SCOPED_TRACE(c.name);
        BitMapPtr dst = bitmap_test::NewColour(20, 16);
        RectFillBitMap(dst.get(), 0, 0, 20, 16, kBackground);
        RectFillBitMap(work.get(), 0, 0, 6, 5, 0xFFFFFFFFu);
        vcTransition ctx{};
        ctx.vm = L;
        ctx.x = 3;
        ctx.y = 2;
        // The rectangle (4, 3, 5, 4) of the pictures, at (3 + 4, 2 + 3).
        CompositeThroughWorkBitMap(fresh.get(), 4, 3, dst.get(), 7, 5, 5, 4, kW, kH, 20, 16,
                                   SAFEBLT_NOREGION | SAFEBLT_NOSPRITECHECK, 16, old.get(),
                                   c.mask ? shapeMask.get() : nullptr, work.get(),
                                   c.alpha ? shapeAlpha.get() : nullptr, &ctx);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                const int32_t sx = x - 3, sy = y - 2;
                uint32_t want = kBackground;
                if (x >= 7 && x < 12 && y >= 5 && y < 9)
                    want = (!c.mask && !c.alpha) || InShape(sx, sy) ? NewColourAt(sx, sy) : kOld;
                EXPECT_EQ(ReadMaskOrPixel(dst.get(), x, y, 0) & 0xFFFFFF, want & 0xFFFFFF) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace transitiontest
