// The anim library on the brush test display (64 x 64, software), with
// pictures written into the scratch folder: GIFs by python3-pil, PNGs by
// the test's own writer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brush/brush_fixture.h"
#include "brush/sprite/sprite.h"
#include "brush/sprite/sprite_library.h"
#include "media/anim/anim_library.h"
#include "media/anim/anim_list.h"
#include "scene/async_draw.h"
#include "scene/layer_list.h"
#include "support/pil_images.h"
#include "support/x_screenshot.h"

namespace animtest {

// Colours of the pictures the tests write (0xRRGGBB).
inline constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF, MAGENTA = 0xFF00FF;

// One GIF frame: a fill colour, its delay, and optionally a rectangle of
// the transparent index {x, y, w, h} (w 0: none).
struct GifFrame {
    uint32_t colour;
    int delayMs;
    int tx = 0, ty = 0, tw = 0, th = 0;
};

// Writes a GIF of width x height frames; transparency uses palette index
// 0, disposal 2 (restore to background) between frames.
inline void WriteGif(const std::string& path, int width, int height, const std::vector<GifFrame>& frames) {
    std::string spec;
    for (const GifFrame& f : frames)
        spec += std::to_string(f.colour) + ":" + std::to_string(f.delayMs) + ":" + std::to_string(f.tx) + ":" +
                std::to_string(f.ty) + ":" + std::to_string(f.tw) + ":" + std::to_string(f.th) + ";";
    vctest::RunPil(R"(
import sys
w, h = int(sys.argv[2]), int(sys.argv[3])
frames, delays, clear = [], [], False
for part in sys.argv[4].strip(';').split(';'):
    c, d, tx, ty, tw, th = (int(v) for v in part.split(':'))
    im = Image.new('P', (w, h), 1)
    im.putpalette([0, 0, 0, (c >> 16) & 255, (c >> 8) & 255, c & 255] + [0] * 762)
    if tw:
        clear = True
        for y in range(ty, ty + th):
            for x in range(tx, tx + tw):
                im.putpixel((x, y), 0)
    frames.append(im)
    delays.append(d)
extra = {'transparency': 0} if clear else {}
frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=delays, loop=0, disposal=2,
               optimize=False, **extra)
)",
                   {path, std::to_string(width), std::to_string(height), spec});
}

// A width x height PNG of the 0xAARRGGBB words.
inline void WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& argb) {
    ASSERT_TRUE(vctest::WritePngFile(path, argb.data(), width, height, true));
}

// The byte of an alpha channel at (x, y).
inline uint32_t AlphaAt(const vcBitMap* alpha, int x, int y) {
    const auto* pixels = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
    const intptr_t rowBytes = QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES);
    return pixels ? pixels[intptr_t(y) * rowBytes + x] : 0xDEAD;
}

class AnimTest : public brushtest::BrushTest {
protected:
    void SetUp() override {
        BrushTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenAnimLibrary(L), 0);
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenSpriteLibrary(L), 0);
        SetStackTop(L, 0);
    }
    void TearDown() override {
        FreeAllAsyncDraws(L);
        FreeDisplayLayers(L, bgpic, 1, 1);
        FreeAllSprites(L);
        FreeAllAnims(L);
        BrushTest::TearDown();
    }
    std::string Path(const std::string& name) { return dir + "/" + name; }
    vcAnim* Anim(int32_t number) {
        vcAnim* a = nullptr;
        FindAnimById(L, {number, nullptr}, &a, FIND_DEFERRED);
        return a;
    }
    // 0x00RRGGBB of the anim's frame (0-based) at (x, y).
    uint32_t FramePixel(vcAnim* a, int32_t frame, int32_t x, int32_t y) {
        vcBitMap *b = nullptr, *m = nullptr, *al = nullptr;
        if (GetAnimFrameBitmaps(a, frame, 1, 0, &b, &m, &al)) return 0xDEADBEEF;
        const uint32_t pixel = ReadMaskOrPixel(b, x, y, 0);
        FreeColorBitMap(b);
        if (m) FreeMask(m);
        if (al) FreeAlphaChannel(al);
        return pixel;
    }
};

}  // namespace animtest
