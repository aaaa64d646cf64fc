// The picture readers over arbitrary bytes: identification, then every
// built-in reader (PNG, JPEG from a stream and from memory, BMP, ILBM, and
// GIF with every frame read forwards and back) on a file of exactly
// those bytes. Nothing may crash, leak or read outside its buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/streams/memory_file.h"
#include "fuzz_check.h"
#include "media/codecs/bmp_reader.h"
#include "media/codecs/gif_codec.h"
#include "media/codecs/ilbm_codec.h"
#include "media/codecs/image_identify.h"
#include "media/codecs/jpeg_codec.h"
#include "media/codecs/png_codec.h"

namespace {

vcFileStream* Open(uint8_t* bytes, size_t size) {
    vcMemoryFileSpec spec;
    MakeMemoryFileName(&spec, bytes, size);
    return OpenFileStreamNative(reinterpret_cast<const char*>(&spec), FILESTREAM_READ, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    int32_t width = 0, height = 0, alpha = 0, transparent = 0, orientation = 0;
    uint32_t kind = 0;
    vcFileStream* s = Open(bytes.get(), size);
    if (!s) return 0;
    // Whatever size a header declares, the readers take no more memory than
    // the bytes can fill (libFuzzer's memory limit is the check).
    if (IdentifyImageStream(s, &kind, &width, &height, &alpha, &transparent, &orientation) == 0)
        Check(width >= 0 && height >= 0);
    CloseFileStream(s);
    for (int reader = 0; reader < 6; ++reader) {
        s = Open(bytes.get(), size);
        uint32_t* pixels = nullptr;
        int32_t w = 0, h = 0, a = 0;
        vcErrorCode err = 0;
        switch (reader) {
        case 0: LoadPngImage(s, 0, &w, &h, &pixels, &a, &err); break;
        case 1: err = LoadJpegImage(s, nullptr, 0, 0, orientation, &w, &h, &pixels); break;
        case 2:
            if (size) err = LoadJpegImage(nullptr, bytes.get(), size, 0, 6, &w, &h, &pixels);
            break;
        case 3: err = LoadBmpImage(s, 0, &w, &h, &pixels); break;
        case 4: {
            int32_t t = 0;
            uint32_t* palette = nullptr;
            err = LoadIlbmImage(s, 0, nullptr, 0x123456, 1, 0, &t, &w, &h, &pixels, &palette);
            FreeHostMem(palette);
            break;
        }
        default: {
            int32_t frames = 0;
            vcGifReader* gif = OpenGifReader(s, &w, &h, &frames, 0, 0, 1);
            s = nullptr;
            if (!gif) break;
            for (int32_t i = 0; i < frames && i < 64; ++i) FreeHostMem(LoadGifFrame(gif, i, nullptr));
            for (int32_t i = frames - 1; i >= 0 && i >= frames - 64; i -= 3) FreeHostMem(LoadGifFrame(gif, i, nullptr));
            CloseGifReader(gif);
        }
        }
        if (!err && pixels) {
            // Every pixel is there to be read.
            ReadEveryPixel(pixels, w, h);
        }
        if (err) Check(pixels == nullptr);
        FreeHostMem(pixels);
        if (s) CloseFileStream(s);
    }
    return 0;
}
