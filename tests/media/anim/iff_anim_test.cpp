// IFF ANIM files written by the tests' own encoder: every delta method
// decoded against the frames the test drew, view modes, frame counts and
// delays, field anims, damaged files, and anims loaded by LoadAnim.
#include "media/anim/iff_anim_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "display/graphics/attributes.h"
#include "media/anim/anim_fixture.h"
#include "support/allocation_budget.h"
#include "support/iff_anim_writer.h"

namespace animtest {
namespace {

using vctest::IffAnimOptions;
using vctest::IffPlanes;

// Eight colours that differ in every channel.
std::vector<uint32_t> Palette(int n) {
    std::vector<uint32_t> p;
    for (int i = 0; i < n; ++i) p.push_back(uint32_t(i * 29 % 256) << 16 | uint32_t(255 - i * 7) << 8 | uint32_t(i * 13 % 256));
    return p;
}

// A reader over a file of the bytes; closed with the holder.
class Opened {
public:
    Opened(const std::vector<uint8_t>& bytes, int32_t deinterlace = DEINTERLACE_DEFAULT, int32_t transparency = 0) {
        path_ = "/tmp/vc_iffanim_" + std::to_string(getpid()) + "_" + std::to_string(counter_++) + ".anim";
        FILE* f = std::fopen(path_.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        vcFileStream* s = OpenFileStream(path_.c_str(), FILESTREAM_READ, nullptr);
        if (s) reader = OpenIffAnim(s, deinterlace, &width, &height, &frames, transparency);
    }
    ~Opened() {
        CloseIffAnim(reader);
        std::remove(path_.c_str());
    }
    // The frame's words, empty when it does not decode.
    std::vector<uint32_t> Frame(int32_t i, int32_t* transparency = nullptr) {
        uint32_t* pixels = LoadIffAnimFrame(reader, i, transparency);
        if (!pixels) return {};
        std::vector<uint32_t> out(pixels, pixels + size_t(width) * size_t(height));
        FreeHostMem(pixels);
        return out;
    }
    vcIffAnimReader* reader = nullptr;
    int32_t width = 0, height = 0, frames = 0;

private:
    std::string path_;
    static inline int counter_ = 0;
};

std::vector<uint32_t> Expected(const IffPlanes& planes, const std::vector<uint32_t>& palette) {
    std::vector<uint32_t> out;
    for (int y = 0; y < planes.height; ++y)
        for (int x = 0; x < planes.width; ++x) out.push_back(palette[size_t(planes.Pixel(x, y))]);
    return out;
}

// Frames of width x height, 3 planes: a stripe background; frame k moves a
// box, fills column band k with one value (repeat runs) and changes a few
// single pixels, so each frame differs from the one before and the one two
// back in different places.
std::vector<IffPlanes> MovingFrames(int width, int height, int count) {
    std::vector<IffPlanes> frames;
    for (int k = 0; k < count; ++k) {
        IffPlanes f(width, height, 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) f.SetPixel(x, y, (x / 8 + y) % 8);
        for (int y = k % 4; y < k % 4 + 4 && y < height; ++y)
            for (int x = k * 5; x < k * 5 + 10 && x < width; ++x) f.SetPixel(x, y, (k + 3) % 8);
        for (int y = 0; y < height; ++y)
            for (int x = 16 * (k % 3); x < 16 * (k % 3) + 8 && x < width; ++x) f.SetPixel(x, y, (k * 3 + 1) % 8);
        f.SetPixel((k * 7) % width, (k * 3) % height, 7 - k % 8);
        frames.push_back(f);
    }
    return frames;
}

struct MethodCase {
    const char* name;
    int method, interleave;
    bool longData;
    int width;
};

TEST(IffAnimReader, EveryMethodGivesTheFramesItWasMadeFrom) {
    const MethodCase cases[] = {
        {"5 against two back", 5, 0, false, 64},  {"5 exclusive-or", 5, 1, false, 64},
        {"7 words", 7, 0, false, 64},             {"7 longs", 7, 1, true, 64},
        {"8 words", 8, 0, false, 64},             {"8 longs and a word column", 8, 1, true, 48},
        {"100", 100, 1, false, 64},               {"101", 101, 0, false, 64},
    };
    const std::vector<uint32_t> palette = Palette(8);
    for (const MethodCase& c : cases) {
        const std::vector<IffPlanes> frames = MovingFrames(c.width, 12, 6);
        IffAnimOptions o;
        o.method = c.method;
        o.interleave = c.interleave;
        o.longData = c.longData;
        o.palette = palette;
        // Offset-run anims end in two loop frames that are not counted.
        const int counted = c.method >= 100 ? 4 : 6;
        Opened a(vctest::EncodeIffAnim(frames, o));
        ASSERT_NE(a.reader, nullptr) << c.name;
        EXPECT_EQ(a.width, c.width) << c.name;
        EXPECT_EQ(a.frames, counted) << c.name;
        for (int i = 0; i < counted; ++i) EXPECT_EQ(a.Frame(i), Expected(frames[size_t(i)], palette)) << c.name << " " << i;
        // Out of order: back to the start and forward again.
        for (int i : {2, 1, 3, 0, 3}) EXPECT_EQ(a.Frame(i), Expected(frames[size_t(i)], palette)) << c.name << " " << i;
    }
}

TEST(IffAnimReader, ViewModesAndTransparency) {
    // Extra half-brite: 32 registers, pixels 32-63 the half-bright copies.
    {
        IffPlanes f(16, 2, 6);
        f.SetPixel(0, 0, 5);
        f.SetPixel(1, 0, 37);
        f.SetPixel(2, 0, 63);
        IffAnimOptions o;
        o.palette = Palette(32);
        o.camg = 0x80;
        Opened a(vctest::EncodeIffAnim({f, f}, o));
        ASSERT_NE(a.reader, nullptr);
        const std::vector<uint32_t> px = a.Frame(0);
        ASSERT_FALSE(px.empty());
        EXPECT_EQ(px[0], o.palette[5]);
        EXPECT_EQ(px[1], (o.palette[5] >> 1) & 0x7F7F7F);
        EXPECT_EQ(px[2], (o.palette[31] >> 1) & 0x7F7F7F);
    }
    // HAM6: a register, then red and blue changed from the held colour.
    {
        IffPlanes f(16, 1, 6);
        f.SetPixel(0, 0, 1);
        f.SetPixel(1, 0, 0x20 | 0xF);
        f.SetPixel(2, 0, 0x10 | 0x5);
        IffAnimOptions o;
        o.palette = {0x000000, 0x102030};
        o.camg = 0x800;
        Opened a(vctest::EncodeIffAnim({f, f}, o));
        ASSERT_NE(a.reader, nullptr);
        const std::vector<uint32_t> px = a.Frame(0);
        ASSERT_FALSE(px.empty());
        EXPECT_EQ(px[0], 0x102030u);
        EXPECT_EQ(px[1], 0xF02030u);
        EXPECT_EQ(px[2], 0xF02050u);
    }
    // Masking 2 with loadTransparency: the transparent register gets alpha 0.
    {
        IffPlanes f(16, 1, 2);
        f.SetPixel(0, 0, 2);
        f.SetPixel(1, 0, 1);
        IffAnimOptions o;
        o.palette = Palette(4);
        o.masking = 2;
        o.transparentColour = 2;
        for (int32_t load : {0, 1}) {
            Opened a(vctest::EncodeIffAnim({f, f}, o), DEINTERLACE_DEFAULT, load);
            int32_t transparency = -1;
            const std::vector<uint32_t> px = a.Frame(1, &transparency);
            ASSERT_FALSE(px.empty());
            EXPECT_EQ(transparency, load);
            EXPECT_EQ(px[0] >> 24, 0u) << load;
            EXPECT_EQ(px[1] >> 24, load ? 0xFFu : 0u);
            EXPECT_EQ(px[1] & 0xFFFFFF, o.palette[1]);
        }
    }
}

TEST(IffAnimReader, FrameCountsAndDelays) {
    const std::vector<IffPlanes> frames = MovingFrames(32, 4, 5);
    IffAnimOptions o;
    o.palette = Palette(8);
    o.jiffies = {3, 1, 6, 60, 0};
    {
        Opened a(vctest::EncodeIffAnim(frames, o));
        ASSERT_NE(a.reader, nullptr);
        EXPECT_EQ(a.frames, 5);
        EXPECT_EQ(GetIffAnimFrameDelay(a.reader, 0), 50);
        // Known once the delta was read.
        EXPECT_EQ(GetIffAnimFrameDelay(a.reader, 2), 0);
        ASSERT_FALSE(a.Frame(4).empty());
        const int32_t ms[] = {50, 16, 100, 1000, 0};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(GetIffAnimFrameDelay(a.reader, i), ms[i]) << i;
        EXPECT_EQ(GetIffAnimFrameDelay(a.reader, 4096), 0);
    }
    // DPAN's count wins; a count of 0 refuses the file.
    o.dpanFrames = 3;
    {
        Opened a(vctest::EncodeIffAnim(frames, o));
        ASSERT_NE(a.reader, nullptr);
        EXPECT_EQ(a.frames, 3);
        EXPECT_EQ(a.Frame(3), std::vector<uint32_t>{});
    }
    o.dpanFrames = 0;
    EXPECT_EQ(Opened(vctest::EncodeIffAnim(frames, o)).reader, nullptr);
}

// Field deltas of method 101: frame k changes only the rows of one field
// (even rows for odd k), each against the frame before.
TEST(IffAnimReader, FieldAnimsWovenOrLineDoubled) {
    const int w = 16, h = 5;
    std::vector<IffPlanes> frames;
    IffPlanes f(w, h, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f.SetPixel(x, y, y % 8);
    frames.push_back(f);
    for (int k = 1; k < 6; ++k) {
        for (int y = (k % 2 ? 0 : 1); y < h; y += 2)
            for (int x = 0; x < w; ++x) f.SetPixel(x, y, (x + 2 * y + k) % 8);
        frames.push_back(f);
    }
    IffAnimOptions o;
    o.method = 101;
    o.interleave = 1;
    o.fieldDeltas = true;
    o.palette = Palette(8);
    Opened woven(vctest::EncodeIffAnim(frames, o));
    Opened doubled(vctest::EncodeIffAnim(frames, o), DEINTERLACE_DOUBLE);
    ASSERT_NE(woven.reader, nullptr);
    ASSERT_NE(doubled.reader, nullptr);
    EXPECT_EQ(woven.frames, 4);
    for (int k = 1; k < 4; ++k) {
        // Woven with the field before: the whole picture.
        EXPECT_EQ(woven.Frame(k), Expected(frames[size_t(k)], o.palette)) << k;
        // Doubled: the rows of the other field repeat a neighbouring row of
        // this one, inside the picture.
        const int shown = k % 2 ? 0 : 1;
        IffPlanes want = frames[size_t(k)];
        for (int y = 1 - shown; y < h; y += 2) {
            int from = shown == 0 ? y - 1 : y + 1;
            if (from >= h) from = y - 1;
            for (int x = 0; x < w; ++x) want.SetPixel(x, y, frames[size_t(k)].Pixel(x, from));
        }
        EXPECT_EQ(doubled.Frame(k), Expected(want, o.palette)) << k;
    }
}

std::vector<uint8_t> Dlta(std::initializer_list<std::pair<int, std::vector<uint8_t>>> planes) {
    std::vector<uint8_t> d(64, 0);
    for (const auto& [p, data] : planes) {
        const uint32_t at = uint32_t(d.size());
        for (int i = 0; i < 4; ++i) d[size_t(4 * p + i)] = uint8_t(at >> (24 - 8 * i));
        d.insert(d.end(), data.begin(), data.end());
    }
    return d;
}

TEST(IffAnimReader, DamagedDeltasFailTheirFrameOnly) {
    // 16 x 4, 1 plane: two byte columns for method 5.
    IffPlanes f(16, 4, 1);
    struct Case {
        const char* name;
        int method;
        std::vector<uint8_t> dlta;
    };
    const Case cases[] = {
        {"literal rows past the bottom", 5, Dlta({{0, {1, 0x85, 1, 2, 3, 4, 5, 0}}})},
        {"repeat past the bottom", 5, Dlta({{0, {1, 0, 9, 0xFF, 0}}})},
        {"ops past the data", 5, Dlta({{0, {3, 0x81}}})},
        {"repeat without its value", 5, Dlta({{0, {1, 0x81, 0x0F, 1, 0, 3}}})},
        {"ops counted past the data", 5, Dlta({{0, {1, 0x81, 0x0F, 2}}})},
        {"skip past the bottom, then an empty repeat", 5, Dlta({{0, {2, 5, 0, 0, 7, 0}}})},
        {"plane offset past the data", 5, [] {
             std::vector<uint8_t> d(64, 0);
             d[3] = 200;
             return d;
         }()},
        {"offset run past the plane", 101, Dlta({{0, {0, 1, 0xFF, 0xFF, 0, 0, 8, 0x12, 0x34}}})},
        {"offset beyond the plane", 100, Dlta({{0, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 2, 3, 4}}})},
        {"word run over the bottom", 8, Dlta({{0, {0, 1, 0, 0, 0, 5, 0xAB, 0xCD}}})},
        {"short table", 5, std::vector<uint8_t>(20, 0)},
    };
    for (const Case& c : cases) {
        IffAnimOptions o;
        o.method = c.method;
        o.palette = Palette(2);
        o.rawDeltas = {c.dlta};
        // Five frames: offset-run anims count two fewer.
        Opened a(vctest::EncodeIffAnim({f, f, f, f, f}, o));
        ASSERT_NE(a.reader, nullptr) << c.name;
        EXPECT_EQ(a.Frame(1), std::vector<uint32_t>{}) << c.name;
        // The reader starts afresh: frame 0 still decodes.
        EXPECT_EQ(a.Frame(0).size(), 64u) << c.name;
    }
}

// Method 5 runs of every length from 1 up, repeats past 255 rows and
// literals past 127 split by the encoder, skips, and runs that end on the
// last row: both the plain and the exclusive-or form.
TEST(IffAnimReader, MethodFiveRunsOfEveryLength) {
    const int w = 32, h = 300;
    std::vector<IffPlanes> frames;
    for (int k = 0; k < 5; ++k) {
        IffPlanes f(w, h, 2);
        for (int y = 0, band = 0, start = 0; y < h; ++y) {
            if (y - start > band) start = y, ++band;
            for (int x = 0; x < 8; ++x) f.SetPixel(x, y, (band + k) % 4);
            for (int x = 8; x < 16; ++x) f.SetPixel(x, y, k % 2 ? (y * 7 + k + x) % 4 : k % 4);
            // Rows 100-139 never change: skips.
            for (int x = 16; x < 32; ++x) f.SetPixel(x, y, y >= 100 && y < 140 ? 1 : (y / 5 + k * (x / 8)) % 4);
        }
        frames.push_back(f);
    }
    for (int interleave : {0, 1}) {
        IffAnimOptions o;
        o.interleave = interleave;
        o.palette = Palette(4);
        Opened a(vctest::EncodeIffAnim(frames, o));
        ASSERT_NE(a.reader, nullptr) << interleave;
        for (int i : {0, 1, 2, 3, 4, 2})
            EXPECT_EQ(a.Frame(i), Expected(frames[size_t(i)], o.palette)) << interleave << " " << i;
    }
    // Runs whose last byte is the last byte of the DLTA, down to the bottom.
    IffPlanes blank(16, 4, 1), want(16, 4, 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) want.SetPixel(x, y, 1);
        want.SetPixel(15 - y, y, 1);
    }
    for (int interleave : {0, 1}) {
        IffAnimOptions o;
        o.interleave = interleave;
        o.palette = Palette(2);
        o.rawDeltas = {Dlta({{0, {1, 0, 4, 0xF0, 1, 0x84, 1, 2, 4, 8}}})};
        Opened a(vctest::EncodeIffAnim({blank, blank, blank}, o));
        ASSERT_NE(a.reader, nullptr) << interleave;
        EXPECT_EQ(a.Frame(1), Expected(want, o.palette)) << interleave;
    }
}

TEST(IffAnimReader, FilesItRefuses) {
    IffPlanes f(16, 2, 2);
    IffAnimOptions o;
    o.palette = Palette(4);
    const std::vector<uint8_t> good = vctest::EncodeIffAnim({f, f}, o);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto patched = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    // BMHD data starts at 32: width at 32, planes at 40.
    cases.push_back({"width 0", [&] {
                         std::vector<uint8_t> b = patched(32, 0);
                         b[33] = 0;
                         return b;
                     }()});
    cases.push_back({"9 planes", patched(40, 9)});
    cases.push_back({"cut in the body", std::vector<uint8_t>(good.begin(), good.begin() + 130)});
    cases.push_back({"no delta", vctest::EncodeIffAnim({f}, o)});
    IffAnimOptions op3 = o;
    op3.method = 3;
    cases.push_back({"operation 3", vctest::EncodeIffAnim({f, f}, op3)});
    // What the first frame's body or the file cannot hold: a BMHD of
    // 19777 x 20486 (405 M pixels) over a body of a few bytes, and a DPAN
    // count of 65535 frames in a file of two.
    cases.push_back({"19777 x 20486", [&] {
                         std::vector<uint8_t> b = good;
                         const uint8_t size[] = {0x4D, 0x41, 0x50, 0x06};
                         std::copy(size, size + 4, b.begin() + 32);
                         return b;
                     }()});
    IffAnimOptions dpan = o;
    dpan.dpanFrames = 65535;
    cases.push_back({"DPAN of 65535 frames", vctest::EncodeIffAnim({f, f}, dpan)});
    // More than 256 colour registers: the rest is left out.
    IffAnimOptions many = o;
    many.palette = Palette(300);
    vctest::AllocationBudget budget(vctest::HOSTILE_FILE_BUDGET);
    for (const Case& c : cases) EXPECT_EQ(Opened(c.bytes).reader, nullptr) << c.name;
    EXPECT_EQ(budget.Exceeded(), 0);
    Opened a(vctest::EncodeIffAnim({f, f}, many));
    ASSERT_NE(a.reader, nullptr);
    EXPECT_EQ(a.Frame(1).size(), 32u);
}

// Through LoadAnim: the anim decoder opens ANIM files; loop frames can be
// left out.
class IffAnimLoad : public AnimTest {};

TEST_F(IffAnimLoad, LoadAnimReadsFramesDelaysAndSkipsLoopFrames) {
    const std::vector<IffPlanes> frames = MovingFrames(32, 4, 4);
    IffAnimOptions o;
    o.palette = Palette(8);
    o.jiffies = {3, 6, 6, 6};
    ASSERT_TRUE(vctest::WriteIffAnimFile(Path("a.anim"), frames, o));
    ASSERT_TRUE(vctest::WriteIffAnimFile(Path("two.anim"), {frames[0], frames[1]}, o));
    Ok("isanim", {Path("a.anim")});
    EXPECT_EQ(Num(1), 1);
    Ok("loadanim", {1, Path("a.anim")});
    vcAnim* a = Anim(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->frameCount, 4);
    EXPECT_EQ(FramePixel(a, 2, 10, 2), o.palette[size_t(frames[2].Pixel(10, 2))]);
    Ok("getattribute", {OBJTYPE_ANIM, 1, ATTRFRAMEDELAY, 1});
    EXPECT_EQ(Num(1), 50);
    Ok("loadanim", {2, Path("a.anim"), Options({{"skiploopframes", 1}})});
    EXPECT_EQ(Anim(2)->frameCount, 2);
    EXPECT_EQ(Call("loadanim", {3, Path("two.anim"), Options({{"skiploopframes", 1}})}), ERR_WRONGUSAGE);
    // From disk: frames decoded when asked, in any order.
    Ok("loadanim", {4, Path("a.anim"), Options({{"fromdisk", 1}})});
    EXPECT_EQ(FramePixel(Anim(4), 3, 15, 3), o.palette[size_t(frames[3].Pixel(15, 3))]);
    EXPECT_EQ(FramePixel(Anim(4), 1, 15, 3), o.palette[size_t(frames[1].Pixel(15, 3))]);
}

TEST_F(IffAnimLoad, ADamagedDeltaFailsTheLoad) {
    IffPlanes f(16, 4, 1);
    IffAnimOptions o;
    o.palette = Palette(2);
    o.rawDeltas = {Dlta({{0, {1, 0, 9, 0xFF, 0}}})};
    ASSERT_TRUE(vctest::WriteIffAnimFile(Path("bad.anim"), {f, f}, o));
    EXPECT_EQ(Call("loadanim", {1, Path("bad.anim")}), ERR_LOADFRAME);
    EXPECT_EQ(Anim(1), nullptr);
}

}  // namespace
}  // namespace animtest
