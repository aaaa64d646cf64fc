// Anims written to files: SaveAnim and anim streams as GIF (read back by
// python3-pil), as Motion-JPEG AVI (read back by the player's reader), and
// through an anim-saver plugin made in the process; the checks and errors
// of the commands.
#include "media/anim/anim_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/memory.h"
#include "core/runtime/plugin_list.h"
#include "core/streams/file_stream.h"
#include "display/graphics/attributes.h"
#include "media/anim/anim_fixture.h"
#include "media/anim/avi_reader.h"
#include "support/python.h"

namespace animtest {
namespace {

// PIL's view of a GIF: "GIF89a <trailer> <loop extensions>" then per frame
// "<disposal> <x0,y0,x1,y1> <r,g,b at (x, y)>".
std::string GifReport(const std::string& path, int x, int y) {
    return vctest::RunPython(R"(
import sys
from PIL import Image
data = open(sys.argv[1], 'rb').read()
print(data[:6].decode(), data[-1] == 0x3B, data.count(b'NETSCAPE2.0'))
im = Image.open(sys.argv[1])
for i in range(im.n_frames):
    im.seek(i)
    x0, y0, x1, y1 = im.tile[0][1] if im.tile else (0, 0, 0, 0)
    r, g, b = im.convert('RGB').getpixel((int(sys.argv[2]), int(sys.argv[3])))
    print(im.disposal_method, '%d,%d,%d,%d' % (x0, y0, x1, y1), '%d,%d,%d' % (r, g, b))
)",
                             {path, std::to_string(x), std::to_string(y)});
}

class AnimStreams : public AnimTest {
protected:
    // Anim 1: 16 x 16 red; frame 2 adds a green 4 x 4 box at (4, 4),
    // frame 3 a blue 2 x 2 box at (10, 10); delays 100, 200, 300.
    void MakeAnim() {
        vcAnim* a = brushtest::MakeTestAnim({1, nullptr}, 16, 16, {RED, RED, RED});
        FreeMask(a->masks[1]);
        a->masks[1] = nullptr;
        RectFillBitMap(a->bitmaps[1], 4, 4, 4, 4, GREEN);
        RectFillBitMap(a->bitmaps[2], 4, 4, 4, 4, GREEN);
        RectFillBitMap(a->bitmaps[2], 10, 10, 2, 2, BLUE);
        for (int f = 1; f <= 3; ++f) Ok("setanimframedelay", {1, f, 100 * f});
    }
};

TEST_F(AnimStreams, SaveAnimAsGifFramesLoopAndChangedRectangles) {
    MakeAnim();
    Ok("saveanim", {1, Path("a.gif")});
    EXPECT_EQ(GifReport(Path("a.gif"), 5, 5),
              "GIF89a True 1\n"
              "1 0,0,16,16 255,0,0\n"
              "1 4,4,8,8 0,255,0\n"
              "1 10,10,12,12 0,255,0\n");
    // Without "optimize" every frame is whole.
    Ok("saveanim", {1, Path("b.gif"), ANMFMT_GIF, Options({{"optimize", 0}})});
    EXPECT_EQ(GifReport(Path("b.gif"), 11, 11),
              "GIF89a True 1\n"
              "1 0,0,16,16 255,0,0\n"
              "1 0,0,16,16 255,0,0\n"
              "1 0,0,16,16 0,0,255\n");
    // A transparency colour: frames that hold it use disposal 2.
    Ok("saveanim", {1, Path("c.gif"), ANMFMT_GIF, Options({{"transparency", double(GREEN)}})});
    const std::string c = GifReport(Path("c.gif"), 0, 0);
    const size_t second = c.find('\n', c.find('\n') + 1) + 1;
    EXPECT_EQ(c.substr(second, 2), "2 ") << c;
}

TEST_F(AnimStreams, StreamsOfBrushesAsGifAndMotionJpeg) {
    Ok("createbrush", {1, 8, 8, double(RED)});
    Ok("createbrush", {2, 32, 24, double(BLUE)});
    // A brush smaller than the stream lands on the transparency colour.
    Ok("beginanimstream", {1, Path("s.gif"), 32, 24});
    Ok("writeanimframe", {1, 1, Options({{"x", 10}, {"y", 10}, {"transparency", double(GREEN)}, {"delay", 50}})});
    Ok("writeanimframe", {1, 2});
    Ok("getattribute", {OBJTYPE_ANIMSTREAM, 0, ATTRCOUNT});
    EXPECT_EQ(Num(1), 1);
    Ok("finishanimstream", {1});
    const std::string gif = GifReport(Path("s.gif"), 0, 0);
    EXPECT_EQ(gif.substr(0, gif.find('\n', gif.find('\n') + 1)), "GIF89a True 1\n2 0,0,32,24 0,255,0");
    EXPECT_NE(GifReport(Path("s.gif"), 12, 12).find("255,0,0"), std::string::npos);

    // Motion-JPEG: 25 frames a second unless told; a stream begun again
    // under its id completes the old file first.
    Ok("beginanimstream", {2, Path("s.avi"), 32, 24, ANMFMT_MJPEG});
    Ok("writeanimframe", {2, 2});
    Ok("writeanimframe", {2, 1, Options({{"x", 0}, {"y", 0}})});
    Ok("beginanimstream", {2, Path("t.avi"), 8, 8, ANMFMT_MJPEG, Options({{"fps", 10}})});
    const std::string avi = graphicstest::ReadFileBytes(Path("s.avi"));
    ASSERT_GT(avi.size(), 64u);
    EXPECT_EQ(uint8_t(avi[32]) | uint8_t(avi[33]) << 8, 40000);  // microseconds a frame
    vcFileStream* s = OpenFileStream(Path("s.avi").c_str(), FILESTREAM_READ, nullptr);
    int32_t w = 0, h = 0, frames = 0;
    vcAviReader* r = OpenAviReader(s, &w, &h, &frames);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(frames, 2);
    uint32_t* px = LoadAviFrame(r, 1);
    ASSERT_NE(px, nullptr);
    EXPECT_GT(px[2 * 32 + 2] >> 16 & 0xFF, 0xE0u);   // the red brush at (0, 0)
    EXPECT_LT(px[20 * 32 + 20] & 0xFFFFFF, 0x202020u);  // black around it
    FreeHostMem(px);
    CloseAviReader(r);
    // Shutdown completes streams still open.
    Ok("writeanimframe", {2, 1});
    FreeAllAnims(L);
    EXPECT_NE(graphicstest::ReadFileBytes(Path("t.avi")).find("idx1"), std::string::npos);
}

TEST_F(AnimStreams, WhatTheCommandsRefuse) {
    MakeAnim();
    Ok("createbrush", {1, 8, 8, double(RED)});
    struct Case {
        const char* command;
        std::vector<vctest::Arg> args;
        vcErrorCode code;
    };
    const Case cases[] = {
        {"saveanim", {1, Path("x.gif"), 7}, ERR_UNKNOWNANMOUT},
        {"saveanim", {1, Path("x.gif"), ANMFMT_GIF, Options({{"colors", 257}})}, ERR_WRONGUSAGE},
        {"saveanim", {1, Path("x.gif"), ANMFMT_GIF, Options({{"colors", 1}})}, ERR_WRONGUSAGE},
        {"saveanim", {1, Path("x.gif"), ANMFMT_GIF, Options({{"usealpha", 1}, {"transparency", 0}})},
         ERR_MASKNALPHA},
        {"saveanim", {9, Path("x.gif")}, ERR_FINDANIM},
        {"saveanim", {1, Path("no/dir/x.gif")}, ERR_WRITEFILE},
        {"beginanimstream", {1, "", 8, 8}, ERR_WRONGUSAGE},
        {"beginanimstream", {1, Path("x.gif"), 0, 8}, ERR_WRONGUSAGE},
        {"beginanimstream", {1, Path("x.avi"), 8, 8, 7}, ERR_UNKNOWNANMOUT},
        {"beginanimstream", {1, Path("x.avi"), 8, 8, ANMFMT_MJPEG, Options({{"fps", 0}})}, ERR_WRONGUSAGE},
        {"writeanimframe", {5, 1}, ERR_FINDANIMSTREAM},
        {"writeanimframe", {5, 1, Options({{"colors", 257}})}, ERR_WRONGUSAGE},
        {"finishanimstream", {5}, ERR_FINDANIMSTREAM},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.command, c.args), c.code) << c.command << " " << c.args.size();
    // A stream's own checks: a missing brush, transparency with alpha.
    Ok("beginanimstream", {3, Path("y.gif"), 8, 8});
    EXPECT_EQ(Call("writeanimframe", {3, 9}), ERR_FINDBRUSH);
    Ok("finishanimstream", {3});
}

// An anim-saver plugin made in the process: format 40 takes palette
// frames, format 41 true colour with alpha.
struct SaverLog {
    std::vector<uint32_t> modes;
    std::vector<vcAnimSaverFrame> frames;
    std::vector<std::vector<uint32_t>> pixels;
    int finished = 0;
    int beginAnswer = 1, writeAnswer = 1;
};
SaverLog gSaver;

void* BeginStream(const char*, int32_t width, int32_t height, uint32_t mode, int32_t, int32_t) {
    gSaver.modes.push_back(mode);
    return gSaver.beginAnswer ? reinterpret_cast<void*>(intptr_t(width * 1000 + height)) : nullptr;
}
int32_t WriteFrame(void* handle, vcAnimSaverFrame* f) {
    gSaver.frames.push_back(*f);
    const intptr_t size = reinterpret_cast<intptr_t>(handle);
    const int n = int(size / 1000 * (size % 1000));
    std::vector<uint32_t> copy;
    for (int i = 0; i < n; ++i)
        copy.push_back(f->palette ? static_cast<uint8_t*>(f->pixels)[i] : static_cast<uint32_t*>(f->pixels)[i]);
    gSaver.pixels.push_back(copy);
    return gSaver.writeAnswer;
}
void FinishStream(void*) { ++gSaver.finished; }

class AnimSaverPlugin : public AnimStreams {
protected:
    void SetUp() override {
        AnimStreams::SetUp();
        gSaver = {};
        formats[0] = {0, 40, "pal"};
        formats[1] = {SAVERFORMAT_TRUECOLOR | SAVERFORMAT_ALPHA, 41, "rgba"};
        formats[2] = {SAVERFORMAT_TRUECOLOR, 42, "rgb"};
        info.capabilities = PLUGINCAPS_SAVEANIM;
        info.moduleName = "testanimsaver.vcp";
        info.saveAnimFormats = formats;
        info.saveAnimEntries[1] = reinterpret_cast<void*>(BeginStream);
        info.saveAnimEntries[2] = reinterpret_cast<void*>(WriteFrame);
        info.saveAnimEntries[3] = reinterpret_cast<void*>(FinishStream);
        AddLoadedPlugin(&info);
    }
    void TearDown() override {
        AnimStreams::TearDown();
        RemoveLoadedPlugin(&info);
    }
    vcSaverFormat formats[4] = {};
    vcPluginInfo info{};
};

TEST_F(AnimSaverPlugin, PaletteAndTrueColourFrames) {
    MakeAnim();
    Ok("saveanim", {1, Path("p.anm"), 40, Options({{"transparency", double(BLUE)}, {"colors", 16}})});
    ASSERT_EQ(gSaver.modes, std::vector<uint32_t>{ANIMSAVERMODE_PALETTE});
    ASSERT_EQ(gSaver.frames.size(), 3u);
    const vcAnimSaverFrame& f = gSaver.frames[2];
    EXPECT_EQ(f.bytesPerRow, 16);
    EXPECT_EQ(f.delay, 300);
    EXPECT_EQ(f.format, 40u);
    EXPECT_EQ(f.flags, ANIMSAVERFRAME_TRANSPARENT);
    // The blue box is the transparent pen.
    EXPECT_EQ(gSaver.pixels[2][10 * 16 + 10], uint32_t(f.transparentPen));
    EXPECT_NE(gSaver.pixels[2][0], uint32_t(f.transparentPen));
    EXPECT_EQ(gSaver.finished, 1);

    // True colour with alpha: a brush with an alpha channel sets the flag.
    Ok("createbrush", {1, 4, 2, double(GREEN)});
    Ok("beginanimstream", {1, Path("t.anm"), 4, 2, 41, Options({{"usealpha", 1}})});
    EXPECT_EQ(gSaver.modes.back(), ANIMSAVERMODE_ALPHA);
    Ok("writeanimframe", {1, 1, Options({{"delay", 20}})});
    EXPECT_EQ(gSaver.frames.back().bytesPerRow, 16);
    EXPECT_EQ(gSaver.frames.back().palette, nullptr);
    EXPECT_EQ(gSaver.pixels.back()[0] & 0xFFFFFF, GREEN);
    EXPECT_EQ(gSaver.frames.back().delay, 20);
    Ok("finishanimstream", {1});
    EXPECT_EQ(gSaver.finished, 2);

    // Alpha asked of a format without it; refusals of the plugin.
    EXPECT_EQ(Call("beginanimstream", {1, Path("u.anm"), 4, 2, 42, Options({{"usealpha", 1}})}), ERR_SAVERALPHA);
    gSaver.beginAnswer = 0;
    EXPECT_EQ(Call("beginanimstream", {1, Path("u.anm"), 4, 2, 42}), ERR_SAVEANIM);
    gSaver.beginAnswer = 1;
    gSaver.writeAnswer = 0;
    EXPECT_EQ(Call("saveanim", {1, Path("v.anm"), 42}), ERR_SAVEANIM);
    EXPECT_EQ(gSaver.finished, 3);
}

}  // namespace
}  // namespace animtest
