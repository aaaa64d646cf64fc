// Pictures of 1920 x 1080 through the built-in loader beside bare libpng
// and libjpeg reading the same files into rows, in the same run.
#include <benchmark/benchmark.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "media/codecs/image_loader.h"
#include "photo_picture.h"

namespace {

// One photo is written to /tmp in six encodings, then decoded repeatedly under a timer. The
// benchmark argument is a Kind, which picks the file through PicturePath and the label from
// kNames. The first benchmark to ask for a path writes the whole set before its timed loop starts,
// and later ones reuse the files. The bare readers open and close the file inside each iteration,
// to match a loader that is handed only a path.
constexpr int kWidth = 1920, kHeight = 1080;

// The order matters: values index kNames and the path list, PicturePath tells PNG from JPEG by
// comparing with PNG_INTERLACED, and the DenseRange registrations need each group to be
// contiguous.
enum Kind { PNG_RGB, PNG_RGBA, PNG_PALETTE, PNG_INTERLACED, JPEG_BASELINE, JPEG_PROGRESSIVE, KIND_COUNT };
const char* const kNames[KIND_COUNT] = {"png_rgb", "png_rgba", "png_palette_trns", "png_interlaced",
                                        "jpeg_baseline", "jpeg_progressive"};

void WritePng(const std::string& path, Kind kind, const std::vector<uint32_t>& photo) {
    FILE* out = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    const int type = kind == PNG_RGBA ? PNG_COLOR_TYPE_RGB_ALPHA
                     : kind == PNG_PALETTE ? PNG_COLOR_TYPE_PALETTE
                                           : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, kWidth, kHeight, 8, type, kind == PNG_INTERLACED ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(256);
    std::vector<uint8_t> alpha(256);
    for (int i = 0; i < 256; ++i) {
        // Entry i gets alpha i, so the transparency chunk carries every level. The casts wrap:
        // entry 102 is (102, 153, 202), since 102 * 7 = 714 and 714 - 512 = 202.
        palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
        alpha[size_t(i)] = uint8_t(i);
    }
    if (kind == PNG_PALETTE) {
        png_set_PLTE(png, info, palette.data(), 256);
        png_set_tRNS(png, info, alpha.data(), 256, nullptr);
    }
    png_write_info(png, info);
    // libpng answers 7 passes for Adam7 and 1 otherwise. Each pass is given all the full-width
    // rows and libpng picks the pixels that belong to it, so the same rows are rebuilt every time.
    const int passes = png_set_interlace_handling(png);
    // Sized for RGBA, the widest kind; RGB fills three quarters of it and palette one quarter.
    std::vector<uint8_t> row(size_t(kWidth) * 4);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < kHeight; ++y) {
            const uint32_t* src = photo.data() + size_t(y) * kWidth;
            uint8_t* d = row.data();
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t p = src[x];
                // The green byte serves as the palette index, with no colour matching: 0xFF336699
                // becomes entry 0x66 = 102.
                if (kind == PNG_PALETTE) {
                    *d++ = uint8_t(p >> 8);
                    continue;
                }
                *d++ = uint8_t(p >> 16);
                *d++ = uint8_t(p >> 8);
                *d++ = uint8_t(p);
                if (kind == PNG_RGBA) *d++ = uint8_t(x);
            }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

// Encodes the photo at quality 90, one RGB row at a time. libjpeg needs this order: error manager
// before create, input size and colour space before the defaults, quality and progression after
// the defaults they override.
void WriteJpeg(const std::string& path, bool progressive, const std::vector<uint32_t>& photo) {
    FILE* out = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = photo[size_t(y) * kWidth + x];
            row[size_t(x) * 3] = uint8_t(p >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(p);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(out);
}

// Returns the file for a Kind. An empty list means nothing is written yet, so the photo is made
// and encoded once per process. The returned reference stays valid because the list does not grow
// after that first call.
const std::string& PicturePath(int kind) {
    static std::vector<std::string> paths;
    if (paths.empty()) {
        const std::vector<uint32_t> photo = PhotoPicture(kWidth, kHeight, 7);
        for (int k = 0; k < KIND_COUNT; ++k) {
            paths.push_back("/tmp/vc_picture_bench_" + std::to_string(getpid()) + "_" + kNames[k]);
            if (k <= PNG_INTERLACED) WritePng(paths.back(), Kind(k), photo);
            else WriteJpeg(paths.back(), k == JPEG_PROGRESSIVE, photo);
        }
    }
    return paths[size_t(kind)];
}

// A non-zero result from LoadBuiltinImage counts as failure. The image is freed inside the loop so
// that decoded pictures do not pile up, which puts the release into the measured time.
void BM_LoadBuiltinImage(benchmark::State& state) {
    const std::string& path = PicturePath(int(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) {
        vcLoadedImage* image = nullptr;
        int32_t w = 0, h = 0, alpha = 0;
        if (LoadBuiltinImage(path.c_str(), nullptr, nullptr, nullptr, -1, 0, &image, nullptr, nullptr, &w, &h, &alpha,
                             nullptr, nullptr))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(GetLoadedImagePixels(image));
        FreeLoadedImage(image);
    }
}
BENCHMARK(BM_LoadBuiltinImage)->DenseRange(0, KIND_COUNT - 1)->Unit(benchmark::kMillisecond);

// libpng into 8-bit RGB(A) rows, with the same expansions the loader asks for.
void BM_BareLibpng(benchmark::State& state) {
    const std::string& path = PicturePath(int(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) {
        FILE* in = std::fopen(path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, in);
        png_read_info(png, info);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        // The row size is final only after png_read_update_info has applied the expansions: a
        // palette picture with tRNS grows from 1920 to 7680 bytes a row. The whole picture is kept
        // because later Adam7 passes fill gaps in rows read earlier.
        std::vector<uint8_t> image(rowBytes * kHeight);
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < kHeight; ++y) png_read_row(png, image.data() + rowBytes * size_t(y), nullptr);
        png_read_end(png, nullptr);
        benchmark::DoNotOptimize(image.data());
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(in);
    }
}
BENCHMARK(BM_BareLibpng)->DenseRange(PNG_RGB, PNG_INTERLACED)->Unit(benchmark::kMillisecond);

// libjpeg scanlines into one RGB row.
void BM_BareLibjpeg(benchmark::State& state) {
    const std::string& path = PicturePath(int(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) {
        FILE* in = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, in);
        jpeg_read_header(&d, TRUE);
        // Must follow jpeg_read_header, which sets a default, and precede jpeg_start_decompress,
        // which fixes output_width for the row buffer.
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        std::vector<uint8_t> row(size_t(d.output_width) * 3);
        JSAMPROW rows[1] = {row.data()};
        while (d.output_scanline < d.output_height) jpeg_read_scanlines(&d, rows, 1);
        benchmark::DoNotOptimize(row.data());
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        std::fclose(in);
    }
}
BENCHMARK(BM_BareLibjpeg)->DenseRange(JPEG_BASELINE, JPEG_PROGRESSIVE)->Unit(benchmark::kMillisecond);

}  // namespace
