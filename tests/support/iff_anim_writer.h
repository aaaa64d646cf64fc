// A small IFF ANIM encoder for tests and fuzz seeds: an ILBM first frame
// (ByteRun1 or raw) and one delta FORM per further frame, by method 5
// (with its exclusive-or form), 7, 8 (short or long data), 100 or 101
// (optionally as field deltas). Each delta holds skip, literal and repeat
// ops for what changed against the frame it applies to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vctest {

// A picture in plane buffers: plane p, row y at (p * height + y) * rowBytes.
struct IffPlanes {
    int width = 0, height = 0, planes = 0;
    std::vector<uint8_t> bytes;

    IffPlanes(int w, int h, int planeCount);
    int RowBytes() const { return 2 * ((width + 15) / 16); }
    void SetPixel(int x, int y, int value);
    int Pixel(int x, int y) const;
    void Fill(int value);
};

struct IffAnimOptions {
    int method = 5;            // 5, 7, 8, 100, 101
    int interleave = 0;        // 0: each delta against the frame two back; 1: the previous (5: exclusive-or)
    bool longData = false;     // 7 and 8: 32-bit items
    bool fieldDeltas = false;  // 100, 101: rows two apart, each delta one field
    bool compressBody = true;
    uint32_t camg = 0;         // written when non-zero
    int dpanFrames = -1;       // a DPAN chunk with this count when >= 0
    int masking = 0, transparentColour = 0;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    std::vector<uint32_t> jiffies;  // per frame; frame 0 in the first FORM's ANHD
    // When not empty: the DLTA data of each delta as given (frames past the
    // first only count), for damaged files.
    std::vector<std::vector<uint8_t>> rawDeltas;
};

// The file's bytes.
std::vector<uint8_t> EncodeIffAnim(const std::vector<IffPlanes>& frames, const IffAnimOptions& options);
bool WriteIffAnimFile(const std::string& path, const std::vector<IffPlanes>& frames, const IffAnimOptions& options);

}  // namespace vctest
