// PNG files read into ARGB words and written from them, PNG files written
// by libpng itself in the layouts the reader turns into 8-bit RGB(A), and
// the built-in loader that sniffs them.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "display/graphics/image_save.h"
#include "media/codecs/image_loader.h"
#include "media/codecs/png_codec.h"
#include "support/allocation_budget.h"
#include "support/noted_termination.h"
#include "support/paths.h"

namespace {

// A PNG as libpng writes it: rows of samples in the file's own layout.
struct PngFile {
    // These go to libpng as they are, so the colour type and bit depth must be a pair PNG allows.
    int width = 0, height = 0, colorType = 0, bitDepth = 0;
    // One entry per row, each holding at least the bytes the layout needs: WritePng passes bare
    // pointers, and libpng reads height rows without knowing their real length. Samples are
    // packed, so three 1-bit pixels take one byte.
    std::vector<std::vector<uint8_t>> rows = {};
    // Left empty, no PLTE is written; a palette file needs one.
    std::vector<png_color> palette = {};
    std::vector<uint8_t> transparency = {};  // tRNS of a palette
    bool interlaced = false;
    double gamma = 0;  // gAMA when nonzero
};

void WritePng(const std::string& path, const PngFile& f) {
    FILE* out = std::fopen(path.c_str(), "wb");
    // ASSERT returns only from this helper, which has to be void for it. The calling test carries
    // on and then fails on its own checks.
    ASSERT_NE(out, nullptr);
    // No error handlers and no setjmp, so a libpng error, such as an invalid layout, ends the
    // whole test program.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    // The header values must be set before the palette, transparency and gamma, and all of them
    // before png_write_info writes them out.
    png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colorType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!f.palette.empty()) png_set_PLTE(png, info, f.palette.data(), int(f.palette.size()));
    if (!f.transparency.empty())
        png_set_tRNS(png, info, f.transparency.data(), int(f.transparency.size()), nullptr);
    if (f.gamma) png_set_gAMA(png, info, f.gamma);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    // libpng's row type is not const, but writing only reads the samples; the rows must stay alive
    // until the image is written.
    for (const auto& r : f.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    // Takes whole rows and makes the Adam7 passes itself, so plain and interlaced files share this
    // call.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

struct Decoded {
    vcErrorCode result = -1;
    int32_t width = 0, height = 0, hasAlpha = -1;
    std::vector<uint32_t> pixels;
};

// Copies the result into a vector and releases the reader's buffer, so tests have nothing to free.
// When the file cannot be opened, result keeps its starting -1.
Decoded Decode(const std::string& path, int identifyOnly = 0) {
    Decoded d;
    vcFileStream* stream = OpenFileStream(path.c_str(), FILESTREAM_READ, nullptr);
    if (!stream) return d;
    uint32_t* pixels = nullptr;
    LoadPngImage(stream, identifyOnly, &d.width, &d.height, &pixels, &d.hasAlpha, &d.result);
    CloseFileStream(stream);
    // Runs before the buffer is freed. The pointer stays null when only the size was asked for, so
    // pixels being empty is what the tests check in that case.
    if (pixels) d.pixels.assign(pixels, pixels + int64_t(d.width) * d.height);
    FreeHostMem(pixels);
    return d;
}

std::vector<uint8_t> RgbRow(int width, int seed) {
    std::vector<uint8_t> row;
    // Values wrap at 256. Row 1 starts 31, 38, 45 and its second pixel is 52, 59, 66, or 0x343B42,
    // which the interlace test checks literally.
    for (int x = 0; x < width * 3; ++x) row.push_back(uint8_t(seed * 31 + x * 7));
    return row;
}

class PngCodecTest : public ::testing::Test {
protected:
    vctest::TempDir dir_;
};

TEST_F(PngCodecTest, EveryLayoutBecomesEightBitArgb) {
    struct Case {
        const char* name;
        PngFile file;
        int32_t hasAlpha;
        std::vector<uint32_t> pixels;
    };
    // Expected words have the alpha in the top byte, and 0 there when the file has none. The one
    // tRNS value, 128, covers palette entry 0 only, so entry 1 comes out opaque as 0xFF.
    // Sixteen-bit grey keeps its high byte, 0x1234 giving 0x12. The bits of 0xA0 start 101, so
    // white, black, white. The gamma row expects 10, 20, 30 unchanged: a gAMA chunk must not alter
    // the samples.
    const Case cases[] = {
        {"palette with tRNS",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1}}, {{255, 0, 0}, {0, 255, 0}}, {128}},
         1,
         {0x80FF0000, 0xFF00FF00}},
        {"palette", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {{1, 0}}, {{255, 0, 0}, {0, 0, 255}}}, 0, {0x000000FF, 0x00FF0000}},
        {"16-bit grey", {2, 1, PNG_COLOR_TYPE_GRAY, 16, {{0x12, 0x34, 0xAB, 0xCD}}}, 0, {0x00121212, 0x00ABABAB}},
        {"1-bit grey", {3, 1, PNG_COLOR_TYPE_GRAY, 1, {{0xA0}}}, 0, {0x00FFFFFF, 0x00000000, 0x00FFFFFF}},
        {"grey with alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{0x40, 0x90}}}, 1, {0x90404040}},
        {"RGBA", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{1, 2, 3, 4}}}, 1, {0x04010203}},
        {"gamma", {1, 1, PNG_COLOR_TYPE_RGB, 8, {{10, 20, 30}}, {}, {}, false, 0.2}, 0, {0x000A141E}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("case.png");
        WritePng(path, c.file);
        const Decoded d = Decode(path);
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.width, c.file.width);
        EXPECT_EQ(d.height, c.file.height);
        EXPECT_EQ(d.hasAlpha, c.hasAlpha);
        EXPECT_EQ(d.pixels, c.pixels);
        // The size-only call must report the same hasAlpha as the full decode, including the
        // palette case where it depends on tRNS.
        const Decoded size = Decode(path, 1);
        EXPECT_EQ(size.result, 0);
        EXPECT_EQ(size.width, c.file.width);
        EXPECT_EQ(size.hasAlpha, c.hasAlpha);
        EXPECT_TRUE(size.pixels.empty());
    }
}

// A plain RGB file's rows are widened by the reader itself, an
// interlaced one's by libpng: the same pixels at every width, including
// those the reader's four-pixel steps leave a tail of.
TEST_F(PngCodecTest, AnInterlacedFileGivesTheSamePixelsAsItsTwin) {
    // Widths that leave every remainder after steps of four: 4 and 16 leave none, 1, 5, 13 and 33
    // leave one, 6 and 10 two, 7 three.
    for (int width : {1, 4, 5, 6, 7, 10, 13, 16, 33}) {
        SCOPED_TRACE(width);
        PngFile plain = {width, 9, PNG_COLOR_TYPE_RGB, 8};
        for (int y = 0; y < 9; ++y) plain.rows.push_back(RgbRow(width, y));
        // Copied after the rows are filled, so the twins differ in nothing but the interlace flag.
        PngFile interlaced = plain;
        interlaced.interlaced = true;
        WritePng(dir_.file("plain.png"), plain);
        WritePng(dir_.file("adam7.png"), interlaced);
        const Decoded a = Decode(dir_.file("plain.png")), b = Decode(dir_.file("adam7.png"));
        ASSERT_EQ(a.result, 0);
        ASSERT_EQ(b.result, 0);
        EXPECT_EQ(a.pixels.size(), size_t(width) * 9u);
        EXPECT_EQ(a.pixels, b.pixels);
        // Two equal results could still both be wrong, so the last pixel of row 1, at index 2 *
        // width - 1, is also compared with the bytes that were written. It lies in the tail when
        // the width is not a multiple of four.
        const std::vector<uint8_t>& row = plain.rows[1];
        const size_t last = size_t(width - 1) * 3;
        EXPECT_EQ(a.pixels[size_t(width) * 2 - 1], uint32_t(row[last]) << 16 | uint32_t(row[last + 1]) << 8 | row[last + 2]);
    }
    PngFile known = {13, 2, PNG_COLOR_TYPE_RGB, 8, {RgbRow(13, 0), RgbRow(13, 1)}};
    WritePng(dir_.file("known.png"), known);
    // Index 13 + 1 is the second pixel of row 1.
    EXPECT_EQ(Decode(dir_.file("known.png")).pixels[13 + 1], 0x00343B42u);
}

TEST_F(PngCodecTest, BrokenFilesFailWithNothingLeftAllocated) {
    PngFile file = {8, 8, PNG_COLOR_TYPE_RGB, 8};
    for (int y = 0; y < 8; ++y) file.rows.push_back(RgbRow(8, y));
    WritePng(dir_.file("whole.png"), file);
    const std::string whole = vctest::ReadFile(dir_.file("whole.png"));
    // The cuts are an empty file, one byte short of the signature, and inside the CRC of IHDR,
    // which ends at byte 33. The last one removes the 12 bytes of IEND and one byte of the CRC
    // before it, so even a file with all its picture data has to be refused.
    for (size_t keep : {size_t(0), size_t(7), size_t(30), whole.size() / 2, whole.size() - 13}) {
        SCOPED_TRACE(keep);
        vctest::WriteFile(dir_.file("cut.png"), whole.substr(0, keep));
        const Decoded d = Decode(dir_.file("cut.png"));
        EXPECT_EQ(d.result, ERR_LOADPICTURE2);
        EXPECT_TRUE(d.pixels.empty());
    }
}

std::string Be32(uint32_t v) {
    // The braces build a string of exactly four characters, so zero bytes are kept.
    return std::string{char(v >> 24), char(v >> 16 & 255), char(v >> 8 & 255), char(v & 255)};
}

// A chunk: length, tag, data and the CRC of tag and data.
std::string PngChunk(const std::string& tag, const std::string& data) {
    const std::string body = tag + data;
    // The CRC covers the tag and the data but not the length, which is why both are joined first
    // and the length is put in front afterwards.
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    return Be32(uint32_t(data.size())) + body + Be32(crc);
}

TEST_F(PngCodecTest, ASizeTheCompressedRowsCannotHoldIsRefusedUnallocated) {
    // 66 bytes declaring 60000 x 60000 RGB (14.4 GB of words), and a file
    // whose few rows of data cannot fill 3000 x 3000 either.
    auto header = [](uint32_t w, uint32_t h) {
        // The explicit length keeps the zero bytes, which would otherwise end the literal. The
        // header says 8-bit RGB without interlacing.
        return PngChunk("IHDR", Be32(w) + Be32(h) + std::string("\x08\x02\0\0\0", 5));
    };
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    const std::string idat = PngChunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
    // The second file carries 18 bytes of compressed data. Deflate expands by about 1032 to 1 at
    // best, so under 19 KB could come out, while 3000 rows of 9001 bytes need 27,003,000.
    const std::string files[] = {signature + header(60000, 60000) + idat + PngChunk("IEND", ""),
                                 signature + header(3000, 3000) + idat + idat + PngChunk("IEND", "")};
    // Set up before the first load and read after the last, so one budget covers both files, the
    // full decodes as well as the size-only ones.
    vctest::AllocationBudget budget(vctest::HOSTILE_FILE_BUDGET);
    for (const std::string& file : files) {
        vctest::WriteFile(dir_.file("big.png"), file);
        const Decoded d = Decode(dir_.file("big.png"));
        EXPECT_EQ(d.result, ERR_LOADPICTURE2);
        EXPECT_TRUE(d.pixels.empty());
        // The header alone still tells the size.
        const Decoded size = Decode(dir_.file("big.png"), 1);
        EXPECT_EQ(size.result, 0);
    }
    EXPECT_EQ(budget.Exceeded(), 0);
}

// A termination signal stops decoding at the next band of rows: the load
// ends as the command would (1003), not as a broken file.
TEST_F(PngCodecTest, ATerminationSignalStopsTheRows) {
    PngFile file = {64, 200, PNG_COLOR_TYPE_RGB, 8};
    for (int y = 0; y < 200; ++y) file.rows.push_back(RgbRow(64, y));
    WritePng(dir_.file("rows.png"), file);
    vcLoadedImage* image = nullptr;
    int32_t w = 0, h = 0;
    {
        vctest::NotedTermination signal;
        EXPECT_EQ(Decode(dir_.file("rows.png")).result, ERR_USERABORT);
        // The loader must pass the abort on unchanged instead of turning it into ERR_LOADPICTURE2,
        // and must leave image null.
        EXPECT_EQ(LoadBuiltinImage(dir_.file("rows.png").c_str(), nullptr, nullptr, nullptr, -1, 0, &image, nullptr,
                                   nullptr, &w, &h, nullptr, nullptr, nullptr),
                  ERR_USERABORT);
        EXPECT_EQ(image, nullptr);
    }
    EXPECT_EQ(Decode(dir_.file("rows.png")).pixels.size(), 64u * 200u);
}

TEST_F(PngCodecTest, SavedPicturesReadBackExactly) {
    // Alpha runs from 0 to 255 with steps between. 0x01ABCDEF has to keep its colour at alpha 1,
    // which it could not if the colours were premultiplied on the way.
    const std::vector<uint32_t> argb = {0x00000000, 0xFF102030, 0x80FFFFFF, 0x01ABCDEF, 0x7F7F7F7F, 0xFE010203};
    for (int alpha : {1, 0}) {
        SCOPED_TRACE(alpha);
        const std::string path = dir_.file("saved.png");
        ASSERT_EQ(SavePNGFromARGB(path.c_str(), argb.data(), 3, 2, alpha), 0);
        const Decoded d = Decode(path);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.hasAlpha, alpha);
        std::vector<uint32_t> expected = argb;
        // Saved without alpha, the file holds only RGB, and reading it back gives 0 in the top
        // byte: 0x80FFFFFF returns as 0x00FFFFFF.
        if (!alpha)
            for (uint32_t& p : expected) p &= 0xFFFFFF;
        EXPECT_EQ(d.pixels, expected);
    }
    ResetErrorState();
    // The directories in this path do not exist, so opening the file for writing fails; the error
    // must carry the whole path.
    const std::string nowhere = dir_.file("missing/dir/x.png");
    EXPECT_EQ(SavePNGFromARGB(nowhere.c_str(), argb.data(), 3, 2, 1), ERR_WRITEFILE);
    EXPECT_EQ(std::string(GetErrorState()->messageBuffer), nowhere);
}

TEST_F(PngCodecTest, TheBuiltinLoaderTakesPngsByTheirFirstBytes) {
    const std::vector<uint32_t> argb = {0x80102030, 0xFF405060};
    const std::string png = dir_.file("picture.dat");
    ASSERT_EQ(SavePNGFromARGB(png.c_str(), argb.data(), 2, 1, 1), 0);
    // The name says PNG and the text begins with GIF, but neither is enough; the PNG above goes
    // the other way, with a .dat name.
    vctest::WriteFile(dir_.file("text.png"), "GIF? no, just text");
    struct Case {
        std::string name;
        const char* loaders;
        bool identify;
        vcErrorCode result;
    };
    // A null loader list works like inbuilt, and native alone refuses even a good PNG. A file that
    // cannot be opened gives ERR_READFILE, while one that opens but is not a picture gives
    // ERR_LOADPICTURE2.
    const Case cases[] = {
        {png, nullptr, false, 0},
        {png, "inbuilt", true, 0},
        {png, "native", false, ERR_LOADPICTURE2},
        {png, "inbuilt|native", false, 0},
        {dir_.file("text.png"), "inbuilt|native", false, ERR_LOADPICTURE2},
        {dir_.file("absent.png"), nullptr, false, ERR_READFILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + (c.loaders ? c.loaders : "-"));
        ResetErrorState();
        vcLoadedImage* image = nullptr;
        // loader starts at -1 and transparent at 0, the reverse of what success should give, so
        // the checks below show that both were written.
        int32_t width = 0, height = 0, hasAlpha = 0, loader = -1, transparent = 0;
        uint32_t kind = 99;
        const vcErrorCode err = LoadBuiltinImage(c.name.c_str(), c.loaders, nullptr, nullptr, -1, 0,
                                                 c.identify ? nullptr : &image, nullptr, &transparent, &width,
                                                 &height, &hasAlpha, &loader, &kind);
        EXPECT_EQ(err, c.result);
        if (err) {
            EXPECT_EQ(std::string(GetErrorState()->messageBuffer), c.name);
            EXPECT_EQ(image, nullptr);
            continue;
        }
        EXPECT_EQ(width, 2);
        EXPECT_EQ(height, 1);
        EXPECT_EQ(hasAlpha, 1);
        EXPECT_EQ(kind, IMAGEKIND_PNG);
        EXPECT_EQ(loader, 0);
        EXPECT_EQ(transparent, -1);
        // The size-only row never passes the address of image, so there are no pixels to compare
        // or free.
        if (c.identify) continue;
        ASSERT_NE(image, nullptr);
        // The words are copied out while the image still exists; the caller releases it with
        // FreeLoadedImage afterwards.
        EXPECT_EQ(std::vector<uint32_t>(GetLoadedImagePixels(image), GetLoadedImagePixels(image) + 2), argb);
        FreeLoadedImage(image);
    }
}

}  // namespace
