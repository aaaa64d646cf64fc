// Picture files no Debian tool writes in the layouts the tests need (RLE8
// and odd-depth BMPs, ILBMs with EHB, HAM and odd chunk orders), written
// from the formats themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vctest {

// A BMP with a 40-byte information header: the palette (0x00RRGGBB) from
// offset 54, then `data` as the pixel data (rows or an RLE8 stream).
std::string BmpFile(int bits, int32_t width, int32_t height, const std::vector<uint32_t>& palette,
                    const std::string& data, uint32_t compression = 0);

// ILBM chunks: a chunk is its tag and data, padded to even length.
std::string IffChunk(const std::string& tag, const std::string& data);
// "FORM" + length + "ILBM" + the chunks in the order given.
std::string IlbmForm(const std::vector<std::string>& chunks);
std::string IlbmBmhd(int width, int height, int planes, int masking, int compression, int transparent);
std::string IlbmCmap(const std::vector<uint32_t>& colors);
std::string IlbmCamg(uint32_t modes);
// An uncompressed body of chunky pixel values split into `planes` planes.
std::string IlbmRawBody(const std::vector<uint32_t>& values, int width, int height, int planes);
// ByteRun1 of one row of bytes, as literal runs only.
std::string ByteRun1Literal(const std::string& row);

}  // namespace vctest
