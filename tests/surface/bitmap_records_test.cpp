// Bitmap records, their buffers, attribute queries and locks; the test
// switch of the allocators.
#include <gtest/gtest.h>

#include <vector>

#include "bitmap_fixtures.h"
#include "core/runtime/memory.h"
#include "display/x11/x11_init.h"
#include "surface/bitmap.h"
#include "surface/soft_bitmap.h"

namespace {

using namespace bitmap_test;

// Rows are padded: colour rows to a multiple of 4 pixels, alpha rows to a multiple of 4 bytes,
// mask rows to a multiple of 2 bytes at one bit per pixel. Width 17 gives 20 pixels, 20 bytes and,
// for the mask, 3 bytes rounded up to 4. Width 100000 needs no padding in any of them, since its
// 12500 mask bytes are already even, and width 0 stays 0.
TEST(BitMapRecords, RowSizes) {
    struct Case {
        int64_t width, colourPixels, alphaBytes, maskBytes;
    };
    const Case cases[] = {{0, 0, 0, 0},   {1, 4, 4, 2},   {4, 4, 4, 2},     {5, 8, 8, 2},
                          {8, 8, 8, 2},   {16, 16, 16, 2}, {17, 20, 20, 4}, {100000, 100000, 100000, 12500}};
    for (const Case& c : cases) {
        EXPECT_EQ(ColorRowPixels(c.width), c.colourPixels) << c.width;
        EXPECT_EQ(AlphaRowBytes(c.width), c.alphaBytes) << c.width;
        EXPECT_EQ(MaskRowBytes(c.width), c.maskBytes) << c.width;
    }
}

TEST(BitMapRecords, SoftwareColourBuffer) {
    // Both flags start at 7, a value the call would not give back, so the 1 and 0 checked below
    // prove that it wrote them.
    uint32_t transparent = 7, video = 7;
    vcSoftBitMap* buffer = AllocSoftBitMap(5, 3, 1, &transparent, &video, nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->width, 5);
    // Bytes, while the lock further down counts its row in pixels: 5 pixels are padded to 8, and 8
    // pixels of 4 bytes make 32.
    EXPECT_EQ(buffer->bytesPerRow, 32);
    EXPECT_EQ(buffer->format, PIXFMT_NATIVE32);  // the default of this host
    EXPECT_EQ(transparent, 1u);
    EXPECT_EQ(video, 0u);
    vcBitMapLock lock{};
    EXPECT_EQ(LockSoftBitMap(buffer, &lock), 1);
    EXPECT_EQ(lock.rowLength, 8);
    EXPECT_EQ(lock.handle, 1);
    EXPECT_EQ(GetSoftBitMapAttr(buffer, 13), 8);
    EXPECT_EQ(GetSoftBitMapAttr(buffer, 21), PIXFMT_NATIVE32);
    EXPECT_EQ(GetSoftBitMapAttr(buffer, 23), reinterpret_cast<intptr_t>(buffer->pixels));
    EXPECT_EQ(GetSoftBitMapAttr(buffer, 5), 0);
    EXPECT_EQ(GetSoftBitMapAttr(nullptr, 21), 0);
    EXPECT_EQ(X11GetAttribute(buffer, 21), PIXFMT_NATIVE32);  // the back end asks the buffer
    // Pixels that are not the buffer's own cannot be locked.
    buffer->outsidePixels = 1;
    // The lock structure still holds handle 1 from the successful lock above, so the 0 checked
    // next shows that a refused lock clears it.
    EXPECT_EQ(LockSoftBitMap(buffer, &lock), 0);
    EXPECT_EQ(lock.handle, 0);
    // Put back before the free, so that FreeSoftBitMap sees the buffer in the state it was
    // allocated in.
    buffer->outsidePixels = 0;
    FreeSoftBitMap(buffer);
    EXPECT_EQ(LockSoftBitMap(nullptr, &lock), 0);
}

// The depth and the format of new bitmaps are both looked up when asked for, so they change with
// the scope. The bitmap is declared after the scope object and therefore freed before the format
// goes back to -1, which gives depth 32 again. Row length stays in pixels: 5 becomes 8 here too,
// although a pixel now has 2 bytes.
TEST(BitMapRecords, DefaultFormatFollowsTheDisplayFormat) {
    EXPECT_EQ(GetDisplayDepth(), 32);
    {
        ScopedPixelFormat format(PIXFMT_RGB16_SWAPPED);
        EXPECT_EQ(GetDisplayDepth(), 16);
        BitMapPtr b = NewColour(5, 2);
        ASSERT_TRUE(b);
        EXPECT_EQ(QueryBitMapAttr(b.get(), BITMAPATTR_FORMAT), PIXFMT_RGB16_SWAPPED);
        EXPECT_EQ(QueryBitMapAttr(b.get(), BITMAPATTR_ROWLENGTH), 8);
    }
    EXPECT_EQ(GetDisplayDepth(), 32);
}

TEST(BitMapRecords, QueriesOfColourRecords) {
    BitMapPtr b(AllocColorBitMap(5, 3, BITMAPALLOC_TRANSPARENT | BITMAPALLOC_VIDEO, nullptr));
    ASSERT_TRUE(b);  // no adapter: a video request is a software bitmap
    // The record's handle is the software buffer itself; the expected handle and pixel address in
    // the table are taken from it.
    const auto* buffer = static_cast<const vcSoftBitMap*>(b->handle);
    struct Case {
        int32_t code;
        intptr_t value;
    };
    const Case cases[] = {
        {BITMAPATTR_WIDTH, 5},
        {BITMAPATTR_HEIGHT, 3},
        {BITMAPATTR_VIDEO, 0},
        {BITMAPATTR_TRANSPARENT, 1},
        {BITMAPATTR_HANDLE, reinterpret_cast<intptr_t>(buffer)},
        {BITMAPATTR_SOFTVIDEO, 0},
        {BITMAPATTR_ROWLENGTH, 8},
        {BITMAPATTR_FORMAT, PIXFMT_NATIVE32},
        {BITMAPATTR_PIXELS, reinterpret_cast<intptr_t>(buffer->pixels)},
        {BITMAPATTR_POINTERIMAGEWIDTH, 16},  // answered by the back end
        {24, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(QueryBitMapAttr(b.get(), c.code), c.value) << c.code;
    // Without a record these codes answer 0 instead of failing. Code 11 below still gives 16, so
    // that answer cannot depend on a bitmap.
    for (int32_t code : {0, 1, 3, 13, 14, 18, 20, 21, 22, 23}) EXPECT_EQ(QueryBitMapAttr(nullptr, code), 0) << code;
    EXPECT_EQ(QueryBitMapAttr(nullptr, 11), 16);
    EXPECT_EQ(GetBitMapSize(b->handle, 0), 5);
    EXPECT_EQ(GetBitMapSize(b->handle, 1), 3);
    // Selector 0 is the width and 1 the height; another selector gives 0.
    EXPECT_EQ(GetBitMapSize(b->handle, 2), 0);
    EXPECT_EQ(PrepareVideoBitMap(b.get()), 0);
}

TEST(BitMapRecords, AlphaChannelsAndMasks) {
    struct Case {
        uint32_t kind;
        int32_t width;
        int64_t rowBytes;
    };
    const Case cases[] = {{BITMAPKIND_ALPHA, 5, 8},  {BITMAPKIND_ALPHA, 4, 4}, {BITMAPKIND_MASK, 1, 2},
                          {BITMAPKIND_MASK, 16, 2}, {BITMAPKIND_MASK, 17, 4}};
    for (const Case& c : cases) {
        BitMapPtr p = c.kind == BITMAPKIND_ALPHA ? NewAlpha(c.width, 3) : NewMask(c.width, 3);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->kind, c.kind);
        EXPECT_EQ(PlaneRow(p.get()), c.rowBytes) << c.width;
        // The loop covers whole rows, so the padding bytes must be zero as well as the pixels.
        for (int64_t i = 0; i < c.rowBytes * 3; ++i) EXPECT_EQ(PlaneBytes(p.get())[i], 0);  // cleared
        vcBitMapLock lock;
        ASSERT_NE(LockBitMapPixels(p.get(), 0, &lock), 0);
        EXPECT_EQ(lock.pixels, PlaneBytes(p.get()));
        // For planes the row length of a lock counts bytes, not pixels: a mask 17 pixels wide
        // reports 4.
        EXPECT_EQ(lock.rowLength, c.rowBytes);
        EXPECT_EQ(lock.isMaskOrAlpha, 1u);
        UnlockBitMapPixels(&lock);
        // Locked by their buffer handle.
        ASSERT_NE(LockBitMapPixels(p->handle, LOCKBITMAP_BUFFER, &lock), 0);
        EXPECT_EQ(lock.format, c.kind == BITMAPKIND_ALPHA ? PIXFMT_ALPHA8 : PIXFMT_MASK1);
        EXPECT_EQ(lock.rowLength, c.rowBytes);
    }
    // A mask takes its friend's padded row: 5 pixels wide, rows of 8.
    BitMapPtr friendBitMap = NewColour(5, 2);
    BitMapPtr mask(AllocMask(friendBitMap.get(), 5, 2, 0, nullptr, 0));
    // The 8 pixels of the friend's row fit in 1 byte, rounded up to 2. For the wide friend below,
    // 20 padded pixels need 3 bytes, rounded up to 4.
    EXPECT_EQ(PlaneRow(mask.get()), 2);
    BitMapPtr wide = NewColour(17, 2);
    BitMapPtr wideMask(AllocMask(wide.get(), 17, 2, 0, nullptr, 0));
    EXPECT_EQ(PlaneRow(wideMask.get()), 4);
}

// Planes laid over the caller's memory take its row length as given: 6 bytes, though an alpha row
// of 5 would otherwise be padded to 8. Both planes share one block of 24 bytes, and freeing them
// releases only their own records and buffers.
TEST(BitMapRecords, WrappingPlanesLeaveTheCallersPixels) {
    std::vector<uint8_t> pixels(6 * 4, 0x5A);
    vcBitMap* alpha = AllocAlphaChannel(5, 4, 0, pixels.data(), 6);
    vcBitMap* mask = AllocMask(nullptr, 40, 4, 0, pixels.data(), 6);
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(PlaneBytes(alpha), pixels.data());
    EXPECT_EQ(PlaneRow(mask), 6);
    EXPECT_EQ(mask->width, 40);
    EXPECT_EQ(static_cast<vcSoftBitMap*>(mask->handle)->width, 0);  // the record carries the size
    // A colour lock on a plane buffer fails.
    vcBitMapLock lock;
    EXPECT_EQ(LockSoftBitMap(static_cast<vcSoftBitMap*>(alpha->handle), &lock), 0);
    FreeAlphaChannel(alpha);
    FreeMask(mask);
    EXPECT_EQ(pixels[23], 0x5A);  // still the caller's (ASan would see a free)
}

TEST(BitMapRecords, BadSizesAreRefused) {
    struct Case {
        int32_t width, height;
    };
    // Zero, negative, and blocks beyond 2^31 - 1 bytes fail like any allocation.
    const Case cases[] = {{0, 5}, {5, 0}, {-4, 4}, {4, -1}, {0x7FFFFFF0, 16}, {16, 0x7FFFFFF0}};
    for (const Case& c : cases) {
        EXPECT_FALSE(NewColour(c.width, c.height)) << c.width << "x" << c.height;
        EXPECT_FALSE(NewAlpha(c.width, c.height)) << c.width << "x" << c.height;
        EXPECT_FALSE(NewMask(c.width, c.height)) << c.width << "x" << c.height;
    }
    // The largest block is 2^31 - 1 bytes. 0x40000000 times 2 is one byte more and gives 0, the
    // same answer as for a negative size.
    EXPECT_EQ(BitMapBlockSize(0x7FFFFFFF, 1), 0x7FFFFFFF);
    EXPECT_EQ(BitMapBlockSize(0x40000000, 2), 0);
    EXPECT_EQ(BitMapBlockSize(-1, 2), 0);
}

// FailHostAllocationAt(n) makes the n-th counted allocation fail and then turns itself off. A
// bitmap needs several blocks but must count as one, or the failure numbers used by the effect
// tests would point at the wrong output.
TEST(BitMapRecords, EachAllocatorCountsOnceForTheTestSwitch) {
    using Make = BitMapPtr (*)();
    const Make makers[] = {
        [] { return NewColour(8, 8); },
        [] { return NewAlpha(8, 8); },
        [] { return NewMask(8, 8); },
    };
    for (Make make : makers) {
        FailHostAllocationAt(1);
        EXPECT_FALSE(make());
        EXPECT_TRUE(make());  // one failure, then the switch is off
        // The allocator's own blocks do not count: the second call fails.
        FailHostAllocationAt(2);
        BitMapPtr first = make();
        EXPECT_TRUE(first);
        EXPECT_FALSE(make());
        FailHostAllocationAt(0);
    }
    // AllocHostMem inside the scope of another allocator is not counted.
    FailHostAllocationAt(1);
    {
        vcUncountedAllocations uncounted;
        void* block = AllocHostMem(16, 0);
        EXPECT_NE(block, nullptr);
        FreeHostMem(block);
    }
    // The uncounted block did not use up the failure armed above, so this first counted allocation
    // meets it. That also leaves the switch off for the tests that follow.
    EXPECT_EQ(AllocHostMem(16, 0), nullptr);
}

TEST(BitMapRecords, LocksOfNothing) {
    vcBitMapLock lock;
    // A value no failed lock should leave behind: the 0 below must have been written by the call,
    // and it is what makes the unlock do nothing.
    lock.handle = 99;
    EXPECT_EQ(LockBitMapPixels(nullptr, 0, &lock), 0);
    EXPECT_EQ(lock.handle, 0);
    UnlockBitMapPixels(&lock);  // nothing to release
}

}  // namespace
