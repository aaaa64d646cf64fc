// Passes over a picture of many megabytes (a layer rendered at a large
// scale makes them): once a termination signal is noted they stop at the
// next band of rows, so the player ends within a fraction of a second;
// without one they reach every row.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "bitmap_fixtures.h"
#include "support/noted_termination.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/plane_blit.h"

namespace {

using namespace bitmap_test;

// 16 MiB of each kind of plane: four bands.
constexpr int32_t kWidth = 2048;
constexpr int32_t kColourRows = 2048, kAlphaRows = 8192, kMaskRows = 65536;

struct StoppablePass {
    const char* name;
    int32_t kind;  // of the plane the pass writes
    std::function<void(vcBitMap* target, vcBitMap* source)> run;
    uint32_t written;  // what a reached row holds at x = 0
};

int32_t RowsOf(int32_t kind) {
    return kind == BITMAPKIND_COLOR ? kColourRows : kind == BITMAPKIND_ALPHA ? kAlphaRows : kMaskRows;
}

BitMapPtr NewPlane(int32_t kind, int32_t rows) {
    if (kind == BITMAPKIND_COLOR) return NewColour(kWidth, rows);
    return kind == BITMAPKIND_ALPHA ? NewAlpha(kWidth, rows) : NewMask(kWidth, rows);
}

uint32_t ValueAt(const vcBitMap* plane, int32_t y) {
    if (plane->kind == BITMAPKIND_ALPHA) return PlaneBytes(plane)[y * PlaneRow(plane)];
    return ReadMaskOrPixel(const_cast<vcBitMap*>(plane), 0, y, plane->kind == BITMAPKIND_MASK);
}

TEST(StoppablePasses, ASignalStopsEveryLargePassBetweenBands) {
    const StoppablePass passes[] = {
        {"rectangle fill", BITMAPKIND_COLOR,
         [](vcBitMap* t, vcBitMap*) { RectFillBitMap(t, 0, 0, kWidth, kColourRows, 0x123456); }, 0x123456},
        {"colour through an alpha channel", BITMAPKIND_COLOR,
         [](vcBitMap* t, vcBitMap* s) {
             BltAlphaChannelToBitMapClipped(s, 0, 0, t, 0, 0, kWidth, kColourRows, kWidth, kColourRows, kWidth,
                                            kColourRows, 0x654321, 0, nullptr, 255, nullptr, 0, nullptr);
         },
         0x654321},
        {"alpha channel onto alpha channel", BITMAPKIND_ALPHA,
         [](vcBitMap* t, vcBitMap* s) {
             BltAlphaChannelClipped(s, 0, 0, t, 0, 0, kWidth, kAlphaRows, kWidth, kAlphaRows, kWidth, kAlphaRows, 1,
                                    255);
         },
         255},
        {"alpha rectangle", BITMAPKIND_ALPHA,
         [](vcBitMap* t, vcBitMap*) { FillAlphaRect(t, 0, 0, kWidth, kAlphaRows, 200); }, 200},
        {"mask rectangle", BITMAPKIND_MASK,
         [](vcBitMap* t, vcBitMap*) { FillMaskRect(t, 0, 0, kWidth, kMaskRows, MASKVANILLACOPY); }, 1},
    };
    for (const StoppablePass& pass : passes) {
        const int32_t rows = RowsOf(pass.kind);
        // An opaque source as large as the target, for the blits.
        BitMapPtr source = NewAlpha(kWidth, rows);
        ASSERT_NE(source, nullptr);
        std::memset(PlaneBytes(source.get()), 255, size_t(PlaneRow(source.get())) * rows);
        for (const bool noted : {false, true}) {
            BitMapPtr target = NewPlane(pass.kind, rows);
            ASSERT_NE(target, nullptr) << pass.name;
            if (pass.kind == BITMAPKIND_COLOR) RectFillBitMap(target.get(), 0, 0, kWidth, rows, 0);
            if (noted) {
                vctest::NotedTermination signal;
                pass.run(target.get(), source.get());
            } else {
                pass.run(target.get(), source.get());
            }
            EXPECT_EQ(ValueAt(target.get(), 0), pass.written) << pass.name << (noted ? ", signal" : "");
            EXPECT_EQ(ValueAt(target.get(), rows - 1), noted ? 0u : pass.written)
                << pass.name << (noted ? ": the last row was reached after the signal" : ": the last row was missed");
        }
    }
}

// A pass that fits one band is done whole even after the signal: drawing
// the player does while it shuts down stays as it was.
TEST(StoppablePasses, APassOfOneBandIsDoneWhole) {
    BitMapPtr b = NewColour(64, 64);
    vctest::NotedTermination signal;
    RectFillBitMap(b.get(), 0, 0, 64, 64, 0xABCDEF);
    EXPECT_EQ(ReadMaskOrPixel(b.get(), 63, 63, 0), 0xABCDEFu);
}

// Once the signal came nothing more is shown: a picture of many megabytes
// (seconds to make and to free) is not made; small ones are.
TEST(StoppablePasses, AfterASignalNoLargePictureIsMade) {
    for (const int32_t kind : {BITMAPKIND_COLOR, BITMAPKIND_ALPHA, BITMAPKIND_MASK}) {
        const int32_t rows = RowsOf(kind);
        for (const bool noted : {false, true}) {
            BitMapPtr large, small;
            if (noted) {
                vctest::NotedTermination signal;
                large = NewPlane(kind, rows);
                small = NewPlane(kind, 64);
            } else {
                large = NewPlane(kind, rows);
            }
            EXPECT_EQ(large != nullptr, !noted) << "kind " << kind;
            if (noted) {
                EXPECT_NE(small, nullptr) << "kind " << kind;
            }
        }
    }
}

}  // namespace
