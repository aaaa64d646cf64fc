// CDXL files from the test writer: stream facts, packets in file order,
// pictures (one plane, HAM6) against pixels computed here and against
// ffmpeg's decoder, sound as 16-bit host-order samples, seeking, and files
// that are no CDXL for this decoder.
#include "media/codecs/cdxl_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors/error_codes.h"
#include "media/video/video_player.h"
#include "support/allocation_budget.h"
#include "support/cdxl_writer.h"
#include "support/paths.h"

namespace {

using vctest::CdxlFile;
using vctest::CdxlFrame;
using vctest::CdxlSpec;

// Multiplying a 4-bit value by 17 repeats its nibble, so 0xF becomes 0xFF and 0x1 becomes 0x11.
// The colour 0x001F therefore expands to 0x0011FF.
uint32_t Expand(uint16_t c) { return ((c >> 8) & 0xF) * 17u << 16 | ((c >> 4) & 0xF) * 17u << 8 | (c & 0xF) * 17u; }

// Ten frames of 16 x 4, one plane: frame n has stripes of pens n % 2 and
// 1 - n % 2, and 8 sound bytes n, -n, ...
CdxlSpec StripeVideo(size_t soundBytes) {
    CdxlSpec spec;
    spec.width = 16;
    spec.height = 4;
    spec.depth = 1;
    for (int n = 0; n < 10; ++n) {
        CdxlFrame f;
        // Pen 0 is red in each frame, while pen 1 carries n in its green nibble: frame 3 has
        // 0x003F, which Expand turns into 0x0033FF. Tests can so tell from one pixel of pen 1
        // which frame they got. The nibble holds n only up to 15.
        f.palette = {0x0F00, uint16_t(0x0010 * n + 0x000F)};
        // The stripes are four pixels wide and the first pixel has pen n % 2, so the first pixel
        // of an odd frame shows the colour that is special to that frame.
        for (uint32_t i = 0; i < 16 * 4; ++i) f.pixels.push_back(uint8_t(((i % 16) / 4 + n) % 2));
        // With soundBytes 0 the frame has no sound at all, which the tests use for a stream
        // without sound packets.
        for (size_t i = 0; i < soundBytes; ++i) f.sound.push_back(int8_t(i % 2 ? -n : n));
        spec.frames.push_back(f);
    }
    return spec;
}

// A HAM6 frame of 16 x 2: palette entry, then blue, red and green changes.
CdxlSpec HamVideo() {
    CdxlSpec spec;
    spec.width = 16;
    spec.height = 2;
    spec.depth = 6;
    spec.ham = true;
    CdxlFrame f;
    for (int i = 0; i < 16; ++i) f.palette.push_back(uint16_t(i * 0x0111));
    // The upper bits choose the action and the low four bits are its value. The row starts
    // 0x333333 (entry 3), 0x3333F0 (blue F), 0xA033F0 (red A), 0xA050F0 (green 5).
    const uint8_t row[16] = {3, 0x1F, 0x2A, 0x35, 0x10, 0x20, 0x30, 7, 0x11, 0x22, 0x33, 0, 0x2F, 0x3F, 0x1F, 9};
    for (int y = 0; y < 2; ++y)
        for (uint8_t v : row) f.pixels.push_back(v);
    // Two equal frames are the least that will do, as a file of one frame is refused.
    spec.frames = {f, f};
    return spec;
}

// Works out the first frame only, independently of the decoder, as 0x00RRGGBB words in row order.
std::vector<uint32_t> ComputedHam(const CdxlSpec& spec) {
    std::vector<uint32_t> out;
    const CdxlFrame& f = spec.frames[0];
    for (uint32_t y = 0; y < spec.height; ++y) {
        // The held colour starts anew on each line. HamVideo begins its rows with a palette entry,
        // so the black set here never reaches a pixel.
        uint32_t held = 0;
        for (uint32_t x = 0; x < spec.width; ++x) {
            const uint8_t v = f.pixels[y * spec.width + x];
            // A changed channel gets the value in its high nibble and zero below, unlike palette
            // colours, whose nibble is repeated.
            const uint32_t c = uint32_t(v & 15) << 4;
            switch (v >> 4) {
            case 0: held = Expand(f.palette[v]); break;
            case 1: held = (held & 0xFFFF00) | c; break;
            case 2: held = (held & 0x00FFFF) | c << 16; break;
            default: held = (held & 0xFF00FF) | c << 8;
            }
            out.push_back(held);
        }
    }
    return out;
}

// Calls the decoder's function table directly. Open fills info and handle, the helpers read
// packets from that handle, and TearDown closes it. Tests that go through the video player, or
// open streams of their own, leave handle null and close what they opened.
class CdxlTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        vctest::WriteFile(dir.file(name), bytes);
        return dir.file(name);
    }
    // Call it once in a test: a second call would overwrite handle, and TearDown would close only
    // the later stream.
    void Open(const std::string& path) {
        InitVideoStreamInfo(&info, nullptr);
        handle = ops->openVideo(path.c_str(), &info);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        if (handle) ops->closeVideo(handle);
    }
    // The pixels of the next picture packet (sound packets skipped).
    std::vector<uint32_t> NextPicture(uint32_t w, uint32_t h, double* timestamp = nullptr) {
        // The buffer has room for 64 more pixels a row than the picture needs. Rows must still
        // come out packed, which the pitch check below confirms; only then does cutting the buffer
        // to w * h words keep the whole picture.
        std::vector<uint32_t> rgb(size_t(h) * (w + 64));
        for (;;) {
            vcVideoPacketInfo packet{};
            // An empty result means that no further packet came, and *timestamp then keeps the
            // caller's value.
            if (ops->nextPacket(handle, &packet) != 0) return {};
            if (packet.audio) {
                ops->freePacket(handle, packet.packet);
                continue;
            }
            uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(rgb.data())};
            int32_t pitches[4] = {};
            vcVideoFrameInfo frame{planes, pitches, 9, 9, 0, 0};
            EXPECT_EQ(ops->decodeVideoFrame(handle, packet.packet, &frame), 0);
            EXPECT_EQ(pitches[0], int32_t(w * 4));
            // None of the starting values in frame is -1, so this passes only if the decoder has
            // set the field itself.
            EXPECT_EQ(frame.preferredTimestamp, -1.0);
            EXPECT_EQ(frame.repeatCount, 0u);
            if (timestamp) *timestamp = frame.timestamp;
            ops->freePacket(handle, packet.packet);
            rgb.resize(size_t(w) * h);
            return rgb;
        }
    }
    // ffmpeg's picture of the first frame as 0x00RRGGBB words.
    std::vector<uint32_t> FfmpegFirstFrame(const std::string& path) {
        // The path stands in single quotes for the shell, so it must not contain one itself. The
        // output is bare RGB triples without a header, read three bytes at a time below.
        const std::string cmd = "ffmpeg -v error -f cdxl -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
        FILE* pipe = popen(cmd.c_str(), "r");
        // If ffmpeg is not installed the shell still starts, the pipe delivers nothing, and the
        // callers fail on an empty picture instead of skipping the comparison.
        if (!pipe) return {};
        std::vector<uint32_t> out;
        unsigned char px[3];
        while (fread(px, 1, 3, pipe) == 3) out.push_back(uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]);
        pclose(pipe);
        return out;
    }
    vctest::TempDir dir;
    const vcVideoDecoderOps* ops = GetCdxlDecoder();
    vcVideoStreamInfo info{};
    void* handle = nullptr;
};

TEST_F(CdxlTest, ATenFrameVideoWithSoundReportsItsStream) {
    const CdxlSpec spec = StripeVideo(8);
    const std::string path = Write("ten.cdxl", CdxlFile(spec));
    vcVideoHandle* h = nullptr;
    uint32_t w, hgt, duration, seekable;
    intptr_t kind;
    ASSERT_EQ(OpenVideoPlayer(path.c_str(), nullptr, nullptr, nullptr, 0, &h, &w, &hgt, &duration, &seekable, &kind), 0);
    const uint32_t frameSize = vctest::CdxlFrameSize(spec);
    // The playing speed follows from the bytes in a frame: at 153600 bytes a second, a frame of
    // 1536 bytes would give 100 frames a second.
    const double fps = 153600.0 / frameSize;
    EXPECT_EQ(GetVideoFrameCount(h, 0), 10);
    EXPECT_STREQ(GetVideoFormatName(h, 0), "CDXL");
    EXPECT_EQ(kind, VIDEOKIND_BUILTIN);
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(hgt, 4u);
    EXPECT_EQ(duration, uint32_t(10 / fps * 1000.0));
    EXPECT_EQ(seekable, 1u);
    const vcVideoPlayer* p = GetVideoPlayerRecord(h);
    EXPECT_EQ(p->channels, 1u);
    // Each frame brings 8 one-byte samples, so the sample rate is 8 times the frame rate, cut to a
    // whole number.
    EXPECT_EQ(p->rate, uint32_t(fps * 8));
    EXPECT_TRUE(p->directRGB);
    CloseVideoPlayer(h);
}

TEST_F(CdxlTest, PacketsComePictureThenSoundWithOneTimestampPerFrame) {
    const CdxlSpec spec = StripeVideo(8);
    Open(Write("ten.cdxl", CdxlFile(spec)));
    // The rate comes from the decoder's own function, so this test checks how timestamps are
    // spaced. The speeds themselves are checked against plain numbers in
    // FrameSizesChooseTheDriveSpeed.
    const double fps = CdxlFramesPerSecond(vctest::CdxlFrameSize(spec));
    for (int n = 0; n < 10; ++n) {
        vcVideoPacketInfo picture{}, sound{};
        ASSERT_EQ(ops->nextPacket(handle, &picture), 0);
        ASSERT_EQ(ops->nextPacket(handle, &sound), 0);
        EXPECT_EQ(picture.audio, 0u);
        EXPECT_EQ(sound.audio, 1u);
        EXPECT_DOUBLE_EQ(picture.timestamp, n / fps);
        EXPECT_DOUBLE_EQ(sound.timestamp, n / fps);
        EXPECT_EQ(sound.size, 8u + 1080u);
        int16_t samples[8] = {};
        vcVideoAudioInfo audio{samples, VIDEO_SOUNDBUFFER_SIZE, 0, 0};
        EXPECT_EQ(ops->decodeAudioFrame(handle, sound.packet, &audio), 0);
        // Eight 8-bit samples widen to eight 16-bit ones, hence 16 bytes.
        EXPECT_EQ(audio.produced, 16u);
        EXPECT_EQ(audio.consumed, 1u);
        // Widening multiplies by 256: in frame 3 the bytes 3 and -3 become 768 and -768.
        EXPECT_EQ(samples[0], int16_t(n * 256));
        EXPECT_EQ(samples[1], int16_t(-n * 256));
        ops->freePacket(handle, picture.packet);
        ops->freePacket(handle, sound.packet);
    }
    vcVideoPacketInfo end{};
    EXPECT_EQ(ops->nextPacket(handle, &end), -1);
}

TEST_F(CdxlTest, OnePlanePicturesMatchThePaletteAndFfmpeg) {
    const CdxlSpec spec = StripeVideo(0);
    const std::string path = Write("plain.cdxl", CdxlFile(spec));
    Open(path);
    EXPECT_EQ(info.channels, 0u);
    std::vector<uint32_t> expected;
    for (uint8_t pen : spec.frames[0].pixels) expected.push_back(Expand(spec.frames[0].palette[pen]));
    const std::vector<uint32_t> got = NextPicture(16, 4);
    EXPECT_EQ(got, expected);
    // Full equality holds here because each pixel is a palette colour with its nibble repeated;
    // the HAM test can compare high nibbles only.
    EXPECT_EQ(FfmpegFirstFrame(path), expected);
    // A frame without sound gives picture packets only.
    double timestamp = 0;
    std::vector<uint32_t> second = NextPicture(16, 4, &timestamp);
    // Frame 1 starts with pen 1, colour 0x001F. With the first frame's palette it would be 0x000F,
    // so this also shows that each picture uses the palette of its own frame.
    EXPECT_EQ(second[0], Expand(spec.frames[1].palette[1]));
    EXPECT_DOUBLE_EQ(timestamp, 1 / CdxlFramesPerSecond(vctest::CdxlFrameSize(spec)));
}

TEST_F(CdxlTest, HamSixPicturesMatchComputedPixelsAndFfmpeg) {
    const CdxlSpec spec = HamVideo();
    const std::string path = Write("ham.cdxl", CdxlFile(spec));
    Open(path);
    const std::vector<uint32_t> expected = ComputedHam(spec);
    EXPECT_EQ(NextPicture(16, 2), expected);
    const std::vector<uint32_t> ffmpeg = FfmpegFirstFrame(path);
    // The sizes must agree before the loop indexes both pictures; a missing ffmpeg also stops the
    // test here.
    ASSERT_EQ(ffmpeg.size(), expected.size());
    // ffmpeg widens a 4-bit HAM value by repeating it; the high nibbles agree.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ffmpeg[i] & 0xF0F0F0, expected[i] & 0xF0F0F0) << i;
}

TEST_F(CdxlTest, FrameSizesChooseTheDriveSpeed) {
    struct Case {
        uint32_t frameSize;
        double fps;
    };
    // Two pairs straddle the limits. A frame of 13000 bytes plays at about 11.8 frames a second,
    // but one byte more doubles the data rate and gives about 23.6; the same step follows above
    // 40000 bytes.
    for (const Case& c : {Case{13000, 153600.0 / 13000}, Case{13001, 307200.0 / 13001}, Case{40000, 307200.0 / 40000},
                          Case{40001, 614400.0 / 40001}}) {
        CdxlSpec spec = StripeVideo(100);
        spec.frames.resize(2);
        spec.frameSize = c.frameSize;
        vctest::TempDir d;
        vctest::WriteFile(d.file("v.cdxl"), CdxlFile(spec));
        vcVideoStreamInfo si;
        InitVideoStreamInfo(&si, nullptr);
        void* v = ops->openVideo(d.file("v.cdxl").c_str(), &si);
        ASSERT_NE(v, nullptr) << c.frameSize;
        // With 100 sound bytes in a frame, the 40000-byte case has 7.68 frames a second and so a
        // rate of 768.
        EXPECT_EQ(si.rate, uint32_t(c.fps * 100)) << c.frameSize;
        // Two frames at 7.68 a second last 260.4 ms, reported as 260.
        EXPECT_EQ(si.duration, uint32_t(2 / c.fps * 1000.0)) << c.frameSize;
        ops->closeVideo(v);
    }
}

TEST_F(CdxlTest, SeekingLandsOnTheFrameAndBeyondTheEndOnTheLast) {
    CdxlSpec spec = StripeVideo(8);
    spec.frameSize = 1536;  // 100 frames a second
    Open(Write("ten.cdxl", CdxlFile(spec)));
    const double fps = 100.0;
    double timestamp = -1;
    // At 10 ms a frame, 35 ms lies halfway through frame 3, and the seek must land on the start of
    // that frame, not on the next one.
    ASSERT_EQ(ops->seekVideo(handle, 35, 0), 0);
    NextPicture(16, 4, &timestamp);
    EXPECT_DOUBLE_EQ(timestamp, 3 / fps);
    // The whole video lasts 100 ms. A target far past it is no error and gives the last frame,
    // number 9.
    ASSERT_EQ(ops->seekVideo(handle, 1000000, 0), 0);
    const std::vector<uint32_t> last = NextPicture(16, 4, &timestamp);
    EXPECT_DOUBLE_EQ(timestamp, 9 / fps);
    // Frame 9 is odd, so its first pixel has pen 1, 0x009F, a colour that no other frame contains.
    EXPECT_EQ(last[0], Expand(spec.frames[9].palette[1]));
}

TEST_F(CdxlTest, FilesThatAreNoCdxlAreRefusedWith1450) {
    const CdxlSpec good = StripeVideo(8);
    const std::string bytes = CdxlFile(good);
    const uint32_t frameSize = vctest::CdxlFrameSize(good);
    // Returns a copy of the good file with bytes replaced from offset at onwards, leaving the
    // original for the next case. Offsets below the frame size fall in the first frame; fields of
    // several bytes are given high byte first.
    auto patched = [&](size_t at, std::initializer_list<uint8_t> values) {
        std::string b = bytes;
        for (uint8_t v : values) b[at++] = char(v);
        return b;
    };
    CdxlSpec differing = good;
    differing.secondSizeField = frameSize + 2;
    CdxlSpec bigPalette = StripeVideo(8);
    // 257 entries of two bytes make 514 bytes, the smallest palette above the limit of 512.
    for (auto& f : bigPalette.frames) f.palette.resize(257);
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"one frame", bytes.substr(0, frameSize)},
        {"differing second size field", CdxlFile(differing)},
        {"frame size 0", patched(2, {0, 0, 0, 0})},
        {"frame size below its contents", patched(2, {0, 0, 0, 40})},
        {"first frame type 2", patched(0, {2})},
        {"nine planes", patched(19, {9})},
        {"palette above 512 bytes", CdxlFile(bigPalette)},
        {"width 0", patched(14, {0, 0})},
        {"empty file", ""},
        // Without planes a frame holds no picture: 65535 x 65535 would make
        // packets of 4.28 GB from a few hundred bytes.
        {"no planes", patched(19, {0})},
        {"no planes, 65535 x 65535", patched(14, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0})},
    };
    vctest::AllocationBudget budget(vctest::HOSTILE_FILE_BUDGET);
    for (const Case& c : cases) {
        const std::string path = Write("bad.cdxl", c.file);
        vcVideoHandle* h = nullptr;
        uint32_t w, hgt, d, s;
        intptr_t kind;
        EXPECT_EQ(OpenVideoPlayer(path.c_str(), nullptr, nullptr, nullptr, 0, &h, &w, &hgt, &d, &s, &kind),
                  ERR_LOADVIDEO)
            << c.what;
        // A handle may come back even with an error, and is closed here unless its kind is native.
        // The order of the test matters: kind starts unset and is looked at only when there is a
        // handle.
        if (h && kind != VIDEOKIND_NATIVE) CloseVideoPlayer(h);
    }
    // The error code alone would not show a large allocation made before the refusal, so the
    // budget is checked as well.
    EXPECT_EQ(budget.Exceeded(), 0);
}

TEST_F(CdxlTest, AFramePaletteThatOutgrowsTheFrameEndsTheStream) {
    CdxlSpec spec = StripeVideo(8);
    std::string bytes = CdxlFile(spec);
    const uint32_t frameSize = vctest::CdxlFrameSize(spec);
    // The third frame claims a palette of 512 bytes, more than its frame holds.
    bytes[2 * frameSize + 20] = 2;
    // Bytes 20 and 21 hold the palette size, high byte first: 2 and 0 make 512. The first frame
    // stays intact, so the file still opens and the two good pictures come before the stream ends.
    bytes[2 * frameSize + 21] = 0;
    Open(Write("short.cdxl", bytes));
    EXPECT_FALSE(NextPicture(16, 4).empty());
    EXPECT_FALSE(NextPicture(16, 4).empty());
    EXPECT_TRUE(NextPicture(16, 4).empty());
}

}  // namespace
