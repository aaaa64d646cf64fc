/*
 * Turns X drawables and pixel arrays into PNG files. SaveScreenshot reads a drawable through
 * ReadDrawableArgb, which brings the supported depths to opaque 0xAARRGGBB words, and passes them
 * to SavePicture, which names the file and calls WritePngFile. The two Save functions do nothing
 * while VC_SCREENSHOT_DIR is unset or empty, and they report no failure to the caller.
 */
#include "support/x_screenshot.h"

#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>

namespace vctest {

bool WritePngFile(const std::string& path, const uint32_t* argb, int width, int height, bool withAlpha) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then returns nonzero and makes
    // ok false, so control goes past the writing to the cleanup.
    bool ok = png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                     withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const size_t channels = withAlpha ? 4 : 3;
        // One row is converted at a time into PNG's byte order: 0x80FF4020 becomes FF 40 20, then
        // 80 when alpha is kept.
        std::vector<png_byte> row(size_t(width) * channels);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t p = argb[size_t(y) * width + x];
                png_byte* out = &row[size_t(x) * channels];
                out[0] = png_byte(p >> 16);
                out[1] = png_byte(p >> 8);
                out[2] = png_byte(p);
                if (withAlpha) out[3] = png_byte(p >> 24);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // fclose comes first so that the file is closed after a failure too; its result counts because
    // buffered data may fail to reach the disk only here.
    return std::fclose(file) == 0 && ok;
}

namespace {

// One channel of a pixel as 8 bits; a narrower channel repeats its top
// bits below itself, as 5 and 6 bits widen.
uint32_t WidenedChannel(uint32_t pixel, unsigned long mask) {
    // Without a set bit the search for the lowest one below would not end.
    if (!mask) return 0;
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while ((mask >> (shift + bits)) & 1) ++bits;
    const uint32_t value = uint32_t((pixel & mask) >> shift);
    // A channel wider than 8 bits keeps its top 8.
    if (bits >= 8) return value >> (bits - 8);
    // With mask 0xF800, shift is 11 and bits 5: 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 =
    // 132, so full intensity stays full. Under 4 bits the second shift would be negative, so
    // nothing is repeated.
    return (value << (8 - bits) | (bits >= 4 ? value >> (2 * bits - 8) : 0)) & 0xFF;
}

}  // namespace

std::vector<uint32_t> ReadDrawableArgb(Display* display, Drawable drawable, int width, int height) {
    XImage* image = XGetImage(display, drawable, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> out(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = uint32_t(XGetPixel(image, x, y));
            if (image->depth == 16) {
                out[size_t(y) * width + x] = 0xFF000000 | WidenedChannel(p, image->red_mask) << 16 |
                                             WidenedChannel(p, image->green_mask) << 8 |
                                             WidenedChannel(p, image->blue_mask);
                continue;
            }
            if (image->depth != 32) {
                // The low 24 bits are taken as red, green and blue in that order, without the
                // image's masks; the unused top byte is replaced by full alpha.
                out[size_t(y) * width + x] = 0xFF000000 | (p & 0xFFFFFF);
                continue;
            }
            // Premultiplied over a checkerboard.
            const uint32_t a = p >> 24, back = ((x / 8 + y / 8) % 2) ? 0xB4 : 0xF0;
            uint32_t rgb = 0;
            for (int shift = 0; shift <= 16; shift += 8)
                rgb |= (((p >> shift) & 0xFF) + back * (255 - a) / 255) << shift;
            out[size_t(y) * width + x] = 0xFF000000 | rgb;
        }
    }
    XDestroyImage(image);
    return out;
}

void SavePicture(const uint32_t* argb, int width, int height, const std::string& name) {
    const char* dir = std::getenv("VC_SCREENSHOT_DIR");
    // The folder must exist already, as fopen creates none.
    if (dir && *dir) WritePngFile(std::string(dir) + "/" + name + ".png", argb, width, height);
}

void SaveScreenshot(Display* display, Drawable drawable, int width, int height, const std::string& name) {
    const char* dir = std::getenv("VC_SCREENSHOT_DIR");
    // Checked here as well as in SavePicture, to spare the copy from the X server when nothing
    // will be saved.
    if (!dir || !*dir) return;
    std::vector<uint32_t> pixels = ReadDrawableArgb(display, drawable, width, height);
    if (!pixels.empty()) SavePicture(pixels.data(), width, height, name);
}

}  // namespace vctest
