// SaveSnapshot of the display's picture and its refusals.
#include "display/graphics/snapshot.h"

#include <gtest/gtest.h>

#include "display/graphics/graphics_fixture.h"
#include "display/graphics/image_save.h"
#include "media/codecs/image_loader.h"

namespace graphicstest {
namespace {

// A 2 x 2 display with four distinct colours, small enough to write the expected file out by hand.
// The display borrows both buffers from the fixture.
class Snapshot : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        display = NewDisplay(1, 2, 2);
        picture = bitmap_test::NewColour(2, 2);
        bitmap_test::SetWords(picture.get(), {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0});
        display->backgroundBuffer = picture.get();
        // The display shows a 2 x 2 bgpic; snapshots compose it into the
        // composition buffer from the picture as drawn.
        display->compositionBuffer = composition.get();
        ASSERT_EQ(AddBGPic({1, nullptr}, BGPICKIND_RASTER, 2, 2, 2, nullptr, nullptr, nullptr, 0xFFFFFFFF, nullptr,
                           nullptr, nullptr, &display->bgpic),
                  0);
    }
    void TearDown() override {
        // The bitmaps belong to the fixture's members, so the display lets go of them before the
        // base teardown takes it apart.
        display->backgroundBuffer = display->compositionBuffer = nullptr;
        display->bgpic = nullptr;
        GraphicsTest::TearDown();
    }
    vcDisplay* display = nullptr;
    BitMapPtr picture, composition = bitmap_test::NewColour(2, 2);
};

TEST_F(Snapshot, DisplayPictureAsBmpIsSeventyBytes) {
    Ok("savesnapshot", {Path("s.bmp"), SNAPDISPLAY, IMAGEKIND_BMP});
    const std::string bytes = ReadFileBytes(Path("s.bmp"));
    // A BMP header takes 14 + 40 = 54 bytes. Each row has 2 x 3 = 6 bytes, padded to 8, so two
    // rows add 16 and the file has 70.
    ASSERT_EQ(bytes.size(), 70u);
    // BMP stores the bottom row first and each pixel as blue, green, red, so 0xFF708090 leads as
    // 90 80 70. The explicit length 16 keeps the string from ending at the first padding zero.
    EXPECT_EQ(bytes.substr(54), std::string("\x90\x80\x70\xC0\xB0\xA0\0\0\x30\x20\x10\x60\x50\x40\0\0", 16));
}

TEST_F(Snapshot, GifAndIlbmFilesReadBack) {
    for (int32_t format : {IMAGEKIND_GIF, IMAGEKIND_ILBM}) {
        SCOPED_TRACE(format);
        const std::string path = Path("s.pic");
        Ok("savesnapshot", {path, SNAPDISPLAY, format});
        vcLoadedImage* image = nullptr;
        int32_t width = 0, height = 0;
        // Starts at a value that neither format has to match, so the check below shows that the
        // loader filled it in.
        uint32_t kind = 99;
        ASSERT_EQ(LoadBuiltinImage(path.c_str(), nullptr, nullptr, nullptr, -1, 0, &image, nullptr, nullptr, &width,
                                   &height, nullptr, nullptr, &kind),
                  0);
        EXPECT_EQ(kind, uint32_t(format));
        ASSERT_EQ(width, 2);
        ASSERT_EQ(height, 2);
        const uint32_t* p = GetLoadedImagePixels(image);
        // Copied out because the pixels belong to the loaded image, which is freed at the end of
        // the round.
        std::vector<uint32_t> rgb(p, p + 4);
        // Only the colour is compared. The top byte is dropped, as the test makes no claim about
        // transparency after a round trip.
        for (uint32_t& c : rgb) c &= 0xFFFFFF;
        EXPECT_EQ(rgb, (std::vector<uint32_t>{0x102030, 0x405060, 0x708090, 0xA0B0C0}));
        FreeLoadedImage(image);
    }
}

TEST_F(Snapshot, Refusals) {
    // An existing file stands at the target path, so a refusal that comes only after the file was
    // opened for writing would show as lost contents.
    WriteFileBytes(Path("s.bmp"), "old");
    struct Case {
        std::vector<Arg> args;
        vcErrorCode code;
    };
    const Case cases[] = {
        {{Path("s.bmp"), 3}, ERR_WRONGUSAGE},
        {{Path("s.bmp"), SNAPWINDOW}, ERR_CLOSEDDISPLAY},  // closed display
        {{Path("s.bmp")}, ERR_CLOSEDDISPLAY},              // the window is the default
        {{Path("s.bmp"), SNAPDISPLAY, IMAGEKIND_TIFF}, ERR_UNKNOWNIMGOUT},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("savesnapshot", c.args), c.code);
    // The same call succeeds in the first test of this fixture. With a hardware double buffer
    // active it is refused.
    display->hardwareDoubleBuffer = 1;
    EXPECT_EQ(Call("savesnapshot", {Path("s.bmp"), SNAPDISPLAY}), ERR_WRONGUSAGE);
    EXPECT_EQ(ReadFileBytes(Path("s.bmp")), "old");
}

}  // namespace
}  // namespace graphicstest
