// BMP files decoded by the reader and by the built-in loader: depths 1 to
// 24 against PIL's pixels, RLE8 streams, and the files refused.
#include <gtest/gtest.h>

#include <vector>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "media/codecs/bmp_reader.h"
#include "media/codecs/image_loader.h"
#include "media/codecs/loaded_image.h"
#include "support/allocation_budget.h"
#include "support/paths.h"
#include "support/picture_writers.h"
#include "support/pil_images.h"

namespace {

using codectest::Load;
using codectest::Loaded;

class BmpReaderTest : public ::testing::Test {
protected:
    vctest::TempDir dir_;
};

TEST_F(BmpReaderTest, EveryDepthDecodesAsPilReadsIt) {
    const std::string path = dir_.file("case.bmp");
    // PIL writes 1, 8 and 24 bits; 4 bits come from the format.
    struct Case {
        const char* name;
        const char* pil;  // program making the file at sys.argv[1], or null
        std::string file;
        std::vector<uint32_t> pixels = {};  // when PIL reads the file otherwise
    };
    const std::string row4 = std::string("\x01\x23\x40\x00", 4);  // 5 pixels: 0 1 2 3 4, padded
    const Case cases[] = {
        {"24 bits, 3 wide", "im = Image.new('RGB', (3, 2)); im.putdata([(1,2,3),(250,5,6),(7,8,9),(10,11,12),"
                            "(13,14,15),(16,17,200)]); im.save(sys.argv[1])", ""},
        {"1 bit, 10 wide", "im = Image.new('1', (10, 3)); im.putdata([(x*y+x) % 3 == 0 and 255 or 0 for y in "
                           "range(3) for x in range(10)]); im.save(sys.argv[1])", ""},
        {"8 bits", "im = Image.new('P', (5, 2)); im.putpalette([i*3 % 256 for i in range(768)]); "
                   "im.putdata([0, 1, 2, 200, 255, 9, 8, 7, 6, 5]); im.save(sys.argv[1])", ""},
        {"4 bits, odd width", nullptr,
         vctest::BmpFile(4, 5, 2, {0x000000, 0x110000, 0x002200, 0x000033, 0x445566}, row4 + row4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pil) vctest::RunPil(c.pil, {path});
        else vctest::WriteFile(path, c.file);
        const Loaded l = Load(path);
        ASSERT_EQ(l.result, 0);
        EXPECT_EQ(l.kind, uint32_t(IMAGEKIND_BMP));
        EXPECT_EQ(l.pixels, c.pixels.empty() ? vctest::PilPixels(path) : c.pixels);
        const Loaded size = Load(path, true);
        EXPECT_EQ(size.result, 0);
        EXPECT_EQ(size.width, l.width);
        EXPECT_EQ(size.height, l.height);
    }
}

// 16-bit pixels are X1R5G5B5 unless bit fields give the masks. Each
// channel keeps its bits at the top of the byte (5-6-5 white is F8FCF8);
// PIL scales them to the full byte, so its pixels agree in those bits.
TEST_F(BmpReaderTest, SixteenBitPixelsFollowTheMasks) {
    const std::string path = dir_.file("16.bmp");
    const std::string row = std::string("\x00\xF8\xE0\x07\x1F\x00\xFF\xFF\x55\x55\x00\x00", 12);
    struct Case {
        const char* name;
        std::string file;  // empty: PIL writes it
        uint32_t kept;     // the bits of each channel
        std::vector<uint32_t> pixels = {};
    };
    const Case cases[] = {
        // PIL's BMP writer stores the 16-bit words of an "I;16" picture
        // without bit fields: 5-5-5.
        {"written by PIL", "", 0xF8F8F8},
        {"5-6-5 bit fields", vctest::BmpFile(16, 6, 1, {0xF800, 0x07E0, 0x001F}, row, 3), 0xF8FCF8,
         {0xF80000, 0x00FC00, 0x0000F8, 0xF8FCF8, 0x50A8A8, 0x000000}},
        {"5-5-5 bit fields", vctest::BmpFile(16, 6, 1, {0x7C00, 0x03E0, 0x001F}, row, 3), 0xF8F8F8},
        {"no bit fields", vctest::BmpFile(16, 6, 1, {}, row), 0xF8F8F8,
         {0xF00000, 0x08F800, 0x0000F8, 0xF8F8F8, 0xA850A8, 0x000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file.empty()) {
            vctest::RunPil(
                "from PIL import BmpImagePlugin\n"
                "BmpImagePlugin.SAVE['I;16'] = ('I;16', 16, 0)\n"
                "im = Image.new('I;16', (4, 3))\n"
                "im.putdata([0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x8000 | 0x4210, 0x1234, 0x0001, 0x2108,\n"
                "            0x5555, 0x0C63, 0x6F7B, 0x0000])\n"
                "im.save(sys.argv[1])\n",
                {path});
        } else {
            vctest::WriteFile(path, c.file);
        }
        const Loaded l = Load(path);
        ASSERT_EQ(l.result, 0);
        if (!c.pixels.empty()) {
            EXPECT_EQ(l.pixels, c.pixels);
        }
        std::vector<uint32_t> pil = vctest::PilPixels(path);
        ASSERT_EQ(pil.size(), l.pixels.size());
        for (size_t i = 0; i < pil.size(); ++i) EXPECT_EQ(l.pixels[i], pil[i] & c.kept) << i;
    }
}

TEST_F(BmpReaderTest, Rle8RunsDeltasAndAnEarlyEnd) {
    const std::vector<uint32_t> palette = {0x0A0B0C, 0xFF0000, 0x00FF00, 0x0000FF};
    // Bottom row: 2 x entry 1, absolute 2 3 2 (odd: a pad byte), end of line;
    // next row: delta 1 right, 1 x entry 3, end of bitmap. The top row stays 0.
    const std::string rle = std::string("\x02\x01\x00\x03\x02\x03\x02\x00\x00\x00\x00\x02\x01\x00\x01\x03\x00\x01",
                                        18);
    vctest::WriteFile(dir_.file("rle.bmp"), vctest::BmpFile(8, 5, 3, palette, rle, 1));
    const Loaded l = Load(dir_.file("rle.bmp"));
    ASSERT_EQ(l.result, 0);
    const uint32_t z = 0x0A0B0C, r = 0xFF0000, g = 0x00FF00, b = 0x0000FF;
    EXPECT_EQ(l.pixels, (std::vector<uint32_t>{z, z, z, z, z,  //
                                               z, b, z, z, z,  //
                                               r, r, g, b, g}));
}

TEST_F(BmpReaderTest, FilesWithoutEveryPixelAreRefused) {
    // No case may ask for more than a few megabytes, whatever it declares.
    vctest::AllocationBudget budget(vctest::HOSTILE_FILE_BUDGET);
    const std::string row24(12, '\x40');
    struct Case {
        const char* name;
        std::string file;
        vcErrorCode load;
        int32_t identifiedHeight;  // -1: not identified
    };
    const Case cases[] = {
        {"top-down", vctest::BmpFile(24, 3, -2, {}, row24 + row24), ERR_LOADPICTURE2, 2},
        {"32 bits", vctest::BmpFile(32, 3, 1, {}, row24), ERR_LOADPICTURE2, 1},
        {"2 bits", vctest::BmpFile(2, 3, 1, {0, 0, 0, 0}, "\0\0\0\0"), ERR_LOADPICTURE2, 1},
        {"zero width", vctest::BmpFile(24, 0, 1, {}, ""), ERR_LOADPICTURE2, 1},
        // A header is no picture without the rows behind it: one stored row
        // of 20000 x 16000 (1.2 GB of words), 2 bytes of RLE8 for 40 M
        // pixels.
        {"rows missing", vctest::BmpFile(24, 20000, 16000, {}, std::string(60000, '\x40')), ERR_LOADPICTURE2, 16000},
        {"RLE8 end of bitmap only", vctest::BmpFile(8, 8000, 5000, {0}, std::string("\0\1", 2), 1), ERR_LOADPICTURE2,
         5000},
        // No positive height stands for the most negative one.
        {"height -2^31", vctest::BmpFile(24, 3, INT32_MIN, {}, row24), ERR_LOADPICTURE2, -1},
        {"negative width", vctest::BmpFile(24, -3, 1, {}, row24), ERR_LOADPICTURE2, -1},
        {"empty", "", ERR_LOADPICTURE2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("bad.bmp");
        vctest::WriteFile(path, c.file);
        ResetErrorState();
        const Loaded l = Load(path);
        EXPECT_EQ(l.result, c.load);
        EXPECT_TRUE(l.pixels.empty());
        EXPECT_EQ(std::string(GetErrorState()->messageBuffer), path);
        const Loaded size = Load(path, true);
        if (c.identifiedHeight < 0) {
            EXPECT_EQ(size.result, ERR_LOADPICTURE2);
        } else {
            EXPECT_EQ(size.result, 0);
            EXPECT_EQ(size.height, c.identifiedHeight);
        }
    }
    EXPECT_EQ(budget.Exceeded(), 0);
    // The reader itself tells a file without a signature from a foreign one.
    vcFileStream* stream = OpenFileStream(dir_.file("bad.bmp").c_str(), FILESTREAM_READ, nullptr);
    ASSERT_NE(stream, nullptr);
    uint32_t* pixels = nullptr;
    EXPECT_EQ(LoadBmpImage(stream, 0, nullptr, nullptr, &pixels), ERR_READ);
    CloseFileStream(stream);
}

}  // namespace
