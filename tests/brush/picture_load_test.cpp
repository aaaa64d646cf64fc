// Brushes and background pictures loaded from PNG files: cut areas, key
// colours, alpha channels, failures that lose nothing, and pictures kept
// as pixels while the resources preload.
#include <gtest/gtest.h>

#include "brush/brush_fixture.h"
#include "brush/brush_hardware.h"
#include "brush/picture_fixture.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "display/lifecycle/display_close.h"
#include "display/lifecycle/display_open.h"
#include "scene/bgpic_bitmaps.h"
#include "support/fake_display_adapter.h"
#include "support/x_screenshot.h"
#include "surface/adapter_bitmap.h"
#include "surface/display_adapter.h"
#include "surface/effects/copy_bitmap.h"

namespace brushtest {
namespace {

// 0xRRGGBB of the test picture at (x, y).
uint32_t PictureColour(int x, int y) { return uint32_t(x * 2) << 16 | uint32_t(y * 9) << 8 | 0x40; }

// Each test loads from three files written afresh: f.png, 100 x 20 and without alpha; a.png, 4 x 2
// with alpha; and cut.png, which breaks off halfway through f.png's bytes.
class PictureLoad : public BrushTest {
protected:
    void SetUp() override {
        BrushTest::SetUp();
        SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
        std::vector<uint32_t> opaque(100 * 20);
        // Each pixel encodes its own place: red is 2x (at most 198) and green 9y (at most 171), so
        // neither spills into the next channel, and a pixel read back tells where in the file it
        // came from. Pixel (10, 0) is 0x140040.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x) opaque[y * 100 + x] = 0xFF000000 | PictureColour(x, y);
        ASSERT_TRUE(vctest::WritePngFile(Path("f.png"), opaque.data(), 100, 20, false));
        // 4 x 2: alpha 0, 64, 128, 255 across; the right half of row 1 pure blue.
        std::vector<uint32_t> alpha = {0x00FF0000, 0x40FF0000, 0x80FF0000, 0xFFFF0000,
                                       0xFF00FF00, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF};
        ASSERT_TRUE(vctest::WritePngFile(Path("a.png"), alpha.data(), 4, 2, true));
        // The first half keeps the start of the PNG, so the file can be read but its picture can't
        // be decoded. That gives ERR_LOADPICTURE2, where a missing file gives ERR_READFILE.
        const std::string bytes = graphicstest::ReadFileBytes(Path("f.png"));
        graphicstest::WriteFileBytes(Path("cut.png"), bytes.substr(0, bytes.size() / 2));
    }
    void TearDown() override {
        // A test that stops early on a failed ASSERT could leave an allocation failure armed; it
        // is switched off before the base class tears down.
        FailHostAllocationAt(0);
        BrushTest::TearDown();
    }
    std::string Path(const char* name) { return dir + "/" + name; }
    // The error code of the lookup is dropped: b starts as null, and the tests take null to mean
    // that there is no such bgpic.
    vcBGPic* Picture(int32_t number) {
        vcBGPic* b = nullptr;
        FindBGPicById(L, {number, nullptr}, &b, 0);
        return b;
    }
};

TEST_F(PictureLoad, LoadBrushCutsTheAreaAndReturnsItsId) {
    Kept fromTen = Options({{"x", 10}});
    ASSERT_EQ(Call("loadbrush", {Nil{}, Path("f.png"), fromTen}), 0);
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    vcBrush* b = nullptr;
    // An id made for Nil is a pointer, so the lookup passes number 0 together with that pointer.
    ASSERT_EQ(FindBrushById(L, {0, GetUserData(L, 1)}, &b, 0), 0);
    // Without a width or height the area runs to the picture's edge: 100 - 10 = 90 wide and the
    // full 20 high.
    EXPECT_EQ(b->width, 90);
    EXPECT_EQ(b->height, 20);
    // The source is only held while a bitmap is still to be made, as in the preload test below;
    // here the bitmap exists at once.
    EXPECT_EQ(b->source, nullptr);
    EXPECT_EQ(b->mask, nullptr);
    EXPECT_EQ(ReadMaskOrPixel(b->bitmap, 0, 0, 0), PictureColour(10, 0));
    EXPECT_EQ(ReadMaskOrPixel(b->bitmap, 89, 19, 0), PictureColour(99, 19));

    // A numbered brush returns nothing; width and height cut at the edge.
    ASSERT_EQ(Call("loadbrush", {1, Path("f.png"), Options({{"x", 95}, {"y", 5}, {"width", 50}, {"height", 3}})}), 0);
    EXPECT_EQ(GetStackTop(L), 0);
    // From x 95 only 5 of the 50 columns asked for exist, while rows 5 to 7 fit whole. The brush's
    // last pixel (4, 2) is therefore (99, 7) of the file.
    EXPECT_EQ(Brush(1)->width, 5);
    EXPECT_EQ(Brush(1)->height, 3);
    EXPECT_EQ(ReadMaskOrPixel(Brush(1)->bitmap, 4, 2, 0), PictureColour(99, 7));
}

TEST_F(PictureLoad, LoadedBrushesHoldEveryPixelOfTheirArea) {
    // Rows a multiple of 4 pixels long become the bitmap's own pixels (the
    // whole picture, or a cut); other cuts are copied.
    struct Case {
        const char* name;
        int32_t x, width;
    } cases[] = {{"whole picture", 0, 100}, {"cut 64 wide", 4, 64}, {"cut 90 wide", 10, 90}};
    // 100 and 64 divide by 4 and 90 does not, so both ways of making the bitmap run. Every pixel
    // is compared because a wrong row length would shift the later rows and could leave the first
    // one right.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ok("loadbrush", {1, Path("f.png"), Options({{"x", c.x}, {"width", c.width}})});
        ASSERT_EQ(Brush(1)->width, c.width);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(ReadMaskOrPixel(Brush(1)->bitmap, x, y, 0) & 0xFFFFFF, PictureColour(c.x + x, y)) << x << "," << y;
    }
}

TEST_F(PictureLoad, LoadBrushErrors) {
    // x 100 and y 20 are the first places outside the 100 x 20 picture. f.png has no alpha, yet
    // loadalpha with loadtransparency gives ERR_WRONGUSAGE and not ERR_NOALPHA: clashing options
    // are reported ahead of what the file lacks.
    struct Case {
        std::vector<std::pair<const char*, double>> options;
        const char* file;
        vcErrorCode code;
    } cases[] = {
        {{{"x", 100}}, "f.png", ERR_COORDSRANGE},
        {{{"y", 20}}, "f.png", ERR_COORDSRANGE},
        {{{"x", -1}}, "f.png", ERR_NEGCOORDS},
        {{{"loadalpha", 1}, {"loadtransparency", 1}}, "f.png", ERR_WRONGUSAGE},
        {{{"loadtransparency", 1}, {"transparency", 0xFF}}, "f.png", ERR_WRONGUSAGE},
        {{{"loadalpha", 1}}, "f.png", ERR_NOALPHA},
        {{}, "missing.png", ERR_READFILE},
        {{}, "cut.png", ERR_LOADPICTURE2},
    };
    for (const Case& c : cases) {
        // The old brush goes before the new one is tried.
        Ok("createbrush", {1, 2, 2});
        EXPECT_EQ(Call("loadbrush", {1, Path(c.file), Options(c.options)}), c.code) << c.file;
        // Null shows two things: the 2 x 2 brush is gone, and the failed load left no half-made
        // brush under its number.
        EXPECT_EQ(Brush(1), nullptr) << c.file;
    }
    // cut.png is the last case, so its failure is the most recent one when the message is read.
    EXPECT_EQ(Message(ERR_LOADPICTURE2).find("cut.png") != std::string::npos, true);
}

TEST_F(PictureLoad, KeyColourAlphaAndGlobalAlpha) {
    // A number third argument is the key colour: a mask clear where it is.
    Ok("loadbrush", {1, Path("a.png"), double(0x0000FF)});
    // In row 1 of a.png the pixels are green, green, blue, blue: the blue one at x 3 is clear in
    // the mask and the green one at x 0 is set.
    ASSERT_NE(Brush(1)->mask, nullptr);
    EXPECT_EQ(Brush(1)->keyColor, 0x0000FFu);
    EXPECT_EQ(ReadMaskOrPixel(Brush(1)->mask, 3, 1, 1), 0u);
    EXPECT_NE(ReadMaskOrPixel(Brush(1)->mask, 0, 1, 1), 0u);

    Ok("loadbrush", {2, Path("a.png"), Options({{"loadalpha", 1}})});
    ASSERT_NE(Brush(2)->alpha, nullptr);
    EXPECT_EQ(AlphaAt(Brush(2)->alpha, 0, 0), 0);
    EXPECT_EQ(AlphaAt(Brush(2)->alpha, 2, 0), 0x80);
    EXPECT_EQ(AlphaAt(Brush(2)->alpha, 3, 0), 0xFF);

    // Global alpha scales a loaded channel, or makes one of its own.
    Ok("loadbrush", {3, Path("a.png"), Options({{"loadalpha", 1}, {"globalalpha", 128}})});
    EXPECT_EQ(AlphaAt(Brush(3)->alpha, 3, 0), 128);
    // The product is divided by 255 and rounded down: 128 * 128 / 255 gives 64, while a full 255
    // becomes exactly 128.
    EXPECT_EQ(AlphaAt(Brush(3)->alpha, 2, 0), 0x80 * 128 / 255);
    // f.png brings no alpha channel, so one is made, and 300 is held to 255. Starting at x 50
    // leaves 50 columns, which makes (49, 19) the last pixel.
    Ok("loadbrush", {4, Path("f.png"), Options({{"globalalpha", 300}, {"x", 50}})});
    ASSERT_NE(Brush(4)->alpha, nullptr);
    EXPECT_EQ(AlphaAt(Brush(4)->alpha, 49, 19), 255);
}

TEST_F(PictureLoad, GlobalAlphaWithoutMemoryForItsChannelMakesNothing) {
    // Every allocation in turn fails; each failure leaves no brush, and the
    // one of the alpha channel is reported as such.
    bool sawAlphaFailure = false;
    // n moves the failure one allocation further each round. The loop ends with the first load
    // that succeeds, once n lies beyond the last allocation a load makes.
    for (int64_t n = 1;; ++n) {
        FailHostAllocationAt(n);
        const vcErrorCode err = Call("loadbrush", {1, Path("f.png"), Options({{"globalalpha", 10}})});
        // Switched off before the checks, so that the failure can hit nothing but the load itself.
        FailHostAllocationAt(0);
        if (err == 0) {
            ASSERT_NE(Brush(1), nullptr);
            EXPECT_NE(Brush(1)->alpha, nullptr);
            break;
        }
        EXPECT_EQ(Brush(1), nullptr) << n;
        sawAlphaFailure |= err == ERR_ALLOCALPHA;
    }
    EXPECT_TRUE(sawAlphaFailure);
}

TEST_F(PictureLoad, LoadBGPicWithKeyOverAFillIsOpaque) {
    // The fill takes the place of the key colour: the blue pixel (3, 1) turns into 0x123456 and
    // the green one (0, 1) stays. With no clear pixel left, no mask is kept.
    Kept fill = Fields({{"transparency", double(0x0000FF)}, {"fillstyle", 1}, {"fillcolor", double(0x123456)}});
    Ok("loadbgpic", {3, Path("a.png"), fill});
    vcBGPic* b = Picture(3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->mask, nullptr);
    EXPECT_EQ(b->source, nullptr);
    EXPECT_EQ(ReadMaskOrPixel(b->bitmap, 3, 1, 0), 0x123456u);
    EXPECT_EQ(ReadMaskOrPixel(b->bitmap, 0, 1, 0), 0x00FF00u);
    // Without a fill the key colour stays a mask.
    Ok("loadbgpic", {4, Path("a.png"), double(0x0000FF)});
    ASSERT_NE(Picture(4)->mask, nullptr);
    EXPECT_EQ(ReadMaskOrPixel(Picture(4)->mask, 3, 1, 1), 0u);

    // Nil returns an id; a failing load has still freed the old bgpic 3.
    ASSERT_EQ(Call("loadbgpic", {Nil{}, Path("f.png")}), 0);
    EXPECT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    EXPECT_EQ(Call("loadbgpic", {3, Path("missing.png")}), ERR_READFILE);
    EXPECT_EQ(Picture(3), nullptr);
    // A key colour of 0 counts as given, so black together with loadalpha is refused. a.png does
    // have an alpha channel, so these errors come from the options and not from the file.
    struct Case {
        std::vector<std::pair<const char*, double>> options;
        vcErrorCode code;
    } cases[] = {
        {{{"loadalpha", 1}, {"transparency", 0}}, ERR_MASKNALPHA},
        {{{"loadalpha", 1}, {"loadtransparency", 1}}, ERR_WRONGUSAGE},
        {{{"fillstyle", 4}}, ERR_WRONGUSAGE},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("loadbgpic", {5, Path("a.png"), Options(c.options)}), c.code);
    // With a fourth argument present it has to be the palette table; the number 1 is refused
    // although argument 3 is a valid key colour.
    EXPECT_EQ(Call("loadbgpic", {5, Path("a.png"), 0, 1}), ERR_TABEXPECTED);
}

TEST_F(PictureLoad, APaletteTableGoesToTheLoader) {
    // Four arguments: argument 3 is not read, the palette must be numbers.
    NewTable(L);
    PushNumber(L, 0);
    PushNumber(L, 0xFF);
    // With key and value pushed, the table lies at -3; both are popped, so the next pair finds it
    // there again.
    SetTableRaw(L, -3);
    PushNumber(L, 1);
    PushNumber(L, -1);
    SetTableRaw(L, -3);
    Kept good = Keep();
    Ok("loadbgpic", {6, Path("f.png"), "ignored", good});
    NewTable(L);
    PushNumber(L, 0);
    PushString(L, "red");
    SetTableRaw(L, -3);
    Kept bad = Keep();
    EXPECT_EQ(Call("loadbgpic", {6, Path("f.png"), 0, bad}), ERR_NUMTABLEARG);
    // The good load had made bgpic 6, so null here means that the refused load freed it as well.
    EXPECT_EQ(Picture(6), nullptr);
}

TEST_F(PictureLoad, PreloadedPicturesGetTheirBitmapsLater) {
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 1u, 0u);
    Ok("loadbrush", {1, Path("f.png"), Options({{"x", 10}, {"y", 2}})});
    Ok("loadbgpic", {2, Path("a.png"), Options({{"loadalpha", 1}})});
    // Clashing options are refused at the call itself, even while preloading, and not put off
    // until the bitmaps are made.
    EXPECT_EQ(Call("loadbrush", {3, Path("a.png"), Options({{"loadalpha", 1}, {"transparency", 0}})}),
              ERR_MASKNALPHA);
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 0u, 0u);
    vcBrush* brush = Brush(1);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->bitmap, nullptr);
    EXPECT_NE(brush->source, nullptr);
    EXPECT_EQ(Picture(2)->bitmap, nullptr);
    EXPECT_NE(Picture(2)->source, nullptr);

    // Brushes and bgpics are converted by separate calls, and each drops the held source once the
    // bitmap exists.
    ASSERT_EQ(ConvertHardwareBrushes(0, 0), 0);
    ASSERT_EQ(ReloadBGPics(L), 0);
    ASSERT_NE(brush->bitmap, nullptr);
    EXPECT_EQ(brush->source, nullptr);
    // The cut area was kept with the waiting picture: 100 - 10 = 90 wide, 20 - 2 = 18 high, and
    // pixel (0, 0) is (10, 2) of the file.
    EXPECT_EQ(brush->width, 90);
    EXPECT_EQ(brush->height, 18);
    EXPECT_EQ(ReadMaskOrPixel(brush->bitmap, 0, 0, 0), PictureColour(10, 2));
    vcBGPic* b = Picture(2);
    ASSERT_NE(b->bitmap, nullptr);
    EXPECT_EQ(b->source, nullptr);
    ASSERT_NE(b->alpha, nullptr);
    EXPECT_EQ(AlphaAt(b->alpha, 1, 0), 0x40);
    EXPECT_EQ(ReadMaskOrPixel(b->bitmap, 2, 1, 0), 0x0000FFu);
}

TEST_F(PictureLoad, HardwareBrushesSurviveTheirWindowReopening) {
    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS | 0x2u /* bitmaps per display */ |
                     DISPLAYADAPTER_SOFTVIDEOFALLBACK);
    // Loaded while the resources preload, its bitmap waits for the window.
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 1u, 0u);
    Ok("loadbrush", {2, Path("f.png"), Options({{"hardware", 1}, {"x", 98}})});
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 0u, 0u);
    EXPECT_EQ(Brush(2)->bitmap, nullptr);
    // The wish for a hardware bitmap is recorded on the brush before any bitmap exists, so that
    // the later conversion can follow it.
    EXPECT_EQ(Brush(2)->hardware, 1u);

    Ok("opendisplay", {1});
    ASSERT_NE(display->windowHandle, nullptr);
    // This has to come after the window has opened: the video bitmap belongs to that display,
    // which the brush then points to.
    ASSERT_EQ(ConvertHardwareBrushes(0, 0), 0);
    EXPECT_TRUE(IsAdapterVideoBitMap(Brush(2)->bitmap));
    EXPECT_EQ(Brush(2)->width, 2);
    EXPECT_EQ(Brush(2)->display, display);

    Ok("loadbrush", {1, Path("a.png"), Options({{"hardware", 1}, {"loadalpha", 1}})});
    vcBrush* b = Brush(1);
    ASSERT_TRUE(IsAdapterVideoBitMap(b->bitmap));
    EXPECT_EQ(b->hardware, 1u);
    EXPECT_EQ(b->display, display);
    EXPECT_EQ(b->hardwareExtras, uint32_t(BRUSHHW_ALPHA));
    vcBrush* found = nullptr;
    // A lookup with 0 as its last argument refuses hardware brushes, although the brush exists and
    // Brush(1) finds it.
    EXPECT_EQ(FindBrushById(L, {1, nullptr}, &found, 0), ERR_HWBRUSH);
    uint32_t* before = nullptr;
    // The copy is a new buffer that the caller frees. Its 4 x 2 = 8 pixels go into a vector first,
    // to be compared after the reopening.
    ASSERT_EQ(CopyBitMapToARGB(b->bitmap, 0, 0, 4, 2, nullptr, &before), 0);
    const std::vector<uint32_t> want(before, before + 8);
    FreeHostMem(before);

    // The window closes to reopen: the pixels wait in memory meanwhile.
    ASSERT_EQ(CloseDisplayWindow(L, display, nullptr, CLOSE_REOPEN), 0);
    // The brush object outlives the closing, so b stays valid; only its video bitmap goes, and
    // savedPixels holds the picture.
    EXPECT_EQ(b->bitmap, nullptr);
    EXPECT_NE(b->savedPixels, nullptr);
    // Reopening restores the bitmap by itself, with no call to ConvertHardwareBrushes, and then
    // lets go of the saved pixels.
    ASSERT_EQ(RealizeDisplayWindow(L, display, 0, 1), 0);
    ASSERT_TRUE(IsAdapterVideoBitMap(b->bitmap));
    EXPECT_EQ(b->savedPixels, nullptr);
    EXPECT_EQ(b->display, display);
    uint32_t* after = nullptr;
    ASSERT_EQ(CopyBitMapToARGB(b->bitmap, 0, 0, 4, 2, nullptr, &after), 0);
    EXPECT_EQ(std::vector<uint32_t>(after, after + 8), want);
    FreeHostMem(after);

    // Closed for good, the window takes its hardware brushes along.
    ASSERT_EQ(CloseDisplayWindow(L, display, nullptr, 0), 0);
    EXPECT_EQ(Brush(1), nullptr);
    EXPECT_EQ(Brush(2), nullptr);
}

}  // namespace
}  // namespace brushtest
