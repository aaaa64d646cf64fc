// SafeBlt into software bitmaps read back pixel by pixel: clipping against
// the destination and the clip region, shaped regions merged into masks
// and alpha channels, the output's planes kept in step, the pseudo
// display, presentation and no allocation per blit.
#include "display/graphics/safe_blt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/runtime/memory.h"
#include "display/graphics/clip_regions.h"
#include "display/graphics/graphics_fixture.h"
#include "display/present/present.h"
#include "display/present/window_output.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"
#include "surface/display_adapter.h"

namespace graphicstest {
namespace {

// An alpha plane holds one byte per pixel. Rows lie PlaneRow bytes apart, which need not equal the
// width, so the offset is always built from that distance.
int AlphaAt(const vcBitMap* alpha, int x, int y) {
    return bitmap_test::PlaneBytes(alpha)[bitmap_test::PlaneRow(alpha) * y + x];
}

// One call of the present spy with its arguments, less the display. The bitmap is a borrowed
// pointer, good only for comparing with the one passed in.
struct Presented {
    vcBitMap* bitmap;
    int32_t srcX, srcY, dstX, dstY, w, h;
    uint32_t flags;
};
std::vector<Presented> presented;

// Each test blits from a 20 x 4 source into a 16 x 8 destination of the display's size. Source
// pixels carry their own position, so a wrong offset shows up as a wrong code and not merely as a
// wrong shape.
class SafeBltTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        display = NewDisplay(1, 16, 8);
        src = bitmap_test::NewColour(20, 4);
        std::vector<uint32_t> words(20 * 4);
        // Pixel (3, 2) becomes 0xFF000203. The set top byte matters: without it pixel (0, 0) would
        // be 0 and could not be told from a cleared destination.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 20; ++x) words[size_t(y) * 20 + x] = 0xFF000000u | uint32_t(y << 8 | x);
        bitmap_test::SetWords(src.get(), words);
        dst = bitmap_test::NewColour(16, 8);
        Clear();
        presented.clear();
        // Records what would go to the window, so a blit with no destination bitmap can be checked
        // by its clipped rectangle.
        GetPresentState()->spy = [](vcBitMap* b, int32_t sx, int32_t sy, vcDisplay*, int32_t dx, int32_t dy,
                                    int32_t w, int32_t h, uint32_t flags) {
            presented.push_back({b, sx, sy, dx, dy, w, h, flags});
        };
    }
    void TearDown() override {
        GetPresentState()->spy = nullptr;
        GraphicsTest::TearDown();
    }
    // Clears whole words, top byte included. Row takes a zero word for a pixel nobody drew, so a
    // test that blits twice has to call this in between.
    void Clear() { RectFillBitMap(dst.get(), 0, 0, 16, 8, 0); }
    uint32_t At(int x, int y) { return bitmap_test::Words(dst.get())[size_t(y) * 16 + x]; }
    // The rows of dst as the source's (y << 8 | x) codes, -1 where nothing was drawn.
    std::vector<int> Row(int y) {
        std::vector<int> row;
        for (int x = 0; x < 16; ++x) {
            const uint32_t w = At(x, y);
            // Keeps the low 16 bits, the position code. 0xFF000000 thus gives 0, the source's
            // first pixel, while an untouched word gives -1.
            row.push_back(w ? int(w & 0xFFFF) : -1);
        }
        return row;
    }
    // Fills in the fixed sizes of both bitmaps and passes no transform. Tests that blit to the
    // window or with a transform call SafeBlt themselves.
    void Blt(int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t w, int32_t h, uint32_t flags = 0,
             vcBitMap* mask = nullptr, vcBitMap* alpha = nullptr, const vcClipRegion* region = nullptr) {
        SafeBlt(L, src.get(), srcX, srcY, dst.get(), dstX, dstY, w, h, 20, 4, 16, 8, flags, mask, alpha, region,
                nullptr);
    }
    vcDisplay* display = nullptr;
    BitMapPtr src, dst;
};

TEST_F(SafeBltTest, ClipsAgainstTheDestinationMovingTheSourceAlong) {
    // The rectangle covers destination columns -5 to 14. The five columns on the left are cut and
    // the source start moves from 0 to 5, so columns 0 to 14 show codes 5 to 19 and column 15
    // stays untouched.
    Blt(0, 0, -5, 0, 20, 1);
    std::vector<int> expected;
    for (int x = 0; x < 15; ++x) expected.push_back(x + 5);
    expected.push_back(-1);
    EXPECT_EQ(Row(0), expected);
    EXPECT_EQ(Row(1), std::vector<int>(16, -1));
}

TEST_F(SafeBltTest, NegativeSourcePositionDrawsNothing) {
    // A negative source position is not clipped the way a negative destination is: the whole blit
    // is dropped, though most of this rectangle would lie inside the source.
    for (auto [sx, sy] : {std::pair{-1, 0}, {0, -1}}) {
        Blt(sx, sy, 0, 0, 4, 2);
        for (int y = 0; y < 8; ++y) EXPECT_EQ(Row(y), std::vector<int>(16, -1));
    }
}

TEST_F(SafeBltTest, ClipRegionLimitsTheRectangle) {
    vcClipRegion region{};
    region.x = 4;
    region.y = 1;
    region.width = 3;
    region.height = 2;
    // The blit covers columns 2 to 9 and rows 0 to 3, the region columns 4 to 6 and rows 1 to 2.
    // Destination (4, 1) therefore gets source pixel (4 - 2, 1 - 0), code 0x102.
    Blt(0, 0, 2, 0, 8, 4, 0, nullptr, nullptr, &region);
    EXPECT_EQ(Row(0), std::vector<int>(16, -1));
    EXPECT_EQ(Row(1), std::vector<int>({-1, -1, -1, -1, 0x102, 0x103, 0x104, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(Row(3), std::vector<int>(16, -1));
    // Flag 1 ignores the region.
    Clear();
    Blt(0, 0, 2, 0, 8, 4, SAFEBLT_NOREGION, nullptr, nullptr, &region);
    // Code 0 is source pixel (0, 0), drawn at column 2, left of and above the region. Had the
    // region still applied, this would be -1.
    EXPECT_EQ(Row(0)[2], 0);
}

TEST_F(SafeBltTest, RectangleOutsideTheRegionDrawsAndPresentsNothing) {
    vcClipRegion region{};
    region.x = 10;
    region.y = 0;
    region.width = 4;
    region.height = 4;
    // Into the display's window (no destination): nothing reaches it.
    SafeBlt(L, src.get(), 0, 0, nullptr, 0, 0, 5, 5, 20, 4, 16, 8, 0, nullptr, nullptr, &region, nullptr);
    // The rectangle spans columns 0 to 4 and the region 10 to 13, so nothing is left after
    // clipping. An empty rectangle has to stop before the present call rather than reach it with a
    // width of zero or less.
    EXPECT_TRUE(presented.empty());
    // The same rectangle inside the region is presented as it is.
    SafeBlt(L, src.get(), 0, 0, nullptr, 10, 0, 2, 2, 20, 4, 16, 8, 0, nullptr, nullptr, &region, nullptr);
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0].bitmap, src.get());
    EXPECT_EQ(std::vector<int32_t>({presented[0].dstX, presented[0].w, presented[0].h}),
              std::vector<int32_t>({10, 2, 2}));
}

TEST_F(SafeBltTest, ShapedRegionCutsMaskAndAlphaSources) {
    // Shape: the left half of an 8 x 4 region at (2, 0); source mask: even columns.
    BitMapPtr shape = bitmap_test::NewMask(8, 4);
    // Filling with 0 marks pixels as visible: the filled columns are the ones that come through in
    // the rows checked below.
    FillMaskRect(shape.get(), 0, 0, 4, 4, 0);
    vcClipRegion region{};
    region.x = 2;
    region.width = 8;
    region.height = 4;
    region.shape = shape.get();
    ASSERT_EQ(EnsureShapeMergeBuffer(16), 0);  // small, so the blit grows it
    // The mask has the source's size and is addressed by source positions, while the shape is
    // addressed from the region's corner. The blit has to line the two up before it merges them.
    BitMapPtr mask = BitMapPtr(AllocMask(src.get(), 20, 4, 1, nullptr, 0));
    for (int x = 0; x < 20; x += 2) FillMaskRect(mask.get(), x, 0, 1, 4, 0);
    Blt(0, 0, 2, 0, 8, 4, 0, mask.get(), nullptr, &region);
    // The shape lets destination columns 2 to 5 through, which are source columns 0 to 3. Of these
    // the mask keeps the even ones, 0 and 2, so only columns 2 and 4 are drawn.
    EXPECT_EQ(Row(2), std::vector<int>({-1, -1, 0x200, -1, 0x202, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    // Without a mask the shape alone decides.
    Clear();
    Blt(1, 1, 2, 0, 8, 3, 0, nullptr, nullptr, &region);
    // The source starts at (1, 1), so column 2 shows 0x101. The four open columns of the shape end
    // at 0x104.
    EXPECT_EQ(Row(0), std::vector<int>({-1, -1, 0x101, 0x102, 0x103, 0x104, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    // An alpha source keeps its bytes inside the shape and is clear outside.
    Clear();
    BitMapPtr alpha = bitmap_test::NewAlpha(20, 4);
    // Every alpha byte is 255, so a pixel missing from the result can only have been removed by
    // the shape. Rows are filled one at a time because of the plane's row distance.
    for (int y = 0; y < 4; ++y)
        std::fill_n(bitmap_test::PlaneBytes(alpha.get()) + bitmap_test::PlaneRow(alpha.get()) * y, 20, 0xFF);
    Blt(0, 0, 2, 0, 8, 4, 0, nullptr, alpha.get(), &region);
    std::vector<int> drawn;
    for (int x = 0; x < 16; ++x)
        if (At(x, 3)) drawn.push_back(x);
    EXPECT_EQ(drawn, std::vector<int>({2, 3, 4, 5}));
    // The caller's planes are untouched.
    EXPECT_EQ(ReadMaskOrPixel(mask.get(), 1, 0, 1), 0u);
    EXPECT_EQ(AlphaAt(alpha.get(), 9, 3), 255);
}

TEST_F(SafeBltTest, SoftwareBlitsAllocateNothing) {
    BitMapPtr shape = bitmap_test::NewMask(16, 8);
    FillMaskRect(shape.get(), 0, 0, 16, 8, 0);
    vcClipRegion region{};
    region.width = 16;
    region.height = 8;
    region.shape = shape.get();
    // Grows the merge buffer beforehand. Growing it inside a blit would be an allocation and use
    // up the armed failure.
    ASSERT_EQ(EnsureShapeMergeBuffer(SHAPEMERGE_INITIAL_BYTES), 0);
    BitMapPtr mask = BitMapPtr(AllocMask(src.get(), 20, 4, 1, nullptr, 0));
    FillMaskRect(mask.get(), 0, 0, 20, 4, 0);
    BitMapPtr alpha = bitmap_test::NewAlpha(20, 4);
    const vcClipRegion* regions[] = {nullptr, &region};
    for (const vcClipRegion* r : regions) {
        // Kind 0 is a plain blit, 1 has a mask and 2 has alpha. With and without the shaped region
        // that makes six blits.
        for (int kind = 0; kind < 3; ++kind) {
            // Arms a failure for the next host allocation. A blit that allocated would consume it,
            // and the check after the blit would find it gone.
            FailHostAllocationAt(1);
            Blt(0, 0, 1, 1, 10, 3, 0, kind == 1 ? mask.get() : nullptr, kind == 2 ? alpha.get() : nullptr, r);
            // The armed failure is still waiting: nothing was allocated.
            EXPECT_TRUE(TakeAllocationFailure()) << kind;
            // Disarmed at once, so that allocations outside the blit, such as those of the test
            // framework, do not run into it.
            FailHostAllocationAt(0);
        }
    }
    // Destination (1, 1) holds source pixel (0, 0), so the loop really drew and did not pass by
    // returning early.
    EXPECT_EQ(Row(1)[1], 0);
}

TEST_F(SafeBltTest, OutputMaskAndAlphaFollowWhatWasDrawn) {
    BitMapPtr outMask = bitmap_test::NewMask(16, 8);
    BitMapPtr outAlpha = bitmap_test::NewAlpha(16, 8);
    // The display only borrows the two planes, which belong to this test's locals.
    display->outputMask = outMask.get();
    display->outputAlpha = outAlpha.get();
    Blt(0, 0, 3, 2, 2, 2);
    EXPECT_EQ(ReadMaskOrPixel(outMask.get(), 3, 2, 1), 1u);
    // The blit covers columns 3 and 4 and rows 2 and 3, so column 5 is the first one beside it and
    // has to stay clear in both planes.
    EXPECT_EQ(ReadMaskOrPixel(outMask.get(), 5, 2, 1), 0u);
    EXPECT_EQ(AlphaAt(outAlpha.get(), 4, 3), 255);  // a destination given: full value
    EXPECT_EQ(AlphaAt(outAlpha.get(), 5, 3), 0);
    // Flag 16 leaves the planes alone.
    Blt(0, 0, 8, 2, 2, 2, SAFEBLT_NOUPKEEP);
    EXPECT_EQ(ReadMaskOrPixel(outMask.get(), 8, 2, 1), 0u);
    // Detached before the locals free the planes, since the display lives on into the teardown and
    // would keep dangling pointers.
    display->outputMask = display->outputAlpha = nullptr;
}

TEST_F(SafeBltTest, TransformFlagNeverReadsTheTransformAsAMask) {
    const double matrix[4] = {1, 0, 0, 1};
    // Travels in SafeBlt's last argument, while mask and alpha stay null. The matrix is the
    // identity, so the pixels should arrive where a plain blit puts them.
    const vcHardwareBlitInfo transform = {matrix, -1, 0.0, 0.0};
    SafeBlt(L, src.get(), 0, 0, dst.get(), 0, 0, 3, 1, 20, 4, 16, 8, SAFEBLT_TRANSFORMED | SAFEBLT_WINDOW, nullptr,
            nullptr, nullptr, &transform);
    // Source pixel (2, 0) arrives unchanged at column 2: the transform was neither taken for a
    // mask nor did it keep the blit from drawing.
    EXPECT_EQ(Row(0)[2], 2);
}

TEST_F(SafeBltTest, WithoutADisplayOnlyUpkeepFreeBlitsToABitmapRun) {
    GetDisplayListState()->currentDisplay = nullptr;
    testing::internal::CaptureStderr();
    Blt(0, 0, 0, 0, 2, 1);
    // With default flags the blit has to update the planes of the current display. As there is
    // none, it prints this message and draws nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR! SAFEBLT() CALLED WITH DISPLAY=NULL!\n");
    EXPECT_EQ(Row(0)[0], -1);
    // With upkeep switched off and a bitmap as destination no display is needed, and the same blit
    // goes through.
    Blt(0, 0, 0, 0, 2, 1, SAFEBLT_NOUPKEEP);
    EXPECT_EQ(Row(0)[1], 1);
    // The blit must not leave a substitute display behind as the current one.
    EXPECT_EQ(GetDisplayListState()->currentDisplay, nullptr);
    // Put back so that the teardown finds the state that SetUp made.
    GetDisplayListState()->currentDisplay = display;
}

}  // namespace
}  // namespace graphicstest
