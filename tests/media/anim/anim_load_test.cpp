// Anims from files: GIFs through the anim decoder (frames, delays,
// transparency, on demand from disk), still pictures whole or cut into a
// grid, the option checks and what broken or unknown files give.
#include <gtest/gtest.h>

#include <fstream>

#include "core/runtime/runtime_attrs.h"
#include "core/vm/quit_request.h"
#include "display/graphics/attributes.h"
#include "display/lifecycle/display_open.h"
#include "media/anim/anim_decoder.h"
#include "media/anim/anim_fixture.h"
#include "support/fake_display_adapter.h"
#include "support/noted_termination.h"

namespace animtest {
namespace {

using vctest::Kept;
using vctest::Nil;

class AnimLoad : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        WriteGif(Path("three.gif"), 8, 6, {{RED, 100}, {GREEN, 250}, {BLUE, 70}});
        WriteGif(Path("one.gif"), 8, 6, {{RED, 100}});
    }
    double Attribute(int32_t id, int32_t attribute, int32_t frame = 0) {
        EXPECT_EQ(Call("getattribute", {OBJTYPE_ANIM, id, attribute, frame}), 0);
        return Num(1);
    }
    void WriteBytes(const std::string& name, const std::string& bytes) {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
};

TEST_F(AnimLoad, GifFramesAndTheirDelays) {
    Ok("loadanim", {1, Path("three.gif")});
    vcAnim* a = Anim(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->frameCount, 3);
    EXPECT_EQ(a->fromDisk, 0);
    EXPECT_EQ(Attribute(1, ATTRWIDTH), 8);
    EXPECT_EQ(Attribute(1, ATTRHEIGHT), 6);
    // Hundredths of a second times 10.
    const int delays[] = {100, 250, 70};
    for (int f = 1; f <= 3; ++f) EXPECT_EQ(Attribute(1, ATTRFRAMEDELAY, f), delays[f - 1]) << f;
    const uint32_t colours[] = {RED, GREEN, BLUE};
    for (int f = 0; f < 3; ++f) EXPECT_EQ(FramePixel(a, f, 7, 5), colours[f]) << f;
    EXPECT_EQ(Call("getattribute", {OBJTYPE_ANIM, 1, ATTRFRAMEDELAY, 4}), ERR_ANIMFRAME);
    Ok("getattribute", {OBJTYPE_ANIM, 1, ATTRLOADER});
    EXPECT_EQ(Str(1), "inbuilt");

    // A one-frame GIF loads as a one-frame anim, but is no anim file.
    Ok("loadanim", {2, Path("one.gif")});
    EXPECT_EQ(Anim(2)->frameCount, 1);
    Ok("isanim", {Path("one.gif")});
    EXPECT_EQ(Num(1), 0);
    Ok("isanim", {Path("three.gif")});
    EXPECT_EQ(Num(1), 1);

    // An automatic id comes back; loading over an explicit id replaces it.
    Ok("loadanim", {Nil{}, Path("one.gif")});
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    Ok("loadanim", {1, Path("one.gif")});
    EXPECT_EQ(Anim(1)->frameCount, 1);
}

// A termination signal stops a load at the next frame, with no anim made;
// once it is gone the same file loads.
TEST_F(AnimLoad, ATerminationSignalStopsALoadBetweenFrames) {
    {
        vctest::NotedTermination signal;
        EXPECT_EQ(Call("loadanim", {3, Path("three.gif")}), ERR_USERABORT);
        EXPECT_EQ(Anim(3), nullptr);
    }
    // The stop asked the player to quit, as the signal would: not the next test.
    SetQuitRequested(0);
    Ok("loadanim", {3, Path("three.gif")});
    EXPECT_EQ(Anim(3)->frameCount, 3);
}

TEST_F(AnimLoad, StillPicturesWholeOrAsAGrid) {
    // 20 x 30: 10 x 10 cells, cell k filled with colour k + 1.
    std::vector<uint32_t> argb(20 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x) argb[size_t(y * 20 + x)] = 0xFF000000u | uint32_t((y / 10) * 2 + x / 10 + 1);
    WritePng(Path("grid.png"), 20, 30, argb);
    Ok("loadanim", {1, Path("grid.png")});
    EXPECT_EQ(Anim(1)->frameCount, 1);
    EXPECT_EQ(Anim(1)->width, 20);
    EXPECT_EQ(FramePixel(Anim(1), 0, 19, 29), 6u);

    Ok("loadanim", {2, Path("grid.png"), Options({{"width", 10}, {"height", 10}, {"frames", 5}, {"fpr", 2}})});
    vcAnim* g = Anim(2);
    ASSERT_EQ(g->frameCount, 5);
    EXPECT_EQ(g->width, 10);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(FramePixel(g, k, 5, 5), uint32_t(k + 1)) << k;

    // "frames" reads even a GIF as a picture: its first frame.
    Ok("loadanim", {3, Path("three.gif"), Options({{"width", 8}, {"height", 6}, {"frames", 1}})});
    EXPECT_EQ(Anim(3)->frameCount, 1);
    EXPECT_EQ(FramePixel(Anim(3), 0, 0, 0), RED);

    struct Case {
        std::vector<std::pair<const char*, double>> options;
        vcErrorCode code;
    };
    const Case cases[] = {
        {{{"width", 10}, {"height", 10}, {"frames", 7}, {"fpr", 2}}, ERR_BRUSHSIZE},  // a fourth row
        {{{"width", 10}, {"height", 10}, {"frames", 2}, {"x", 1}}, ERR_BRUSHSIZE},
        {{{"width", 10}, {"height", 10}, {"frames", 1}, {"x", -1}}, ERR_NEGCOORDS},
        {{{"loadalpha", 1}, {"transparency", MAGENTA}}, ERR_MASKNALPHA},
        {{{"loadtransparency", 1}, {"transparency", MAGENTA}}, ERR_WRONGUSAGE},
        {{{"loadtransparency", 1}, {"loadalpha", 1}}, ERR_WRONGUSAGE},
        {{{"frames", 1}, {"fromdisk", 1}}, ERR_WRONGUSAGE},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("loadanim", {4, Path("grid.png"), Options(c.options)}), c.code);
    EXPECT_EQ(Anim(4), nullptr);
}

TEST_F(AnimLoad, FilesThatAreNoAnims) {
    WriteBytes("short.bin", "GIF8");
    WriteBytes("iff.anim", std::string("FORM\0\0\0\x20" "ANIMFORM\0\0\0\x10ILBMBMHD", 28));
    WriteBytes("text.txt", "nothing to see in here at all");
    WriteBytes("broken.gif", std::string("GIF89a\x08\0\x06\0\x80\0\0", 13));
    struct Case {
        std::string file;
        vcErrorCode code;
        const char* message;
    };
    const Case cases[] = {
        {Path("missing.gif"), ERR_READFILE, "Cannot read file "},
        {Path("short.bin"), ERR_READ, "Could not read all characters from file!"},
        {Path("iff.anim"), ERR_OPENANIM2, "Animation file \""},
        {Path("text.txt"), ERR_OPENANIM2, "Animation file \""},
        {Path("broken.gif"), ERR_OPENANIM2, "Animation file \""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("loadanim", {1, c.file}), c.code) << c.file;
        EXPECT_EQ(Message(c.code).rfind(c.message, 0), 0u) << Message(c.code);
        Ok("isanim", {c.file});
        EXPECT_EQ(Num(1), 0) << c.file;
    }
    EXPECT_EQ(Anim(1), nullptr);
    // A GIF has no alpha channel; without transparency it has no
    // transparent pen either.
    EXPECT_EQ(Call("loadanim", {1, Path("three.gif"), Options({{"loadalpha", 1}})}), ERR_NOALPHA);
    EXPECT_EQ(Call("loadanim", {1, Path("three.gif"), Options({{"loadtransparency", 1}})}), ERR_NOTRANSPARENCY);
    EXPECT_NE(Message(ERR_NOTRANSPARENCY).find("three.gif"), std::string::npos);
    // "skiploopframes" changes nothing for a GIF.
    Ok("loadanim", {1, Path("three.gif"), Options({{"skiploopframes", 1}})});
    EXPECT_EQ(Anim(1)->frameCount, 3);
}

TEST_F(AnimLoad, TransparencyOfGifFrames) {
    // The right half of each frame is the transparent index.
    WriteGif(Path("half.gif"), 8, 4, {{RED, 50, 4, 0, 4, 4}, {GREEN, 50, 4, 0, 4, 4}});
    Ok("loadanim", {1, Path("half.gif"), Options({{"loadtransparency", 1}})});
    vcAnim* a = Anim(1);
    ASSERT_NE(a->alphas[1], nullptr);
    EXPECT_EQ(AlphaAt(a->alphas[1], 0, 0), 255u);
    EXPECT_EQ(AlphaAt(a->alphas[1], 7, 0), 0u);
    EXPECT_EQ(FramePixel(a, 1, 0, 0), GREEN);
    // A key colour gives masks instead.
    WriteGif(Path("keyed.gif"), 8, 4, {{MAGENTA, 50}, {BLUE, 50}});
    Ok("loadanim", {2, Path("keyed.gif"), double(MAGENTA)});
    ASSERT_NE(Anim(2)->masks[0], nullptr);
    EXPECT_EQ(ReadMaskOrPixel(Anim(2)->masks[0], 3, 3, 1), 0u);
    EXPECT_EQ(Anim(2)->masks[1] ? ReadMaskOrPixel(Anim(2)->masks[1], 3, 3, 1) : 1u, 1u);
}

TEST_F(AnimLoad, DiskAnimsDecodeFramesWhenAsked) {
    Ok("loadanim", {1, Path("three.gif"), Options({{"fromdisk", 1}})});
    vcAnim* a = Anim(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->fromDisk, 1);
    EXPECT_EQ(a->bitmaps, nullptr);
    EXPECT_EQ(FramePixel(a, 2, 0, 0), BLUE);
    EXPECT_EQ(FramePixel(a, 0, 0, 0), RED);
    EXPECT_EQ(Attribute(1, ATTRFRAMEDELAY, 2), 250);
    // Scaled when fetched; the stored size stays the file's.
    Ok("scaleanim", {1, 16, 12});
    EXPECT_EQ(a->storedWidth, 8);
    vcBitMap *b = nullptr, *m = nullptr, *al = nullptr;
    ASSERT_EQ(GetAnimFrameBitmaps(a, 1, 0, 0, &b, &m, &al), 0);
    EXPECT_EQ(b->width, 16);
    FreeColorBitMap(b);
    ASSERT_EQ(GetAnimFrameBitmaps(a, 1, 0, 1, &b, &m, &al), 0);
    EXPECT_EQ(b->width, 8);
    FreeColorBitMap(b);
    // Frame changes need frames in memory; copies open the file again.
    EXPECT_EQ(Call("modifyanimframes", {1, 1}), ERR_ANIMDISK);
    Ok("copyanim", {1, 2});
    EXPECT_EQ(Anim(2)->fromDisk, 1);
    EXPECT_NE(Anim(2)->decoder, a->decoder);
    EXPECT_EQ(Anim(2)->width, 16);
    EXPECT_EQ(FramePixel(Anim(2), 1, 15, 11), GREEN);
    // A sprite built from a disk anim gets its frames decoded.
    Ok("createsprite", {5, OBJTYPE_ANIM, 1});
    Ok("getattribute", {OBJTYPE_SPRITE, 5, ATTRNUMFRAMES});
    EXPECT_EQ(Num(1), 3);
    Ok("getattribute", {OBJTYPE_SPRITE, 5, ATTRWIDTH});
    EXPECT_EQ(Num(1), 16);
}

TEST_F(AnimLoad, PreloadedFramesWaitForTheFirstDisplay) {
    WriteGif(Path("half.gif"), 8, 4, {{RED, 50, 4, 0, 4, 4}, {GREEN, 70}});
    WriteGif(Path("keyed.gif"), 8, 4, {{MAGENTA, 50}, {BLUE, 50}});
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 1u, 0u);
    Ok("loadanim", {1, Path("half.gif"), Options({{"loadtransparency", 1}})});
    Ok("loadanim", {2, Path("keyed.gif"), double(MAGENTA)});
    Ok("loadanim", {3, Path("three.gif"), Options({{"fromdisk", 1}})});
    Ok("copyanim", {2, 4});
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 0u, 0u);
    // ARGB frames kept by the decoder that made them; no bitmaps yet.
    for (int32_t id : {1, 2, 4}) {
        vcAnim* a = Anim(id);
        ASSERT_NE(a, nullptr) << id;
        for (int32_t f = 0; f < 2; ++f) {
            EXPECT_NE(a->pendingFrames[f], nullptr) << id << " " << f;
            EXPECT_EQ(a->bitmaps[f], nullptr) << id << " " << f;
        }
    }
    EXPECT_NE(Anim(1)->decoder, nullptr);
    EXPECT_EQ(Anim(1)->delays[1], 70);
    // The transparent index already gave an alpha channel.
    ASSERT_NE(Anim(1)->alphas[0], nullptr);

    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    ASSERT_EQ(PrepareFirstDisplay(L, nullptr, display, nullptr), 0);
    adapter.Remove();
    for (int32_t id : {1, 2, 4}) {
        vcAnim* a = Anim(id);
        EXPECT_EQ(a->decoder, nullptr) << id;
        for (int32_t f = 0; f < 2; ++f) {
            EXPECT_EQ(a->pendingFrames[f], nullptr) << id << " " << f;
            EXPECT_NE(a->bitmaps[f], nullptr) << id << " " << f;
        }
    }
    EXPECT_EQ(FramePixel(Anim(1), 0, 0, 0), RED);
    EXPECT_EQ(FramePixel(Anim(1), 1, 7, 3), GREEN);
    EXPECT_EQ(AlphaAt(Anim(1)->alphas[0], 0, 0), 255u);
    EXPECT_EQ(AlphaAt(Anim(1)->alphas[0], 7, 0), 0u);
    // The key colour became a mask when the bitmaps were made, in the copy too.
    for (int32_t id : {2, 4}) {
        ASSERT_NE(Anim(id)->masks[0], nullptr) << id;
        EXPECT_EQ(ReadMaskOrPixel(Anim(id)->masks[0], 3, 3, 1), 0u) << id;
        EXPECT_EQ(FramePixel(Anim(id), 1, 3, 3), BLUE) << id;
    }
    // A disk anim keeps its decoder and decodes as before.
    EXPECT_NE(Anim(3)->decoder, nullptr);
    EXPECT_EQ(FramePixel(Anim(3), 1, 0, 0), GREEN);
    // Realised frames are ordinary frames: they scale.
    Ok("scaleanim", {1, "50%", "50%"});
    EXPECT_EQ(Anim(1)->width, 4);
    EXPECT_EQ(FramePixel(Anim(1), 1, 3, 1), GREEN);
}

TEST_F(AnimLoad, OneFrameOfAFileAsABrush) {
    Ok("loadanimframe", {1, -1, Path("three.gif")});
    EXPECT_EQ(ReadMaskOrPixel(Brush(1)->bitmap, 0, 0, 0), BLUE);
    Ok("loadanimframe", {1, 2, Path("three.gif"), double(GREEN)});
    ASSERT_NE(Brush(1)->mask, nullptr);
    EXPECT_EQ(ReadMaskOrPixel(Brush(1)->mask, 0, 0, 1), 0u);
    const struct {
        int frame;
        vcErrorCode code;
    } cases[] = {{0, ERR_ANIMFRAME}, {4, ERR_ANIMFRAME}, {-2, ERR_ANIMFRAME}};
    for (const auto& c : cases) EXPECT_EQ(Call("loadanimframe", {2, c.frame, Path("three.gif")}), c.code);
    EXPECT_EQ(Call("loadanimframe", {2, 1, Path("three.gif"), Options({{"loadalpha", 1}})}), ERR_NOALPHA);
    EXPECT_EQ(Call("loadanimframe", {2, 1, Path("three.gif"), Options({{"loadalpha", 1}, {"loadtransparency", 1}})}),
              ERR_WRONGUSAGE);
}

}  // namespace
}  // namespace animtest
