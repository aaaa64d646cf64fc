// The sfnt name reader of the font list over arbitrary bytes, read as a
// face at offset 0 and, for a "ttcf" head, as the first faces of a
// collection. The bytes sit in a buffer of exactly their size, so any read
// past them is caught; names come back terminated and bounded.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "text/fonts/sfnt_names.h"

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size;
};

bool ReadBytes(void* context, int64_t offset, void* buffer, size_t n) {
    const auto* b = static_cast<const Bytes*>(context);
    if (offset < 0 || uint64_t(offset) > b->size || n > b->size - size_t(offset)) std::abort();
    std::memcpy(buffer, b->data + offset, n);
    return true;
}

void ReadFace(const vcSfntSource* source, int64_t directory, int64_t base) {
    char family[64], style[512];
    std::memset(family, 'x', sizeof family);
    std::memset(style, 'x', sizeof style);
    if (ReadSfntNames(source, directory, family, sizeof family, style, sizeof style, base)) {
        if (!std::memchr(family, 0, sizeof family) || !std::memchr(style, 0, sizeof style)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    Bytes b{bytes.get(), size};
    const vcSfntSource source{&b, int64_t(size), ReadBytes};
    ReadFace(&source, 0, 0);
    ReadFace(&source, 0, 7);
    uint32_t count, offset;
    if (size >= 4 && std::memcmp(bytes.get(), "ttcf", 4) == 0 && ReadSfntU32(&source, 8, &count))
        for (uint32_t i = 0; i < count && i < 8 && ReadSfntU32(&source, 12 + int64_t(i) * 4, &offset); ++i)
            ReadFace(&source, offset, 0);
    return 0;
}
