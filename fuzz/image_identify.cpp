// The header identification of picture files over arbitrary bytes, opened
// as a memory file of exactly their size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/streams/file_stream.h"
#include "core/streams/memory_file.h"
#include "media/codecs/image_identify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    vcMemoryFileSpec spec;
    MakeMemoryFileName(&spec, bytes.get(), size);
    vcFileStream* f = OpenFileStreamNative(reinterpret_cast<const char*>(&spec), FILESTREAM_READ, nullptr);
    if (!f) return 0;
    uint32_t kind = 0;
    int32_t width = 0, height = 0, hasAlpha = 0, transparent = 0, orientation = 0;
    if (IdentifyImageStream(f, &kind, &width, &height, &hasAlpha, &transparent, &orientation) == 0 &&
        (hasAlpha < 0 || hasAlpha > 1))
        std::abort();
    CloseFileStream(f);
    return 0;
}
