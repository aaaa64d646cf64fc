// The picture loader's front end over arbitrary bytes as a file: the size
// alone (identification, or the reader's header when identification
// fails), and whole loads in each transparency mode, with and without a
// caller's palette. A load gives pixels of the size it reports, or an
// error and nothing.
#include <cstdint>
#include <cstdlib>

#include "core/runtime/memory.h"
#include "fuzz_check.h"
#include "fuzz_files.h"
#include "media/codecs/image_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzzfiles::WriteInput(data, size, "picture");
    int32_t width = 0, height = 0, alpha = 0, transparent = 0, loader = 0;
    uint32_t kind = 0;
    if (LoadBuiltinImage(file.c_str(), nullptr, nullptr, nullptr, -1, 0, nullptr, nullptr, &transparent, &width,
                         &height, &alpha, &loader, &kind) == 0)
        Check(width >= 0 && height >= 0);
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = i < 8 ? uint32_t(i) * 0x111111u : 0xFFFFFFFFu;
    for (int32_t mode = 0; mode < 3; ++mode) {
        for (int withPalette = 0; withPalette < 2; ++withPalette) {
            vcLoadedImage* image = nullptr;
            uint32_t* copy = nullptr;
            width = height = 0;
            const vcErrorCode err =
                LoadBuiltinImage(file.c_str(), "inbuilt", nullptr, withPalette ? palette : nullptr,
                                 mode == 1 ? 0x123456 : -1, mode, &image, &copy, &transparent, &width, &height,
                                 &alpha, &loader, &kind);
            if (err) {
                Check(image == nullptr);
                continue;
            }
            Check(width > 0 && height > 0);
            const uint32_t* pixels = GetLoadedImagePixels(image);
            Check(pixels != nullptr);
            // Every pixel was written and can be read.
            ReadEveryPixel(pixels, width, height);
            FreeLoadedImage(image);
            FreeHostMem(copy);
        }
    }
    return 0;
}
