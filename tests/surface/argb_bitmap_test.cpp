// Bitmaps read as ARGB arrays and built from them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bitmap_fixtures.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/streams/memory_file.h"
#include "support/paths.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/color_convert.h"

namespace {

using namespace bitmap_test;

// Owns the three outputs of one Build; building into it again frees the earlier ones.
struct Made {
    BitMapPtr bitmap, mask, alpha;
};

// Builds from an array and hands the raw outputs to their owners before anyone looks at the
// result, so that anything left by a failing call is freed too. The pointers start as null, so an
// output the call does not write counts as not made.
vcErrorCode Build(const std::vector<uint32_t>& argb, uint32_t key, int32_t w, int32_t h, int32_t rowLength,
                  uint32_t flags, Made* out) {
    vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
    vcErrorCode err = CreateBitMapsFromARGB(argb.data(), key, w, h, rowLength, 0, flags, nullptr, &b, &m, &a);
    out->bitmap.reset(b);
    out->mask.reset(m);
    out->alpha.reset(a);
    return err;
}

// Copies n words out and frees the array. The pointer must not be null and must hold at least n
// words; reads expected to fail are compared with null directly instead.
std::vector<uint32_t> Array(uint32_t* argb, size_t n) {
    std::vector<uint32_t> v(argb, argb + n);
    FreeHostMem(argb);
    return v;
}

// The bitmap's own rows are 8 pixels long against 6 words in the array, and the sixth word is
// padding. A copy that mixed up the two row lengths would shift the second row.
TEST(ArgbBitMaps, BuiltWithKeyMaskAndAlpha) {
    // Five pixels wide, rows of 6 words in the array.
    const std::vector<uint32_t> argb = {0xFF000000, 0x00000000, 0x12000001, 0x80FFFFFF, 0x7F000000, 0xDEAD,
                                        0x01020304, 0xFF000000, 0x00000100, 0x00000000, 0xAA123456, 0xBEEF};
    Made made;
    ASSERT_EQ(Build(argb, 0x000000, 5, 2, 6, 8, &made), 0);
    EXPECT_EQ(QueryBitMapAttr(made.bitmap.get(), BITMAPATTR_ROWLENGTH), 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint32_t p = argb[y * 6 + x];
            // Blue is stored first and the top byte is kept as it came: 0x12000001 becomes 01 00
            // 00 12.
            EXPECT_EQ(PixelBytes(made.bitmap.get(), x, y),
                      (std::vector<uint8_t>{uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)}));
            // Black is transparent whatever its alpha byte.
            EXPECT_EQ(Bit(made.mask.get(), x, y), (p & 0xFFFFFF) != 0) << x << "," << y;
            EXPECT_EQ(PlaneBytes(made.alpha.get())[y * PlaneRow(made.alpha.get()) + x], p >> 24);
        }

    // With neither a key nor flag 8, no plane is made. The planes of the first call are freed when
    // Build resets their owners.
    ASSERT_EQ(Build(argb, NOTRANSPARENCY, 5, 2, 6, 0, &made), 0);
    EXPECT_TRUE(made.bitmap);
    EXPECT_FALSE(made.mask);
    EXPECT_FALSE(made.alpha);

    // Outputs nobody asked for are not made.
    vcBitMap* only = nullptr;
    // The key and flag 8 would ask for both planes, but a null output pointer turns each of them
    // off.
    ASSERT_EQ(CreateBitMapsFromARGB(argb.data(), 0, 5, 2, 6, 0, 8, nullptr, &only, nullptr, nullptr), 0);
    FreeColorBitMap(only);
}

TEST(ArgbBitMaps, FailuresFreeWhatWasMade) {
    const std::vector<uint32_t> argb(16, 0xFF102030);
    struct Case {
        int64_t failAt;
        uint32_t key, flags;
        vcErrorCode result;
    };
    // The first number counts host allocations: bitmap, then mask, then alpha. Without a key there
    // is no mask, so the alpha channel moves up to second place. Without flag 8 as well, only one
    // allocation takes place, and a failure set for the second is never reached.
    const Case cases[] = {{1, 0, 8, ERR_BITMAP}, {2, 0, 8, ERR_ALLOCMASK}, {3, 0, 8, ERR_ALLOCALPHA},
                          {2, NOTRANSPARENCY, 8, ERR_ALLOCALPHA}, {2, NOTRANSPARENCY, 0, 0}};
    for (const Case& c : cases) {
        Made made;
        FailHostAllocationAt(c.failAt);
        EXPECT_EQ(Build(argb, c.key, 4, 4, 4, c.flags, &made), c.result) << c.failAt;
        FailHostAllocationAt(0);
        EXPECT_EQ(bool(made.bitmap), c.result == 0);  // LeakSanitizer checks the rest
    }
}

// 0x12C86432 loses its alpha and its low colour bits: red 0xC8 and green 0x64 fit as they are,
// while blue 0x32 keeps five bits and becomes 0x30.
TEST(ArgbBitMaps, SixteenBitBitMapsRoundTrip) {
    ScopedPixelFormat format(PIXFMT_RGB16_SWAPPED);
    const std::vector<uint32_t> argb = {0xFFFFFFFF, 0x12C86432, 0x00000000};
    Made made;
    ASSERT_EQ(Build(argb, NOTRANSPARENCY, 3, 1, 3, 0, &made), 0);
    EXPECT_EQ(Array(ReadBitMapARGBRect(made.bitmap.get(), 0, 0, 3, 1, 0), 3),
              (std::vector<uint32_t>{0xF8FCF8, 0xC86430, 0}));
}

TEST(ArgbBitMaps, EveryFormatReadAsArgb) {
    for (vcPixelFormat f = 0; f <= 13; ++f) {
        ScopedPixelFormat format{int32_t(f)};
        BitMapPtr b = NewColour(2, 2);
        ASSERT_TRUE(b);
        const uint32_t colours[] = {0x00C86432, 0x00123456};
        WritePixelBitMap(b.get(), 0, 1, colours[0], 0);
        WritePixelBitMap(b.get(), 1, 1, colours[1], 0);
        // Some formats hold fewer bits than the colour has, so the expected value is the colour
        // converted there and back, not the colour itself.
        const std::vector<uint32_t> expect = {PixelToColor(ColorToPixel(colours[0], f, 0), f, 0),
                                              PixelToColor(ColorToPixel(colours[1], f, 0), f, 0)};
        EXPECT_EQ(Array(ReadBitMapARGBRect(b.get(), 0, 1, 2, 1, 0), 2), expect) << f;

        // Written from an array: the same bytes as pixel writes (3-byte
        // formats are not written).
        if (GetPixelFormatBytes(f) == 3) continue;
        const std::vector<uint8_t> before = PixelBytes(b.get(), 1, 1);
        // The white word in front must not be written. The call starts at source column 1 and sets
        // the one pixel (1, 0), which must then equal (1, 1), written earlier with the same
        // colour.
        const uint32_t row[2] = {0x00FFFFFF, colours[1]};
        WriteARGBToBitMap(row, 1, 0, 8, b.get(), 1, 0, 1, 1);
        EXPECT_EQ(PixelBytes(b.get(), 1, 0), before) << f;
    }
}

TEST(ArgbBitMaps, TransparencyFoldedIntoTheAlphaBytes) {
    BitMapPtr b = NewColour(3, 1);
    // The top bytes 0x11, 0x22 and 0x33 tell a pixel passed on as read from one whose alpha was
    // set. The mask shows only pixel 1; the alpha plane has 0x80 there and 0 on both sides.
    SetWords(b.get(), {0x11112233, 0x22445566, 0x33778899});
    BitMapPtr mask = NewMask(3, 1), alpha = NewAlpha(3, 1);
    SetBit(mask.get(), 1, 0, true);
    PlaneBytes(alpha.get())[0] = 0;
    PlaneBytes(alpha.get())[1] = 0x80;
    PlaneBytes(alpha.get())[2] = 0;
    struct Case {
        const char* what;
        vcBitMap* mask;
        vcBitMap* alpha;
        uint32_t key;
        int maskAsAlpha;
        std::vector<uint32_t> expect;
    };
    // Without planes or a key the result is opaque. A mask with neither a key nor the alpha switch
    // leaves the words as read. With a key, hidden pixels become the key itself and visible ones
    // keep their top byte. In the last row the alpha plane is applied after the mask, so pixel 1
    // ends at 0x80 and not 0xFF.
    const Case cases[] = {
        {"nothing", nullptr, nullptr, NOTRANSPARENCY, 0, {0xFF112233, 0xFF445566, 0xFF778899}},
        {"mask as read", mask.get(), nullptr, NOTRANSPARENCY, 0, {0x11112233, 0x22445566, 0x33778899}},
        {"mask as alpha", mask.get(), nullptr, NOTRANSPARENCY, 1, {0x00112233, 0xFF445566, 0x00778899}},
        {"mask with key", mask.get(), nullptr, 0x00FF00FF, 0, {0x00FF00FF, 0x22445566, 0x00FF00FF}},
        // Fully transparent pixels take exactly the key colour.
        {"alpha with key", nullptr, alpha.get(), 0xFF00FF, 0, {0x00FF00FF, 0x80445566, 0x00FF00FF}},
        {"alpha without key", nullptr, alpha.get(), NOTRANSPARENCY, 0, {0x00112233, 0x80445566, 0x00778899}},
        {"mask then alpha", mask.get(), alpha.get(), NOTRANSPARENCY, 1, {0x00112233, 0x80445566, 0x00778899}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Array(ReadBitMapARGB(b.get(), 0, 0, 3, 1, c.mask, c.alpha, c.key, c.maskAsAlpha, 0), 3), c.expect)
            << c.what;

    // A rectangle reads the planes at its own position.
    EXPECT_EQ(Array(ReadBitMapARGB(b.get(), 1, 0, 2, 1, mask.get(), nullptr, NOTRANSPARENCY, 1, 0), 2),
              (std::vector<uint32_t>{0xFF445566, 0x00778899}));

    // Here the mask wins over the alpha channel: pixel 1 gets 0xFF, not 0x80. The channel counts
    // only when there is no mask, and without either the pixel is opaque.
    EXPECT_EQ(Array(ReadBitMapARGBWithMask(b.get(), mask.get(), alpha.get(), 3, 1), 3),
              (std::vector<uint32_t>{0x00112233, 0xFF445566, 0x00778899}));
    EXPECT_EQ(Array(ReadBitMapARGBWithMask(b.get(), nullptr, alpha.get(), 2, 1), 2),
              (std::vector<uint32_t>{0x00112233, 0x80445566}));
    EXPECT_EQ(Array(ReadBitMapARGBWithMask(b.get(), nullptr, nullptr, 1, 1), 1), (std::vector<uint32_t>{0xFF112233}));

    // Reads that cannot be done give null.
    EXPECT_EQ(ReadBitMapARGBRect(b.get(), 0, 0, 0, 1, 0), nullptr);
    EXPECT_EQ(ReadBitMapARGBRect(nullptr, 0, 0, 1, 1, 0), nullptr);
    // A mask record with nothing but its kind set cannot be read, and that makes the whole read
    // fail instead of giving an unmasked result.
    vcBitMap broken{};
    broken.kind = BITMAPKIND_MASK;
    EXPECT_EQ(ReadBitMapARGB(b.get(), 0, 0, 1, 1, &broken, nullptr, NOTRANSPARENCY, 1, 0), nullptr);
}

// A rectangle measured against a bitmap since replaced by a smaller one
// reads the pixels inside it and nothing past it: outside, the colour is
// 0 and the planes read as unset.
TEST(ArgbBitMaps, StaleRectanglesReadOnlyInsideTheBitmap) {
    struct Rect {
        int32_t x, y, w, h;
    };
    // Against a 4 x 3 bitmap these run over the bottom right corner, run over the top left, match
    // it exactly, miss it altogether, and take row 1 from far left of it to far right.
    const Rect rects[] = {{2, 1, 4, 4}, {-1, -2, 3, 4}, {0, 0, 4, 3}, {5, 0, 2, 2}, {-100000, 1, 200000, 1}};
    for (int32_t format : {int32_t(PIXFMT_NATIVE32), int32_t(PIXFMT_NATIVE16)}) {
        ScopedPixelFormat scoped(format);
        BitMapPtr b = NewColour(4, 3), mask = NewMask(4, 3), alpha = NewAlpha(4, 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                // Twelve different colours, none of them 0, so a pixel from a wrong position
                // cannot pass for the right one or for the outside.
                WritePixelBitMap(b.get(), x, y, 0x102030u * uint32_t(1 + x + 4 * y), 0);
                SetBit(mask.get(), x, y, true);
                PlaneBytes(alpha.get())[y * PlaneRow(alpha.get()) + x] = uint8_t(0x40 + x);
            }
        // A read that lies wholly inside serves as the reference, so the bits lost in the 16-bit
        // format are missing on both sides of the comparison.
        const std::vector<uint32_t> whole = Array(ReadBitMapARGBRect(b.get(), 0, 0, 4, 3, 0), 12);
        for (const Rect& r : rects) {
            SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + (format == PIXFMT_NATIVE16 ? " 16" : " 32"));
            auto inside = [](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < 4 && y < 3; };
            const size_t n = size_t(r.w) * size_t(r.h);
            const std::vector<uint32_t> colour = Array(ReadBitMapARGBRect(b.get(), r.x, r.y, r.w, r.h, 0), n);
            const std::vector<uint32_t> masked =
                Array(ReadBitMapARGB(b.get(), r.x, r.y, r.w, r.h, mask.get(), nullptr, NOTRANSPARENCY, 1, 0), n);
            const std::vector<uint32_t> keyed =
                Array(ReadBitMapARGB(b.get(), r.x, r.y, r.w, r.h, nullptr, alpha.get(), 0xFF00FF, 0, 0), n);
            ASSERT_EQ(colour.size(), n);
            for (int32_t j = 0; j < r.h; ++j)
                for (int32_t i = 0; i < r.w; ++i) {
                    const int64_t x = int64_t(r.x) + i, y = int64_t(r.y) + j;
                    const size_t k = size_t(j) * size_t(r.w) + size_t(i);
                    const uint32_t pixel = inside(x, y) ? whole[size_t(y * 4 + x)] : 0;
                    EXPECT_EQ(colour[k], pixel) << x << "," << y;
                    EXPECT_EQ(masked[k], inside(x, y) ? (pixel & 0xFFFFFF) | 0xFF000000 : 0u) << x << "," << y;
                    // Outside, the alpha plane reads as 0, and a fully transparent pixel becomes
                    // the key 0xFF00FF. Inside, the alpha is 0x40 + x, so column 2 has 0x42.
                    EXPECT_EQ(keyed[k], inside(x, y) ? (pixel & 0xFFFFFF) | uint32_t(0x40 + x) << 24 : 0xFF00FFu)
                        << x << "," << y;
                }
        }
    }
}

TEST(ArgbBitMaps, AlphaFromPixels) {
    const std::vector<uint32_t> argb = {0x10000000, 0x20000000, 0xDEAD, 0x30000000, 0x40000000, 0xBEEF};
    BitMapPtr alpha(BuildAlphaFromPixels(argb.data(), 2, 2, 3));
    ASSERT_TRUE(alpha);
    const uint8_t* p = PlaneBytes(alpha.get());
    // The plane's rows are 4 bytes here, so row 1 starts at index 4. The third word of each array
    // row is padding; its top byte 0 would show up if it were read.
    EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[4], p[5]}), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}));
    FailHostAllocationAt(1);
    EXPECT_EQ(BuildAlphaFromPixels(argb.data(), 2, 2, 3), nullptr);
    FailHostAllocationAt(0);
}

TEST(ArgbBitMaps, IconImageData) {
    // Three wide, two high, rows of four words.
    const std::vector<uint32_t> argb = {0xFF102030, 0x00405060, 0x80708090, 0,  //
                                        0x00A0B0C0, 0xFFD0E0F0, 0x00010203, 0};
    const std::vector<uint32_t> copy = argb;
    // Room for a 40-byte header, 3 * 2 * 4 = 24 bytes of pixels and two mask rows of 4 bytes. The
    // 0xEE fill shows up wherever nothing was written.
    std::vector<uint8_t> buffer(40 + 24 + 8, 0xEE);
    ASSERT_EQ(WriteIconBitmapData(argb.data(), 3, 2, 4, buffer.data(), nullptr), 0);
    // Mask bits run from the highest down. The bottom row has alpha 0, 0xFF, 0, so 101 gives 0xA0;
    // the top row has 0xFF, 0, 0x80, so 010 gives 0x40. A half transparent pixel therefore stays
    // unset in the mask.
    const std::vector<uint8_t> expect = {
        0xC0, 0xB0, 0xA0, 0x00, 0xF0, 0xE0, 0xD0, 0xFF, 0x03, 0x02, 0x01, 0x00,  // bottom row first, B G R A
        0x30, 0x20, 0x10, 0xFF, 0x60, 0x50, 0x40, 0x00, 0x90, 0x80, 0x70, 0x80,
        0xA0, 0x00, 0x00, 0x00,  // mask rows of 4 bytes, set where alpha is 0
        0x40, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 40, buffer.end()), expect);
    EXPECT_EQ(buffer[39], 0xEE);  // the header is the caller's
    EXPECT_EQ(argb, copy);        // the caller's array is left as it was

    vctest::TempDir dir;
    const std::string path = dir.file("icon.bin");
    vcFileStream* out = OpenFileStreamNative(path.c_str(), FILESTREAM_WRITE, nullptr);
    ASSERT_NE(out, nullptr);
    // With a stream no space is skipped for the header: the file holds just the 32 bytes of pixels
    // and mask.
    EXPECT_EQ(WriteIconBitmapData(argb.data(), 3, 2, 4, nullptr, out), 0);
    CloseFileStream(out);
    EXPECT_EQ(vctest::ReadFile(path), std::string(expect.begin(), expect.end()));

    // A stream that takes nothing: ERR_WRITE.
    vcMemoryFileSpec spec;
    const char data[4] = {};
    MakeMemoryFileName(&spec, data, sizeof data);
    // The address of the spec takes the place of a path, so the stream works on the four bytes in
    // memory; opened for reading only, it refuses the write.
    vcFileStream* readOnly = OpenFileStreamNative(reinterpret_cast<const char*>(&spec), FILESTREAM_READ, nullptr);
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(WriteIconBitmapData(argb.data(), 3, 2, 4, nullptr, readOnly), ERR_WRITE);
    CloseFileStream(readOnly);
}

}  // namespace
