// The player's own long copy, in its AVX2 and 16-byte builds: every byte
// arrives at every length, alignment and distance between the two places
// (the distances mod 64 where the processor's string move is slow among
// them), nothing around the destination changes, and copies within one
// buffer act as memmove in both directions. Long rows of a rectangle copy
// go through it too.
#include "pixel/kernels/copy_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "pixel/kernels/pixel_copy.h"

namespace {

// Both builds, the portable one switched off again at the end.
template <typename Body>
void ForEachCopyBuild(Body body) {
    for (int portable : {0, 1}) {
        SCOPED_TRACE(portable ? "16-byte build" : "AVX2 build where the processor has it");
        SetCopyBytesPortable(portable);
        body();
    }
    SetCopyBytesPortable(0);
}

std::vector<uint8_t> NumberedBytes(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 131 + (i >> 8) * 7 + 1);
    return v;
}

TEST(CopyBytes, EveryByteArrivesAtEveryLengthAlignmentAndDistance) {
    const size_t lengths[] = {0, 1, 2, 15, 31, 32, 33, 63, 64, 65, 127, 255, 256, 257, 300, 1000, 4096, 7552, 7680, 8195, 70001};
    const size_t sourceOffsets[] = {0, 1, 4, 16, 31, 48};
    const size_t distances[] = {0, 1, 4, 8, 16, 20, 28, 32, 48, 60};  // destination after source, mod 64
    constexpr size_t kGuard = 64;
    ForEachCopyBuild([&] {
        for (size_t n : lengths) {
            const std::vector<uint8_t> pattern = NumberedBytes(n + 64);
            // Source and destination in one block, the destination a whole
            // number of pages plus the distance after the source.
            const size_t gap = (n + 64 + kGuard + 4095) / 4096 * 4096;
            std::vector<uint8_t> block(64 + 2 * gap + 2 * kGuard + 64);
            uint8_t* base = block.data() + (64 - reinterpret_cast<uintptr_t>(block.data()) % 64);
            for (size_t from : sourceOffsets)
                for (size_t distance : distances) {
                    uint8_t* src = base + from;
                    uint8_t* dst = src + gap + distance;
                    std::memcpy(src, pattern.data(), n);
                    std::memset(dst - kGuard, 0xA5, n + 2 * kGuard);
                    CopyBytes(dst, src, n);
                    ASSERT_EQ(std::memcmp(dst, pattern.data(), n), 0)
                        << "length " << n << " source at " << from << " distance " << distance;
                    for (size_t g = 1; g <= kGuard; ++g) {
                        ASSERT_EQ(dst[-ptrdiff_t(g)], 0xA5) << "length " << n << " before, " << g;
                        ASSERT_EQ(dst[n + g - 1], 0xA5) << "length " << n << " after, " << g;
                    }
                }
        }
    });
}

TEST(CopyBytes, CopiesWithinOneBufferActAsMemmove) {
    const size_t lengths[] = {1, 64, 255, 256, 257, 1000, 4099, 70001};
    const ptrdiff_t shifts[] = {-100, -33, -32, -31, -17, -16, -4, -1, 0, 1, 4, 16, 17, 31, 32, 33, 100};
    ForEachCopyBuild([&] {
        for (size_t n : lengths)
            for (size_t start : {size_t(200), size_t(203), size_t(216)}) {
                std::vector<ptrdiff_t> moves(std::begin(shifts), std::end(shifts));
                // The places just overlapping at either end, and not at all.
                for (ptrdiff_t far : {ptrdiff_t(n) - 1, ptrdiff_t(n), ptrdiff_t(n) + 5})
                    moves.push_back(far), moves.push_back(-far);
                for (ptrdiff_t move : moves) {
                    if (ptrdiff_t(start) + move < 0) continue;
                    std::vector<uint8_t> got = NumberedBytes(start + 2 * n + 400), want = got;
                    uint8_t* src = got.data() + start;
                    CopyBytes(src + move, src, n);
                    std::memmove(want.data() + start + move, want.data() + start, n);
                    ASSERT_EQ(got, want) << "length " << n << " from " << start << " moved by " << move;
                }
            }
    });
}

// A 1920-pixel row blitted 0 to 12 pixels off its source's place in
// another picture, and rows moved sideways within one picture: the
// rectangle's pixels arrive, the rest stays.
TEST(CopyBytes, LongRowsOfARectangleCopy) {
    constexpr int kRow = 1936, kRows = 3, kWidth = 1920;
    ForEachCopyBuild([&] {
        std::vector<uint32_t> src(size_t(kRow) * kRows);
        std::iota(src.begin(), src.end(), 1u);
        for (int x : {0, 1, 2, 4, 7, 12}) {
            std::vector<uint32_t> got(src.size(), 0xEEEEEEEEu), want = got;
            for (int y = 0; y < kRows; ++y)
                for (int i = 0; i < kWidth; ++i) want[size_t(y * kRow + x + i)] = src[size_t(y * kRow + i)];
            const vcRectCopyJob job{src.data(), got.data(), 0, 0, x, 0, kWidth, kRows, kRow, kRow};
            CopyPixelRect32(&job);
            ASSERT_EQ(got, want) << "to x " << x;
        }
        for (int move : {-3, -1, 1, 3}) {
            std::vector<uint32_t> got = src, want = src;
            const int from = 8, to = from + move, width = kRow - 16;
            for (int y = 0; y < kRows; ++y)
                std::memmove(&want[size_t(y * kRow + to)], &src[size_t(y * kRow + from)], size_t(width) * 4);
            const vcRectCopyJob job{got.data(), got.data(), from, 0, to, 0, width, kRows, kRow, kRow};
            CopyPixelRect32(&job);
            ASSERT_EQ(got, want) << "moved by " << move;
        }
    });
}

}  // namespace
