// The IFF ANIM reader over arbitrary bytes written to a file: opened woven
// and line-doubled, the first frames in order, one going back, the last
// one, delays, close.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "fuzz_check.h"
#include "media/anim/iff_anim_reader.h"

namespace {

void ReadFrames(const std::string& path, int32_t deinterlace) {
    vcFileStream* stream = OpenFileStream(path.c_str(), FILESTREAM_READ, nullptr);
    if (!stream) return;
    int32_t w = 0, h = 0, frames = 0;
    vcIffAnimReader* r = OpenIffAnim(stream, deinterlace, &w, &h, &frames, 1);
    if (!r) return;
    Check(w > 0 && h > 0 && frames > 0);
    const int32_t order[] = {0, 1, 2, 3, 1, frames - 1, frames, -1};
    for (int32_t i : order) {
        int32_t transparency = 0;
        uint32_t* pixels = LoadIffAnimFrame(r, i, &transparency);
        Check(!pixels || (i >= 0 && i < frames));
        // Every word of the frame is there (the sanitizer checks the reach).
        if (pixels) {
            volatile uint32_t last = pixels[size_t(w) * size_t(h) - 1];
            (void)last;
        }
        FreeHostMem(pixels);
        Check(GetIffAnimFrameDelay(r, i) >= 0);
    }
    CloseIffAnim(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_iff_anim_" + std::to_string(getpid()) + ".anim";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    ReadFrames(path, DEINTERLACE_DEFAULT);
    ReadFrames(path, DEINTERLACE_DOUBLE);
    std::remove(path.c_str());
    return 0;
}
