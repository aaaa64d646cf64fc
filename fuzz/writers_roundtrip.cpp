// The picture and anim writers against the readers: pixels made of the
// fuzz bytes (a small size, frames and palettes from its first bytes) are
// written as PNG (with and without alpha), 24-plane ILBM, a GIF of several
// frames (plain and optimised), JPEG and a Motion-JPEG AVI, and read back.
// The lossless formats give the same pixels back; the lossy ones the same
// size and frame count.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "fuzz_check.h"
#include "fuzz_files.h"
#include "media/anim/avi_reader.h"
#include "media/anim/avi_writer.h"
#include "media/codecs/gif_codec.h"
#include "media/codecs/ilbm_codec.h"
#include "media/codecs/jpeg_codec.h"
#include "media/codecs/png_codec.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"

namespace {

// Supplies bytes without end: past the last one it wraps to the start, so with 3 bytes the fourth
// Next() gives data[0] again, and with none it gives 0 instead of dividing by zero. Pass it by
// reference, as Gif takes it, so that later reads go on from where earlier ones stopped.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Next() { return size ? data[at++ % size] : 0; }
    uint32_t Word() { return uint32_t(Next()) << 24 | uint32_t(Next()) << 16 | uint32_t(Next()) << 8 | Next(); }
};

// Png and Ilbm close the returned stream themselves; Gif and Avi hand it straight to a reader and
// close only that reader.
vcFileStream* Open(const std::string& path) { return OpenFileStream(path.c_str(), FILESTREAM_READ, nullptr); }

// The writer's outcome comes back in p.result. Without alpha the loaded pixels must have a zero
// top byte, so 0x80123456 has to come back as 0x00123456.
void Png(const std::vector<uint32_t>& argb, int32_t w, int32_t h, bool alpha) {
    const std::string path = fuzzfiles::Dir().Path("out.png");
    vcPngSaveParams p{path.c_str(), argb.data(), uint32_t(w) * 4, uint32_t(w), uint32_t(h), alpha ? 1u : 0u, 0};
    SavePngImage(&p);
    Check(p.result == 0);
    vcFileStream* s = Open(path);
    int32_t rw = 0, rh = 0, hasAlpha = 0;
    uint32_t* back = nullptr;
    vcErrorCode err = 0;
    LoadPngImage(s, 0, &rw, &rh, &back, &hasAlpha, &err);
    CloseFileStream(s);
    // The size has to match before the loop below indexes back by argb's length. The alpha flag
    // must be the one asked for, even if every pixel happens to be opaque.
    Check(err == 0 && rw == w && rh == h && (hasAlpha != 0) == alpha);
    for (size_t i = 0; i < argb.size(); ++i) Check(back[i] == (alpha ? argb[i] : argb[i] & 0xFFFFFF));
    FreeHostMem(back);
}

void Ilbm(const std::vector<uint32_t>& argb, int32_t w, int32_t h) {
    const std::string path = fuzzfiles::Dir().Path("out.iff");
    Check(SaveIlbmImage(path.c_str(), argb.data(), w, h) == 0);
    vcFileStream* s = Open(path);
    int32_t rw = 0, rh = 0, transparent = 0;
    uint32_t* back = nullptr;
    const vcErrorCode err = LoadIlbmImage(s, 0, nullptr, -1, 0, 0, &transparent, &rw, &rh, &back, nullptr);
    CloseFileStream(s);
    Check(err == 0 && rw == w && rh == h);
    // The top byte is masked off on both sides, since 24 planes have no room for it.
    for (size_t i = 0; i < argb.size(); ++i) Check((back[i] & 0xFFFFFF) == (argb[i] & 0xFFFFFF));
    FreeHostMem(back);
}

// Gives each frame its own palette and keeps the expected colours, not the indexes, so palette
// entries of equal colour may stand in for each other in the file.
void Gif(Input& in, int32_t w, int32_t h, int32_t frames, int optimise) {
    const std::string path = fuzzfiles::Dir().Path("out.gif");
    vcGifWriter* writer = nullptr;
    Check(BeginGifFile(path.c_str(), w, h, &writer) == 0);
    std::vector<std::vector<uint32_t>> expected;
    for (int32_t f = 0; f < frames; ++f) {
        // From 2 to 256 colours. The lower bound matters for the modulo below: with optimise set
        // it divides by colors - 1, which for 2 colours is 1 and makes every index 0.
        const int32_t colors = 2 + in.Next() % 255;
        uint32_t palette[256];
        for (int i = 0; i < 256; ++i) palette[i] = in.Word() & 0xFFFFFF;
        std::vector<uint8_t> indexes(size_t(w) * size_t(h));
        // Optimised frames keep the last index for unchanged pixels, as the
        // anim writer's quantiser leaves it free.
        for (uint8_t& v : indexes) v = uint8_t(in.Next() % (optimise ? colors - 1 : colors));
        std::vector<uint32_t> rgb(indexes.size());
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = palette[indexes[i]];
        expected.push_back(rgb);
        Check(WriteGifFrame(writer, indexes.data(), w, h, 100, palette, colors, -1, optimise, 1) == 0);
    }
    Check(FinishGifFile(writer) == 0);
    int32_t rw = 0, rh = 0, count = 0;
    vcGifReader* reader = OpenGifReader(Open(path), &rw, &rh, &count, 0, 0, 0);
    Check(reader && rw == w && rh == h && count == frames);
    // Each frame must load as a complete picture of w * h pixels, also where an optimised frame
    // stored only what changed.
    for (int32_t f = 0; f < frames; ++f) {
        uint32_t* back = LoadGifFrame(reader, f, nullptr);
        Check(back != nullptr);
        for (size_t i = 0; i < expected[size_t(f)].size(); ++i) Check((back[i] & 0xFFFFFF) == expected[size_t(f)][i]);
        FreeHostMem(back);
    }
    CloseGifReader(reader);
}

// Encodes to memory and decodes from there, so no file or stream is involved.
void Jpeg(const std::vector<uint32_t>& argb, int32_t w, int32_t h, uint32_t quality) {
    vcJpegSaveParams p{};
    p.pixels = argb.data();
    p.bytesPerRow = uint32_t(w) * 4;
    p.width = uint32_t(w);
    p.height = uint32_t(h);
    p.quality = quality;
    p.byteOrder = 1;
    SaveJpegImage(&p);
    Check(p.result == 0);
    int32_t rw = 0, rh = 0;
    uint32_t* back = nullptr;
    Check(LoadJpegImage(nullptr, p.data, p.size, 0, 0, &rw, &rh, &back) == 0 && rw == w && rh == h);
    FreeHostMem(back);
    // Freed last, after the decoder has finished with p.data.
    FreeJpegBuffer(p.buffer);
}

// Failing to make the bitmap or to begin the writer just ends the test; once writing has begun,
// every later step must succeed.
void Avi(const std::vector<uint32_t>& argb, int32_t w, int32_t h, int32_t frames) {
    vcBitMap* bitmap = nullptr;
    if (CreateBitMapsFromARGB(argb.data(), NOTRANSPARENCY, w, h, w, 0, 0, nullptr, &bitmap, nullptr, nullptr) ||
        !bitmap)
        return;
    const std::string path = fuzzfiles::Dir().Path("out.avi");
    vcAviWriter* writer = nullptr;
    if (BeginAviWriter(path.c_str(), 25, 0, w, h, 80, 0, 0, "", "", &writer) == 0) {
        // The second frame is passed without a bitmap but still counts: with 3 frames the calls
        // get bitmap, null, bitmap, the reader must report 3, and each must load as a picture.
        for (int32_t f = 0; f < frames; ++f) Check(WriteAviFrame(writer, f == 1 ? nullptr : bitmap, w, h, 0, 0) == 0);
        Check(FinishAviWriter(writer) == 0);
        int32_t rw = 0, rh = 0, count = 0;
        vcAviReader* reader = OpenAviReader(Open(path), &rw, &rh, &count);
        Check(reader && rw == w && rh == h && count == frames);
        for (int32_t f = 0; f < frames; ++f) {
            uint32_t* back = LoadAviFrame(reader, f);
            Check(back != nullptr);
            FreeHostMem(back);
        }
        CloseAviReader(reader);
    }
    FreeColorBitMap(bitmap);
}

}  // namespace

// Four control bytes come first, and exactly four leave Input empty, which makes every pixel 0. In
// data[3], bit 0 is alpha, bit 1 optimise and the rest the JPEG quality from 0 to 63: 151 gives
// alpha, optimise and quality 37.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    Input in{data + 4, size - 4};
    const int32_t w = 1 + data[0] % 24, h = 1 + data[1] % 24, frames = 1 + data[2] % 4;
    std::vector<uint32_t> argb(size_t(w) * size_t(h));
    for (uint32_t& p : argb) p = in.Word();
    Png(argb, w, h, data[3] & 1);
    Ilbm(argb, w, h);
    Gif(in, w, h, frames, (data[3] >> 1) & 1);
    Jpeg(argb, w, h, data[3] >> 2);
    Avi(argb, w, h, frames);
    return 0;
}
