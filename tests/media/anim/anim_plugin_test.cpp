// Anim-loader plugins in the process: a record filled by the test and
// entered in the loader list as the plugin loader would enter it, and one
// built for another processor, whose every call answers 0.
#include <gtest/gtest.h>

#include <string>

#include "core/runtime/plugin_list.h"
#include "core/streams/adapters.h"
#include "display/graphics/attributes.h"
#include "media/anim/anim_fixture.h"
#include "support/allocation_budget.h"

namespace animtest {
namespace {

// What the test loader was asked.
struct LoaderLog {
    int opened = 0, closed = 0, freed = 0, frames = 0;
    uint32_t openFlags = 0;
    const char* adapter = nullptr;
    uint32_t lastLoadAlpha = 0;
};
LoaderLog gLog;

// Files ending ".tanmany": 1 x 1, announcing 2^31 - 1 frames and serving
// every frame asked for.
LoaderLog gMany;

// Files ending ".tan": 4 x 2, three frames of grey levels 0x10, 0x20 and
// 0x30; frame 2 marks its right half transparent (alpha 0) and says so.
void* OpenAnim(const char* name, vcAnimOpenInfo* info) {
    const std::string n = name;
    if (n.size() >= 8 && n.compare(n.size() - 8, 8, ".tanmany") == 0) {
        info->width = info->height = 1;
        info->frames = 0x7FFFFFFF;
        return &gMany;
    }
    if (n.size() < 4 || n.compare(n.size() - 4, 4, ".tan") != 0) return nullptr;
    ++gLog.opened;
    gLog.openFlags = info->flags;
    gLog.adapter = info->adapter;
    info->width = 4;
    info->height = 2;
    info->frames = 3;
    info->alpha = 1;
    return &gLog;
}
uint32_t* LoadFrame(void* handle, int32_t frame, vcAnimFrameRequest* request) {
    if (handle == &gMany) {
        ++gMany.frames;
        return new uint32_t[1]{0xFF808080u};
    }
    if (frame < 0 || frame > 2) return nullptr;
    ++gLog.frames;
    gLog.lastLoadAlpha = request->loadAlpha;
    auto* pixels = new uint32_t[8];
    const uint32_t grey = uint32_t(frame + 1) * 0x10;
    for (int i = 0; i < 8; ++i) {
        const bool clear = frame == 1 && (i % 4) >= 2;
        pixels[i] = (clear ? 0u : 0xFF000000u) | grey << 16 | grey << 8 | grey;
    }
    if (frame == 1) request->transparency = 1;
    return pixels;
}
void FreeFrame(uint32_t* frame) {
    ++(frame[0] == 0xFF808080u ? gMany : gLog).freed;
    delete[] frame;
}
int32_t GetFrameDelay(void*, int32_t frame, void*) { return 40 * (frame + 1); }
void CloseAnim(void* handle) { ++static_cast<LoaderLog*>(handle)->closed; }

class AnimPlugins : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        gLog = {};
        loader.capabilities = PLUGINCAPS_ANIM;
        loader.moduleName = "testanim.vcp";
        loader.animEntries[ANIMENTRY_OPENANIM] = reinterpret_cast<void*>(OpenAnim);
        loader.animEntries[ANIMENTRY_LOADFRAME] = reinterpret_cast<void*>(LoadFrame);
        loader.animEntries[ANIMENTRY_FREEFRAME] = reinterpret_cast<void*>(FreeFrame);
        loader.animEntries[ANIMENTRY_GETFRAMEDELAY] = reinterpret_cast<void*>(GetFrameDelay);
        loader.animEntries[ANIMENTRY_CLOSEANIM] = reinterpret_cast<void*>(CloseAnim);
        ASSERT_EQ(RegisterAdapter(&loader, PLUGINCAPS_ANIM), 0);
    }
    void TearDown() override {
        AnimTest::TearDown();
        UnregisterAdapter(&loader, PLUGINCAPS_ANIM);
    }
    vcPluginInfo loader{};
};

TEST_F(AnimPlugins, FramesDelaysAndTransparencyFromTheLoader) {
    Ok("loadanim", {1, "clip.tan", Fields({{"loadtransparency", 0}, {"adapter", "default"}})});
    vcAnim* a = Anim(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->frameCount, 3);
    EXPECT_STREQ(gLog.adapter, "default");
    EXPECT_EQ(gLog.openFlags, 0u);
    // Every frame went back to the plugin; the memory anim closed the file.
    EXPECT_EQ(gLog.frames, 3);
    EXPECT_EQ(gLog.freed, 3);
    EXPECT_EQ(gLog.closed, 1);
    EXPECT_EQ(FramePixel(a, 2, 0, 0), 0x303030u);
    // The frame that reported transparency carries it as an alpha channel.
    EXPECT_EQ(a->alphas[0], nullptr);
    ASSERT_NE(a->alphas[1], nullptr);
    EXPECT_EQ(AlphaAt(a->alphas[1], 0, 0), 255u);
    EXPECT_EQ(AlphaAt(a->alphas[1], 3, 1), 0u);
    for (int f = 1; f <= 3; ++f) {
        Ok("getattribute", {OBJTYPE_ANIM, 1, ATTRFRAMEDELAY, f});
        EXPECT_EQ(Num(1), 40 * f);
    }
    Ok("getattribute", {OBJTYPE_ANIM, 1, ATTRLOADER});
    EXPECT_EQ(Str(1), "testanim.vcp");

    // "loadalpha" reaches the plugin; every frame gets its alpha channel.
    Ok("loadanim", {2, "clip.tan", Fields({{"loadalpha", 1}})});
    EXPECT_EQ(gLog.lastLoadAlpha, 1u);
    EXPECT_NE(Anim(2)->alphas[0], nullptr);
    // A frame without transparency refuses "loadtransparency".
    EXPECT_EQ(Call("loadanim", {3, "clip.tan", Fields({{"loadtransparency", 1}})}), ERR_NOTRANSPARENCY);
    EXPECT_EQ(gLog.openFlags, uint32_t(ANIMOPEN_LOADTRANSPARENCY));
    EXPECT_EQ(gLog.opened, gLog.closed);
    EXPECT_EQ(gLog.frames, gLog.freed);

    // On disk: frames asked for when shown; the file closes with the anim.
    const int before = gLog.frames;
    Ok("loadanim", {4, "clip.tan", Fields({{"fromdisk", 1}})});
    EXPECT_EQ(gLog.frames, before);
    EXPECT_EQ(FramePixel(Anim(4), 1, 0, 0), 0x202020u);
    EXPECT_EQ(gLog.frames, before + 1);
    EXPECT_EQ(gLog.frames, gLog.freed);
    const int closed = gLog.closed;
    Ok("freeanim", {4});
    EXPECT_EQ(gLog.closed, closed + 1);

    // A loader list without it: the built-in readers alone, which know no
    // ".tan".
    EXPECT_EQ(Call("loadanim", {5, "clip.tan", Fields({{"loader", "inbuilt"}})}), ERR_READFILE);
}

TEST_F(AnimPlugins, AFrameCountNoMemoryCouldHoldIsRefusedBeforeDecoding) {
    gMany = {};
    vctest::AllocationBudget budget(vctest::HOSTILE_FILE_BUDGET);
    // In memory, as a sprite, and on disk (one delay word a frame).
    const std::pair<const char*, int> loads[] = {{"loadanim", 0}, {"loadsprite", 0}, {"loadanim", 1}};
    for (const auto& [command, fromDisk] : loads) {
        SCOPED_TRACE(std::string(command) + (fromDisk ? " from disk" : ""));
        EXPECT_EQ(Call(command, {1, "clip.tanmany", Fields({{"fromdisk", fromDisk}})}), ERR_OPENANIM2);
        EXPECT_NE(Message(ERR_OPENANIM2).find("clip.tanmany"), std::string::npos) << Message(ERR_OPENANIM2);
    }
    EXPECT_EQ(gMany.frames, 0);
    EXPECT_EQ(gMany.closed, 3);
    EXPECT_EQ(budget.Exceeded(), 0);
}

TEST_F(AnimPlugins, AForeignLoaderDeclinesEveryFile) {
    UnregisterAdapter(&loader, PLUGINCAPS_ANIM);
    loader.kind = PLUGINKIND_FOREIGN;
    ASSERT_EQ(RegisterAdapter(&loader, PLUGINCAPS_ANIM), 0);
    WriteGif(Path("two.gif"), 4, 4, {{0xFF0000, 10}, {0x00FF00, 10}});
    Ok("loadanim", {1, Path("two.gif")});
    Ok("getattribute", {OBJTYPE_ANIM, 1, ATTRLOADER});
    EXPECT_EQ(Str(1), "inbuilt");
    EXPECT_EQ(gLog.opened, 0);
    EXPECT_EQ(Call("loadanim", {2, "clip.tan"}), ERR_READFILE);
}

}  // namespace
}  // namespace animtest
