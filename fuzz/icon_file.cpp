// Icon files over arbitrary bytes: the strip parser on pixels made of the
// bytes (behind the marker, so the entries are reached), and whole icon
// files through the picture loaders. Parsed entries are written back as
// an icon file and read again: the same entries of the same sizes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "libs/icon/icon.h"
#include "libs/icon/icon_file.h"

namespace {

void RoundTrip(vcIconEntry* entries) {
    vcIcon icon{};
    icon.entries = entries;
    const std::string path = fuzzfiles::Dir().Path("written.png");
    if (WriteIconFile(&icon, path.c_str())) return;
    vcIconEntry* back = nullptr;
    Check(ReadIconFile(path.c_str(), "inbuilt", nullptr, &back) == 0);
    const vcIconEntry* a = entries;
    const vcIconEntry* b = back;
    for (; a && b; a = a->next, b = b->next) Check(a->width == b->width && a->height == b->height);
    Check(!a && !b);
    FreeIconEntryList(back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    vcIconEntry* entries = nullptr;
    if (data[0] & 1) {
        const int32_t width = 3 + data[1] % 29, rowLength = width + data[2] % 4;
        const size_t words = (size - 3) / 4;
        const int32_t height = int32_t(1 + (words + size_t(rowLength) - 1) / size_t(rowLength));
        std::vector<uint32_t> pixels(size_t(height) * size_t(rowLength) + 3, 0);
        std::memcpy(pixels.data(), kIconFileMarker, sizeof kIconFileMarker);
        std::memcpy(pixels.data() + rowLength, data + 3, words * 4);
        if (ParseIconStrip(pixels.data(), width, height, rowLength, "strip", &entries)) Check(entries == nullptr);
    } else {
        const std::string file = fuzzfiles::WriteInput(data + 1, size - 1, "icon.png");
        if (ReadIconFile(file.c_str(), "inbuilt", nullptr, &entries)) Check(entries == nullptr);
    }
    if (entries) RoundTrip(entries);
    FreeIconEntryList(entries);
    return 0;
}
