// vc_sequence_files DIR: writes the small data files the command-sequence
// fuzzer's programs load (scripts/sequences/): a picture with alpha
// (a.png), a GIF anim (b.gif), an IFF anim (a.anim), a sound (a.wav), a
// Protracker module (t.mod), a CDXL video with sound (v.cdxl) and a text
// file of a few lines (lines.txt). The same files every time, so a kept
// program replays as it was found.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "media/codecs/gif_codec.h"
#include "media/codecs/png_codec.h"
#include "modwriter/module_builder.h"
#include "support/cdxl_writer.h"
#include "support/iff_anim_writer.h"
#include "support/sound_files.h"

namespace {

bool WriteText(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out);
}

// 64 x 48, a gradient under a half-transparent disc.
bool WritePicture(const std::string& path) {
    const uint32_t w = 64, h = 48;
    std::vector<uint32_t> pixels(w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const int dx = int(x) - 32, dy = int(y) - 24;
            const uint32_t alpha = dx * dx + dy * dy < 400 ? 0x80u : 0xFFu;
            pixels[y * w + x] = alpha << 24 | (x * 4) << 16 | (y * 5) << 8 | 0x40;
        }
    vcPngSaveParams params{path.c_str(), pixels.data(), w * 4, w, h, 1, 0};
    SavePngImage(&params);
    return params.result == 0;
}

// Three 32 x 24 frames of a moving bar, 40 ms each.
bool WriteGifAnim(const std::string& path) {
    const int w = 32, h = 24;
    uint32_t palette[256] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    vcGifWriter* writer = nullptr;
    if (BeginGifFile(path.c_str(), w, h, &writer)) return false;
    vcErrorCode err = 0;
    for (int frame = 0; frame < 3 && !err; ++frame) {
        std::vector<uint8_t> pixels(w * h);
        for (int i = 0; i < w * h; ++i) pixels[i] = uint8_t((i % w) / 8 == frame ? 1 + frame : 0);
        err = WriteGifFrame(writer, pixels.data(), w, h, 40, palette, 4, -1, 0, 0);
    }
    return FinishGifFile(writer, err) == 0;
}

// Four 32 x 24 frames of two planes.
bool WriteIffAnim(const std::string& path) {
    std::vector<vctest::IffPlanes> frames;
    for (int frame = 0; frame < 4; ++frame) {
        vctest::IffPlanes planes(32, 24, 2);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) planes.SetPixel(x, y, (x / 8 + y / 6 + frame) % 4);
        frames.push_back(planes);
    }
    vctest::IffAnimOptions options;
    options.palette = {0x000000, 0xFFFFFF, 0xFF8000, 0x0080FF};
    return vctest::WriteIffAnimFile(path, frames, options);
}

// A tenth of a second of a 16-bit mono square wave at 11025 Hz.
bool WriteSound(const std::string& path) {
    vctest::Bytes8 data;
    for (int i = 0; i < 1102; ++i) {
        const int16_t value = (i / 25) % 2 ? 8000 : -8000;
        data.push_back(uint8_t(value & 0xFF));
        data.push_back(uint8_t((value >> 8) & 0xFF));
    }
    vctest::WriteBytes(path, vctest::PcmWave(1, 11025, 16, data));
    return true;
}

// One pattern of a looped square on two channels.
bool WriteModule(const std::string& path) {
    ModuleSpec spec;
    spec.title = "sequence";
    spec.samples.push_back(MakeSample(FlatSampleData(64, 40), 48, 0, 0, 32));
    spec.orders = {0, 0};
    for (int row = 0; row < 64; row += 8) {
        spec.notes.push_back({0, row, 0, 428, 1, 0, 0});
        spec.notes.push_back({0, row + 4, 1, 214, 1, 0xC, 32});
    }
    const std::vector<uint8_t> bytes = BuildModule(spec);
    return WriteText(path, std::string(bytes.begin(), bytes.end()));
}

// Eight frames of 32 x 16 in four planes, with 8-bit sound.
bool WriteVideo(const std::string& path) {
    vctest::CdxlSpec spec;
    spec.width = 32;
    spec.height = 16;
    spec.depth = 4;
    for (int frame = 0; frame < 8; ++frame) {
        vctest::CdxlFrame f;
        for (int i = 0; i < 16; ++i) f.palette.push_back(uint16_t(i * 0x0111));
        for (int i = 0; i < 32 * 16; ++i) f.pixels.push_back(uint8_t((i % 32 + i / 32 + frame) % 16));
        for (int i = 0; i < 64; ++i) f.sound.push_back(int8_t(i % 16 < 8 ? 30 : -30));
        spec.frames.push_back(f);
    }
    return WriteText(path, vctest::CdxlFile(spec));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vc_sequence_files DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = WritePicture(dir + "/a.png") && WriteGifAnim(dir + "/b.gif") && WriteIffAnim(dir + "/a.anim") &&
                    WriteSound(dir + "/a.wav") && WriteModule(dir + "/t.mod") && WriteVideo(dir + "/v.cdxl") &&
                    WriteText(dir + "/lines.txt", "one\ntwo\nthree\n");
    if (!ok) std::fprintf(stderr, "vc_sequence_files: cannot write the files in %s\n", dir.c_str());
    return ok ? 0 : 1;
}
