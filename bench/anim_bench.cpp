// Anims beside their peers in the same run: one PlayAnimStep of a 320 x 240
// frame with a mask (layers off) against SafeBlt of that frame through its
// mask, and LoadAnim of a 100-frame 320 x 240 GIF against decoding its
// frames alone with the GIF reader.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_display_scene.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "display/graphics/safe_blt.h"
#include "media/anim/anim_builder.h"
#include "media/anim/anim_decoder.h"
#include "media/anim/anim_list.h"
#include "media/anim/anim_play.h"
#include "media/codecs/gif_codec.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"

namespace {

// Two pairs of benchmarks report items per second, so that the rates within a pair compare
// directly: steps against blits, then frames against frames. MakeMaskedAnim gives the first pair
// the same picture and mask, and GifFile gives the second pair the same file, fetched before the
// timed loop. A benchmark that makes anims opens its AnimScene first, and the scene's destructor
// frees the anims still left.
constexpr int32_t kWidth = 320, kHeight = 240, kFrames = 100;

// A closed 640 x 480 display showing a bgpic, layers off; anims go first.
struct AnimScene : BenchDisplayScene {
    AnimScene() : BenchDisplayScene(640, 480, 0x203040, false) {}
    // A derived destructor runs before its base's, so the anims are freed while the display and
    // its bgpic still exist.
    ~AnimScene() { FreeAllAnims(nullptr); }
};

// Anim 1: one 320 x 240 frame whose mask is clear in a diagonal band.
vcAnim* MakeMaskedAnim(vcBitMap** bitmap, vcBitMap** mask) {
    auto** bitmaps = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*), 1));
    auto** masks = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*), 1));
    auto** alphas = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*), 1));
    bitmaps[0] = AllocColorBitMap(kWidth, kHeight, 0, nullptr);
    RectFillBitMap(bitmaps[0], 0, 0, kWidth, kHeight, 0xFF8040);
    masks[0] = AllocMask(bitmaps[0], kWidth, kHeight, 0, nullptr, 0);
    FillMaskRect(masks[0], 0, 0, kWidth, kHeight, 0);
    // The band starts at x = y and is 40 pixels wide: row 0 covers x 0 to 39 and row 239 covers
    // 239 to 278, so it stays within the 320 pixels of a row.
    for (int32_t y = 0; y < kHeight; ++y) FillMaskRect(masks[0], y, y, 40, 1, 1);
    *bitmap = bitmaps[0];
    *mask = masks[0];
    vcObjectId id{1, nullptr};
    vcAnim* anim = nullptr;
    AllocAnim(&id, kWidth, kHeight, nullptr, bitmaps, masks, alphas, 1, 0xFFFFFFFF, 0, 0, 0, &anim);
    return anim;
}

void BM_PlayAnimStepMasked(benchmark::State& state) {
    AnimScene scene;
    vcBitMap *bitmap = nullptr, *mask = nullptr;
    MakeMaskedAnim(&bitmap, &mask);
    vcAnimPlayState* play = nullptr;
    // The id must be the one MakeMaskedAnim gave its anim. At (100, 100) the frame ends at (420,
    // 340), inside the 640 x 480 display, so no edge cuts it.
    if (NewAnimPlayState(nullptr, {1, nullptr}, 100, 100, 0, 0, 0, 0, &play)) {
        state.SkipWithError("no play state");
        return;
    }
    for (auto _ : state) {
        int finished = 0;
        PlayAnimStep(play, &finished);
    }
    // The play state goes before the scene's destructor frees the anim it was made for.
    FreeAnimPlayState(play);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlayAnimStepMasked);

// Blits the anim's own bitmap and mask, whose pointers hold until the scene frees the anim, at the
// place and size of the step above.
void BM_SafeBltMaskedPeer(benchmark::State& state) {
    AnimScene scene;
    vcBitMap *bitmap = nullptr, *mask = nullptr;
    MakeMaskedAnim(&bitmap, &mask);
    constexpr uint32_t kMode = SAFEBLT_PICTURE | SAFEBLT_LAYERS | SAFEBLT_WINDOW;
    for (auto _ : state)
        SafeBlt(nullptr, bitmap, 0, 0, nullptr, 100, 100, kWidth, kHeight, kWidth, kHeight, 640, 480, kMode, mask,
                nullptr, nullptr, nullptr);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SafeBltMaskedPeer);

// A 100-frame GIF of moving stripes, written once per run by the player's
// own GIF writer.
const std::string& GifFile() {
    // A local static is initialised by the first call alone, so later calls return the same path
    // without writing again. A failed open is kept too, as an empty path.
    static const std::string path = [] {
        std::string name = "/tmp/vc_anim_bench_" + std::to_string(getpid()) + ".gif";
        vcGifWriter* writer = nullptr;
        if (BeginGifFile(name.c_str(), kWidth, kHeight, &writer)) return std::string();
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight);
        std::vector<uint32_t> palette(256);
        for (int i = 0; i < 256; ++i) palette[size_t(i)] = uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i / 2);
        for (int f = 0; f < kFrames; ++f) {
            // The index is (x + y / 3 + 5f) / 4, which makes stripes 4 pixels wide that move 5
            // pixels left per frame. Its maximum is (319 + 79 + 495) / 4 = 223, so the cast to a
            // byte never wraps.
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) pixels[size_t(y) * kWidth + x] = uint8_t((x + y / 3 + f * 5) / 4);
            std::vector<uint32_t> frame = palette;
            WriteGifFrame(writer, pixels.data(), kWidth, kHeight, 40, frame.data(), 256, -1, 0, 0);
        }
        FinishGifFile(writer);
        // atexit takes a plain function, so the lambda can capture nothing and builds the name
        // again from the process id.
        std::atexit([] { std::remove(("/tmp/vc_anim_bench_" + std::to_string(getpid()) + ".gif").c_str()); });
        return name;
    }();
    return path;
}

void BM_LoadAnimGif(benchmark::State& state) {
    AnimScene scene;
    const std::string& file = GifFile();
    for (auto _ : state) {
        vcAnimDecoder* decoder = nullptr;
        int32_t w = 0, h = 0, frames = 0, alpha = 0;
        intptr_t loader = 0;
        if (OpenAnimDecoder(file.c_str(), "", "", 0, 0, &decoder, &w, &h, &frames, &alpha, &loader)) {
            state.SkipWithError("no decoder");
            return;
        }
        vcAnimSource s{};
        s.sourceKind = OBJTYPE_ANIM;
        s.targetKind = ANIMTARGET_ANIM;
        s.id = {1, nullptr};
        s.argumentCount = 3;
        s.transparentColour = 0xFFFFFFFF;
        s.decoder = decoder;
        s.frames = frames;
        s.width = w;
        s.height = h;
        s.fileName = file.c_str();
        int pushed = 0;
        CreateAnimFromObject(nullptr, &s, &pushed);
        CloseAnimDecoder(decoder);
        // Freeing is part of the timed pass; it lets the next pass create anim 1 again and keeps
        // loaded frames from piling up.
        FreeAllAnims(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_LoadAnimGif)->Unit(benchmark::kMillisecond);

void BM_GifDecodePeer(benchmark::State& state) {
    const std::string& file = GifFile();
    for (auto _ : state) {
        vcFileStream* stream = OpenFileStream(file.c_str(), FILESTREAM_READ, nullptr);
        int32_t w = 0, h = 0, frames = 0;
        vcGifReader* reader = OpenGifReader(stream, &w, &h, &frames, 0, 0, 0);
        if (!reader) {
            state.SkipWithError("no reader");
            return;
        }
        // Each frame comes in a buffer of its own that the caller must free, so only one decoded
        // frame is held at a time.
        for (int32_t f = 0; f < frames; ++f) {
            uint32_t* pixels = LoadGifFrame(reader, f, nullptr);
            benchmark::DoNotOptimize(pixels);
            FreeHostMem(pixels);
        }
        CloseGifReader(reader);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_GifDecodePeer)->Unit(benchmark::kMillisecond);

}  // namespace
