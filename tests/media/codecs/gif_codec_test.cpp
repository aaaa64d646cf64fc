// GIF files read frame by frame against PIL (disposal, transparency,
// interlace, random access from key frames), hand-made frames that reach
// outside the screen or break the code stream, and written files read
// back by PIL and by the reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "media/codecs/gif_codec.h"
#include "media/codecs/image_loader.h"
#include "support/allocation_budget.h"
#include "support/paths.h"
#include "support/pil_images.h"

namespace {

std::string LE16(int v) { return std::string{char(v & 255), char(v >> 8 & 255)}; }

// A one-frame GIF89a: a screen with the black/red global table and one
// frame at (left, top) of the given size with raw LZW data sub-blocks.
std::string OneFrameGif(int screenW, int screenH, int left, int top, int w, int h, const std::string& blocks) {
    return "GIF89a" + LE16(screenW) + LE16(screenH) + std::string("\x80\0\0", 3) + std::string("\0\0\0\xFF\0\0", 6) +
           "\x2C" + LE16(left) + LE16(top) + LE16(w) + LE16(h) + std::string("\0\x02", 2) + blocks + "\x3B";
}

vcGifReader* Open(const std::string& path, int32_t* count = nullptr) {
    vcFileStream* stream = OpenFileStream(path.c_str(), FILESTREAM_READ, nullptr);
    if (!stream) return nullptr;
    int32_t w = 0, h = 0;
    return OpenGifReader(stream, &w, &h, count, 0, 0, 1);
}

std::vector<uint32_t> Frame(vcGifReader* r, int32_t i, uint32_t mask = 0xFFFFFF) {
    uint32_t* p = LoadGifFrame(r, i, nullptr);
    if (!p) return {};
    std::vector<uint32_t> v(p, p + int64_t(r->width) * r->height);
    FreeHostMem(p);
    for (uint32_t& x : v) x &= mask;
    return v;
}

class GifCodecTest : public ::testing::Test {
protected:
    vctest::TempDir dir_;
};

// Ten frames of 16 x 12: every third frame repaints the whole screen (a
// key frame), the others change a small patch, some with disposal 2.
const char* kAnimation =
    "frames = []\n"
    "for i in range(10):\n"
    "    im = Image.new('RGB', (16, 12), (20 * i, 0, 0) if i % 3 == 0 else (0, 0, 0))\n"
    "    if i % 3 != 0:\n"
    "        base = frames[-1].copy(); base.paste((0, 200, 10 * i), (i, i % 5, i + 4, i % 5 + 3)); im = base\n"
    "    frames.append(im)\n"
    "frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=[30 + i for i in range(10)],\n"
    "               disposal=[1, 1, 2, 1, 1, 1, 1, 2, 1, 1], interlace=sys.argv[2] == '1', optimize=False)\n";

TEST_F(GifCodecTest, FramesComposeAsPilShowsThemInAnyOrder) {
    for (const char* interlace : {"0", "1"}) {
        SCOPED_TRACE(interlace);
        const std::string path = dir_.file("anim.gif");
        vctest::RunPil(kAnimation, {path, interlace});
        std::vector<std::vector<uint32_t>> pil;
        for (int i = 0; i < 10; ++i) pil.push_back(vctest::PilPixels(path, false, i));
        int32_t count = 0;
        vcGifReader* r = Open(path, &count);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(count, 10);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(Frame(r, i), pil[size_t(i)]) << "frame " << i;
        EXPECT_EQ(GetGifFrameDelay(r, 4), 30u);  // 34 ms kept in hundredths
        // Back and forth: each jump restarts at the nearest key frame.
        for (int i : {9, 5, 2, 7, 0, 8}) EXPECT_EQ(Frame(r, i), pil[size_t(i)]) << "frame " << i;
        EXPECT_TRUE(r->frames[0].keyFrame && r->frames[3].keyFrame && r->frames[6].keyFrame);
        EXPECT_FALSE(r->frames[5].keyFrame);
        EXPECT_TRUE(Frame(r, 10).empty());
        CloseGifReader(r);
    }
}

TEST_F(GifCodecTest, TransparentPixelsLeaveTheBackgroundWithoutAlpha) {
    const std::string path = dir_.file("t.gif");
    vctest::RunPil("im = Image.new('P', (4, 1)); im.putpalette([9, 9, 9, 255, 0, 0] + [0] * 762)\n"
                   "im.putdata([0, 1, 0, 1]); im.save(sys.argv[1], transparency=0, background=0)",
                   {path});
    vcLoadedImage* image = nullptr;
    int32_t w = 0, h = 0, transparent = 0;
    // Mode 2 asks for the GIF's transparency.
    ASSERT_EQ(LoadBuiltinImage(path.c_str(), nullptr, nullptr, nullptr, -1, 2, &image, nullptr, &transparent, &w, &h,
                               nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(transparent, -2);
    const uint32_t* p = GetLoadedImagePixels(image);
    EXPECT_EQ(std::vector<uint32_t>(p, p + 4), (std::vector<uint32_t>{0, 0xFFFF0000, 0, 0xFFFF0000}));
    FreeLoadedImage(image);
}

TEST_F(GifCodecTest, FramesOutsideTheScreenAndBrokenCodes) {
    struct Case {
        const char* name;
        std::string file;
        bool opens;
        std::vector<uint32_t> pixels;
    };
    const uint32_t red = 0xFFFF0000;
    // Codes clear, 1, 6 (two 1s), 1, end: four red pixels.
    const std::string fourRed = std::string("\x02\x8C\x53\x00", 4);
    const Case cases[] = {
        {"frame reaching past the right edge", OneFrameGif(16, 1, 14, 0, 4, 1, fourRed), true,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, red, red}},
        {"frame below the screen", OneFrameGif(2, 1, 0, 3, 4, 1, fourRed), true, {0, 0}},
        // Clear, then 6: no string yet to extend.
        {"first code not a root", OneFrameGif(4, 1, 0, 0, 4, 1, std::string("\x02\x74\x01\x00", 4)), false, {}},
        {"data cut short", OneFrameGif(4, 1, 0, 0, 4, 1, std::string("\x01\x8C", 2)), false, {}},
        {"code size above 8", OneFrameGif(4, 1, 0, 0, 4, 1, "").replace(29, 1, "\x09"), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("hand.gif");
        vctest::WriteFile(path, c.file);
        vcGifReader* r = Open(path);
        ASSERT_EQ(r != nullptr, c.opens);
        if (r) {
            EXPECT_EQ(Frame(r, 0, 0xFFFFFFFF), c.pixels);
            CloseGifReader(r);
        }
        vcLoadedImage* image = nullptr;
        int32_t w = 0, h = 0;
        EXPECT_EQ(LoadBuiltinImage(path.c_str(), nullptr, nullptr, nullptr, -1, 0, &image, nullptr, nullptr, &w, &h,
                                   nullptr, nullptr, nullptr),
                  c.opens ? 0 : ERR_LOADPICTURE2);
        FreeLoadedImage(image);
    }
}

// A screen may be larger than its frames: the canvas pixels no frame's data
// could paint, summed over the frames, stay within 16 M, and sides within
// 16384. Refused before a canvas is made: a screen without frames
// (20 bytes declaring 23170 x 23170), fifty 1 x 1 frames on 4000 x 4000,
// five on 2048 x 2048, a side of 16385; four on 2048 x 2048 open.
TEST_F(GifCodecTest, ScreenPixelsNoFrameCouldPaintHaveOneBudget) {
    auto header = [](int w, int h) {
        return "GIF89a" + LE16(w) + LE16(h) + std::string("\x80\0\0", 3) + std::string("\0\0\0\xFF\0\0", 6);
    };
    // Codes clear, 0, end: one pixel.
    const std::string onePixel = std::string("\x02\x44\x01\x00", 4);
    auto tiny = [&](int w, int h, int frames) {
        std::string file = header(w, h);
        for (int k = 0; k < frames; ++k)
            file += "\x2C" + LE16(k * 80 % w) + LE16(k * 80 % h) + LE16(1) + LE16(1) + std::string("\0\x02", 2) +
                    onePixel;
        return file + "\x3B";
    };
    struct Case {
        const char* name;
        std::string file;
        int32_t frames;  // -1: refused
    };
    const Case cases[] = {
        {"no frame on 23170 x 23170", header(23170, 23170) + "\x3B", -1},
        {"fifty 1 x 1 frames on 4000 x 4000", tiny(4000, 4000, 50), -1},
        {"five 1 x 1 frames on 2048 x 2048", tiny(2048, 2048, 5), -1},
        {"a side of 16385", tiny(16385, 1, 1), -1},
        {"four 1 x 1 frames on 2048 x 2048", tiny(2048, 2048, 4), 4},
        {"a side of 16384", tiny(16384, 1, 1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("screen.gif");
        vctest::WriteFile(path, c.file);
        std::optional<vctest::AllocationBudget> budget;
        if (c.frames < 0) budget.emplace(vctest::HOSTILE_FILE_BUDGET);
        int32_t frames = 0;
        vcGifReader* r = Open(path, &frames);
        EXPECT_EQ(r != nullptr, c.frames >= 0);
        if (r) {
            EXPECT_EQ(frames, c.frames);
            CloseGifReader(r);
        }
        vcLoadedImage* image = nullptr;
        int32_t w = 0, h = 0;
        EXPECT_EQ(LoadBuiltinImage(path.c_str(), nullptr, nullptr, nullptr, -1, 0, &image, nullptr, nullptr, &w, &h,
                                   nullptr, nullptr, nullptr),
                  c.frames >= 0 ? 0 : ERR_LOADPICTURE2);
        FreeLoadedImage(image);
        if (budget) {
            EXPECT_EQ(budget->Exceeded(), 0);
        }
    }
}

// GIFs whose frames are smaller than their screen, the rest background:
// frames that PIL encodes, placed on a larger screen whose background
// colour is the global table's first.
const char* kSmallFramesOnALargeScreen =
    "import io, json\n"
    "layout = json.loads(sys.argv[2])\n"
    "w, h = layout['screen']\n"
    "palette = [40, 80, 120, 255, 0, 0, 0, 255, 0, 0, 0, 255]\n"
    "out = b'GIF89a' + w.to_bytes(2, 'little') + h.to_bytes(2, 'little') + bytes([0x81, 0, 0]) + bytes(palette)\n"
    "for left, top, fw, fh, disposal in layout['frames']:\n"
    "    im = Image.new('P', (fw, fh)); im.putpalette(palette + [0] * 756)\n"
    "    im.putdata([1 + (x + y + left) % 3 for y in range(fh) for x in range(fw)])\n"
    "    b = io.BytesIO(); im.save(b, 'GIF', optimize=False); d = b.getvalue()\n"
    "    at = 13 + (3 * (2 << (d[10] & 7)) if d[10] & 0x80 else 0)\n"
    "    while d[at] == 0x21:\n"
    "        at += 2\n"
    "        while d[at]: at += d[at] + 1\n"
    "        at += 1\n"
    "    frame = bytearray(d[at:-1]); frame[1:5] = left.to_bytes(2, 'little') + top.to_bytes(2, 'little')\n"
    "    out += bytes([0x21, 0xF9, 4, disposal << 2, 5, 0, 0, 0]) + bytes(frame)\n"
    "open(sys.argv[1], 'wb').write(out + b'\\x3B')\n";

TEST_F(GifCodecTest, SmallFramesOnALargeScreenReadAsPilReadsThem) {
    struct Case {
        const char* name;
        const char* layout;
        int32_t frames;
    };
    const Case cases[] = {
        {"one 10 x 10 frame on 1000 x 1000", R"({"screen": [1000, 1000], "frames": [[500, 600, 10, 10, 1]]})", 1},
        {"ten 50 x 50 frames on 400 x 300",
         R"({"screen": [400, 300], "frames": [[0, 0, 50, 50, 1], [40, 30, 50, 50, 2], [80, 60, 50, 50, 1],
             [120, 90, 50, 50, 2], [160, 120, 50, 50, 1], [200, 150, 50, 50, 1], [240, 180, 50, 50, 2],
             [280, 210, 50, 50, 1], [320, 240, 50, 50, 1], [350, 250, 50, 50, 2]]})",
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("small.gif");
        vctest::RunPil(kSmallFramesOnALargeScreen, {path, c.layout});
        int32_t count = 0;
        vcGifReader* r = Open(path, &count);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(count, c.frames);
        std::vector<std::vector<uint32_t>> pil;
        for (int32_t i = 0; i < c.frames; ++i) pil.push_back(vctest::PilPixels(path, false, i));
        for (int32_t i = 0; i < c.frames; ++i) EXPECT_EQ(Frame(r, i), pil[size_t(i)]) << "frame " << i;
        CloseGifReader(r);
        // As a brush: the first frame.
        vcLoadedImage* image = nullptr;
        int32_t w = 0, h = 0;
        ASSERT_EQ(LoadBuiltinImage(path.c_str(), nullptr, nullptr, nullptr, -1, 0, &image, nullptr, nullptr, &w, &h,
                                   nullptr, nullptr, nullptr),
                  0);
        std::vector<uint32_t> first(GetLoadedImagePixels(image), GetLoadedImagePixels(image) + int64_t(w) * h);
        for (uint32_t& p : first) p &= 0xFFFFFF;
        EXPECT_EQ(first, pil[0]);
        FreeLoadedImage(image);
    }
}

// The background fills the screen around the frames and what a frame
// with disposal 2 covered, whole rows and parts of rows alike: a red
// background (index 1) on 300 x 200, a black 2 x 2 frame at (1, 1) put back
// to the background, then a black pixel in the far corner.
TEST_F(GifCodecTest, TheBackgroundFillsTheScreenAroundTheFrames) {
    const int w = 300, h = 200;
    // Codes clear, 0 four times, then end: four black pixels.
    const std::string fourPixels = std::string("\x02\x04\x04\x41\x10\x05\x00", 7);
    const std::string onePixel = std::string("\x02\x02\x44\x01\x00", 5);
    const std::string file = "GIF89a" + LE16(w) + LE16(h) + std::string("\x80\x01\0", 3) +
                             std::string("\0\0\0\xFF\0\0", 6) + std::string("\x21\xF9\x04\x08\0\0\0\0", 8) + "\x2C" +
                             LE16(1) + LE16(1) + LE16(2) + LE16(2) + std::string("\0", 1) + fourPixels + "\x2C" +
                             LE16(w - 1) + LE16(h - 1) + LE16(1) + LE16(1) + std::string("\0", 1) + onePixel + "\x3B";
    const std::string path = dir_.file("background.gif");
    vctest::WriteFile(path, file);
    const uint32_t red = 0xFF0000;
    std::vector<uint32_t> first(size_t(w) * h, red), second = first;
    for (int y : {1, 2})
        for (int x : {1, 2}) first[size_t(y * w + x)] = 0;
    second.back() = 0;
    int32_t count = 0;
    vcGifReader* r = Open(path, &count);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Frame(r, 0), first);
    EXPECT_EQ(Frame(r, 1), second);
    EXPECT_EQ(Frame(r, 0), first);
    CloseGifReader(r);
}

// Frames written, then read back by PIL (indexes and colours) and by the
// reader.
TEST_F(GifCodecTest, WrittenFramesReadBack) {
    for (int colors : {2, 17, 256}) {
        SCOPED_TRACE(colors);
        const int w = 23, h = 11;
        std::vector<uint8_t> pixels(size_t(w * h));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 7 + i / 5) % size_t(colors));
        uint32_t palette[256];
        for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i * 0x010305 + 0x102030) & 0xFFFFFF;
        const std::string path = dir_.file("w.gif");
        vcGifWriter* writer = nullptr;
        ASSERT_EQ(BeginGifFile(path.c_str(), w, h, &writer), 0);
        std::vector<uint8_t> copy = pixels;
        ASSERT_EQ(WriteGifFrame(writer, copy.data(), w, h, 95, palette, colors, -1, 0, 0), 0);
        ASSERT_EQ(FinishGifFile(writer), 0);
        const std::string bytes = vctest::ReadFile(path);
        EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
        EXPECT_EQ(bytes.substr(13, 13), std::string("Amiga rules!\0", 13));
        const size_t at = 13 + 768;
        EXPECT_EQ(bytes.substr(at, 8), std::string("\x21\xF9\x04\x04\x09\x00", 6) + char(colors - 1) + '\0');
        EXPECT_EQ(bytes.substr(at + 8, 19), std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
        int bits = 1;
        while (colors > (1 << bits)) ++bits;
        const size_t table = at + 8 + 19 + 10;
        EXPECT_EQ(uint8_t(bytes[table - 1]), 0x80 | (bits - 1));
        EXPECT_EQ(int(bytes[table + 3 * (size_t(1) << bits)]), bits < 2 ? 2 : bits);
        const std::vector<uint32_t> indexes = vctest::PilPixels(path, false, 0, true);
        EXPECT_EQ(indexes, std::vector<uint32_t>(pixels.begin(), pixels.end()));
        vcGifReader* r = Open(path);
        ASSERT_NE(r, nullptr);
        const std::vector<uint32_t> read = Frame(r, 0);
        for (size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], palette[pixels[i]]) << i;
        CloseGifReader(r);
    }
}

TEST_F(GifCodecTest, AnUnchangedFrameShrinksToTwoTransparentPixels) {
    const int w = 8, h = 4;
    std::vector<uint8_t> first(size_t(w * h)), second;
    for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(i % 3);
    second = first;
    uint32_t palette[256] = {0xFF0000, 0x00FF00, 0x0000FF};
    const std::string path = dir_.file("same.gif");
    vcGifWriter* writer = nullptr;
    ASSERT_EQ(BeginGifFile(path.c_str(), w, h, &writer), 0);
    ASSERT_EQ(WriteGifFrame(writer, first.data(), w, h, 100, palette, 4, -1, 1, 1), 0);
    ASSERT_EQ(WriteGifFrame(writer, second.data(), w, h, 100, palette, 4, -1, 1, 1), 0);
    ASSERT_EQ(FinishGifFile(writer), 0);
    EXPECT_EQ(second[0], 3);
    EXPECT_EQ(second[1], 3);
    EXPECT_EQ(second[2], first[2]);
    const std::string bytes = vctest::ReadFile(path);
    // The second frame: control block, then its descriptor.
    const size_t control = bytes.rfind(std::string("\x21\xF9\x04", 3));
    ASSERT_NE(control, std::string::npos);
    EXPECT_EQ(bytes[control + 3], '\x05');  // disposal 1, transparent
    EXPECT_EQ(bytes.substr(control + 8, 10), "\x2C" + LE16(0) + LE16(0) + LE16(2) + LE16(1) + "\x81");
    // Both frames show the first frame's colours.
    const std::vector<uint32_t> shown = vctest::PilPixels(path, false, 0);
    EXPECT_EQ(vctest::PilPixels(path, false, 1), shown);
    vcGifReader* r = Open(path);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Frame(r, 1), shown);
    CloseGifReader(r);
}

TEST_F(GifCodecTest, WriterErrorsAreReported) {
    vcGifWriter* writer = nullptr;
    EXPECT_EQ(BeginGifFile(dir_.file("big.gif").c_str(), 65536, 1, &writer), ERR_WRONGUSAGE);
    EXPECT_EQ(BeginGifFile(dir_.file("big.gif").c_str(), 1, 0, &writer), ERR_WRONGUSAGE);
    EXPECT_NE(access(dir_.file("big.gif").c_str(), F_OK), 0);
    ResetErrorState();
    const std::string nowhere = dir_.file("no/dir.gif");
    EXPECT_EQ(BeginGifFile(nowhere.c_str(), 4, 4, &writer), ERR_WRITEFILE);
    EXPECT_EQ(std::string(GetErrorState()->messageBuffer), nowhere);
    ASSERT_EQ(BeginGifFile("/dev/full", 64, 64, &writer), 0);
    std::vector<uint8_t> pixels(64 * 64);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 % 11);
    uint32_t palette[256] = {};
    // Buffered bytes may fail only at the close: the end tells.
    for (int i = 0; i < 8; ++i) WriteGifFrame(writer, pixels.data(), 64, 64, 0, palette, 16, -1, 0, 0);
    EXPECT_EQ(FinishGifFile(writer), ERR_WRITE);
}

}  // namespace
