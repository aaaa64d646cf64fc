// A picture file read by the built-in loader, kept as plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors/error_state.h"
#include "media/codecs/image_loader.h"

namespace codectest {

struct Loaded {
    vcErrorCode result = -1;
    int32_t width = 0, height = 0;
    uint32_t kind = 99;
    std::vector<uint32_t> pixels;
};

// identify: only the size and kind, no pixels.
inline Loaded Load(const std::string& path, bool identify = false) {
    Loaded l;
    vcLoadedImage* image = nullptr;
    int32_t hasAlpha = 0;
    l.result = LoadBuiltinImage(path.c_str(), nullptr, nullptr, nullptr, -1, 0, identify ? nullptr : &image, nullptr,
                                nullptr, &l.width, &l.height, &hasAlpha, nullptr, &l.kind);
    if (image) {
        const uint32_t* p = GetLoadedImagePixels(image);
        l.pixels.assign(p, p + int64_t(l.width) * l.height);
        FreeLoadedImage(image);
    }
    return l;
}

}  // namespace codectest
