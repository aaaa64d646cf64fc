// Single frames of a stopped video into brushes, the dump of a video into
// numbered pictures and a WAVE file, and the pixel rows of the dump.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "libs/icon/png_words.h"
#include "media/video/video_grab.h"
#include "media/video/video_library_fixture.h"
#include "support/python.h"
#include "surface/color_convert.h"

namespace {

using videotest::ColorOf;
using videotest::VideoLibraryTest;
using vctest::Nil;

// Tests the script commands that grab single frames of a stopped video into brushes and dump a
// video to files, then checks the pixel row converter on its own. The commands run against the
// fixture's fake decoder, whose frame position and seek list show whether a grab decoded onwards
// or went back. That position carries over from one command to the next, so the order of calls
// within a test matters. Dumps are read back from disk through a PNG reader, raw bytes and
// Python's wave module.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class VideoGrabTest : public VideoLibraryTest {
protected:
    // A missing brush gives 0xDEADBEEF, which has a nonzero top byte and so can never equal a
    // colour masked to 24 bits: the comparison fails instead of a null brush being read.
    uint32_t BrushColor(int32_t number) {
        vcBrush* b = Brush(number);
        return b ? ReadMaskOrPixel(b->bitmap, 0, 0, 0) & 0xFFFFFF : 0xDEADBEEF;
    }
    size_t Seeks() {
        std::lock_guard<std::mutex> guard(decoder.lock);
        return decoder.seeks.size();
    }
};

TEST_F(VideoGrabTest, FramesByNumberAndByTimeIntoBrushes) {
    Ok("openvideo", {1, clip});
    // With nil in place of a brush number the brush comes back as light user data, so it is read
    // from the stack and not by number.
    ASSERT_EQ(Call("getvideoframe", {Nil{}, 1, 1}), 0);
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    const auto* first = static_cast<const vcBrush*>(GetUserData(L, 1));
    EXPECT_EQ(ReadMaskOrPixel(first->bitmap, 0, 0, 0) & 0xFFFFFF, ColorOf(0));
    EXPECT_EQ(first->width, 16);
    EXPECT_EQ(first->height, 8);
    struct Case {
        int32_t position, mode, count;
        uint32_t color;
        size_t next;      // the decoder's next frame afterwards
        bool rewound;     // the decoder went back first
    };
    // The rows depend on their order, since each starts where the one before left the decoder.
    // After frame 1 the next frame is 1, so position 3 only decodes onwards to 3; position 2 then
    // lies behind the decoder and needs a rewind.
    const Case cases[] = {
        {1, 0, 15, ColorOf(0), 1, false},  // the same frame again: nothing decoded
        {3, 0, 15, ColorOf(2), 3, false},
        {2, 0, 15, ColorOf(1), 2, true},   // an earlier frame
        {0, 1, 15, ColorOf(1), 2, true},   // at the start the second picture
        {400, 1, 1, ColorOf(3), 4, true},  // the second picture behind 400 ms
        {1, 0, 15, ColorOf(0), 1, true},   // counted from the start again
    };
    for (const Case& c : cases) {
        // Counted before the grab, so that only a seek made by this row shows as a rewind.
        const size_t seeks = Seeks();
        Ok("getvideoframe", {5, c.position, 1, c.mode, c.count});
        EXPECT_EQ(BrushColor(5), c.color) << c.position << " " << c.mode;
        EXPECT_EQ(decoder.next.load(), c.next) << c.position << " " << c.mode;
        EXPECT_EQ(Seeks() > seeks, c.rewound) << c.position << " " << c.mode;
    }
    // A start moves the decoder: the next grab starts over.
    Ok("playvideo", {1});
    EXPECT_EQ(Call("getvideoframe", {5, 1, 1}), ERR_FGRABVIDSTATE);
    Ok("pausevideo", {1});
    EXPECT_EQ(Call("getvideoframe", {5, 1, 1}), ERR_FGRABVIDSTATE);
    EXPECT_EQ(Call("dumpvideo", {1}), ERR_WRONGUSAGE);
    Ok("stopvideo", {1});
    Ok("getvideoframe", {5, 2, 1});
    EXPECT_EQ(BrushColor(5), ColorOf(1));
    EXPECT_EQ(decoder.livePackets.load(), 0);
}

TEST_F(VideoGrabTest, RefusedFrames) {
    Ok("openvideo", {1, clip});
    struct Case {
        int32_t position, mode;
        vcErrorCode error;
    };
    // Mode 0 counts frames from 1, so 0 and 5 fall outside the four frames of the clip; mode 1
    // takes milliseconds and reports a seek error instead.
    const Case cases[] = {
        {1, 2, ERR_WRONGUSAGE},   {0, 0, ERR_VIDEOFRAME},  {5, 0, ERR_VIDEOFRAME},
        {1000, 1, ERR_SEEKRANGE}, {-1, 1, ERR_SEEKRANGE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call("getvideoframe", {5, c.position, 1, c.mode}), c.error) << c.position << " " << c.mode;
    EXPECT_EQ(Call("getvideoframe", {5, 1, 9}), ERR_FINDVIDEO);
    // Only the grab by time is refused on a video that cannot seek; the grab by number at the end
    // of the test still works with the flag cleared.
    Video(1)->seekable = 0;
    EXPECT_EQ(Call("getvideoframe", {5, 0, 1, 1}), ERR_SEEKFORMAT);
    EXPECT_EQ(Brush(5), nullptr);
    // After a failed grab the frames are still there.
    Ok("getvideoframe", {5, 4, 1});
    EXPECT_EQ(BrushColor(5), ColorOf(3));
}

TEST_F(VideoGrabTest, YuvFramesAreConvertedAtTheSourceSize) {
    decoder.directRGB = false;
    decoder.frames[1].color = 0xEB;  // Y 235: white
    Ok("openvideo", {1, clip});
    Ok("getvideoframe", {5, 2, 1});
    EXPECT_EQ(BrushColor(5), 0xFFFFFFu);
    // The far corner of the 16 by 8 picture shows that the conversion reached the last row and
    // column.
    EXPECT_EQ(ReadMaskOrPixel(Brush(5)->bitmap, 15, 7, 0) & 0xFFFFFF, 0xFFFFFFu);
}

class VideoDumpTest : public VideoGrabTest {
protected:
    // The base set-up comes first because resize then keeps the first three frames already there,
    // with their colours.
    void SetUp() override {
        VideoGrabTest::SetUp();
        // Mono sound: 3 samples, then 2, then none; 10 bytes in all.
        decoder.channels = 1;
        decoder.rate = 8000;
        decoder.frames.resize(3);
        decoder.frames[0].sound = {1, 2, 3};
        decoder.frames[1].sound = {-4, 5};
        base = Path("clip");
    }
    // Dumped pictures are numbered from 0, while getvideoframe counts frames from 1.
    std::string Picture(int n, const char* extension = "png") {
        return base + std::to_string(n) + "." + extension;
    }
    std::string base;
};

TEST_F(VideoDumpTest, NumberedPicturesAndAPaddedWave) {
    Ok("openvideo", {1, clip});
    Ok("dumpvideo", {1, 0, 0, base, 1});
    for (int n = 0; n < 3; ++n) {
        const icontest::PngPicture png = icontest::ReadPng(Picture(n));
        ASSERT_EQ(png.width, 16) << n;
        EXPECT_EQ(png.height, 8);
        EXPECT_EQ(png.at(15, 7) & 0xFFFFFF, ColorOf(size_t(n))) << n;
    }
    EXPECT_FALSE(Exists(Picture(3)));
    const std::string wave = FileBytes(base + ".wav");
    // The header takes 44 bytes and the five 16-bit samples 10, padded with two zero bytes to 12.
    // The size field at offset 40 still says 10, as the padding is not sound.
    ASSERT_EQ(wave.size(), 44u + 12u);
    EXPECT_EQ(wave.substr(40, 4), std::string("\x0a\0\0\0", 4));
    EXPECT_EQ(wave.substr(54, 2), std::string("\0\0", 2));
    const std::string read = vctest::RunPython(
        "import sys, wave\n"
        "w = wave.open(sys.argv[1])\n"
        "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), w.readframes(99).hex())\n",
        {base + ".wav"});
    // The samples are little-endian, so -4 reads as fcff.
    EXPECT_EQ(read, "1 2 8000 5 010002000300fcff0500\n");
    EXPECT_EQ(decoder.livePackets.load(), 0);
}

TEST_F(VideoDumpTest, ADumpStartsWhereTheDecoderStandsAndLeavesItRewound) {
    Ok("openvideo", {1, clip});
    Ok("getvideoframe", {5, 1, 1});
    Ok("dumpvideo", {1, 0, 0, base, 0});
    // The grab took frame 1, so two frames are left; they become pictures 0 and 1, and there is no
    // picture 2.
    EXPECT_TRUE(Exists(Picture(1, "bmp")));
    EXPECT_FALSE(Exists(Picture(2, "bmp")));
    // Without a name nothing is written.
    Ok("dumpvideo", {1});
    EXPECT_EQ(decoder.next.load(), 3u);
    Ok("getvideoframe", {5, 1, 1});
    EXPECT_EQ(BrushColor(5), ColorOf(0));
    EXPECT_EQ(Call("dumpvideo", {1, 0, 0, base, 5}), ERR_WRONGUSAGE);
}

TEST_F(VideoDumpTest, AWaveThatCannotBeWrittenGives1005AndThePicturesStillCome) {
    Ok("openvideo", {1, clip});
    // On Linux /dev/full opens normally but fails each write for lack of space, which gives
    // ERR_WRITE; the missing directory below fails earlier, at opening, and gives ERR_WRITEFILE.
    ASSERT_EQ(symlink("/dev/full", (base + ".wav").c_str()), 0);
    EXPECT_EQ(Call("dumpvideo", {1, 0, 0, base, 1}), ERR_WRITE);
    EXPECT_TRUE(Exists(Picture(2)));
    EXPECT_EQ(Call("dumpvideo", {1, 0, 0, Path("none/clip"), 1}), ERR_WRITEFILE);
}

TEST_F(VideoDumpTest, APictureThatCannotBeWrittenGives1005AndTheDumpGoesOn) {
    Ok("openvideo", {1, clip});
    ASSERT_EQ(symlink("/dev/full", Picture(1).c_str()), 0);
    EXPECT_EQ(Call("dumpvideo", {1, 0, 0, base, 1}), ERR_WRITE);
    EXPECT_EQ(icontest::ReadPng(Picture(2)).width, 16);
    EXPECT_EQ(FileBytes(base + ".wav").size(), 44u + 12u);
    // Pictures converted from YUV go through the other saver: the same.
    decoder.directRGB = false;
    Ok("openvideo", {2, clip});
    // The link at picture 1 is still in place, so the same write fails again for the second video.
    EXPECT_EQ(Call("dumpvideo", {2, 0, 0, base, 1}), ERR_WRITE);
}

TEST(ConvertPixelRows, EveryFormatAsColorToPixelMakesIt) {
    const uint32_t color = 0x00C0A050;
    for (vcPixelFormat format = 0; format <= PIXFMT_ABGR32; ++format) {
        // The filler byte makes untouched output visible; eight bytes hold two pixels of up to
        // four bytes.
        uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        const uint32_t source[2] = {color, color};
        ConvertPixelRows(source, out, 2, 1, 2, 2, format);
        const int32_t bytes = GetPixelFormatBytes(format);
        if (format == PIXFMT_ABGR32) {
            EXPECT_EQ(out[0], 0xEE);  // left untouched
            continue;
        }
        const uint32_t value = ColorToPixel(color, format, 0);
        // The bytes are expected with the highest first: a three-byte value 0xC0A050 is shifted by
        // 16, 8 and 0 and must be stored as C0, A0, 50. The second pixel shows that the output
        // advances by the size of the format.
        for (int32_t pixel = 0; pixel < 2; ++pixel)
            for (int32_t i = 0; i < bytes; ++i)
                EXPECT_EQ(out[pixel * bytes + i], uint8_t(value >> (8 * (bytes - 1 - i))))
                    << "format " << format << " byte " << i;
    }
}

}  // namespace
