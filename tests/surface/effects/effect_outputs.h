// Helpers of the driver tests that make new bitmaps: the outputs of one
// call owned by the test (or marked untouched), a patterned source image,
// and the test display adapter set up with video bitmaps or owning every
// bitmap.
#pragma once

#include <cstdint>
#include <vector>

#include "support/fake_display_adapter.h"
#include "surface/adapter_bitmap.h"
#include "surface/bitmap_fixtures.h"
#include "surface/display_adapter.h"

namespace effect_test {

using bitmap_test::BitMapPtr;

// What output pointers hold before a call; a call that writes none leaves it.
inline vcBitMap* const kUntouched = reinterpret_cast<vcBitMap*>(0x1);

struct Outputs {
    int32_t error;
    BitMapPtr bitmap, mask, alpha;
    bool untouched;  // no output written
};
// Takes the three outputs of a call that was handed kUntouched in each.
inline Outputs Collect(int32_t error, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha) {
    if (bitmap == kUntouched && mask == kUntouched && alpha == kUntouched)
        return {error, nullptr, nullptr, nullptr, true};
    return {error, BitMapPtr(bitmap), BitMapPtr(mask), BitMapPtr(alpha), false};
}

// w x h words (y << 8 | x), mask bits where (x + y) % maskPeriod is 0,
// alpha 10 * y + x.
struct PatternedImage {
    BitMapPtr bitmap, mask, alpha;
    PatternedImage(int32_t w, int32_t h, int32_t maskPeriod)
        : bitmap(bitmap_test::NewColour(w, h)), mask(bitmap_test::NewMask(w, h)), alpha(bitmap_test::NewAlpha(w, h)) {
        std::vector<uint32_t> words;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                words.push_back(uint32_t(y) << 8 | uint32_t(x));
                bitmap_test::SetBit(mask.get(), x, y, (x + y) % maskPeriod == 0);
                bitmap_test::PlaneBytes(alpha.get())[y * bitmap_test::PlaneRow(alpha.get()) + x] = uint8_t(10 * y + x);
            }
        bitmap_test::SetWords(bitmap.get(), words);
    }
};

// The adapter owns every bitmap, in the native 32-bit layout.
inline void InstallOwningAdapter(vctest::FakeDisplayAdapter& adapter) {
    adapter.Install();
    adapter.SetFlags(DISPLAYADAPTER_OWNSBITMAPS);
    adapter.SetPixelFormat(PIXFMT_NATIVE32);
}

// The adapter has video bitmaps with the bitmap capabilities given; one
// w x h video bitmap made from the ARGB words.
inline BitMapPtr InstallVideoAdapter(vctest::FakeDisplayAdapter& adapter, uint32_t bitmapCaps,
                                     const std::vector<uint32_t>& argb, int32_t w, int32_t h) {
    adapter.Install();
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS);
    adapter.info.adapterBitMapCaps = bitmapCaps;
    vcVideoBitMapRequest request{};
    request.argb = argb.data();
    return BitMapPtr(AllocColorBitMap(w, h, BITMAPALLOC_VIDEO, &request));
}

// The value of a tag a video bitmap was made with, or all bits set.
inline uintptr_t TagOf(const vctest::FakeDisplayAdapter::Bitmap* b, uint32_t tag) {
    for (const vcTagItem& t : b->tags)
        if (t.tag == tag) return t.value;
    return ~uintptr_t(0);
}

}  // namespace effect_test
