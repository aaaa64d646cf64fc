// CDXL files for the tests, written from the format: fixed-size frames of
// a 32-byte header, a 12-bit palette, the bit planes one after the other
// and 8-bit sound, padded to the frame size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vctest {

struct CdxlFrame {
    std::vector<uint16_t> palette;  // 0x0RGB entries
    std::vector<uint8_t> pixels;    // width x height pixel indices (HAM codes for HAM)
    std::vector<int8_t> sound;      // the same size in every frame
};

struct CdxlSpec {
    uint32_t width = 0, height = 0, depth = 1;
    bool ham = false;
    uint32_t frameSize = 0;  // 0: the smallest that holds a frame (else padded to it)
    std::vector<CdxlFrame> frames;
    int64_t secondSizeField = -1;  // >= 0: written as the second frame's size field
};

// The file's bytes.
std::string CdxlFile(const CdxlSpec& spec);
// The frame size CdxlFile uses.
uint32_t CdxlFrameSize(const CdxlSpec& spec);

}  // namespace vctest
