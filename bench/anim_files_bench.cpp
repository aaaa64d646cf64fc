// Anim files beside their peers in the same run: WriteAviFrame of a
// 640 x 480 picture against a bare libjpeg encode of the same pixels at
// quality 90, and one method-5 delta of a 320 x 256 picture of 8 planes
// (read from the file and applied) against a memcpy of its planes, and
// SaveAnim of 100 GIF frames against the same encoding with a plain write
// and rename of its file.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "media/anim/anim_stream.h"
#include "media/anim/avi_writer.h"
#include "media/anim/iff_anim_reader.h"
#include "support/iff_anim_writer.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

// A picture with detail: diagonal colour bands and a fine checker.
std::vector<uint32_t> Picture() {
    std::vector<uint32_t> px(size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            px[size_t(y) * kWidth + x] = uint32_t((x + y) & 255) << 16 | uint32_t((x * 3) & 255) << 8 |
                                         uint32_t(((x ^ y) & 8) ? 200 : 40);
    return px;
}

void BM_WriteAviFrame640(benchmark::State& state) {
    const std::vector<uint32_t> px = Picture();
    vcBitMap* bitmap = nullptr;
    vcBitMap* mask = nullptr;
    CreateBitMapsFromARGB(px.data(), NOTRANSPARENCY, kWidth, kHeight, kWidth, 0, 0, nullptr, &bitmap, &mask, nullptr);
    vcAviWriter* w = nullptr;
    if (!bitmap || BeginAviWriter("/dev/null", 25, 1, kWidth, kHeight, 90, 0, 0, "", nullptr, &w)) {
        state.SkipWithError("no writer");
        return;
    }
    for (auto _ : state) WriteAviFrame(w, bitmap, kWidth, kHeight, 0, 0);
    FinishAviWriter(w);
    FreeColorBitMap(bitmap);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteAviFrame640)->Unit(benchmark::kMillisecond);

void BM_JpegEncodePeer640(benchmark::State& state) {
    const std::vector<uint32_t> px = Picture();
    for (auto _ : state) {
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = kWidth;
        c.image_height = kHeight;
        c.input_components = 4;
        c.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 90, TRUE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            auto* row = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(&px[size_t(c.next_scanline) * kWidth]));
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        benchmark::DoNotOptimize(out);
        free(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JpegEncodePeer640)->Unit(benchmark::kMillisecond);

constexpr int kDeltaWidth = 320, kDeltaHeight = 256, kPlanes = 8, kDeltas = 24;

// An ANIM of 320 x 256, 8 planes, whose every frame moves a pattern that
// covers the picture, written once per run with the tests' encoder.
const std::string& DeltaFile() {
    static const std::string path = [] {
        std::string name = "/tmp/vc_anim_files_bench_" + std::to_string(getpid()) + ".anim";
        std::vector<vctest::IffPlanes> frames;
        for (int k = 0; k <= kDeltas; ++k) {
            vctest::IffPlanes f(kDeltaWidth, kDeltaHeight, kPlanes);
            for (int y = 0; y < kDeltaHeight; ++y)
                for (int x = 0; x < kDeltaWidth; ++x) f.SetPixel(x, y, (x / 2 + y / 3 + k * 7) & 255);
            frames.push_back(f);
        }
        vctest::IffAnimOptions o;
        for (int i = 0; i < 256; ++i) o.palette.push_back(uint32_t(i) * 0x010101u);
        if (!vctest::WriteIffAnimFile(name, frames, o)) return std::string();
        std::atexit([] { std::remove(("/tmp/vc_anim_files_bench_" + std::to_string(getpid()) + ".anim").c_str()); });
        return name;
    }();
    return path;
}

void BM_IffAnimDelta5(benchmark::State& state) {
    vcFileStream* s = OpenFileStream(DeltaFile().c_str(), FILESTREAM_READ, nullptr);
    int32_t w = 0, h = 0, frames = 0;
    vcIffAnimReader* r = s ? OpenIffAnim(s, DEINTERLACE_DEFAULT, &w, &h, &frames, 0) : nullptr;
    if (!r) {
        state.SkipWithError("no reader");
        return;
    }
    int decoded = 0;
    for (auto _ : state) {
        if (decoded == kDeltas) {
            state.PauseTiming();
            RewindIffAnim(r);
            decoded = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(DecodeNextIffAnimDelta(r));
        ++decoded;
    }
    CloseIffAnim(r);
    state.SetBytesProcessed(state.iterations() * int64_t(kDeltaWidth / 8) * kDeltaHeight * kPlanes);
}
BENCHMARK(BM_IffAnimDelta5);

void BM_IffAnimDeltaPeerMemcpy(benchmark::State& state) {
    const size_t bytes = size_t(kDeltaWidth / 8) * kDeltaHeight * kPlanes;
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(BM_IffAnimDeltaPeerMemcpy);

constexpr int32_t kSaveWidth = 160, kSaveHeight = 120, kSaveFrames = 100, kSaveKinds = 4;

// Four different frames the saves cycle through.
struct SaveFrames {
    vcBitMap* bitmaps[kSaveKinds] = {};
    SaveFrames() {
        std::vector<uint32_t> px(size_t(kSaveWidth) * kSaveHeight);
        for (int k = 0; k < kSaveKinds; ++k) {
            for (int32_t y = 0; y < kSaveHeight; ++y)
                for (int32_t x = 0; x < kSaveWidth; ++x)
                    px[size_t(y) * kSaveWidth + x] = uint32_t((x + y + 40 * k) & 255) << 16 |
                                                     uint32_t((x * 3 + k) & 255) << 8 | uint32_t((x ^ y) & 255);
            CreateBitMapsFromARGB(px.data(), NOTRANSPARENCY, kSaveWidth, kSaveHeight, kSaveWidth, 0, 0, nullptr,
                                  &bitmaps[k], nullptr, nullptr);
        }
    }
    ~SaveFrames() {
        for (vcBitMap* b : bitmaps)
            if (b) FreeColorBitMap(b);
    }
};

// What SaveAnim does for an anim of 100 frames, in GIF: 0 or the first error.
vcErrorCode SaveHundredFrames(const SaveFrames& frames, const char* file) {
    vcAnimWriter w;
    if (vcErrorCode err = BeginAnimWriter(file, kSaveWidth, kSaveHeight, ANMFMT_GIF, vcAnimWriterOptions{}, &w))
        return err;
    std::vector<uint8_t> indexes(size_t(kSaveWidth) * kSaveHeight);
    vcErrorCode err = 0;
    for (int i = 0; i < kSaveFrames && !err; ++i)
        err = WriteAnimWriterFrame(&w, frames.bitmaps[i % kSaveKinds], nullptr, nullptr, vcAnimFrameOptions{},
                                   indexes.data());
    return CloseAnimWriter(&w, err);
}

std::string SaveTarget() { return "/tmp/vc_anim_files_bench_" + std::to_string(getpid()) + ".gif"; }

// SaveAnim of 100 frames over an existing file, which it replaces whole,
// against the same frames written to /dev/null (in place) and a plain write
// of a new file of the same size renamed over the old one.
void BM_SaveAnim100Frames(benchmark::State& state) {
    SaveFrames frames;
    for (auto _ : state)
        if (SaveHundredFrames(frames, SaveTarget().c_str())) state.SkipWithError("save failed");
    std::remove(SaveTarget().c_str());
    state.SetItemsProcessed(state.iterations() * kSaveFrames);
}
BENCHMARK(BM_SaveAnim100Frames)->Unit(benchmark::kMillisecond);

void BM_SaveAnimPeerWriteRename100Frames(benchmark::State& state) {
    SaveFrames frames;
    if (SaveHundredFrames(frames, SaveTarget().c_str())) state.SkipWithError("save failed");
    const std::string bytes = [] {
        std::string b(1 << 22, '\0');
        FILE* f = std::fopen(SaveTarget().c_str(), "rb");
        b.resize(f ? std::fread(b.data(), 1, b.size(), f) : 0);
        if (f) std::fclose(f);
        return b;
    }();
    const std::string temp = SaveTarget() + ".new";
    for (auto _ : state) {
        if (SaveHundredFrames(frames, "/dev/null")) state.SkipWithError("encode failed");
        FILE* f = std::fopen(temp.c_str(), "wb");
        const bool whole = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (!f || std::fclose(f) != 0 || !whole || std::rename(temp.c_str(), SaveTarget().c_str()) != 0)
            state.SkipWithError("write failed");
    }
    std::remove(SaveTarget().c_str());
    state.SetItemsProcessed(state.iterations() * kSaveFrames);
}
BENCHMARK(BM_SaveAnimPeerWriteRename100Frames)->Unit(benchmark::kMillisecond);

}  // namespace
