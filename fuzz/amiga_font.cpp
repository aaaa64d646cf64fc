// The Amiga font reader over arbitrary bytes, read as a font file and as a
// contents file. The bytes sit in a buffer of exactly their size, so any
// read past them is caught; what is accepted must describe glyphs that lie
// inside its own plane.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "fuzz_check.h"
#include "text/fonts/amiga_font_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    vcAmigaFontData font;
    if (ParseAmigaFont(bytes.get(), size, &font)) {
        Check(font.height > 0 && font.modulo > 0 && font.lastChar >= font.firstChar);
        Check(font.glyphCount == font.lastChar - font.firstChar + 2);
        Check((font.plane != nullptr) != (font.pixels != nullptr));
        const uint64_t planeBits = uint64_t(font.modulo) * 8;
        for (int32_t g = 0; g < font.glyphCount; ++g)
            Check((font.locations[g] >> 16) + (font.locations[g] & 0xFFFF) <= planeBits);
        uint64_t ink = 0;
        if (font.plane)
            for (uint64_t i = 0; i < uint64_t(font.modulo) * uint64_t(font.height); ++i) ink += font.plane[i];
        if (font.pixels) ink += font.pixels[planeBits * uint64_t(font.height) - 1];
        (void)ink;
        FreeAmigaFontData(&font);
    }
    char name[256];
    for (int32_t height : {0, 8, 9, 11}) {
        if (FindAmigaFontEntry(bytes.get(), size, height, name)) Check(std::strlen(name) < 256);
    }
    return 0;
}
