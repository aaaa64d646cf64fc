// Layer scaling switched on and off keeps the picture and what was drawn
// on it, and under layer scaling the script reads the picture's own size:
// the attributes, ReadPixel's range and its pixels are the picture's,
// before and after the picture changes size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "brush/library_window.h"
#include "core/runtime/object_registry.h"
#include "display/graphics/attributes.h"
#include "layers/layer_globals.h"
#include "layers/layers_library.h"
#include "scene/bgpic.h"

namespace {

constexpr int kW = 160, kH = 120;
constexpr uint32_t kPicture = 0x306090, kDrawn = 0x20C040, kLate = 0xE04020;

class ScaleSwitch : public brushtest::LibraryWindow {
protected:
    vcErrorCode OpenMoreLibraries() override {
        for (auto open : {OpenDrawLibrary, OpenLayersLibrary})
            if (vcErrorCode err = open(L)) return err;
        return 0;
    }
    void FreeMoreObjects() override {
        FreeLayerGlobals(L);
        FreeDrawBuffers(L);
    }
    vcDisplay* OpenPicture() {
        vcDisplay* d = OpenDisplayOf(Table([&] {
            Field("width", kW), Field("height", kH), Field("borderless", 1), Field("color", kPicture);
        }));
        Ok("setfillstyle", {1});
        return d;
    }
    void Attributes(const std::vector<std::pair<const char*, double>>& fields) {
        Ok("setdisplayattributes", {Options(fields)});
    }
    int Attribute(uint32_t type, int attribute) {
        Ok("getattribute", {double(type), type == OBJTYPE_DISPLAY ? 1 : 2, attribute});
        return int(Num(1));
    }
    uint32_t Pixel(int x, int y) {
        const vcErrorCode err = Call("readpixel", {x, y});
        EXPECT_EQ(err, 0) << x << "," << y;
        return err ? 0xFFFFFFFF : uint32_t(Num(1)) & 0xFFFFFF;
    }
    static bool Near(uint32_t a, uint32_t b) {
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int(a >> s & 255) - int(b >> s & 255)) > 8) return false;
        return true;
    }
    vcDisplay* display = nullptr;
};

// A scale mode switched off, or over to the other one: the display comes
// back to its picture's own size (the other mode then scales from there),
// and what was drawn stays on the picture, also after a new size.
TEST_F(ScaleSwitch, AScaleModeSwitchedOffKeepsThePictureAndItsDrawing) {
    struct Row {
        const char* name;
        int from, to;
    } rows[] = {{"layer scaling off", 2, 0}, {"layer scaling to whole-picture scaling", 2, 1},
                {"whole-picture scaling off", 1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(display = OpenPicture(), nullptr);
        Attributes({{"scalemode", row.from}, {"scalewidth", kW / 2}, {"scaleheight", kH / 2}});
        Ok("box", {100, 70, 40, 30, double(kDrawn)});
        Attributes({{"scalemode", row.to}});
        for (const int grow : {0, 40}) {
            SCOPED_TRACE(grow);
            const int w = kW + grow, h = kH + grow * 3 / 4;
            if (grow) Ok("changedisplaysize", {w, h});
            // Whole-picture scaling keeps its window and scales the new picture.
            const int ww = row.to == 1 ? kW : w, wh = row.to == 1 ? kH : h;
            EXPECT_EQ(display->width, ww);
            EXPECT_EQ(display->height, wh);
            EXPECT_EQ(Attribute(OBJTYPE_DISPLAY, ATTRWIDTH), w);
            EXPECT_EQ(Attribute(OBJTYPE_DISPLAY, ATTRHEIGHT), h);
            EXPECT_EQ(Call("readpixel", {w - 1, h - 1}), 0);
            // The window shows the picture with the drawing where it was put.
            SyncBackEnd();
            XSync(test_, False);
            const std::vector<uint32_t> window = vctest::ReadDrawableArgb(test_, X11WindowOf(display)->window, ww, wh);
            ASSERT_EQ(window.size(), size_t(ww * wh));
            // Drawn with layers off, the box is in the display's buffers,
            // which a new size makes anew from the picture, as it does
            // without any scaling; a layer stays.
            if (grow == 0 || row.from == 2) {
                EXPECT_TRUE(Near(window[size_t(80 * wh / h * ww + 110 * ww / w)] & 0xFFFFFF, kDrawn));
            }
            EXPECT_TRUE(Near(window[size_t(2 * ww + 2)] & 0xFFFFFF, kPicture));
        }
        Ok("closedisplay", {1});
        FreeAllDisplays(L);
        FreeLayerGlobals(L);
    }
}

// Under layer scaling the script reads the picture's size and pixels,
// also after the picture was given a new size.
TEST_F(ScaleSwitch, UnderLayerScalingTheScriptReadsThePictureSize) {
    ASSERT_NE(display = OpenPicture(), nullptr);
    Ok("createbgpic", {2, kW, kH, double(kPicture)});
    Ok("displaybgpic", {2});
    Attributes({{"scalemode", 2}, {"scalewidth", kW / 2}, {"scaleheight", kH / 2}});
    struct Size {
        int w, h;
    } sizes[] = {{kW, kH}, {kW + 60, kH + 40}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.w);
        if (s.w != kW) Ok("changedisplaysize", {s.w, s.h});
        EXPECT_EQ(Attribute(OBJTYPE_DISPLAY, ATTRWIDTH), s.w);
        EXPECT_EQ(Attribute(OBJTYPE_DISPLAY, ATTRHEIGHT), s.h);
        EXPECT_EQ(Attribute(OBJTYPE_BGPIC, ATTRWIDTH), s.w);
        EXPECT_EQ(Attribute(OBJTYPE_BGPIC, ATTRHEIGHT), s.h);
        EXPECT_EQ(Attribute(OBJTYPE_DISPLAY, ATTRSCALEWIDTH), kW / 2);
        EXPECT_EQ(Attribute(OBJTYPE_DISPLAY, ATTRSCALEHEIGHT), kH / 2);
        // Layers take what is drawn; ReadPixel reads the picture under them.
        Ok("box", {s.w - 20, s.h - 16, 20, 16, double(kLate)});
        EXPECT_TRUE(Near(Pixel(s.w - 1, s.h - 1), kPicture));
        EXPECT_EQ(Call("readpixel", {s.w, s.h - 1}), ERR_PIXELRANGE);
    }
}

}  // namespace
