// Pictures open through the loader chain as shared image sources: kit image
// plugins ("*.solid" scalable, "*.flat" fixed with alpha) in list order,
// then the built-in loaders on real PNG files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/errors/error_messages.h"
#include "core/runtime/memory.h"
#include "core/streams/loader_lists.h"
#include "media/codecs/image_loader.h"
#include "media/codecs/image_source.h"
#include "plugin_fixture.h"
#include "plugins/plugin_scan.h"
#include "support/picture_writers.h"
#include "support/x_screenshot.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"

namespace {

// Each pixel of a "*.solid" picture has this colour, whatever size it is rendered at, so a
// rendering can be checked without knowing its scale.
constexpr uint32_t kSolid = 0xFF336699;
// The 2 x 2 picture behind "*.flat", row by row. It mixes opaque, half transparent and fully
// transparent pixels.
const std::vector<uint32_t> kFlat = {0xFFFF0000, 0x8000FF00, 0x000000FF, 0xFFFFFFFF};
// 3 x 2: the PNG pictures the built-in loader reads.
const std::vector<uint32_t> kPicture = {0xFF102030, 0x80405060, 0x00708090,
                                        0xFFA0B0C0, 0x40D0E0F0, 0xFF000000};

// Packs a picture whose rows may be longer than its width, so that it can be compared with a plain
// vector. With width 2, height 2 and rowLength 4 it reads indices 0, 1, 4 and 5.
std::vector<uint32_t> Pixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t rowLength) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) out.push_back(pixels[size_t(y) * rowLength + x]);
    return out;
}

// The first n bytes of an alpha channel's top row.
std::vector<uint8_t> AlphaRow(const vcBitMap* alpha, size_t n) {
    std::vector<uint8_t> out;
    // The bytes are copied out inside the callback, because the pixel pointer belongs to the lock
    // and must not be kept after it ends.
    WithBitMapLock(alpha, LOCKBITMAP_READ, [&](const vcBitMapLock& lock) {
        const auto* bytes = static_cast<const uint8_t*>(lock.pixels);
        out.assign(bytes, bytes + n);
    });
    return out;
}

// Lets two pictures be compared by colour alone. The argument is taken by value, so the caller's
// vector keeps its alpha bytes.
std::vector<uint32_t> Opaque(std::vector<uint32_t> pixels) {
    for (uint32_t& p : pixels) p |= 0xFF000000;
    return pixels;
}

// Sets up two plugins and a few files, and cleans up after Open(): each successful result is
// recorded and released in TearDown(). A test that releases a source itself must call
// OpenImageSource() directly, or the reference would be dropped twice.
class ImageSources : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // "a" takes *.solid, "b" *.flat; both are asked in this order.
        ASSERT_EQ(AddPluginFile(Install("kitimage", "a.vcp").c_str(), 0, nullptr), 0);
        ASSERT_EQ(AddPluginFile(Install("kitflat", "b.vcp").c_str(), 0, nullptr), 0);
        ASSERT_TRUE(vctest::WritePngFile(Path("rgba.png"), kPicture.data(), 3, 2));
        // The same colours written without alpha, so tests can set a picture with an alpha channel
        // against one that has none.
        ASSERT_TRUE(vctest::WritePngFile(Path("rgb.png"), kPicture.data(), 3, 2, false));
        vctest::WriteFile(Path("x.solid"), "any");
        vctest::WriteFile(Path("x.flat"), "any");
        vctest::WriteFile(Path("notes.txt"), "no picture");
    }
    // Sources go before the base class is torn down, because releasing a plugin's picture calls
    // back into that plugin. A palette is not released here; the test that asks for one frees it.
    void TearDown() override {
        for (vcImageOpenResult& r : opened_) {
            if (r.alpha) FreeAlphaChannel(r.alpha);
            ReleaseImageSource(r.source);
        }
        PluginTest::TearDown();
    }

    std::string Path(const std::string& name) const { return dir.file(name); }
    vcImageOpenRequest Request(const std::string& name) {
        names_.push_back(Path(name));
        vcImageOpenRequest request{};
        // The request holds only a raw pointer, so the path is stored in names_ rather than in a
        // local that would end with this function.
        request.name = names_.back().c_str();
        request.loaders = "default";
        return request;
    }
    // Opens and keeps the source until the test ends.
    vcErrorCode Open(const vcImageOpenRequest& request, vcImageOpenResult* result) {
        // Clears what an earlier open left behind, so that a message read after a failure belongs
        // to this call.
        ResetErrorState();
        vcErrorCode err = OpenImageSource(&request, result);
        // Only successes are recorded; a failed open is expected to leave nothing to release.
        if (!err) opened_.push_back(*result);
        return err;
    }

private:
    std::vector<std::string> names_;
    // Each entry stands for one reference to its source and, if alpha is set, for ownership of
    // that channel.
    std::vector<vcImageOpenResult> opened_;
};

// Opens one picture that "b" accepts and one that neither plugin accepts, then uses the plugins'
// logs to show who was asked and in which order.
TEST_F(ImageSources, ALoaderAnsweringNoneHandsThePictureOn) {
    vcImageOpenResult flat{};
    ASSERT_EQ(Open(Request("x.flat"), &flat), 0);
    EXPECT_STREQ(GetLoaderName(flat.loader), "b");
    // For a plugin, the loader entry and the plugin record are the same object, hence the cast.
    // The built-in loader leaves source->plugin null.
    EXPECT_EQ(flat.source->plugin, reinterpret_cast<vcPluginInfo*>(flat.loader));
    EXPECT_EQ(Pixels(GetImageSourcePixels(flat.source), 2, 2, flat.rowLength), kFlat);
    EXPECT_EQ(flat.width, 2);
    EXPECT_EQ(flat.hasAlpha, 1);
    EXPECT_EQ(flat.scalable, 0);
    // The source does not own these pixels, unlike one made by CreatePixelImageSource(), which
    // reports 1.
    EXPECT_EQ(IsImageSourceOwner(flat.source), 0u);

    vcImageOpenResult png{};
    ASSERT_EQ(Open(Request("rgba.png"), &png), 0);
    EXPECT_STREQ(GetLoaderName(png.loader), "inbuilt");
    EXPECT_EQ(png.source->plugin, nullptr);
    EXPECT_EQ(Pixels(GetImageSourcePixels(png.source), 3, 2, png.rowLength), kPicture);
    EXPECT_EQ(png.hasAlpha, 1);
    // An alpha channel does not imply a transparent colour: -1 means there is none.
    EXPECT_EQ(png.transparentColour, -1);

    // "a" comes first, so it is asked about both files. GetImage appears only in the log of "b",
    // the plugin that took a picture.
    EXPECT_EQ(log.Events("a"), (std::vector<std::string>{"InitPlugin", "LoadImage x.flat wanted 0x0 flags 0",
                                                         "LoadImage rgba.png wanted 0x0 flags 0"}));
    EXPECT_EQ(log.Events("b"), (std::vector<std::string>{"InitPlugin", "LoadImage x.flat wanted 0x0 flags 0",
                                                         "GetImage 2x2", "LoadImage rgba.png wanted 0x0 flags 0"}));
}

TEST_F(ImageSources, TheLoaderListChoosesWhoIsAsked) {
    struct Case {
        const char* file;
        const char* loaders;
        vcErrorCode code;
        const char* loader;  // on success
        std::vector<std::string> asked;
    };
    // "A" reaches plugin "a", so names match without regard to case. "plugin" asks the plugins in
    // order, and "inbuilt" and "native" ask neither of them. An empty list still asks both, as
    // "default" does. Where a list leaves out the one loader that could read the file, the open
    // fails.
    const Case cases[] = {
        {"x.flat", "inbuilt", ERR_LOADPICTURE2, nullptr, {}},
        {"x.flat", "A", ERR_LOADPICTURE2, nullptr, {"a"}},
        {"x.flat", "plugin", 0, "b", {"a", "b"}},
        {"x.flat", "b|inbuilt", 0, "b", {"b"}},
        {"rgb.png", "a|inbuilt", 0, "inbuilt", {"a"}},
        {"rgb.png", "native", ERR_LOADPICTURE2, nullptr, {}},
        {"notes.txt", "", ERR_LOADPICTURE2, nullptr, {"a", "b"}},
    };
    for (const Case& c : cases) {
        // A fresh log for each case keeps the calls of earlier cases out of the count.
        vctest::KitLog caseLog;
        vcImageOpenRequest request = Request(c.file);
        request.loaders = c.loaders;
        vcImageOpenResult result{};
        EXPECT_EQ(Open(request, &result), c.code) << c.file << " / " << c.loaders;
        if (c.loader) EXPECT_STREQ(GetLoaderName(result.loader), c.loader) << c.file << " / " << c.loaders;
        else EXPECT_EQ(result.source, nullptr);
        std::vector<std::string> asked;
        // Each log line starts with the plugin's name, so "b LoadImage x.flat wanted 0x0 flags 0"
        // yields "b". Other calls, such as GetImage, are filtered out.
        for (const std::string& line : caseLog.Lines())
            if (line.find(" LoadImage ") != std::string::npos) asked.push_back(line.substr(0, line.find(' ')));
        EXPECT_EQ(asked, c.asked) << c.file << " / " << c.loaders;
    }
}

// Plugin "c" can also read "x.solid", but it takes part only when a loader list names it. The
// second open shows that being entered that way does not put it ahead of "a".
TEST_F(ImageSources, APluginServingOnlyWhereNamedIsEnteredByTheList) {
    ASSERT_EQ(AddPluginFile(Install("kitimageext", "c.vcp").c_str(), 0, nullptr), 0);
    vcImageOpenRequest request = Request("x.solid");
    request.loaders = "c";
    vcImageOpenResult result{};
    ASSERT_EQ(Open(request, &result), 0);
    EXPECT_STREQ(GetLoaderName(result.loader), "c");
    EXPECT_EQ(result.source->plugin->activatedByList, 1u);
    // Entered by a list: a list of only "plugin" does not name it.
    request.loaders = "plugin";
    ASSERT_EQ(Open(request, &result), 0);
    EXPECT_STREQ(GetLoaderName(result.loader), "a");
}

// An ILBM's palette block goes only to a caller that asks for it: the
// others (brushes, anims, icons) never see it and cannot leak it.
TEST_F(ImageSources, TheIlbmPaletteIsHandedOutOnlyWhenWanted) {
    // Colours without an alpha byte; four of them, as many as two bit planes can address.
    const std::vector<uint32_t> colors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    vctest::WriteFile(Path("four.iff"),
                      vctest::IlbmForm({vctest::IlbmBmhd(4, 1, 2, 0, 0, 0), vctest::IlbmCmap(colors),
                                        vctest::IlbmRawBody({0, 1, 2, 3}, 4, 1, 2)}));
    for (int want : {0, 1}) {
        vcImageOpenRequest request = Request("four.iff");
        request.penColour = -1;
        request.wantPalette = want;
        vcImageOpenResult result{};
        ASSERT_EQ(Open(request, &result), 0) << want;
        // Both sides are made opaque, because the palette entries have a zero top byte and only
        // the colours matter here.
        EXPECT_EQ(Opaque(Pixels(GetImageSourcePixels(result.source), 4, 1, result.rowLength)),
                  Opaque(colors)) << want;
        if (!want) {
            // Without the request there is no block at all, so a caller that did not ask has
            // nothing to free.
            EXPECT_EQ(result.palette, nullptr);
            continue;
        }
        ASSERT_NE(result.palette, nullptr);
        EXPECT_EQ(std::vector<uint32_t>(result.palette, result.palette + 4), colors);
        // The palette is a host allocation of its own that passes to the caller; releasing the
        // source does not cover it.
        FreeHostMem(result.palette);
    }
}

// Fixed pictures are scaled by the host into convertedPixels, while a scalable one is rendered
// again by its plugin and needs no converted copy. The cases tell the two apart by that pointer.
TEST_F(ImageSources, WantedSizesScaleOrRenderAnew) {
    struct Case {
        const char* file;
        int32_t wantedWidth, wantedHeight;
        int32_t width, height;
        bool converted;
    };
    // A negative size is a percentage, a positive one is pixels, and 0 keeps the picture's own
    // size. Fractions are cut off: 50 percent of 3 is 1. At 100 percent the size does not change,
    // so no copy is made. The 2 x 2 flat picture at 150 percent height becomes 2 x 3.
    const Case cases[] = {
        {"rgb.png", -200, -200, 6, 4, true},
        {"rgb.png", -50, 0, 1, 2, true},
        {"rgb.png", 5, 0, 5, 2, true},
        {"rgb.png", 0, -100, 3, 2, false},
        {"x.solid", -200, 0, 8, 3, false},
        {"x.solid", 0, 0, 4, 3, false},
        {"x.flat", 0, -150, 2, 3, true},
    };
    for (const Case& c : cases) {
        vcImageOpenRequest request = Request(c.file);
        request.wantedWidth = c.wantedWidth;
        request.wantedHeight = c.wantedHeight;
        vcImageOpenResult result{};
        ASSERT_EQ(Open(request, &result), 0) << c.file;
        const std::string what = std::string(c.file) + " " + std::to_string(c.wantedWidth);
        EXPECT_EQ(result.width, c.width) << what;
        EXPECT_EQ(result.height, c.height) << what;
        EXPECT_EQ(result.source->convertedPixels != nullptr, c.converted) << what;
        int32_t ownWidth = 0, ownHeight = 0;
        GetImageSourceSize(result.source, &ownWidth, &ownHeight);
        // The source keeps reporting the picture's own width, 4 for "x.solid" even when it was
        // rendered 8 wide. Only the open result carries the size that was asked for.
        EXPECT_EQ(ownWidth, std::string(c.file) == "rgb.png" ? 3 : std::string(c.file) == "x.solid" ? 4 : 2) << what;
        const uint32_t* pixels = GetImageSourcePixels(result.source);
        // A converted copy takes precedence over the original pixels, so callers must pair this
        // pointer with the result's size and rowLength.
        EXPECT_EQ(pixels, result.source->convertedPixels ? result.source->convertedPixels : result.source->pixels);
        std::vector<uint32_t> got = Pixels(pixels, result.width, result.height, result.rowLength);
        if (std::string(c.file) == "x.solid") {
            EXPECT_EQ(got, std::vector<uint32_t>(size_t(c.width) * c.height, kSolid)) << what;
        }
    }
    // Doubling keeps every pixel as a 2 x 2 block.
    vcImageOpenRequest request = Request("rgb.png");
    request.wantedWidth = request.wantedHeight = -200;
    vcImageOpenResult doubled{};
    ASSERT_EQ(Open(request, &doubled), 0);
    // "rgb.png" was written without alpha, so the comparison is against the opaque colours.
    const std::vector<uint32_t> opaque = Opaque(kPicture);
    // Target pixel (5, 3) maps back to source pixel (2, 1), which is index 1 * 3 + 2 = 5.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(GetImageSourcePixels(doubled.source)[y * doubled.rowLength + x] | 0xFF000000,
                      opaque[size_t(y / 2) * 3 + x / 2])
                << x << "," << y;
    // The scalable picture was rendered by the plugin at twice its width.
    std::vector<std::string> events = log.Events("a");
    // This line was logged by the "x.solid" case above with -200 and 0: 4 x 3 becomes 8 x 3, a
    // factor of 2 across and 1 down.
    EXPECT_NE(std::find(events.begin(), events.end(), "TransformImage 2.00 1.00 8x3"), events.end());
}

TEST_F(ImageSources, RetainedTwiceReleasedThriceClosesOnce) {
    vcImageOpenRequest request = Request("x.solid");
    vcImageOpenResult result{};
    // Bypasses Open() on purpose: this test drops the last reference itself, and TearDown() would
    // release the source again.
    ASSERT_EQ(OpenImageSource(&request, &result), 0);
    RetainImageSource(result.source);
    RetainImageSource(result.source);
    auto frees = [&] {
        std::vector<std::string> events = log.Events("a");
        return std::count(events.begin(), events.end(), "FreeImage");
    };
    ReleaseImageSource(result.source);
    ReleaseImageSource(result.source);
    // Opening gives one reference and the two retains make three, so after two releases one is
    // left and the plugin must still hold the picture.
    EXPECT_EQ(frees(), 0);
    ReleaseImageSource(result.source);
    EXPECT_EQ(frees(), 1);
}

// Checks both that an unmet demand for alpha or transparency fails the open, and that the error
// text names the picture. The plugin's log is examined at the end, after all the cases have run.
TEST_F(ImageSources, AlphaAndTransparencyAreCheckedAgainstThePicture) {
    struct Case {
        const char* file;
        int32_t alphaMode;
        int32_t transparency;
        vcErrorCode code;
        bool alphaBuilt;
    };
    // IMAGEALPHA_REQUIRED fails on a picture without alpha, while IMAGEALPHA_IFPRESENT opens it
    // and builds no channel. Asking for transparency fails on its own, even with IMAGEALPHA_NONE,
    // and has its own error code.
    const Case cases[] = {
        {"rgb.png", IMAGEALPHA_REQUIRED, 0, ERR_NOALPHA, false},
        {"rgb.png", IMAGEALPHA_IFPRESENT, 0, 0, false},
        {"rgb.png", IMAGEALPHA_NONE, 1, ERR_NOTRANSPARENCY, false},
        {"rgba.png", IMAGEALPHA_REQUIRED, 0, 0, true},
        {"rgba.png", IMAGEALPHA_REQUIRED, 1, 0, true},
        {"x.flat", IMAGEALPHA_IFPRESENT, 0, 0, true},
        {"x.solid", IMAGEALPHA_REQUIRED, 0, ERR_NOALPHA, false},
        {"x.solid", IMAGEALPHA_NONE, 1, ERR_NOTRANSPARENCY, false},
    };
    for (const Case& c : cases) {
        vcImageOpenRequest request = Request(c.file);
        request.alphaMode = c.alphaMode;
        request.wantTransparency = c.transparency;
        // Asks for the channel in the result, where it belongs to the caller; TearDown() frees it
        // for these tests.
        request.keepAlpha = 1;
        vcImageOpenResult result{};
        const std::string what = std::string(c.file) + " mode " + std::to_string(c.alphaMode);
        EXPECT_EQ(Open(request, &result), c.code) << what;
        EXPECT_EQ(result.alpha != nullptr, c.alphaBuilt) << what;
        if (c.code) {
            // The stored message is the full path, but the formatted text below shows only the
            // file name.
            EXPECT_EQ(Message(), Path(c.file)) << what;
            EXPECT_EQ(result.source, nullptr);
            char text[512];
            FormatErrorMessage(c.code, text, sizeof text);
            const std::string quoted = std::string("Image \"") + c.file + "\" does not have ";
            EXPECT_EQ(text, quoted + (c.code == ERR_NOALPHA ? "an alpha channel!" : "a transparent pen!")) << what;
        }
    }
    // The alpha channel holds the picture's alpha bytes; the plugin heard
    // that transparency was wanted.
    vcImageOpenRequest request = Request("rgba.png");
    request.alphaMode = IMAGEALPHA_REQUIRED;
    request.keepAlpha = 1;
    vcImageOpenResult result{};
    ASSERT_EQ(Open(request, &result), 0);
    // These are the top bytes of the first row of kPicture: 0xFF102030, 0x80405060 and 0x00708090.
    EXPECT_EQ(AlphaRow(result.alpha, 3), (std::vector<uint8_t>{0xFF, 0x80, 0x00}));
    std::vector<std::string> events = log.Events("a");
    EXPECT_NE(std::find(events.begin(), events.end(), "LoadImage x.solid wanted 0x0 flags 2"), events.end());
}

TEST_F(ImageSources, ShortMemoryAtAnyStepLeavesNothingOpen) {
    // Each allocation of a scaled, alpha-keeping open fails in turn; the
    // sanitizer build sees anything left behind, the plugin's handle too.
    int64_t n = 1;
    // Round n makes the nth host allocation fail. The first round that succeeds had fewer than n
    // allocations to make, so each one has been tried and the loop ends.
    for (;; ++n) {
        vcImageOpenRequest request = Request("x.flat");
        request.wantedWidth = -200;
        request.alphaMode = IMAGEALPHA_REQUIRED;
        request.keepAlpha = 1;
        vcImageOpenResult result{};
        FailHostAllocationAt(n);
        vcErrorCode err = Open(request, &result);
        // Disarmed after every round: in the successful one the chosen allocation was never
        // reached, and the failure would otherwise hit later code.
        FailHostAllocationAt(0);
        // Open() has recorded this result, so it stays open until TearDown() and adds no FreeImage
        // to the count below.
        if (!err) {
            EXPECT_NE(result.alpha, nullptr);
            break;
        }
        EXPECT_EQ(err, ERR_MEM) << "allocation " << n;
        EXPECT_EQ(result.source, nullptr);
    }
    std::vector<std::string> events = log.Events("b");
    // The first failure comes before the plugin is asked; every later one
    // closes the handle it had opened.
    EXPECT_GE(n, 4) << "the source, the scaled copy and the alpha channel at least";
    // There are n - 1 failed rounds, and the first never reached the plugin. If the open succeeds
    // at n = 5, four rounds failed and three of them had a handle to close.
    EXPECT_EQ(std::count(events.begin(), events.end(), "FreeImage"), n - 2);
}

// Probing reports what a file is without handing out a source, so there is nothing to release
// here.
TEST_F(ImageSources, ProbingAsksIsImageThenTheBuiltinIdentification) {
    struct Case {
        const char* file;
        const char* loaders;
        int isPicture;
        uint32_t kind;
        int32_t width, height, hasAlpha, scalable;
    };
    // The plugins are covered by one kind, whatever the format. "x.flat" is no picture to the
    // built-in loaders, so leaving the plugins out of the list makes the probe fail.
    const Case cases[] = {
        {"x.solid", "default", 1, IMAGEKIND_PLUGIN, 4, 3, 0, 1},
        {"x.flat", "default", 1, IMAGEKIND_PLUGIN, 2, 2, 1, 0},
        {"rgba.png", "default", 1, IMAGEKIND_PNG, 3, 2, 1, 0},
        {"rgb.png", "default", 1, IMAGEKIND_PNG, 3, 2, 0, 0},
        {"notes.txt", "default", 0, 0, 0, 0, 0, 0},
        {"x.flat", "inbuilt", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The flags and the kind start at values no case expects, so an output that was never
        // written shows up as a mismatch.
        int32_t scalable = -1, width = 0, height = 0, hasAlpha = -1, flag = -1;
        uint32_t kind = 99;
        EXPECT_EQ(ProbeImageFile(Path(c.file).c_str(), c.loaders, 12, &scalable, &kind, &width, &height, &hasAlpha,
                                 &flag),
                  c.isPicture)
            << c.file;
        // The outputs are not checked when the file is no picture; their expected values in those
        // rows are only fillers.
        if (!c.isPicture) continue;
        EXPECT_EQ(kind, c.kind) << c.file;
        EXPECT_EQ(width, c.width) << c.file;
        EXPECT_EQ(height, c.height) << c.file;
        EXPECT_EQ(hasAlpha, c.hasAlpha) << c.file;
        EXPECT_EQ(scalable, c.scalable) << c.file;
        EXPECT_EQ(flag, 0) << c.file;
    }
    std::vector<std::string> events = log.Events("a");
    // The 12 given to ProbeImageFile() has to reach the plugin's IsImage unchanged.
    EXPECT_NE(std::find(events.begin(), events.end(), "IsImage x.solid flags 12"), events.end());
}

// A frame is a new rendering of an opened source. It needs a source that can transform and a
// usable size; otherwise the call returns ERR_TFIMAGE.
TEST_F(ImageSources, FramesRenderThroughTheTransform) {
    vcImageFrameRequest request{};
    // The two scale factors of the matrix; the other entries stay 0. The solid picture is 4 wide,
    // so 1.25 gives the 5 asked for below.
    request.matrix[0] = request.matrix[3] = 1.25;
    request.width = 5;
    request.height = 2;
    struct Case {
        const char* file;
        int32_t width;
        vcErrorCode code;
    };
    // The third row shows that a width of 0 is refused even for the picture that can be
    // transformed.
    const Case cases[] = {
        {"rgb.png", 5, ERR_TFIMAGE},  // a decoded picture has no transform
        {"x.flat", 5, ERR_TFIMAGE},   // the plugin refuses to transform
        {"x.solid", 0, ERR_TFIMAGE},
        {"x.solid", 5, 0},
    };
    for (const Case& c : cases) {
        vcImageOpenRequest open = Request(c.file);
        vcImageOpenResult opened{};
        ASSERT_EQ(Open(open, &opened), 0) << c.file;
        // The one request is shared by all cases, so the width has to be set again in each round.
        request.width = c.width;
        vcImageFrameResult frame{};
        EXPECT_EQ(GetImageSourceFrame(L, opened.source, &request, &frame), c.code) << c.file;
        if (c.code) {
            char text[128];
            FormatErrorMessage(c.code, text, sizeof text);
            EXPECT_STREQ(text, "Error transforming image!");
            continue;
        }
        // Bitmaps of the rendered picture; no alpha channel in it.
        ASSERT_NE(frame.bitmap, nullptr);
        EXPECT_EQ(frame.mask, nullptr);
        EXPECT_EQ(frame.alpha, nullptr);
        EXPECT_EQ(frame.width, 5);
        // Reads the bitmap back into a host buffer, which the test must free separately from the
        // bitmap.
        uint32_t* argb = ReadBitMapARGBRect(frame.bitmap, 0, 0, 5, 2, 0);
        ASSERT_NE(argb, nullptr);
        EXPECT_EQ(Opaque(std::vector<uint32_t>(argb, argb + 10)), std::vector<uint32_t>(10, kSolid));
        FreeHostMem(argb);
        // The frame's bitmap belongs to the caller and is not covered by the release of the source
        // in TearDown().
        FreeColorBitMap(frame.bitmap);
        // The source follows the plugin's latest pixels.
        EXPECT_EQ(Pixels(GetImageSourcePixels(opened.source), 5, 2, 5), std::vector<uint32_t>(10, kSolid));
    }
    std::vector<std::string> events = log.Events("a");
    EXPECT_NE(std::find(events.begin(), events.end(), "TransformImage 1.25 1.25 5x2"), events.end());
}

// The reported size has to match the requested one before the pixels are used. Going by 1000 x
// 1000 for a buffer rendered at 40 x 30 would read far beyond its end. The check is needed in two
// places, when opening at a wanted size and when asking for a frame.
TEST_F(ImageSources, ARecordSayingAnotherSizeThanAskedIsRefused) {
    // "c" renders the size asked for but reports 1000 x 1000 after a transform.
    ASSERT_EQ(AddPluginFile(Install("kitimagelie", "c.vcp").c_str(), 0, nullptr), 0);
    struct Case {
        const char* loaders;
        vcErrorCode code;
    };
    // "a" answers the same requests truthfully, which shows that the failures of "c" come from its
    // record and not from the request.
    const Case cases[] = {{"a", 0}, {"c", ERR_TFIMAGE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaders);
        // Rendered anew at the wanted size while it opens.
        vcImageOpenRequest request = Request("x.solid");
        request.loaders = c.loaders;
        request.wantedWidth = 40;
        request.wantedHeight = 30;
        vcImageOpenResult result{};
        ASSERT_EQ(Open(request, &result), c.code);
        if (!c.code) {
            EXPECT_EQ(result.width, 40);
            EXPECT_EQ(result.height, 30);
        }
        // A frame of an opened picture, as a brush transform asks for one.
        request.wantedWidth = request.wantedHeight = 0;
        // At its own size the picture needs no transform, so even "c" opens properly and the frame
        // request below can be tried.
        ASSERT_EQ(Open(request, &result), 0);
        vcImageFrameRequest frameRequest{};
        // A factor of 10 takes the 4 x 3 picture to 40 x 30.
        frameRequest.matrix[0] = frameRequest.matrix[3] = 10;
        frameRequest.width = 40;
        frameRequest.height = 30;
        vcImageFrameResult frame{};
        ASSERT_EQ(GetImageSourceFrame(L, result.source, &frameRequest, &frame), c.code);
        // A refused frame has no bitmap to measure or free.
        if (c.code) continue;
        EXPECT_EQ(frame.width, 40);
        EXPECT_EQ(frame.height, 30);
        FreeColorBitMap(frame.bitmap);
    }
}

// A source drawn by the caller's own functions.
struct Drawn {
    // The callbacks are static functions that ignore their handle, so their counters are static
    // too and keep counting until a test resets them.
    static inline int frees = 0;
    static inline int frames = 0;
    static inline uint32_t pixels[6] = {0xFF000001, 0x00000002, 0x80000003, 0xFF000004, 0xFF000005, 0xFF000006};
    // Succeeds only if the request's x and y arrive as the last two of six matrix values, 7 and 9,
    // together with the size 3 x 2. A lost offset thus turns into a failed transform.
    static int32_t Transform(void*, const double* t, int32_t width, int32_t height) {
        return t[4] == 7 && t[5] == 9 && width == 3 && height == 2;
    }
    // Describes the picture through params and returns the static array, which the host must not
    // free.
    static uint32_t* Get(void*, vcImageParams* params) {
        params->width = 3;
        params->height = 2;
        params->rowLength = 3;
        params->hasAlpha = 1;
        return pixels;
    }
    static void Free(void*) { ++frees; }
    // Sets nothing but the width, just enough for the test to see that this function filled the
    // result.
    static vcErrorCode Frame(vcState*, vcImageSource*, const vcImageFrameRequest* request, vcImageFrameResult* result) {
        ++frames;
        result->width = request->width;
        return 0;
    }
};

// Walks through the ways a source without a plugin can be served: by separate transform and pixel
// functions, through the bridge, by one frame function, and by nothing at all. Drawn::frees is
// carried along to show which of them free the handle.
TEST_F(ImageSources, CustomSourcesUseTheirOwnFunctions) {
    // The counters are static, so they are set back before they are compared with exact values.
    Drawn::frees = Drawn::frames = 0;
    vcImageFrameRequest request{};
    request.matrix[0] = request.matrix[3] = 1;
    request.x = 7;
    request.y = 9;
    request.width = 3;
    request.height = 2;

    vcImageSource* drawn = CreatePluginImageSource(&request, Drawn::Get, Drawn::Free, Drawn::Transform, nullptr, 3, 2, 0);
    ASSERT_NE(drawn, nullptr);
    vcImageFrameResult frame{};
    ASSERT_EQ(GetImageSourceFrame(L, drawn, &request, &frame), 0);
    ASSERT_NE(frame.alpha, nullptr) << "built from the pixels' alpha bytes";
    // The alpha bytes of the top row of Drawn::pixels: 0xFF000001, 0x00000002 and 0x80000003.
    EXPECT_EQ(AlphaRow(frame.alpha, 3), (std::vector<uint8_t>{0xFF, 0x00, 0x80}));
    FreeAlphaChannel(frame.alpha);
    FreeColorBitMap(frame.bitmap);
    // Clears the pointers just freed, so that the next checks see only what the second call
    // writes.
    frame = {};
    request.wantPixels = 1;
    ASSERT_EQ(GetImageSourceFrame(L, drawn, &request, &frame), 0);
    // With wantPixels the frame points straight at the array that Drawn::Get returned. It is
    // borrowed, so the test does not free it.
    EXPECT_EQ(frame.pixels, Drawn::pixels);
    EXPECT_EQ(frame.rowLength, 3);
    ReleaseImageSource(drawn);
    // The handle is freed once, with the last reference, not once per frame.
    EXPECT_EQ(Drawn::frees, 1);

    // Through the bridge nothing on this host answers: the transform fails.
    vcImageSource* bridged = CreatePluginImageSource(&request, Drawn::Get, Drawn::Free, Drawn::Transform, nullptr, 3, 2, 1);
    EXPECT_EQ(GetImageSourceFrame(L, bridged, &request, &frame), ERR_TFIMAGE);
    ReleaseImageSource(bridged);
    // Still 1: releasing a bridged source does not call Drawn::Free directly.
    EXPECT_EQ(Drawn::frees, 1);

    // A frame function does the whole job, and the handle is never freed.
    vcImageSource* framed = CreatePluginImageSource(&request, Drawn::Get, Drawn::Free, Drawn::Transform, Drawn::Frame, 3, 2, 0);
    frame = {};
    EXPECT_EQ(GetImageSourceFrame(L, framed, &request, &frame), 0);
    EXPECT_EQ(Drawn::frames, 1);
    EXPECT_EQ(frame.width, 3);
    ReleaseImageSource(framed);
    EXPECT_EQ(Drawn::frees, 1);

    // Neither plugin nor functions.
    vcImageSource* bare = CreatePluginImageSource(nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, 0);
    // With nothing to render it, the source reports the ordinary transform error instead of
    // calling a null function.
    EXPECT_EQ(GetImageSourceFrame(L, bare, &request, &frame), ERR_TFIMAGE);
    ReleaseImageSource(bare);
}

// A source made from a size alone allocates its own pixels, starts with one reference and frees
// the buffer when that is released.
TEST_F(ImageSources, PixelSourcesOwnTheirBuffer) {
    struct Case {
        int32_t width, height;
        bool made;
    };
    // A zero or negative side gives null instead of an empty source, so callers have to check the
    // result.
    const Case cases[] = {{2, 3, true}, {0, 5, false}, {5, 0, false}, {-1, 3, false}};
    for (const Case& c : cases) {
        vcImageSource* source = CreatePixelImageSource(c.width, c.height);
        EXPECT_EQ(source != nullptr, c.made) << c.width << "x" << c.height;
        if (!source) continue;
        EXPECT_EQ(IsImageSourceOwner(source), 1u);
        EXPECT_EQ(source->refCount, 1);
        int32_t width = -1, height = -1;
        GetImageSourceSize(source, &width, &height);
        // The size query answers 0 x 0 even though the buffer was made for 2 x 3, so whoever
        // creates such a source has to remember its dimensions.
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        uint32_t* pixels = GetImageSourcePixels(source);
        ASSERT_NE(pixels, nullptr);
        // Writes the last word, index 5 of a 2 x 3 buffer, so that a buffer allocated too small is
        // caught by a memory checker.
        pixels[c.width * c.height - 1] = 1;
        ReleaseImageSource(source);
    }
}

}  // namespace
