// Saving ARGB arrays: BMP bytes as written, PNG and JPEG decoded back with
// libpng and libjpeg, image-saver plugins and their requests, and a failed
// save that leaves the old file as it was.
#include "display/graphics/image_save.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "core/abi/vcplugin.h"
#include "core/runtime/memory.h"
#include "core/runtime/plugin_list.h"
#include "core/streams/file_stream.h"
#include "display/graphics/graphics_fixture.h"
#include "media/codecs/jpeg_codec.h"
#include "media/codecs/png_codec.h"

namespace graphicstest {
namespace {

using ImageSaveTest = GraphicsTest;

// Joins four bytes, lowest first, so 46 00 00 00 reads as 70. Each char goes through uint8_t
// because a signed char of 0x80 or more would spread its sign into the higher bytes. The string
// must reach at least to at + 3.
uint32_t LE32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// Two pixels take 6 bytes, padded to 8 a row. Two rows make 16, and with the 54 header bytes the
// file is 70 bytes, 0x46 in the size field.
TEST_F(ImageSaveTest, BmpOfTwoByTwoIsSeventyBytesBottomRowFirst) {
    const uint32_t argb[4] = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0};
    // Alpha is asked for here, yet the expected file has 24 bits a pixel: 0x80405060 comes out as
    // 60 50 40 and its alpha is dropped.
    ASSERT_EQ(SaveImageFile(IMAGEKIND_BMP, argb, 2, 2, Path("a.bmp").c_str(), -1, 1, 90, 256, 0), 0);
    // The explicit lengths are needed because the literals hold zero bytes, at which a plain C
    // string would end. The 24 zeros fill the rest of the info header after the bit count.
    const std::string expected = std::string("BM") +
                                 std::string("\x46\0\0\0" "\0\0\0\0" "\x36\0\0\0" "\x28\0\0\0", 16) +
                                 std::string("\x02\0\0\0" "\x02\0\0\0" "\x01\0" "\x18\0", 12) + std::string(24, '\0') +
                                 // last image row first, B G R per pixel, two padding bytes
                                 std::string("\x90\x80\x70\xC0\xB0\xA0\0\0", 8) +
                                 std::string("\x30\x20\x10\x60\x50\x40\0\0", 8);
    EXPECT_EQ(ReadFileBytes(Path("a.bmp")), expected);
}

TEST_F(ImageSaveTest, BmpRowsArePaddedToFourBytes) {
    struct Case {
        int32_t width;
        uint32_t rowBytes;
    };
    // A row is width * 3 rounded up to a multiple of 4. Width 5 needs 15 bytes and gets 16, while
    // width 4 needs exactly 12 and gets no padding.
    for (const Case c : {Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{4, 12}, Case{5, 16}}) {
        // White pixels make every colour byte 0xFF, so a zero padding byte cannot be mistaken for
        // picture data.
        std::vector<uint32_t> argb(size_t(c.width) * 3, 0xFFFFFFFF);
        ASSERT_EQ(SaveImageFile(IMAGEKIND_BMP, argb.data(), c.width, 3, Path("r.bmp").c_str(), -1, 0, 90, 256, 0), 0);
        const std::string bytes = ReadFileBytes(Path("r.bmp"));
        EXPECT_EQ(bytes.size(), c.rowBytes * 3 + 54) << c.width;
        // Offset 2 of a BMP holds the file size, which has to agree with the bytes really written.
        EXPECT_EQ(LE32(bytes, 2), c.rowBytes * 3 + 54) << c.width;
        // Padding is zero, pixels are white.
        EXPECT_EQ(uint8_t(bytes[54 + size_t(c.width) * 3 - 1]), 0xFF) << c.width;
        // Looks at the padding of the first stored row only. For width 4 the loop has nothing to
        // check.
        for (uint32_t i = uint32_t(c.width) * 3; i < c.rowBytes; ++i) EXPECT_EQ(bytes[54 + i], '\0') << c.width;
    }
}

TEST_F(ImageSaveTest, PngReadsBackWithAndWithoutAlpha) {
    // The third pixel is fully transparent but has a colour, so a save that multiplied by alpha or
    // cleared hidden colours would be noticed.
    const uint32_t argb[6] = {0xFF112233, 0x80445566, 0x00778899, 0x01AABBCC, 0xFEDDEEFF, 0x7F000000};
    for (int alpha : {1, 0}) {
        const std::string path = Path("p.png");
        ASSERT_EQ(SaveImageFile(IMAGEKIND_PNG, argb, 3, 2, path.c_str(), -1, alpha, 90, 256, 0), 0);
        vcFileStream* stream = OpenFileStream(path.c_str(), FILESTREAM_READ, nullptr);
        ASSERT_NE(stream, nullptr);
        int32_t w = 0, h = 0, hasAlpha = 0;
        uint32_t* pixels = nullptr;
        // Starts as an error, so the check for 0 passes only if the loader stored its result.
        vcErrorCode err = 1;
        LoadPngImage(stream, 0, &w, &h, &pixels, &hasAlpha, &err);
        CloseFileStream(stream);
        ASSERT_EQ(err, 0);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(hasAlpha, alpha);
        // Without alpha the loader gives a top byte of 0, not 0xFF: 0xFF112233 reads back as
        // 0x00112233.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(pixels[i], alpha ? argb[i] : argb[i] & 0xFFFFFF) << i;
        // The loader hands the pixel array over to its caller, who frees it.
        FreeHostMem(pixels);
    }
}

// libjpeg's own reading of a file: RGB bytes, rows top to bottom.
std::vector<uint8_t> DecodeJpeg(const std::string& bytes, int* width, int* height) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager must be in place before the decompressor is created, since creating it can
    // already report an error. The standard manager ends the process on a fatal one.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from this memory without copying it, so the string has to live until
    // decoding is done.
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // Reading the header picks a default output colour space, so this choice has to come after it
    // and before decompression starts.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    *width = int(cinfo.output_width);
    *height = int(cinfo.output_height);
    // The output size is settled by the start call, so the buffer can be sized only now.
    std::vector<uint8_t> rgb(size_t(*width) * *height * 3);
    // Each read moves output_scanline on by the rows delivered, which both ends the loop and
    // places the next row. All rows must be read before the finish call.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb.data() + size_t(cinfo.output_scanline) * *width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rgb;
}

TEST_F(ImageSaveTest, JpegDecodesBackToTheColours) {
    // Four 8 x 8 blocks of flat colour survive the encoder nearly unchanged.
    const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080};
    std::vector<uint32_t> argb(16 * 16);
    // Block numbers run left to right, then down: pixel (9, 2) lies in block 0 * 2 + 1 and is
    // green.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) argb[size_t(y) * 16 + x] = colours[(y / 8) * 2 + x / 8];
    ASSERT_EQ(SaveImageFile(IMAGEKIND_JPEG, argb.data(), 16, 16, Path("j.jpg").c_str(), -1, 0, 95, 256, 0), 0);
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = DecodeJpeg(ReadFileBytes(Path("j.jpg")), &w, &h);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 16);
    for (int block = 0; block < 4; ++block) {
        // Samples pixel (3, 3) of each block, away from the edges where colours may bleed. For
        // block 3 that is pixel (11, 11), index 128 + 8 + 51 = 187, byte 561.
        const size_t at = (size_t(block / 2) * 8 * 16 + size_t(block % 2) * 8 + 3 * 16 + 3) * 3;
        const uint32_t c = colours[block];
        // JPEG is lossy even at quality 95, so each channel may be off by up to 6.
        EXPECT_NEAR(rgb[at], (c >> 16) & 0xFF, 6) << block;
        EXPECT_NEAR(rgb[at + 1], (c >> 8) & 0xFF, 6) << block;
        EXPECT_NEAR(rgb[at + 2], c & 0xFF, 6) << block;
    }
}

TEST_F(ImageSaveTest, JpegWriterTakesBothByteOrdersAlike) {
    // The same colours as A, R, G, B bytes and as B, G, R, A bytes.
    std::vector<uint8_t> argbBytes, bgraBytes;
    for (int i = 0; i < 5 * 3; ++i) {
        // With i up to 14 no channel wraps: red ends at 238, green at 129 and blue at 70. The
        // three run differently, so swapped channels would change the picture.
        const uint8_t r = uint8_t(i * 17), g = uint8_t(255 - i * 9), b = uint8_t(i * 5);
        argbBytes.insert(argbBytes.end(), {0xFF, r, g, b});
        bgraBytes.insert(bgraBytes.end(), {b, g, r, 0xFF});
    }
    std::string out[2];
    for (int order : {0, 1}) {
        // Zeroed first, so the fields not set below have a defined value when the writer reads
        // them.
        vcJpegSaveParams p{};
        p.pixels = order ? bgraBytes.data() : argbBytes.data();
        p.bytesPerRow = 5 * 4;
        p.width = 5;
        p.height = 3;
        p.quality = 100;
        p.byteOrder = uint32_t(order);
        SaveJpegImage(&p);
        ASSERT_EQ(p.result, 0);
        // The bytes are copied out before the buffer behind them is released.
        out[order].assign(reinterpret_cast<char*>(p.data), p.size);
        FreeJpegBuffer(p.buffer);
    }
    EXPECT_EQ(out[0], out[1]);
    // A tiny picture at full quality is larger than three bytes a pixel.
    EXPECT_GT(out[0].size(), size_t(5 * 3 * 3));
}

TEST_F(ImageSaveTest, UnservedFormatsFailAndLeaveTheOldFile) {
    const uint32_t argb[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    struct Case {
        int32_t format;
        vcErrorCode expected;
    };
    const Case cases[] = {
        {IMAGEKIND_TIFF, ERR_UNKNOWNIMGOUT},  // no saver lists it
        {99, ERR_UNKNOWNIMGOUT},
    };
    const std::string path = Path("old.bmp");
    for (const Case& c : cases) {
        // Written anew for each case, so damage done by one format cannot hide in the next.
        WriteFileBytes(path, "old contents");
        EXPECT_EQ(SaveImageFile(c.format, argb, 2, 2, path.c_str(), -1, 0, 90, 256, 0), c.expected) << c.format;
        EXPECT_EQ(ReadFileBytes(path), "old contents") << c.format;
        // The one file counted is the old one, so a temporary left behind would make it two.
        EXPECT_EQ(FileCount(), 1) << c.format;
    }
}

TEST_F(ImageSaveTest, SaveFailingAnywhereLeavesTheOldFileAndNoTemporary) {
    // Each allocation of the save fails in turn until the save gets through.
    const uint32_t argb[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    const std::string path = Path("old.img");
    for (int32_t format : {IMAGEKIND_BMP, IMAGEKIND_PNG, IMAGEKIND_JPEG, IMAGEKIND_GIF, IMAGEKIND_ILBM}) {
        int failures = 0;
        // There is no upper bound on n: the loop ends when n passes the last allocation the save
        // makes, so that nothing fails and err is 0.
        for (int n = 1;; ++n) {
            WriteFileBytes(path, "old contents");
            // Armed only after the old file is written and switched off right after the save, so
            // the failure can hit nothing but the save itself.
            FailHostAllocationAt(n);
            const vcErrorCode err = SaveImageFile(format, argb, 2, 2, path.c_str(), -1, 0, 90, 256, 0);
            FailHostAllocationAt(0);
            // Holds for the successful round too, where the new image must take the old file's
            // place and not stand beside it.
            EXPECT_EQ(FileCount(), 1) << format << " at " << n;
            if (!err) break;
            ++failures;
            EXPECT_EQ(ReadFileBytes(path), "old contents") << format << " at " << n;
        }
        // Guards against an empty test: a format whose first save got through would never have met
        // a failing allocation.
        EXPECT_GT(failures, 0) << format;
        EXPECT_NE(ReadFileBytes(path), "old contents") << format;
    }
}

TEST_F(ImageSaveTest, UnwritableDirectoryGivesWriteFileWithTheName) {
    const uint32_t argb[1] = {0};
    const std::string path = Path("missing/x.bmp");
    for (int32_t format : {IMAGEKIND_BMP, IMAGEKIND_PNG, IMAGEKIND_JPEG}) {
        EXPECT_EQ(SaveImageFile(format, argb, 1, 1, path.c_str(), -1, 0, 90, 256, 0), ERR_WRITEFILE) << format;
        // The message has to carry the path the caller gave, not the name of some temporary file.
        EXPECT_NE(Message(ERR_WRITEFILE).find(path), std::string::npos) << format;
    }
}

TEST_F(ImageSaveTest, SavedFileGetsTheModeOfAnOrdinaryNewFileOrOfTheOldOne) {
    const uint32_t argb[1] = {0};
    // The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process.
    const mode_t mask = umask(0);
    umask(mask);
    const std::string fresh = Path("new.bmp"), kept = Path("kept.bmp");
    ASSERT_EQ(SaveImageFile(IMAGEKIND_BMP, argb, 1, 1, fresh.c_str(), -1, 0, 90, 256, 0), 0);
    WriteFileBytes(kept, "x");
    // Mode 0640 differs from what a usual mask of 022 gives a new file, 0644, so a save that did
    // not carry the old mode over would show.
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    ASSERT_EQ(SaveImageFile(IMAGEKIND_BMP, argb, 1, 1, kept.c_str(), -1, 0, 90, 256, 0), 0);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // One pixel takes 3 bytes padded to 4, and 54 + 4 = 58. This shows that the file really was
    // replaced and not just left with its mode.
    EXPECT_EQ(ReadFileBytes(kept).size(), 58u);
}

// An image-saver plugin made in the process: one format entry, its
// requests recorded.
struct SaverPlugin {
    // The records are static because Save is called through a plain function pointer with no
    // object to reach. All instances share them, so only one should live at a time.
    static inline std::vector<vcImageSaveRequest> requests;
    static inline std::vector<std::vector<uint32_t>> pixels;  // true colour words or index bytes widened
    static inline int32_t answer = 1;
    // Copies the pixels during the call, so the tests never follow the recorded request's pixel
    // pointer afterwards. It reads width * height elements without row gaps, bytes in palette mode
    // and 32-bit words otherwise. A zero answer reports failure and writes no file.
    static int32_t Save(const char* path, vcImageSaveRequest* r) {
        requests.push_back(*r);
        std::vector<uint32_t> copy;
        for (int i = 0; i < r->width * r->height; ++i)
            copy.push_back(r->paletteMode ? static_cast<uint8_t*>(r->pixels)[i]
                                          : static_cast<uint32_t*>(r->pixels)[i]);
        pixels.push_back(copy);
        if (answer) WriteFileBytes(path, "plugin output");
        return answer;
    }
    // Fills in the plugin and clears the shared records before registering it. The list is given
    // the address of info, which in turn points at formats, so the object must stay where it is
    // until the destructor takes it off the list.
    explicit SaverPlugin(uint32_t flags) {
        formats[0] = {flags, IMAGEKIND_TIFF, "tiff"};
        info.capabilities = PLUGINCAPS_SAVEIMAGE;
        info.moduleName = "testsaver.vcp";
        info.saveImageFormats = formats;
        info.saveImageEntries[1] = reinterpret_cast<void*>(Save);
        requests.clear();
        pixels.clear();
        answer = 1;
        AddLoadedPlugin(&info);
    }
    ~SaverPlugin() { RemoveLoadedPlugin(&info); }
    vcSaverFormat formats[2] = {};
    vcPluginInfo info{};
};

TEST_F(ImageSaveTest, TrueColourSaverGetsTheArrayAndTheAlphaFlag) {
    const uint32_t argb[2] = {0x80FF0000, 0xFF00FF00};
    struct Case {
        uint32_t entryFlags;
        int hasAlpha;
        uint32_t requestFlags;
    };
    // The request carries the alpha flag only if the saver's entry supports alpha and the caller
    // asks for it. Either one alone gives 0.
    for (const Case c : {Case{SAVERFORMAT_TRUECOLOR | SAVERFORMAT_ALPHA, 1, SAVEREQUEST_ALPHA},
                         Case{SAVERFORMAT_TRUECOLOR, 1, 0}, Case{SAVERFORMAT_TRUECOLOR | SAVERFORMAT_ALPHA, 0, 0}}) {
        // Built anew for each case, which empties the records, so exactly one request is expected
        // below.
        SaverPlugin saver(c.entryFlags);
        ASSERT_EQ(SaveImageFile(IMAGEKIND_TIFF, argb, 2, 1, Path("t.tif").c_str(), -1, c.hasAlpha, 77, 256, 0), 0);
        ASSERT_EQ(saver.requests.size(), 1u);
        const vcImageSaveRequest& r = saver.requests[0];
        EXPECT_EQ(r.palette, nullptr);
        EXPECT_EQ(r.width, 2);
        EXPECT_EQ(r.height, 1);
        EXPECT_EQ(r.bytesPerRow, 8);
        EXPECT_EQ(r.paletteMode, 0);
        EXPECT_EQ(r.quality, 77);
        // The 256 colours passed to the save do not reach a true colour saver, whose request has
        // no palette and a count of 0.
        EXPECT_EQ(r.colorCount, 0);
        EXPECT_EQ(r.transparentIndex, -1);
        EXPECT_EQ(r.flags, c.requestFlags);
        EXPECT_EQ(r.format, uint32_t(IMAGEKIND_TIFF));
        // The words arrive with their alpha bytes even when the flag is off, so a saver must go by
        // the flag and not by the pixels.
        EXPECT_EQ(saver.pixels[0], std::vector<uint32_t>(argb, argb + 2));
        EXPECT_EQ(ReadFileBytes(Path("t.tif")), "plugin output");
    }
}

TEST_F(ImageSaveTest, PaletteSaverGetsIndicesAndTheTransparentEntry) {
    const uint32_t argb[4] = {0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF};
    // With no true colour flag in its entry, the saver is given palette indices instead.
    SaverPlugin saver(0);
    // Blue, 0x0000FF, is named as the transparent colour, so the request has to point at the
    // palette entry that blue pixels use.
    ASSERT_EQ(SaveImageFile(IMAGEKIND_TIFF, argb, 4, 1, Path("t.tif").c_str(), 0x0000FF, 0, 90, 16, 0), 0);
    ASSERT_EQ(saver.requests.size(), 1u);
    const vcImageSaveRequest& r = saver.requests[0];
    EXPECT_EQ(r.paletteMode, 1);
    EXPECT_EQ(r.bytesPerRow, 4);
    // Only a lower bound, since the palette may hold more entries than the two colours in the
    // picture.
    EXPECT_GE(r.colorCount, 2);
    EXPECT_EQ(r.flags, SAVEREQUEST_TRANSPARENT);
    const std::vector<uint32_t>& idx = saver.pixels[0];
    EXPECT_EQ(idx[0], idx[2]);
    EXPECT_EQ(idx[1], idx[3]);
    EXPECT_EQ(int32_t(idx[1]), r.transparentIndex);
    EXPECT_NE(idx[0], idx[1]);
}

TEST_F(ImageSaveTest, SaverThatFailsGivesSaveImageAndKeepsTheOldFile) {
    const uint32_t argb[1] = {0};
    SaverPlugin saver(SAVERFORMAT_TRUECOLOR);
    // Must follow the constructor, which sets the answer back to 1.
    SaverPlugin::answer = 0;
    WriteFileBytes(Path("t.tif"), "old");
    EXPECT_EQ(SaveImageFile(IMAGEKIND_TIFF, argb, 1, 1, Path("t.tif").c_str(), -1, 0, 90, 256, 0), ERR_SAVEIMAGE);
    EXPECT_EQ(ReadFileBytes(Path("t.tif")), "old");
    EXPECT_EQ(FileCount(), 1);
}

TEST_F(ImageSaveTest, SaveOptionsFromANumberOrATable) {
    struct Result {
        int32_t quality, colors, dither;
    };
    auto read = [&](const std::vector<Arg>& args) {
        // Starts from the values the tests expect for options not given, so a field that was left
        // alone can be told from one that was read.
        Result r{90, 256, 0};
        // The options are read inside a native function because they come from the arguments on
        // its own stack. Index 2 is the argument after the file name.
        Kept f = Native([&](vcState* L1) {
            ReadImageSaveOptions(L1, 2, &r.quality, &r.colors, &r.dither);
            return 0;
        });
        // Calling order matters: the stack is emptied, the function is fetched by its registry
        // reference, and then the arguments are pushed from first to last.
        SetStackTop(L, 0);
        GetTableIndexRaw(L, VM_REGISTRYINDEX, f.ref);
        for (const Arg& a : args) PushArg(a);
        EXPECT_EQ(ProtectedCall(L, int(args.size()), 0, 0), 0);
        return r;
    };
    const Result none = read({"file"});
    EXPECT_EQ(none.quality, 90);
    // A bare number sets the quality alone, while a table, as below, changes only the options it
    // names.
    const Result number = read({"file", 40});
    EXPECT_EQ(number.quality, 40);
    EXPECT_EQ(number.colors, 256);
    EXPECT_EQ(number.dither, 0);
    const Result table = read({"file", Options({{"colors", 16}, {"dither", 1}})});
    EXPECT_EQ(table.quality, 90);
    EXPECT_EQ(table.colors, 16);
    EXPECT_EQ(table.dither, 1);
}

}  // namespace
}  // namespace graphicstest
