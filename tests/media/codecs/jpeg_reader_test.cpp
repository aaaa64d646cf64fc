// JPEG files read through libjpeg: Exif orientations, greyscale, Adobe and
// plain CMYK, files cut short, memory blocks; PIL makes the files and
// tells the pixels.
#include <gtest/gtest.h>

#include <vector>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "media/codecs/image_loader.h"
#include "media/codecs/jpeg_codec.h"
#include "media/codecs/loaded_image.h"
#include "support/paths.h"
#include "support/pil_images.h"

namespace {

using codectest::Load;
using codectest::Loaded;

// A 4 x 2 picture of distinct colours saved with an Exif orientation, and
// PIL's own upright version of it as a PNG.
const char* kOriented =
    "from PIL import ImageOps\n"
    "im = Image.new('RGB', (4, 2)); im.putdata([(0,0,0),(255,0,0),(0,255,0),(0,0,255),"
    "(255,255,0),(0,255,255),(255,0,255),(255,255,255)])\n"
    "im = im.resize((32, 16), Image.NEAREST)\n"
    "exif = Image.Exif(); exif.endian = sys.argv[4] == 'big' and '>' or '<'; exif[0x0112] = int(sys.argv[3])\n"
    "im.save(sys.argv[1], quality=100, subsampling=0, exif=exif.tobytes())\n"
    "ImageOps.exif_transpose(Image.open(sys.argv[1])).save(sys.argv[2])\n";

class JpegReaderTest : public ::testing::Test {
protected:
    vctest::TempDir dir_;
};

TEST_F(JpegReaderTest, ExifOrientationsTurnThePicture) {
    // All eight Exif orientations, each with the Exif data in both byte orders, since the reader
    // has to follow the order the segment states.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const char* order : {"little", "big"}) {
            SCOPED_TRACE(std::to_string(orientation) + " " + order);
            // The names are reused in each round, so both files must be written again before they
            // are loaded.
            const std::string jpg = dir_.file("o.jpg"), png = dir_.file("o.png");
            // The arguments arrive in the script as sys.argv[1] to [4]: the JPEG, the upright PNG,
            // the orientation and the byte order.
            vctest::RunPil(kOriented, {jpg, png, std::to_string(orientation), order});
            const Loaded size = Load(jpg, true);
            const Loaded l = Load(jpg);
            ASSERT_EQ(l.result, 0);
            EXPECT_EQ(l.kind, uint32_t(IMAGEKIND_JPEG));
            // Orientations 5 to 8 swap the axes, so the stored 32 x 16 comes out as 16 x 32. The
            // size-only load has to report the turned size too, or a caller would reserve the
            // wrong shape.
            const bool turned = orientation >= 5;
            EXPECT_EQ(l.width, turned ? 16 : 32);
            EXPECT_EQ(l.height, turned ? 32 : 16);
            EXPECT_EQ(size.result, 0);
            EXPECT_EQ(size.width, l.width);
            EXPECT_EQ(size.height, l.height);
            // An exact comparison: the PNG holds what PIL decoded from this same JPEG, so the loss
            // of compression is already in both sides.
            EXPECT_EQ(l.pixels, vctest::PilPixels(png));
        }
    }
}

TEST_F(JpegReaderTest, OrientationSixPutsTheFirstColumnBottomToTopOnTop) {
    // One pixel per block: each 8 x 8 block is one flat colour.
    const std::string jpg = dir_.file("o6.jpg"), png = dir_.file("o6.png");
    vctest::RunPil(kOriented, {jpg, png, "6", "little"});
    const Loaded l = Load(jpg);
    ASSERT_EQ(l.result, 0);
    // The checks below take pixels 0 and 15 as the two ends of the top row, which holds only at
    // width 16.
    ASSERT_EQ(l.width, 16);
    // Source column 0 is black (row 0) over yellow (row 1): read bottom to
    // top it gives yellow, then black.
    auto near = [](uint32_t p, uint32_t want) {
        // Compares the three colour bytes and ignores the top one. The casts to int come before
        // the subtraction, as an unsigned difference would wrap instead of going negative.
        for (int s = 0; s < 24; s += 8) {
            const int d = int(p >> s & 255) - int(want >> s & 255);
            if (d > 3 || d < -3) return false;
        }
        return true;
    };
    EXPECT_TRUE(near(l.pixels[0], 0xFFFF00)) << std::hex << l.pixels[0];
    EXPECT_TRUE(near(l.pixels[15], 0x000000)) << std::hex << l.pixels[15];
}

TEST_F(JpegReaderTest, GreyAndCmykComeOutAsRgb) {
    const std::string grey = dir_.file("grey.jpg");
    vctest::RunPil("im = Image.linear_gradient('L').resize((24, 16)); im.save(sys.argv[1])", {grey});
    const Loaded g = Load(grey);
    ASSERT_EQ(g.result, 0);
    EXPECT_EQ(g.pixels, vctest::PilPixels(grey));
    // PIL agreeing is not enough to show grey: this also requires red, green and blue to be equal
    // in each pixel.
    for (uint32_t p : g.pixels) EXPECT_TRUE((p & 255) == (p >> 8 & 255) && (p & 255) == (p >> 16 & 255));
    // The same ink once as an Adobe file (stored inverted) and once plain.
    const std::string adobe = dir_.file("adobe.jpg"), plain = dir_.file("plain.jpg");
    // PIL inverts CMYK when it saves a JPEG, so inverting first makes the second file store the
    // ink values as they are. The script then cuts out the Adobe segment (FF EE); its length
    // counts its own two bytes but not the marker, hence at + 2 + size.
    vctest::RunPil(
        "from PIL import ImageChops\n"
        "im = Image.new('CMYK', (8, 8), (40, 120, 200, 30))\n"
        "im.save(sys.argv[1], quality=100)\n"
        "ImageChops.invert(im).save(sys.argv[2] + '.tmp', 'JPEG', quality=100)\n"
        "data = open(sys.argv[2] + '.tmp', 'rb').read(); at = data.index(b'\\xff\\xee')\n"
        "size = data[at + 2] * 256 + data[at + 3]\n"
        "open(sys.argv[2], 'wb').write(data[:at] + data[at + 2 + size:])\n",
        {adobe, plain});
    const Loaded a = Load(adobe), p = Load(plain);
    ASSERT_EQ(a.result, 0);
    ASSERT_EQ(p.result, 0);
    // Black scales each channel: ink 40, 120, 200 with black 30 leaves 215, 135, 55, times 225 /
    // 255 and rounded down, which is 189, 119, 48 or 0xBD7730.
    const uint32_t k = 255 - 30;
    const uint32_t want = (255 - 40) * k / 255 << 16 | (255 - 120) * k / 255 << 8 | (255 - 200) * k / 255;
    // One flat colour at quality 100 is expected to survive exactly, so all 64 pixels are compared
    // without a tolerance.
    EXPECT_EQ(a.pixels, std::vector<uint32_t>(64, want));
    EXPECT_EQ(p.pixels, a.pixels);
}

TEST_F(JpegReaderTest, CutFilesStillDecodeEmptyOnesFail) {
    const std::string whole = dir_.file("whole.jpg");
    // Noise compresses badly, which keeps the picture data large beside the tables, so a cut at
    // three quarters falls inside it.
    vctest::RunPil("Image.effect_noise((64, 64), 60).convert('RGB').save(sys.argv[1])", {whole});
    const std::string bytes = vctest::ReadFile(whole);
    // Well past the tables, inside the picture data.
    vctest::WriteFile(dir_.file("cut.jpg"), bytes.substr(0, bytes.size() * 3 / 4));
    // The load reports success and the full 64 x 64 size even though the last quarter of the file
    // is gone.
    const Loaded cut = Load(dir_.file("cut.jpg"));
    EXPECT_EQ(cut.result, 0);
    EXPECT_EQ(cut.pixels.size(), 64u * 64u);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Markers that declare 64 KB and end with the file: the skip runs past
    // the end to the same end of image whatever length remains.
    const Case bad[] = {{"empty", ""},
                        {"marker only", "\xFF\xD8"},
                        {"no frame", std::string("\xFF\xD8\xFF\xD9", 4)},
                        {"64 KB marker cut short", std::string("\xFF\xD8\xFF\xE1\xFF\xFF\x45\x78", 8)},
                        {"64 KB - 1 marker cut short", std::string("\xFF\xD8\xFF\xE1\xFF\xFE\x45\x78", 8)}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("bad.jpg");
        vctest::WriteFile(path, c.bytes);
        // Clears what the previous case left, so the path found in messageBuffer must come from
        // this load.
        ResetErrorState();
        EXPECT_EQ(Load(path).result, ERR_LOADPICTURE2);
        EXPECT_EQ(std::string(GetErrorState()->messageBuffer), path);
        EXPECT_EQ(Load(path, true).result, ERR_LOADPICTURE2);
        // The same file goes straight to the JPEG reader, without the loader's choice of format in
        // front of it. The output pointer has to stay null on failure, so there is nothing to
        // free.
        vcFileStream* stream = OpenFileStream(path.c_str(), FILESTREAM_READ, nullptr);
        uint32_t* pixels = nullptr;
        int32_t w = 0, h = 0;
        EXPECT_EQ(LoadJpegImage(stream, nullptr, 0, 0, 0, &w, &h, &pixels), ERR_LOADPICTURE2);
        EXPECT_EQ(pixels, nullptr);
        CloseFileStream(stream);
    }
}

TEST_F(JpegReaderTest, AMemoryBlockReadsLikeTheFile) {
    const std::string path = dir_.file("m.jpg");
    vctest::RunPil("Image.linear_gradient('L').convert('RGB').resize((40, 24)).save(sys.argv[1])", {path});
    const std::string bytes = vctest::ReadFile(path);
    uint32_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    // A null stream makes the reader take the block and its length. The 6 is the orientation given
    // by the caller: the file is 40 x 24 and comes out as 24 x 40 although the script asks for no
    // Exif data.
    ASSERT_EQ(LoadJpegImage(nullptr, bytes.data(), bytes.size(), 0, 6, &w, &h, &pixels), 0);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 40);
    vcFileStream* stream = OpenFileStream(path.c_str(), FILESTREAM_READ, nullptr);
    uint32_t* fromFile = nullptr;
    ASSERT_EQ(LoadJpegImage(stream, nullptr, 0, 0, 6, &w, &h, &fromFile), 0);
    CloseFileStream(stream);
    // Compares all 960 words of the two results, copied into vectors so that a mismatch prints the
    // values.
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 24 * 40), std::vector<uint32_t>(fromFile, fromFile + 24 * 40));
    // The reader hands its pixel buffers over to the caller, so each successful call needs its own
    // FreeHostMem.
    FreeHostMem(pixels);
    FreeHostMem(fromFile);
}

}  // namespace
