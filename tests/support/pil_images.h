// Pictures made and read by Debian's python3-pil, the independent side of
// the picture codec tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vctest {

// Runs a program with `Image` imported from PIL and sys.argv[1:] = args.
void RunPil(const std::string& program, const std::vector<std::string>& args = {});

// PIL's pixels of the picture (frame `frame`): 0x00RRGGBB words, or
// 0xAARRGGBB with alpha; with `indexes` the palette indexes of a "P" image.
std::vector<uint32_t> PilPixels(const std::string& path, bool alpha = false, int frame = 0, bool indexes = false);

}  // namespace vctest
