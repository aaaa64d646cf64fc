// AVI files written by the player: read back by ffprobe and ffmpeg and by
// the player's own reader; the sound rate per frame rate, segments past a
// lowered size limit, a second pair of index chunks, repeated frames and
// write errors.
#include "media/anim/avi_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "media/anim/anim_fixture.h"
#include "media/anim/avi_reader.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"

namespace animtest {
namespace {

uint32_t LE32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

size_t Count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// ffprobe's answer for the entries of the streams (all, or "v" or "a"),
// one line each.
std::string Probe(const std::string& path, const std::string& entries, const std::string& streams = "") {
    const std::string select = streams.empty() ? "" : " -select_streams " + streams;
    const std::string cmd = "ffprobe -v error -count_frames" + select + " -show_entries stream=" + entries +
                            " -of csv=p=0 '" + path + "' 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

class AviWrite : public AnimTest {
protected:
    void TearDown() override {
        for (vcBitMap* b : bitmaps) FreeColorBitMap(b);
        SetAviSegmentLimits(0, 0);
        AnimTest::TearDown();
    }
    vcBitMap* Filled(int32_t w, int32_t h, uint32_t colour) {
        vcBitMap* b = AllocColorBitMap(w, h, 0, nullptr);
        RectFillBitMap(b, 0, 0, w, h, colour);
        bitmaps.push_back(b);
        return b;
    }
    std::vector<vcBitMap*> bitmaps;
};

TEST_F(AviWrite, MotionJpegWithSilentSoundReadsBack) {
    const std::string path = Path("out.avi");
    vcAviWriter* w = nullptr;
    ASSERT_EQ(BeginAviWriter(path.c_str(), 25, 1, 64, 48, 90, 0, 0, "out.avi", nullptr, &w), 0);
    ASSERT_EQ(WriteAviFrame(w, Filled(64, 48, RED), 64, 48, 0, 0), 0);
    ASSERT_EQ(WriteAviFrame(w, Filled(64, 48, GREEN), 64, 48, 0, 0), 0);
    // No bitmap: the frame before again; another size is scaled.
    ASSERT_EQ(WriteAviFrame(w, nullptr, 64, 48, 0, 0), 0);
    ASSERT_EQ(WriteAviFrame(w, Filled(16, 12, BLUE), 16, 12, 0, 0), 0);
    ASSERT_EQ(FinishAviWriter(w), 0);
    EXPECT_EQ(Probe(path, "codec_name,sample_rate,channels"), "pcm_s16le,44100,2\nmjpeg\n");
    EXPECT_EQ(Probe(path, "nb_read_frames", "v"), "4\n");
    const std::string b = graphicstest::ReadFileBytes(path);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(LE32(b, 4), b.size() - 8);
    EXPECT_EQ(LE32(b, 32), 40000u);     // microseconds a frame
    EXPECT_EQ(LE32(b, 48), 4u);         // frames
    EXPECT_EQ(LE32(b, 108 + 32), 1764u * 4);  // sound length in samples
    EXPECT_NE(b.find("idx1"), std::string::npos);
    EXPECT_EQ(Count(b, "AVI1"), 4u);
    // The player's reader gives the colours back.
    vcFileStream* s = OpenFileStream(path.c_str(), FILESTREAM_READ, nullptr);
    int32_t width = 0, height = 0, frames = 0;
    vcAviReader* r = OpenAviReader(s, &width, &height, &frames);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(frames, 4);
    const uint32_t colours[] = {RED, GREEN, GREEN, BLUE};
    for (int32_t k : {3, 0, 2, 1}) {
        uint32_t* px = LoadAviFrame(r, k);
        ASSERT_NE(px, nullptr) << k;
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(px[24 * 64 + 32] >> shift & 0xFF), int(colours[k] >> shift & 0xFF), 6) << k;
        FreeHostMem(px);
    }
    CloseAviReader(r);
}

TEST_F(AviWrite, SoundRatesPerFrameRateAndRatesItRefuses) {
    struct Case {
        int32_t fps;
        uint32_t rate, samples;
    } cases[] = {{25, 44100, 1764}, {30, 44100, 1470}, {7, 44100, 6300}, {23, 44091, 1917}, {1, 44100, 44100}};
    for (const Case& c : cases) {
        const std::string path = Path("rate.avi");
        vcAviWriter* w = nullptr;
        ASSERT_EQ(BeginAviWriter(path.c_str(), c.fps, 1, 8, 8, 90, 0, 0, "", nullptr, &w), 0) << c.fps;
        ASSERT_EQ(WriteAviFrame(w, Filled(8, 8, RED), 8, 8, 0, 0), 0);
        ASSERT_EQ(FinishAviWriter(w), 0);
        const std::string b = graphicstest::ReadFileBytes(path);
        EXPECT_EQ(LE32(b, 172 + 4), c.rate) << c.fps;
        // The first sound chunk follows the two index placeholders.
        const size_t sound = b.find("ix01") + 16384;
        ASSERT_LT(sound + 8, b.size());
        EXPECT_EQ(b.substr(sound, 4), "00wb");
        EXPECT_EQ(LE32(b, sound + 4), 4 * c.samples) << c.fps;
    }
    vcAviWriter* w = nullptr;
    // 44100 frames a second are 45454 by the whole microseconds of a
    // frame: no sound rate fits.
    for (int32_t fps : {0, -3, 44100, 44101, 2000000})
        EXPECT_EQ(BeginAviWriter(Path("no.avi").c_str(), fps, 1, 8, 8, 90, 0, 0, "", nullptr, &w), ERR_WRONGUSAGE) << fps;
    // No frames: a file of zero rates, no division.
    ASSERT_EQ(BeginAviWriter(Path("empty.avi").c_str(), 25, 1, 8, 8, 90, 0, 0, "", nullptr, &w), 0);
    ASSERT_EQ(FinishAviWriter(w), 0);
    EXPECT_EQ(LE32(graphicstest::ReadFileBytes(Path("empty.avi")), 36), 0u);
}

TEST_F(AviWrite, SegmentsAndIndexBlocks) {
    // Past a lowered first limit the next frame starts an AVIX segment.
    SetAviSegmentLimits(60000, 70000);
    const std::string path = Path("seg.avi");
    vcAviWriter* w = nullptr;
    ASSERT_EQ(BeginAviWriter(path.c_str(), 25, 1, 32, 32, 90, 0, 0, "seg", nullptr, &w), 0);
    for (int k = 0; k < 12; ++k) ASSERT_EQ(WriteAviFrame(w, Filled(32, 32, k % 2 ? RED : BLUE), 32, 32, 0, 0), 0);
    ASSERT_EQ(FinishAviWriter(w), 0);
    const std::string b = graphicstest::ReadFileBytes(path);
    EXPECT_GE(Count(b, "AVIX"), 2u);
    EXPECT_EQ(Count(b, "idx1"), 1u);
    EXPECT_EQ(Probe(path, "nb_read_frames", "v"), "12\n");

    // The 2045th frame of a segment opens a second pair of index chunks.
    SetAviSegmentLimits(0, 0);
    const std::string many = Path("many.avi");
    ASSERT_EQ(BeginAviWriter(many.c_str(), 25, 1, 8, 8, 50, 0, 0, "", nullptr, &w), 0);
    ASSERT_EQ(WriteAviFrame(w, Filled(8, 8, GREEN), 8, 8, 0, 0), 0);
    for (int k = 1; k < 2045; ++k) ASSERT_EQ(WriteAviFrame(w, nullptr, 8, 8, 0, 0), 0);
    ASSERT_EQ(FinishAviWriter(w), 0);
    const std::string m = graphicstest::ReadFileBytes(many);
    EXPECT_EQ(Count(m, "ix01"), 2u);
    EXPECT_EQ(Count(m, "ix00"), 2u);
    // The video super index: two entries, of 2044 frames and of 1.
    const size_t indx = 16704;
    EXPECT_EQ(LE32(m, indx + 4), 2u);
    EXPECT_EQ(LE32(m, indx + 24 + 12), 2044u);
    EXPECT_EQ(LE32(m, indx + 24 + 16 + 12), 1u);
    EXPECT_EQ(Probe(many, "nb_read_frames", "v"), "2045\n");
}

TEST_F(AviWrite, WriteErrorsEndIn1005AndUnwritableFilesIn1052) {
    vcAviWriter* w = nullptr;
    ASSERT_EQ(BeginAviWriter("/dev/full", 25, 1, 16, 16, 90, 0, 0, "", nullptr, &w), 0);
    ASSERT_EQ(WriteAviFrame(w, Filled(16, 16, RED), 16, 16, 0, 0), 0);
    EXPECT_EQ(FinishAviWriter(w), ERR_WRITE);
    EXPECT_EQ(BeginAviWriter(Path("no/such/dir.avi").c_str(), 25, 1, 16, 16, 90, 0, 0, "", nullptr, &w),
              ERR_WRITEFILE);
    EXPECT_EQ(w, nullptr);
}

}  // namespace
}  // namespace animtest
