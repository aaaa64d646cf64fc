// The picture cache: entries by file name in any letter case, the image
// source's references, and copies of the alpha channel.
#include "display/graphics/picture_cache.h"

#include <gtest/gtest.h>

#include "media/codecs/image_source.h"
#include "surface/bitmap_fixtures.h"

namespace {

using bitmap_test::BitMapPtr;

class PictureCache : public ::testing::Test {
protected:
    // Empties the cache, which drops the references it holds, then gives back the one each test
    // source was created with.
    void TearDown() override {
        FreePictureCache();
        for (vcImageSource* s : sources) ReleaseImageSource(s);
    }
    // Remembers each source for TearDown, so a test releases only the extra references it gets
    // from lookups.
    vcImageSource* Source(int32_t w, int32_t h) {
        vcImageSource* s = CreatePixelImageSource(w, h);
        sources.push_back(s);
        return s;
    }
    std::vector<vcImageSource*> sources;
};

TEST_F(PictureCache, OldestEntryAnyCaseWithAReferenceForTheCaller) {
    vcImageSource* first = Source(4, 4);
    vcImageSource* second = Source(4, 4);
    ASSERT_EQ(AddPictureCacheEntry("Pics/Sky.png", 10, 20, 1, first, nullptr, 2), 0);
    ASSERT_EQ(AddPictureCacheEntry("pics/sky.png", 30, 40, 3, second, nullptr, 4), 0);
    // One reference from creation and one held by the cache.
    EXPECT_EQ(first->refCount, 2);
    int32_t w = 0, h = 0;
    intptr_t a = 0, b = 0;
    vcImageSource* got = nullptr;
    // Starts as a junk address, so the null seen later must have been written by the lookup.
    vcBitMap* alpha = reinterpret_cast<vcBitMap*>(1);
    ASSERT_EQ(FindPictureCacheEntry("PICS/SKY.PNG", 0, &w, &h, &a, &got, &alpha, &b), 0);
    EXPECT_EQ(got, first);
    // Width, height and both extra values come from the entry added first, although the second has
    // the same name in other case.
    EXPECT_EQ(std::vector<intptr_t>({w, h, a, b}), std::vector<intptr_t>({10, 20, 1, 2}));
    EXPECT_EQ(alpha, nullptr);
    EXPECT_EQ(first->refCount, 3);
    ReleaseImageSource(got);
    FreePictureCache();
    EXPECT_EQ(first->refCount, 1);
    EXPECT_EQ(second->refCount, 1);
    EXPECT_EQ(FindPictureCacheEntry("pics/sky.png", 0, &w, &h, &a, &got, &alpha, &b), ERR_CACHEERROR);
}

TEST_F(PictureCache, AlphaIsCopiedInAndOut) {
    BitMapPtr alpha = bitmap_test::NewAlpha(5, 3);
    // Marks the last pixel, column 4 of row 2, stepping by the plane's own row length, which may
    // be more than 5.
    bitmap_test::PlaneBytes(alpha.get())[bitmap_test::PlaneRow(alpha.get()) * 2 + 4] = 0x7F;
    vcImageSource* source = Source(5, 3);
    ASSERT_EQ(AddPictureCacheEntry("a.png", 5, 3, 0, source, alpha.get(), 0), 0);
    ASSERT_EQ(AddPictureCacheEntry("b.png", 5, 3, 0, source, nullptr, 0), 0);
    alpha.reset();  // the cache keeps its own copy
    int32_t w = -1, h = -1;
    intptr_t a = -1, b = -1;
    vcImageSource* got = nullptr;
    vcBitMap* copy = nullptr;
    ASSERT_EQ(FindPictureCacheEntry("a.png", 1, &w, &h, &a, &got, &copy, &b), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(bitmap_test::PlaneBytes(copy)[bitmap_test::PlaneRow(copy) * 2 + 4], 0x7F);
    // The copy and the source reference from a successful lookup both belong to the caller.
    FreeAlphaChannel(copy);
    ReleaseImageSource(got);
    // Alpha asked of an entry without one: nothing written.
    w = -1;
    // Reset so that a lookup which wrote its outputs before failing would be caught.
    got = nullptr;
    EXPECT_EQ(FindPictureCacheEntry("b.png", 1, &w, &h, &a, &got, &copy, &b), ERR_CACHEERROR);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(got, nullptr);
}

}  // namespace
