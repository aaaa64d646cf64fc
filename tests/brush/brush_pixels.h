// Brushes made from colour lists through RGBArrayToBrush and read back as
// one 0xAARRGGBB word a pixel, for the tests that change brushes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "brush/brush_fixture.h"
#include "brush/picture_fixture.h"

namespace brushtest {

// Colours as RGBArrayToBrush takes them; the top byte is the alpha value
// (mask: visible when nonzero).
constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, K = 0xFF000000, W = 0xFFFFFFFF, T = 0;
// Plane types of RGBArrayToBrush.
constexpr int NOPLANE = -1, MASKED = 28, ALPHA = 30;

struct Pic {
    int32_t width, height;
    int type;  // NOPLANE, MASKED or ALPHA
    std::vector<uint32_t> pixels;
};

class BrushPixelTest : public BrushTest {
protected:
    // Brush `number` made from the picture.
    void MakeBrush(int32_t number, const Pic& pic) {
        NewTable(L);
        for (size_t i = 0; i < pic.pixels.size(); ++i) {
            PushNumber(L, double(i));
            PushNumber(L, double(pic.pixels[i]));
            SetTableRaw(L, -3);
        }
        Kept list = Keep();
        Ok("rgbarraytobrush", {number, list, pic.width, pic.height, pic.type});
    }
    // Runs check while the brush's colour, mask and alpha channel in turn
    // are the current display's output.
    void WhileDrawingInto(int32_t number, const std::function<void()>& check) {
        for (const char* select : {"selectbrush", "selectmask", "selectalphachannel"}) {
            Ok(select, {number});
            check();
            Ok("endselect");
        }
    }
    // The brush as a picture: colour with the alpha value, 0xFF / 0 from
    // the mask, or 0xFF without either.
    Pic Read(int32_t number) {
        vcBrush* b = Brush(number);
        Pic pic{b->width, b->height, b->alpha ? ALPHA : b->mask ? MASKED : NOPLANE, {}};
        for (int32_t y = 0; y < b->height; ++y)
            for (int32_t x = 0; x < b->width; ++x) {
                uint32_t a = 0xFF;
                if (b->alpha) a = AlphaAt(b->alpha, x, y);
                else if (b->mask) a = ReadMaskOrPixel(b->mask, x, y, 1) ? 0xFF : 0;
                pic.pixels.push_back(a << 24 | ReadMaskOrPixel(b->bitmap, x, y, 0));
            }
        return pic;
    }
};

inline bool operator==(const Pic& a, const Pic& b) {
    return a.width == b.width && a.height == b.height && a.type == b.type && a.pixels == b.pixels;
}
inline std::ostream& operator<<(std::ostream& out, const Pic& p) {
    out << p.width << "x" << p.height << " type " << p.type << " {" << std::hex;
    for (uint32_t v : p.pixels) out << " " << v;
    return out << " }" << std::dec;
}

}  // namespace brushtest
