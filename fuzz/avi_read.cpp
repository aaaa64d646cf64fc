// The AVI reader over arbitrary bytes written to a file: open, the first
// frames in order, one going back through the index, the last one, close.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "fuzz_check.h"
#include "media/anim/avi_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_avi_read_" + std::to_string(getpid()) + ".avi";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (vcFileStream* stream = OpenFileStream(path.c_str(), FILESTREAM_READ, nullptr)) {
        int32_t w = 0, h = 0, frames = 0;
        if (vcAviReader* r = OpenAviReader(stream, &w, &h, &frames)) {
            Check(w > 0 && h > 0 && frames > 0);
            const int32_t order[] = {0, 1, 2, 1, frames - 1, frames, -1};
            for (int32_t i : order) {
                uint32_t* pixels = LoadAviFrame(r, i);
                Check(!pixels || (i >= 0 && i < frames));
                if (pixels) {
                    volatile uint32_t last = pixels[size_t(w) * size_t(h) - 1];
                    (void)last;
                }
                FreeHostMem(pixels);
            }
            CloseAviReader(r);
        }
    }
    std::remove(path.c_str());
    return 0;
}
