// IFF ILBM pictures: files from netpbm's ppmtoilbm (palette, 24 planes,
// HAM6, HAM8) against the source or ilbmtoppm, hand-made layouts (EHB,
// chunks after the body, masks, odd plane counts, pens), and saved files
// read back by ilbmtoppm.
#include <gtest/gtest.h>

#include <vector>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "media/codecs/ilbm_codec.h"
#include "media/codecs/image_loader.h"
#include "support/allocation_budget.h"
#include "support/paths.h"
#include "support/picture_writers.h"
#include "support/pil_images.h"
#include "support/python.h"

namespace {

// Everything one load hands back, copied into vectors so that a test never owns the loader's
// memory. `result` starts at -1, a value no test accepts, and empty vectors mean that no image or
// no palette copy came back.
struct LoadedIlbm {
    vcErrorCode result = -1;
    int32_t width = 0, height = 0, transparent = 0;
    std::vector<uint32_t> pixels, palette;
};

// Loads through the general image loader rather than the ILBM reader itself. With `identify` the
// image argument is null, so `pixels` stays empty while the width and height are still filled in.
LoadedIlbm LoadIlbm(const std::string& path, const uint32_t* palette = nullptr, int32_t pen = -1, int32_t mode = 0,
                    bool identify = false) {
    LoadedIlbm l;
    vcLoadedImage* image = nullptr;
    uint32_t* copy = nullptr;
    l.result = LoadBuiltinImage(path.c_str(), nullptr, nullptr, palette, pen, mode, identify ? nullptr : &image,
                                &copy, &l.transparent, &l.width, &l.height, nullptr, nullptr, nullptr);
    // The test has to free the image and the palette copy. The pixels are therefore copied out
    // first, width times height of them, with the product taken in 64 bits.
    if (image) {
        const uint32_t* p = GetLoadedImagePixels(image);
        l.pixels.assign(p, p + int64_t(l.width) * l.height);
        FreeLoadedImage(image);
    }
    // The palette copy is read as 256 entries, however few colours the file's CMAP holds.
    if (copy) l.palette.assign(copy, copy + 256);
    FreeHostMem(copy);
    return l;
}

// Runs a netpbm tool: `tool args... < in > out`.
void Netpbm(const std::vector<std::string>& command, const std::string& in, const std::string& out) {
    // The script sees the input and output paths as argv[1] and argv[2] and the tool with its
    // options from argv[3] on, so the two paths must go in front. `check=True` turns a failing
    // tool into a Python exception, since its stderr is thrown away.
    std::vector<std::string> args = {in, out};
    args.insert(args.end(), command.begin(), command.end());
    vctest::RunPython("import subprocess, sys\n"
                      "subprocess.run(sys.argv[3:], stdin=open(sys.argv[1], 'rb'), stdout=open(sys.argv[2], 'wb'),"
                      " stderr=subprocess.DEVNULL, check=True)",
                      args);
}

// Each test gets a fresh fixture and with it its own directory, so file names can be reused
// between tests. Within a test, a loop over cases overwrites the same file.
class IlbmCodecTest : public ::testing::Test {
protected:
    vctest::TempDir dir_;
};

TEST_F(IlbmCodecTest, PpmtoilbmFilesDecodeAsIlbmtoppmShowsThem) {
    // The source has 21 x 7 = 147 pixels, so at most 147 colours, which a palette of 256 can hold
    // without loss. A width of 21 also is no multiple of 16, so the plane rows end in padding bits
    // that must not show up as pixels.
    const std::string ppm = dir_.file("src.ppm");
    vctest::RunPil("im = Image.new('RGB', (21, 7))\n"
                   "im.putdata([((x * 40) % 256, (y * 90) % 256, ((x + y) * 13) % 256) for y in range(7) "
                   "for x in range(21)]); im.save(sys.argv[1])",
                   {ppm});
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool exact;     // lossless: the source's pixels
        uint32_t bits;  // the bits both readers agree on (HAM components scale apart)
    };
    // HAM6 carries 4 bits per component and HAM8 carries 6, and readers may fill the low bits
    // differently. A 4-bit 0xA can become 0xA0 or 0xAA, and the mask 0xF0 makes both 0xA0. The HAM
    // modes are lossy, so they are compared with ilbmtoppm alone and not with the source.
    const Case cases[] = {
        {"palette", {}, true, 0xFFFFFF},
        {"palette uncompressed", {"-nocompress"}, true, 0xFFFFFF},
        {"24 planes", {"-24force"}, true, 0xFFFFFF},
        {"HAM6", {"-ham6"}, false, 0xF0F0F0},
        {"HAM8", {"-ham8"}, false, 0xFCFCFC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string iff = dir_.file("p.iff"), back = dir_.file("back.ppm");
        std::vector<std::string> command = {"ppmtoilbm"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        Netpbm(command, ppm, iff);
        Netpbm({"ilbmtoppm"}, iff, back);
        const LoadedIlbm l = LoadIlbm(iff);
        ASSERT_EQ(l.result, 0);
        EXPECT_EQ(l.width, 21);
        EXPECT_EQ(l.height, 7);
        std::vector<uint32_t> ours = l.pixels, theirs = vctest::PilPixels(back);
        for (uint32_t& p : ours) p &= c.bits;
        for (uint32_t& p : theirs) p &= c.bits;
        EXPECT_EQ(ours, theirs);
        if (c.exact) {
            EXPECT_EQ(l.pixels, vctest::PilPixels(ppm));
        }
        // The same file again, asking for the size only: no image is requested, yet the result and
        // width must agree with the full load.
        const LoadedIlbm size = LoadIlbm(iff, nullptr, -1, 0, true);
        EXPECT_EQ(size.result, 0);
        EXPECT_EQ(size.width, 21);
    }
}

// 8 x 2 pictures with the values 0..15 in their pixels.
std::vector<uint32_t> Values(int planes) {
    std::vector<uint32_t> v;
    // The values start at 1, step by 5 and wrap at 2^planes, so neighbouring pixels differ in
    // several planes. Five planes give 1, 6, 11, 16, 21, 26, 31, then 36 wraps to 4. Six planes
    // keep the 36, which reaches the upper 32 colours that the half-bright cases need.
    for (int i = 0; i < 16; ++i) v.push_back(uint32_t(i * 5 + 1) % (1u << planes));
    return v;
}

TEST_F(IlbmCodecTest, HandMadeLayouts) {
    std::vector<uint32_t> colors32;
    // No component carries into the next: for i = 31 the largest one is 31 * 6 + 10 = 196. The 32
    // colours are all different, so a wrong index shows as a wrong colour.
    for (uint32_t i = 0; i < 32; ++i) colors32.push_back(i * 0x060402 + 0x0A0A0A);
    const std::vector<uint32_t> v6 = Values(6), v5 = Values(5);
    struct Case {
        const char* name;
        std::string file;
        std::vector<uint32_t> pixels;  // empty: refused with ERR_LOADPICTURE2
    };
    // Turns pixel values into the expected colours. There is no bounds check, so each value must
    // be below the palette's size: 32 for `v5` with `colors32`, 64 for `v6` with `ehb`.
    auto lookup = [](const std::vector<uint32_t>& values, const std::vector<uint32_t>& palette) {
        std::vector<uint32_t> out;
        for (uint32_t v : values) out.push_back(palette[v]);
        return out;
    };
    // Colour 32 + i is colour i at half brightness. Shifting the whole word can push a component's
    // low bit into the top of the one below, and the mask 0x7F7F7F removes it. Colour 1 is
    // 0x100E0C, so colour 33 is 0x080706.
    std::vector<uint32_t> ehb = colors32;
    for (uint32_t c : colors32) ehb.push_back((c >> 1) & 0x7F7F7F);
    const std::string body6 = vctest::IlbmRawBody(v6, 8, 2, 6);
    // One plane packed to 5 bytes: a run of 0xAA, then 0xF0 0x0F as they are.
    const std::string oddBody = vctest::IffChunk("BODY", std::string("\xFF\xAA\x01\xF0\x0F", 5));
    // Plane rows are padded to 16 bits, so an 8-pixel row takes 2 bytes and the second is ignored.
    // `oddBody` unpacks to AA AA for row 0 and F0 0F for row 1, hence 10101010 and 11110000. The
    // body cut to 20 bytes has 8 of chunk header and 12 of data, where 2 rows of 5 planes need 20.
    // In the huge picture, two 0x81 runs give 2 x 128 = 256 bytes, less than a single plane row.
    const Case cases[] = {
        {"EHB: 32 registers, 64 colours",
         vctest::IlbmForm({vctest::IlbmBmhd(8, 2, 6, 0, 0, 0), vctest::IlbmCamg(0x80), vctest::IlbmCmap(colors32),
                           body6}),
         lookup(v6, ehb)},
        {"CMAP after BODY, no CAMG",
         vctest::IlbmForm({vctest::IlbmBmhd(8, 2, 5, 0, 0, 0), vctest::IlbmRawBody(v5, 8, 2, 5),
                           vctest::IlbmCmap(colors32)}),
         lookup(v5, colors32)},
        {"CAMG after BODY",
         vctest::IlbmForm({vctest::IlbmBmhd(8, 2, 6, 0, 0, 0), vctest::IlbmCmap(colors32), body6,
                           vctest::IlbmCamg(0x80)}),
         lookup(v6, ehb)},
        {"odd-length BODY, its pad byte, then CMAP",
         vctest::IlbmForm({vctest::IlbmBmhd(8, 2, 1, 0, 1, 0), oddBody, vctest::IlbmCmap(colors32)}),
         lookup({1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0}, colors32)},
        {"12 planes", vctest::IlbmForm({vctest::IlbmBmhd(8, 2, 12, 0, 0, 0), vctest::IlbmRawBody(Values(12), 8, 2, 12)}),
         {}},
        {"25 planes", vctest::IlbmForm({vctest::IlbmBmhd(8, 2, 25, 0, 0, 0), vctest::IlbmRawBody(Values(8), 8, 2, 25)}),
         {}},
        {"no CMAP", vctest::IlbmForm({vctest::IlbmBmhd(8, 2, 5, 0, 0, 0), vctest::IlbmRawBody(v5, 8, 2, 5)}), {}},
        {"no BODY", vctest::IlbmForm({vctest::IlbmBmhd(8, 2, 5, 0, 0, 0), vctest::IlbmCmap(colors32)}), {}},
        {"body cut short",
         vctest::IlbmForm({vctest::IlbmBmhd(8, 2, 5, 0, 0, 0), vctest::IlbmCmap(colors32), body6.substr(0, 20)}),
         {}},
        // A few runs cannot fill 19777 x 20486 (322 MB of planes, 1.6 GB of
        // words); neither can a stored body of one row fill 4000 rows.
        {"huge header, ByteRun1 body of two runs",
         vctest::IlbmForm({vctest::IlbmBmhd(19777, 20486, 8, 0, 1, 0), vctest::IlbmCmap(colors32),
                           vctest::IffChunk("BODY", std::string("\x81\0\x81\0", 4))}),
         {}},
        {"stored body of one row",
         vctest::IlbmForm({vctest::IlbmBmhd(4000, 4000, 1, 0, 0, 0), vctest::IlbmCmap(colors32),
                           vctest::IffChunk("BODY", std::string(500, '\x55'))}),
         {}},
    };
    // Made before the loop, so one budget covers the whole table, the pictures that decode as well
    // as those refused for sizes their bodies cannot fill.
    vctest::AllocationBudget budget(vctest::HOSTILE_FILE_BUDGET);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("hand.iff");
        vctest::WriteFile(path, c.file);
        const LoadedIlbm l = LoadIlbm(path);
        // An empty pixel list marks a file that must be refused; the checks below would make no
        // sense for it.
        if (c.pixels.empty()) {
            EXPECT_EQ(l.result, ERR_LOADPICTURE2);
            continue;
        }
        ASSERT_EQ(l.result, 0);
        EXPECT_EQ(l.pixels, c.pixels);
        EXPECT_EQ(l.transparent, -1);
    }
    EXPECT_EQ(budget.Exceeded(), 0);
}

TEST_F(IlbmCodecTest, MasksRunsAndFarHeaders) {
    // A masked ByteRun1 body: each row's planes, then a mask row to skip;
    // a -128 control byte in between changes nothing.
    const std::vector<uint32_t> colors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    // Each row unpacks to F0 00 for plane 0, 0F 0F for plane 1 and AA AA for the mask. If the mask
    // were not skipped, its AA would be taken for plane 0 of the second row. If 0x80 were taken
    // for a run, it would swallow the control byte that follows it.
    std::string body;
    for (int y = 0; y < 2; ++y) {
        body += std::string("\x80", 1) + vctest::ByteRun1Literal(std::string("\xF0\x00", 2));  // plane 0
        body += std::string("\xFF\x0F", 2);                                                      // plane 1: 2 x 0x0F
        body += vctest::ByteRun1Literal(std::string("\xAA\xAA", 2));                             // mask
    }
    const std::string masked = vctest::IlbmForm({vctest::IlbmBmhd(8, 2, 2, 1, 1, 0), vctest::IlbmCmap(colors),
                                                 vctest::IffChunk("BODY", body)});
    vctest::WriteFile(dir_.file("masked.iff"), masked);
    const LoadedIlbm m = LoadIlbm(dir_.file("masked.iff"));
    ASSERT_EQ(m.result, 0);
    // Plane 0 is the low bit of a pixel: F0 sets it in the first four pixels (value 1, red), and
    // 0F in plane 1 gives the last four value 2, green.
    const std::vector<uint32_t> row = {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00};
    std::vector<uint32_t> both = row;
    both.insert(both.end(), row.begin(), row.end());
    EXPECT_EQ(m.pixels, both);
    // A BMHD beyond the first 1024 bytes: identification falls back on the
    // reader, which searches the whole file.
    const std::string far = vctest::IlbmForm({vctest::IffChunk("ANNO", std::string(1100, 'a')),
                                              vctest::IlbmBmhd(8, 2, 2, 0, 1, 0), vctest::IlbmCmap(colors),
                                              vctest::IffChunk("BODY", body.substr(0, 0) +
                                                                           std::string("\x01\xF0\x00\xFF\x0F", 5) +
                                                                           std::string("\x01\xF0\x00\xFF\x0F", 5))});
    // The BMHD chunk starts at 12 + 8 + 1100 = 1120, after the FORM header and the ANNO chunk.
    // Each row is 5 bytes here: 0x01 copies F0 00 and 0xFF repeats 0F twice. Masking is 0 and no
    // mask row follows, so the pixels are the same as in the masked picture.
    vctest::WriteFile(dir_.file("far.iff"), far);
    const LoadedIlbm size = LoadIlbm(dir_.file("far.iff"), nullptr, -1, 0, true);
    EXPECT_EQ(size.result, 0);
    EXPECT_EQ(size.width, 8);
    EXPECT_EQ(size.height, 2);
    EXPECT_EQ(LoadIlbm(dir_.file("far.iff")).pixels, both);
}

TEST_F(IlbmCodecTest, PensAndCallerPalettes) {
    const std::vector<uint32_t> colors = {0x102030, 0x405060};
    // One plane: pixels 0 1 0 1 0 1 0 1.
    std::vector<uint32_t> values;
    for (int i = 0; i < 8; ++i) values.push_back(uint32_t(i & 1));
    // Builds an 8 x 1 picture that varies only in planes, masking and transparent index. The pixel
    // values are 0 and 1 and the CMAP has two colours, so with two planes the second plane is all
    // zero.
    auto file = [&](int planes, int masking, int transparent) {
        std::vector<uint32_t> v = values;
        return vctest::IlbmForm({vctest::IlbmBmhd(8, 1, planes, masking, 0, transparent), vctest::IlbmCmap(colors),
                                 vctest::IlbmRawBody(v, 8, 1, planes)});
    };
    // The colour the loader puts in the transparent register when no pen is given. It differs from
    // both CMAP colours, so it cannot be confused with an ordinary pixel.
    const uint32_t spare = 0xA8A8A8;
    struct Case {
        const char* name;
        std::string file;
        int32_t pen, mode;
        int32_t transparent;
        uint32_t even, odd;  // the two pixel colours
    };
    // In the second case index 0 is transparent and keeps 0x102030, while register 1 takes the pen
    // 0xABCDEF. In the third, index 1 is transparent, so the odd pixels turn into the spare
    // colour, which is also what `transparent` reports. Indexes 256 and 65535 lie past the 256
    // registers: nothing is replaced and -1 comes back, even with a pen given.
    const Case cases[] = {
        {"no pen asked", file(1, 0, 0), -1, 0, -1, 0x102030, 0x405060},
        {"one plane: the other pen takes the colour", file(1, 0, 0), 0xABCDEF, 1, 0x102030, 0x102030, 0xABCDEF},
        {"one plane, mode 2: a spare colour", file(1, 0, 1), -1, 2, int32_t(spare), 0x102030, spare},
        {"masking 2, mode 1", file(2, 2, 0), -1, 1, int32_t(spare), spare, 0x405060},
        {"pen 256 is no pen", file(2, 2, 256), -1, 1, -1, 0x102030, 0x405060},
        {"pen 65535 is no pen", file(1, 0, 65535), 0xABCDEF, 1, -1, 0x102030, 0x405060},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("pen.iff");
        vctest::WriteFile(path, c.file);
        const LoadedIlbm l = LoadIlbm(path, nullptr, c.pen, c.mode);
        ASSERT_EQ(l.result, 0);
        EXPECT_EQ(l.transparent, c.transparent);
        EXPECT_EQ(l.pixels[0], c.even);
        EXPECT_EQ(l.pixels[1], c.odd);
        ASSERT_EQ(l.palette.size(), 256u);
        // The palette copy shows the registers after the pen was applied, not the CMAP as stored:
        // with masking 2 its entry 0 is the spare colour.
        EXPECT_EQ(l.palette[0], c.even);
    }
    // A caller palette keeps its entries before its first -1.
    std::vector<uint32_t> caller(256, 0xFFFFFFFF);
    caller[0] = 0x777777;
    vctest::WriteFile(dir_.file("pen.iff"), file(1, 0, 0));
    const LoadedIlbm l = LoadIlbm(dir_.file("pen.iff"), caller.data(), -1, 1);
    // Entry 0 comes from the caller. Entry 1 is already -1, so register 1 falls back to the CMAP's
    // 0x405060.
    EXPECT_EQ(l.pixels[0], 0x777777u);
    EXPECT_EQ(l.pixels[1], 0x405060u);
    EXPECT_EQ(l.transparent, -1);
}

TEST_F(IlbmCodecTest, PaletteCopyIsLeftOutWhenMemoryRunsOut) {
    const std::vector<uint32_t> colors = {0x102030, 0x405060};
    vctest::WriteFile(dir_.file("p.iff"),
                      vctest::IlbmForm({vctest::IlbmBmhd(8, 1, 1, 0, 0, 0), vctest::IlbmCmap(colors),
                                        vctest::IlbmRawBody({0, 1, 0, 1, 0, 1, 0, 1}, 8, 1, 1)}));
    const std::vector<uint32_t> pixels = {0x102030, 0x405060, 0x102030, 0x405060,
                                          0x102030, 0x405060, 0x102030, 0x405060};
    // Every allocation of the load refused in turn: a block the picture
    // needs fails it (ERR_READFILE when it is the file's stream); the
    // palette copy alone is left out.
    bool withoutPalette = false;
    // The loop has no upper bound. It ends at the first n for which the load succeeds with its
    // palette copy, which is when n is beyond the last allocation the load makes.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        FailHostAllocationAt(n);
        const LoadedIlbm l = LoadIlbm(dir_.file("p.iff"));
        // Switched off before the result is examined, so the refusal stays confined to the load.
        FailHostAllocationAt(0);
        if (l.result != 0) {
            EXPECT_TRUE(l.result == ERR_MEM || l.result == ERR_READFILE) << l.result;
            EXPECT_TRUE(l.pixels.empty());
            continue;
        }
        EXPECT_EQ(l.pixels, pixels);
        if (!l.palette.empty()) {
            EXPECT_EQ(l.palette[1], 0x405060u);
            break;
        }
        // The picture arrived whole but without its palette copy. This must happen for at least
        // one n; otherwise a loader that failed outright for want of the copy would pass
        // unnoticed.
        withoutPalette = true;
    }
    EXPECT_TRUE(withoutPalette);
}

TEST_F(IlbmCodecTest, SavedPicturesReadBackThroughIlbmtoppm) {
    struct Case {
        const char* name;
        int32_t width, height;
    };
    const Case cases[] = {{"1 x 1", 1, 1}, {"odd sizes", 37, 5}, {"long runs", 300, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> argb;
        // In the 300-pixel picture the colour changes once, at pixel 200 of the first row, so the
        // plane rows are mostly long runs. The other pictures multiply the index with 32-bit
        // wrap-around, which gives varied colours. Top bytes are often nonzero, to show that they
        // are not saved.
        for (int32_t i = 0; i < c.width * c.height; ++i)
            argb.push_back(c.width > 100 ? (i < 200 ? 0x8012FF34u : 0x00000001u) : uint32_t(i) * 0x0A1B2C3Du);
        const std::string path = dir_.file("saved.iff"), back = dir_.file("saved.ppm");
        ASSERT_EQ(SaveIlbmImage(path.c_str(), argb.data(), c.width, c.height), 0);
        const std::string bytes = vctest::ReadFile(path);
        // Each char goes through uint8_t first; where char is signed, a byte of 0x80 or more would
        // otherwise spread ones over the higher bits.
        auto be32 = [&](size_t at) {
            return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
                   uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
        };
        // The length of the BODY chunk: 12 bytes of FORM header and 28 of BMHD chunk put BODY at
        // 40 and its length at 44. The FORM size leaves out its own first 8 bytes but counts the
        // pad byte of an odd body. For 1 x 1 the body is 48, the FORM size 88 and the file 96
        // bytes.
        const uint32_t body = be32(44);
        EXPECT_EQ(be32(4), body + 40 + (body & 1));
        EXPECT_EQ(bytes.size(), 48 + body + (body & 1));
        // rowBytes 2: each plane row packs to 2 bytes (a run of 2).
        if (c.width == 1) {
            EXPECT_EQ(body, 24u * 2u);
        }
        Netpbm({"ilbmtoppm"}, path, back);
        std::vector<uint32_t> rgb = argb;
        for (uint32_t& p : rgb) p &= 0xFFFFFF;
        EXPECT_EQ(vctest::PilPixels(back), rgb);
        EXPECT_EQ(LoadIlbm(path).pixels, rgb);
    }
    // The null pixels are never reached: a width of 65536 does not fit BMHD's 16-bit field and is
    // refused first.
    vcErrorCode err = SaveIlbmImage(dir_.file("wide.iff").c_str(), nullptr, 65536, 1);
    EXPECT_EQ(err, ERR_WRONGUSAGE);
    const uint32_t one = 0xFFFFFF;
    // /dev/full can be opened but has no room for data, so the error comes from writing. The
    // missing directory below fails at the opening and gives a different code.
    EXPECT_EQ(SaveIlbmImage("/dev/full", &one, 1, 1), ERR_WRITE);
    ResetErrorState();
    EXPECT_EQ(SaveIlbmImage(dir_.file("no/dir.iff").c_str(), &one, 1, 1), ERR_WRITEFILE);
}

}  // namespace
