// PNG files read with libpng itself, so tests check what the player wrote
// without its own decoder.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace icontest {

// 0xAARRGGBB words (alpha 0xFF without an alpha channel), its size and
// whether it has alpha. Empty when the file cannot be read.
struct PngPicture {
    int width = 0, height = 0;
    bool alpha = false;
    std::vector<uint32_t> words;
    uint32_t at(int x, int y) const { return words[size_t(y) * size_t(width) + size_t(x)]; }
};

inline PngPicture ReadPng(const std::string& path) {
    PngPicture p;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return p;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return PngPicture{};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    p.width = int(png_get_image_width(png, info));
    p.height = int(png_get_image_height(png, info));
    p.alpha = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGBA;
    const size_t channels = p.alpha ? 4 : 3;
    std::vector<uint8_t> row(size_t(p.width) * channels);
    for (int y = 0; y < p.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = &row[size_t(x) * channels];
            const uint32_t a = p.alpha ? c[3] : 0xFF;
            p.words.push_back(a << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return p;
}

}  // namespace icontest
