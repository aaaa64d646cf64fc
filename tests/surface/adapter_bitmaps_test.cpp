// Bitmaps a display adapter owns (flag 0x20) or makes as video bitmaps
// (flag 0x10), through the in-process test adapter.
#include <gtest/gtest.h>

#include <vector>

#include "bitmap_fixtures.h"
#include "core/abi/vcplugin.h"
#include "core/runtime/memory.h"
#include "support/fake_display_adapter.h"
#include "surface/adapter_bitmap.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"

namespace {

using namespace bitmap_test;
using vctest::FakeDisplayAdapter;

// Puts a fake adapter in place before the test body runs. Bitmaps held by locals of the body are
// destroyed before the fixture and its adapter, so the adapter still exists when they are freed.
class AdapterBitMaps : public ::testing::Test {
protected:
    void SetUp() override { adapter.Install(); }
    FakeDisplayAdapter adapter;
};

// Gives the value of the first entry with this tag, or all bits set when there is none, so a
// missing tag cannot pass for a value of 0 or 1.
uintptr_t Tag(const std::vector<vcTagItem>& tags, uint32_t tag) {
    for (const vcTagItem& t : tags)
        if (t.tag == tag) return t.value;
    return ~uintptr_t(0);
}

// Makes a colour bitmap, a mask and an alpha channel while the adapter owns bitmaps, and compares
// what the library reports and draws with the adapter's own records. The pointers from Find are
// used only before the resets at the end.
TEST_F(AdapterBitMaps, OwnedBitMapsOfEveryKind) {
    adapter.SetFlags(DISPLAYADAPTER_OWNSBITMAPS);
    adapter.SetPixelFormat(PIXFMT_RGB16_SWAPPED);
    BitMapPtr colour = NewColour(5, 3);
    ASSERT_TRUE(colour);
    FakeDisplayAdapter::Bitmap* own = adapter.Find(colour->handle);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->type, ADAPTERBITMAP_COLOR);
    EXPECT_EQ(QueryBitMapAttr(colour.get(), BITMAPATTR_ROWLENGTH), 8);  // (5 + 3) pixels of 2 bytes
    EXPECT_EQ(QueryBitMapAttr(colour.get(), BITMAPATTR_FORMAT), PIXFMT_RGB16_SWAPPED);
    EXPECT_EQ(QueryBitMapAttr(colour.get(), BITMAPATTR_PIXELS), 0);  // software buffers only
    EXPECT_EQ(GetBitMapSize(colour->handle, 1), 3);

    // Drawing goes through the adapter's lock.
    RectFillBitMap(colour.get(), 1, 1, 2, 1, 0x00FF0000);
    // Pixel (1, 1) starts at one row plus 1 * 2 bytes. Red 0xFF keeps its top 5 bits, giving the
    // word 0xF800, stored low byte first as 00 F8.
    EXPECT_EQ(own->pixels[own->bytesPerRow + 2], 0x00);
    EXPECT_EQ(own->pixels[own->bytesPerRow + 3], 0xF8);  // native 5-6-5 red
    // The fill covered x = 1 and x = 2. Widening the 5-bit red again leaves its low bits 0, so
    // 0xFF is read back as 0xF8.
    EXPECT_EQ(ReadMaskOrPixel(colour.get(), 2, 1, 0), 0xF80000u);
    // The fill and the read must each give back the lock they took; a count above 0 would mean the
    // bitmap was left locked.
    EXPECT_EQ(own->locks, 0);

    BitMapPtr mask(AllocMask(colour.get(), 5, 3, 1, nullptr, 0));
    ASSERT_TRUE(mask);
    FakeDisplayAdapter::Bitmap* ownMask = adapter.Find(mask->handle);
    // The colour bitmap passed as friend reaches the adapter as the adapter's own handle, not as
    // the library's record.
    EXPECT_EQ(ownMask->friendHandle, colour->handle);
    EXPECT_EQ(PlaneRow(mask.get()), ownMask->bytesPerRow);
    EXPECT_EQ(PlaneBytes(mask.get()), ownMask->pixels);
    FillMaskRect(mask.get(), 0, 2, 3, 1, MASKVISIBLE);
    // Three bits from the left of row 2 are set, highest bit first: 1110 0000 is 0xE0.
    EXPECT_EQ(ownMask->pixels[2 * ownMask->bytesPerRow], 0xE0);

    std::vector<uint8_t> given(12, 9);
    // The caller's 12 bytes are 2 rows of 6 and are used in place, yet the adapter still makes a
    // bitmap for them: its free is one of the three counted below. The vector is declared before
    // the channel, so it outlives it.
    BitMapPtr alpha(AllocAlphaChannel(3, 2, 0, given.data(), 6));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(PlaneBytes(alpha.get()), given.data());
    EXPECT_EQ(PlaneRow(alpha.get()), 6);
    vcBitMapLock lock;
    ASSERT_NE(LockBitMapPixels(alpha.get(), LOCKBITMAP_READ, &lock), 0);
    // The lock reports the kind of plane and its format, not the 16-bit format set on the adapter.
    EXPECT_EQ(lock.isMaskOrAlpha, 1u);
    EXPECT_EQ(lock.format, PIXFMT_ALPHA8);
    UnlockBitMapPixels(&lock);

    // Frees are counted from here, so that earlier ones do not matter; the three resets must add
    // exactly three.
    const int frees = adapter.Calls(DISPLAYENTRY_FREEBITMAP);
    colour.reset();
    mask.reset();
    alpha.reset();
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_FREEBITMAP), frees + 3);
    EXPECT_TRUE(adapter.bitmaps.empty());
}

TEST_F(AdapterBitMaps, OwnedBitMapQueriesWithoutAPixelSize) {
    adapter.SetFlags(DISPLAYADAPTER_OWNSBITMAPS);
    adapter.SetPixelFormat(PIXFMT_RGB16_SWAPPED);
    BitMapPtr colour = NewColour(4, 2);
    // The row length is worked out at query time from the adapter's present format, so changing
    // the format after the bitmap was made is enough to reach this case.
    adapter.SetPixelFormat(99);  // no bytes per pixel: no row length, no division
    EXPECT_EQ(QueryBitMapAttr(colour.get(), BITMAPATTR_ROWLENGTH), 0);
    adapter.SetPixelFormat(PIXFMT_RGB16_SWAPPED);
}

// Each refusal must come back as a plain failure: no bitmap, a lock result of 0 or a pixel value
// of 0. A failure switch is turned off again before the next step, so that only one entry fails at
// a time.
TEST_F(AdapterBitMaps, OwnedFailuresAndForeignAdapters) {
    adapter.SetFlags(DISPLAYADAPTER_OWNSBITMAPS);
    adapter.fail[DISPLAYENTRY_ALLOCBITMAP] = true;
    EXPECT_FALSE(NewColour(4, 4));
    EXPECT_FALSE(NewAlpha(4, 4));
    adapter.fail[DISPLAYENTRY_ALLOCBITMAP] = false;
    BitMapPtr colour = NewColour(4, 4);
    adapter.fail[DISPLAYENTRY_LOCKBITMAP] = true;
    vcBitMapLock lock;
    EXPECT_EQ(LockBitMapPixels(colour.get(), 0, &lock), 0);
    EXPECT_EQ(ReadMaskOrPixel(colour.get(), 0, 0, 0), 0u);
    adapter.fail[DISPLAYENTRY_LOCKBITMAP] = false;
    // An adapter for another processor answers every call with 0.
    adapter.info.kind = PLUGINKIND_FOREIGN;
    // The unchanged count shows that the allocation entry is not even called for a foreign
    // adapter, rather than called and refused.
    const int calls = adapter.Calls(DISPLAYENTRY_ALLOCBITMAP);
    EXPECT_FALSE(NewMask(4, 4));
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_ALLOCBITMAP), calls);
    // Put back before the colour bitmap goes out of scope, so that its free can reach the adapter.
    adapter.info.kind = 0;
}

TEST_F(AdapterBitMaps, VideoRequestsWithoutVideoBitMapsStayWithTheOwner) {
    // An adapter that owns bitmaps but makes no video bitmaps: a video
    // request gets one of its ordinary bitmaps, which its locks understand.
    adapter.SetFlags(DISPLAYADAPTER_OWNSBITMAPS);
    BitMapPtr b(AllocColorBitMap(4, 4, BITMAPALLOC_VIDEO, nullptr));
    ASSERT_TRUE(b);
    EXPECT_NE(adapter.Find(b->handle), nullptr);
    EXPECT_EQ(b->video, 0u);
}

// Follows a video bitmap made from a source and a mask through a scaled copy, a preparation done
// once and the frees. The source and its mask are made before the adapter is set to make video
// bitmaps, so their pixels can be written directly.
TEST_F(AdapterBitMaps, VideoBitMapsFromASourceBitMap) {
    BitMapPtr source = NewColour(4, 2);
    SetWords(source.get(), {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    BitMapPtr sourceMask = NewMask(4, 2);
    SetBit(sourceMask.get(), 1, 0, true);
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS);
    vcDisplay display{};
    display.windowHandle = reinterpret_cast<void*>(0x1234);
    vcVideoBitMapRequest request{};
    request.bitmap = source.get();
    request.mask = sourceMask.get();
    request.display = &display;
    BitMapPtr video(AllocColorBitMap(4, 2, BITMAPALLOC_VIDEO | BITMAPALLOC_SMOOTH, &request));
    ASSERT_TRUE(video);
    const FakeDisplayAdapter::Bitmap* made = adapter.Find(video->handle);
    ASSERT_NE(made, nullptr);
    // The mask in the request adds VIDEOBM_TRANSPARENT to the two flags the caller gave.
    EXPECT_EQ(made->flags, uint32_t(BITMAPALLOC_VIDEO | BITMAPALLOC_SMOOTH) | VIDEOBM_TRANSPARENT);
    EXPECT_EQ(Tag(made->tags, VIDEOBMTAG_DISPLAY), 0x1234u);
    // The mask becomes alpha: its one set bit, at (1, 0), makes 0x22 arrive as 0xFF000022. The
    // other seven pixels get alpha 0.
    EXPECT_EQ(made->argb, (std::vector<uint32_t>{0x11, 0xFF000022, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(video->video, 1u);
    EXPECT_EQ(video->transparent, 1u);
    EXPECT_EQ(QueryBitMapAttr(video.get(), BITMAPATTR_VIDEO), 1);
    EXPECT_EQ(QueryBitMapAttr(video.get(), BITMAPATTR_SOFTVIDEO), 0);
    EXPECT_TRUE(IsAdapterVideoBitMap(video.get()));
    // Its handle is the adapter's: never a software buffer.
    EXPECT_EQ(QueryBitMapAttr(video.get(), BITMAPATTR_ROWLENGTH), 0);
    EXPECT_EQ(QueryBitMapAttr(video.get(), BITMAPATTR_PIXELS), 0);
    vcBitMapLock lock;
    EXPECT_EQ(LockBitMapPixels(video.get(), LOCKBITMAP_READ, &lock), 0);
    EXPECT_EQ(ReadMaskOrPixel(video.get(), 0, 0, 0), 0u);

    // A video source is handed on by its handle, with scaling tags.
    vcVideoBitMapRequest scaled{};
    // This source is itself a video bitmap and cannot be locked for reading, so the adapter gets
    // its handle and its 4 x 2 size in tags and no pixels are needed. The request has no mask,
    // hence no transparent flag.
    scaled.bitmap = video.get();
    scaled.width = 4;
    scaled.height = 2;
    scaled.scale = 1;
    scaled.smooth = 1;
    BitMapPtr big(AllocColorBitMap(8, 4, BITMAPALLOC_VIDEO, &scaled));
    ASSERT_TRUE(big);
    const FakeDisplayAdapter::Bitmap* bigMade = adapter.Find(big->handle);
    EXPECT_EQ(bigMade->flags, uint32_t(BITMAPALLOC_VIDEO) | VIDEOBM_VIDEOSOURCE);
    EXPECT_EQ(Tag(bigMade->tags, VIDEOBMTAG_SOURCE), reinterpret_cast<uintptr_t>(video->handle));
    EXPECT_EQ(Tag(bigMade->tags, VIDEOBMTAG_WIDTH), 4u);
    EXPECT_EQ(Tag(bigMade->tags, VIDEOBMTAG_SMOOTH), 1u);
    EXPECT_EQ(big->transparent, 0u);

    // Prepared once.
    EXPECT_EQ(PrepareVideoBitMap(big.get()), 0);
    // The first call goes to the adapter and sets this word; the second returns 1 without another
    // call, as the count of 1 shows.
    EXPECT_EQ(big->transparent, 1u);
    EXPECT_EQ(PrepareVideoBitMap(big.get()), 1);
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_DOVIDEOBITMAPMETHOD), 1);

    // Video bitmaps go back through an entry of their own, not through the one that frees ordinary
    // adapter bitmaps.
    const int frees = adapter.Calls(DISPLAYENTRY_FREEVIDEOBITMAP);
    big.reset();
    video.reset();
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_FREEVIDEOBITMAP), frees + 2);
    // Without the software fallback flag, a refused video bitmap gives null and no ordinary bitmap
    // in its place.
    adapter.fail[DISPLAYENTRY_ALLOCVIDEOBITMAP] = true;
    EXPECT_EQ(AllocColorBitMap(4, 2, BITMAPALLOC_VIDEO, &request), nullptr);
}

TEST_F(AdapterBitMaps, VideoBitMapsFromARGB) {
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS);
    // Rows are 4 words apart with 3 used, so 0x2200FF00 and the last word are padding: of the
    // eight words given, six must arrive.
    const std::vector<uint32_t> argb = {0x1000FF00, 0x10FF0000, 0x00000000, 0x2200FF00,  // rows of 3 used
                                        0x80123456, 0x7F00FF00, 0x00000000, 0x00000000};
    struct Case {
        uint32_t key;
        uint32_t flags;
        std::vector<uint32_t> sent;
        uint32_t videoFlags;
    };
    // In the first row 0x1000FF00 matches the key in its low 24 bits and arrives as 0x0000FF00,
    // while 0x10FF0000 does not and is made opaque, 0xFFFF0000. The flag word follows the key as
    // well: 0x9 with it, 0x8 without. In the last row the low bit is absent despite the key,
    // because flag 1 is given.
    const Case cases[] = {
        // Green (on its 24 colour bits) is transparent whatever its alpha.
        {0x00FF00, 0, {0x0000FF00, 0xFFFF0000, 0xFF000000, 0xFF123456, 0x0000FF00, 0xFF000000}, 0x9},
        {NOTRANSPARENCY, 0, {0xFF00FF00, 0xFFFF0000, 0xFF000000, 0xFF123456, 0xFF00FF00, 0xFF000000}, 0x8},
        // With bit 0x2 the pixels go as they are (rows packed), alpha used.
        {0x00FF00, 2, {0x1000FF00, 0x10FF0000, 0x00000000, 0x80123456, 0x7F00FF00, 0x00000000}, 0x9},
        {0x00FF00, 1 | BITMAPALLOC_SMOOTH, {0x1000FF00, 0x10FF0000, 0x00000000, 0x80123456, 0x7F00FF00, 0x00000000},
         0x18},
    };
    for (const Case& c : cases) {
        vcBitMap* bitmap = nullptr;
        // Starts as a non-null junk pointer, so the check below proves that the call clears it:
        // the transparency goes to the adapter with the pixels and no separate mask is made.
        vcBitMap* mask = reinterpret_cast<vcBitMap*>(1);
        vcBitMap* alpha = nullptr;
        ASSERT_EQ(CreateBitMapsFromARGB(argb.data(), c.key, 3, 2, 4, 1, c.flags, nullptr, &bitmap, &mask, &alpha), 0);
        BitMapPtr owner(bitmap);
        EXPECT_EQ(mask, nullptr);
        const FakeDisplayAdapter::Bitmap* made = adapter.Find(bitmap->handle);
        ASSERT_NE(made, nullptr) << c.key;
        EXPECT_EQ(made->argb, c.sent) << c.key << " " << c.flags;
        EXPECT_EQ(made->flags, c.videoFlags) << c.key << " " << c.flags;
    }
}

TEST_F(AdapterBitMaps, ArgbToBitMapConsumesAnAlphaChannelAndFallsBack) {
    const std::vector<uint32_t> argb = {0xFF112233, 0xFF445566};
    BitMapPtr plane = NewAlpha(2, 1);
    PlaneBytes(plane.get())[0] = 0x40;
    // Ownership is given up here because the call takes the channel over and clears the pointer; a
    // smart pointer still holding it would free it a second time.
    vcBitMap* alpha = plane.release();
    vcBitMap* bitmap = nullptr;
    // Neither 0 nor 1, so the check below shows that the call really writes the value.
    int fallback = 7;
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS);
    ASSERT_EQ(ArgbToBitMap(argb.data(), NOTRANSPARENCY, 2, 1, 2, 0, nullptr, &bitmap, &alpha, &fallback), 0);
    BitMapPtr owner(bitmap);
    EXPECT_EQ(fallback, 0);
    EXPECT_EQ(alpha, nullptr);  // consumed
    // The plane's alpha replaces that of the array: 0xFF112233 with 0x40 becomes 0x40112233, and
    // the second pixel takes the plane's 0.
    EXPECT_EQ(adapter.Find(bitmap->handle)->argb, (std::vector<uint32_t>{0x40112233, 0x00445566}));

    // A fallback of 1 says that no video bitmap was made. The result then says whether the caller
    // may build a software one instead: 0 allows it, an error does not.
    struct Case {
        uint32_t flags;
        vcErrorCode result;
        int fallback;
    };
    // The adapter makes none: replaced by software only with flag 0x4.
    const Case cases[] = {{DISPLAYADAPTER_VIDEOBITMAPS, ERR_BITMAP, 1},
                          {DISPLAYADAPTER_VIDEOBITMAPS | DISPLAYADAPTER_SOFTVIDEOFALLBACK, 0, 1},
                          {0, 0, 1}};  // no video bitmaps at all: the caller builds it
    adapter.fail[DISPLAYENTRY_ALLOCVIDEOBITMAP] = true;
    for (const Case& c : cases) {
        adapter.SetFlags(c.flags);
        vcBitMap* none = nullptr;
        EXPECT_EQ(ArgbToBitMap(argb.data(), 0, 2, 1, 2, 0, nullptr, &none, nullptr, &fallback), c.result) << c.flags;
        EXPECT_EQ(fallback, c.fallback);
        EXPECT_EQ(none, nullptr);
    }
    // The packed copy cannot be made.
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS);
    adapter.fail[DISPLAYENTRY_ALLOCVIDEOBITMAP] = false;
    vcBitMap* none = nullptr;
    // The next host allocation fails, which is the copy of the pixels. The adapter's refusal was
    // switched off first, so it cannot be the cause. Setting 0 afterwards ends the forced failure.
    FailHostAllocationAt(1);
    EXPECT_EQ(ArgbToBitMap(argb.data(), 0, 2, 1, 2, 0, nullptr, &none, nullptr, &fallback), ERR_MEM);
    FailHostAllocationAt(0);
    EXPECT_EQ(none, nullptr);
    // The adapter refuses again for the two calls below, which differ only in the fallback flag.
    adapter.fail[DISPLAYENTRY_ALLOCVIDEOBITMAP] = true;

    // Through CreateBitMapsFromARGB the fallback builds a software bitmap.
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS | DISPLAYADAPTER_SOFTVIDEOFALLBACK);
    vcBitMap* soft = nullptr;
    ASSERT_EQ(CreateBitMapsFromARGB(argb.data(), NOTRANSPARENCY, 2, 1, 2, 1, 0, nullptr, &soft, nullptr, nullptr), 0);
    BitMapPtr softOwner(soft);
    EXPECT_EQ(soft->video, 0u);
    // Read back as a colour, so the array's alpha byte 0xFF is gone.
    EXPECT_EQ(ReadMaskOrPixel(soft, 1, 0, 0), 0x445566u);
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS);
    // The first bitmap is already held by its owner, so the raw pointer can serve again as the
    // output of this failing call.
    EXPECT_EQ(CreateBitMapsFromARGB(argb.data(), NOTRANSPARENCY, 2, 1, 2, 1, 0, nullptr, &soft, nullptr, nullptr),
              ERR_BITMAP);
}

// The record is filled in by hand and claims to be video. Whether it counts as software video is
// decided at each query from the adapter of that moment: 0 while it makes video bitmaps, 1 once
// the flag or the adapter is gone.
TEST_F(AdapterBitMaps, SoftwareVideoWordWithoutTheAdapter) {
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS);
    vcBitMap record{};
    record.kind = BITMAPKIND_COLOR;
    record.video = 1;
    EXPECT_EQ(QueryBitMapAttr(&record, BITMAPATTR_SOFTVIDEO), 0);
    adapter.SetFlags(0);
    EXPECT_EQ(QueryBitMapAttr(&record, BITMAPATTR_SOFTVIDEO), 1);
    adapter.Remove();
    EXPECT_EQ(QueryBitMapAttr(&record, BITMAPATTR_SOFTVIDEO), 1);
}

// A plain TEST, because the first two queries need no adapter installed. After that, capability
// bits alone must not help: without DISPLAYADAPTER_VIDEOBITMAPS the answer stays 0, even with 0x3F
// set and every bit asked for.
TEST(AdapterCaps, NothingWithoutAnAdapterThatHandlesVideoBitMaps) {
    EXPECT_EQ(QueryAdapterCaps(ADAPTERCAP_VIDEOBITMAPS), 0u);
    EXPECT_EQ(QueryAdapterCaps(0xFFFFFFFF), 0u);
    FakeDisplayAdapter adapter;
    adapter.Install();
    adapter.SetFlags(DISPLAYADAPTER_OWNSBITMAPS | 0x02);
    adapter.info.adapterBitMapCaps = 0x3F;
    EXPECT_EQ(QueryAdapterCaps(0xFFFFFFFF), 0u);
}

// Each row sets the two words the adapter publishes and asks for some bits; granted are those both
// supported and wanted. In the last row 0x3E lacks 0x01, the bit behind scaled video, so that
// request gets 0.
TEST_F(AdapterBitMaps, CapabilitiesFollowTheFlagAndCapabilityWords) {
    struct Case {
        uint32_t flags;
        uint32_t bitmapCaps;
        uint32_t wanted;
        uint32_t granted;
    };
    const Case cases[] = {
        {DISPLAYADAPTER_VIDEOBITMAPS, 0, ADAPTERCAP_VIDEOBITMAPS, ADAPTERCAP_VIDEOBITMAPS},
        {DISPLAYADAPTER_VIDEOBITMAPS | 0x02, 0, 0xFFFFFFFF, ADAPTERCAP_VIDEOBITMAPS | ADAPTERCAP_PERDISPLAY},
        {DISPLAYADAPTER_VIDEOBITMAPS, 0x01, ADAPTERCAP_SCALEDVIDEO, ADAPTERCAP_SCALEDVIDEO},
        {DISPLAYADAPTER_VIDEOBITMAPS, 0x02, ADAPTERCAP_TRANSFORMEDVIDEO, ADAPTERCAP_TRANSFORMEDVIDEO},
        {DISPLAYADAPTER_VIDEOBITMAPS, 0x04, ADAPTERCAP_DRAWVIDEOCOLOR, ADAPTERCAP_DRAWVIDEOCOLOR},
        {DISPLAYADAPTER_VIDEOBITMAPS, 0x08, ADAPTERCAP_DRAWVIDEOPLANES, ADAPTERCAP_DRAWVIDEOPLANES},
        {DISPLAYADAPTER_VIDEOBITMAPS, 0x10, ADAPTERCAP_TRANSFORMDRAW, ADAPTERCAP_TRANSFORMDRAW},
        {DISPLAYADAPTER_VIDEOBITMAPS, 0x20, ADAPTERCAP_GLOBALALPHA, ADAPTERCAP_GLOBALALPHA},
        // Every capability, but only the bits asked for; 0x1, 0x2 and 0x100 never.
        {DISPLAYADAPTER_VIDEOBITMAPS | 0x02, 0x3F, 0x1 | 0x2 | 0x100 | ADAPTERCAP_SCALEDVIDEO, ADAPTERCAP_SCALEDVIDEO},
        {DISPLAYADAPTER_VIDEOBITMAPS, 0x3E, ADAPTERCAP_SCALEDVIDEO, 0},
    };
    for (const Case& c : cases) {
        adapter.SetFlags(c.flags);
        adapter.info.adapterBitMapCaps = c.bitmapCaps;
        EXPECT_EQ(QueryAdapterCaps(c.wanted), c.granted) << std::hex << c.flags << " " << c.bitmapCaps;
    }
}

// Reads a video bitmap back into a software one while the fake hands out its pixels in a chosen
// format. Colours and alpha are checked apart, because an error about the alpha can still leave
// the colours written.
TEST_F(AdapterBitMaps, VideoPixelsReadBackWithTheirAlpha) {
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS);
    const std::vector<uint32_t> argb = {0x80FF0000, 0x4000FF00, 0xFF0000FF, 0x00FFFFFF};
    struct Case {
        vcPixelFormat format;
        uint32_t hasAlpha;
        vcErrorCode result;
        std::vector<uint32_t> colours;  // read back from the software bitmap
        std::vector<uint8_t> alpha;     // empty: no channel
    };
    const std::vector<uint32_t> exact = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // The 32-bit formats differ in byte order but give the exact colours. In 16 bits red and blue
    // lose 3 bits and green loses 2, so white comes back as 0xF8FCF8.
    const Case cases[] = {
        {PIXFMT_ARGB32, 0, 0, exact, {}},
        {PIXFMT_ARGB32, 1, 0, exact, {0x80, 0x40, 0xFF, 0x00}},
        {PIXFMT_BGRA32, 1, 0, exact, {0x80, 0x40, 0xFF, 0x00}},
        {PIXFMT_RGBA32, 1, 0, exact, {0x80, 0x40, 0xFF, 0x00}},
        {PIXFMT_RGB16, 0, 0, {0xF80000, 0x00FC00, 0x0000F8, 0xF8FCF8}, {}},
        // Alpha in a format without an alpha byte: the colours are there.
        {PIXFMT_RGB16_SWAPPED, 1, ERR_WRONGUSAGE, {0xF80000, 0x00FC00, 0x0000F8, 0xF8FCF8}, {}},
        // No size known: nothing read, nothing written.
        {PIXFMT_ALPHA8, 1, ERR_WRONGUSAGE, {0x123456, 0x123456, 0x123456, 0x123456}, {}},
    };
    vcBitMap* video = nullptr;
    vcBitMap* none = nullptr;
    // Flag 2 keeps the alpha bytes as given, so the adapter holds 0x80, 0x40, 0xFF and 0x00 to
    // hand back.
    ASSERT_EQ(CreateBitMapsFromARGB(argb.data(), NOTRANSPARENCY, 2, 2, 2, 1, 2, nullptr, &video, nullptr, &none), 0);
    BitMapPtr videoOwner(video);
    ASSERT_TRUE(IsAdapterVideoBitMap(video));
    for (const Case& c : cases) {
        adapter.readFormat = c.format;
        adapter.readHasAlpha = c.hasAlpha;
        BitMapPtr soft = NewColour(2, 2);
        // A known fill makes an untouched target visible: the case that reads nothing must leave
        // 0x123456 in all four pixels.
        RectFillBitMap(soft.get(), 0, 0, 2, 2, 0x123456);
        // Junk on purpose: the call must overwrite it in each case, on errors too, because the
        // owner below takes whatever is left there, and null is expected where no channel is made.
        vcBitMap* alpha = reinterpret_cast<vcBitMap*>(1);
        EXPECT_EQ(AdapterBitMapToAlpha(video, soft.get(), 2, 2, &alpha), c.result) << c.format;
        BitMapPtr alphaOwner(alpha);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ReadMaskOrPixel(soft.get(), i % 2, i / 2, 0), c.colours[size_t(i)]) << c.format << " " << i;
        ASSERT_EQ(alpha != nullptr, !c.alpha.empty()) << c.format;
        for (int i = 0; alpha && i < 4; ++i)
            EXPECT_EQ(PlaneBytes(alpha)[(i / 2) * PlaneRow(alpha) + i % 2], c.alpha[size_t(i)]) << c.format;
        EXPECT_EQ(adapter.pixelBlocksOut, 0) << c.format;  // always given back
    }
}

// Breaks the read at three different points: the adapter's read, the lock on the target and the
// allocation of the alpha plane. Each has its own error code, and afterwards no pixel block may
// still be out.
TEST_F(AdapterBitMaps, VideoPixelReadFailures) {
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS);
    const std::vector<uint32_t> argb(4, 0xFF00FF00);
    vcBitMap* video = nullptr;
    ASSERT_EQ(CreateBitMapsFromARGB(argb.data(), NOTRANSPARENCY, 2, 2, 2, 1, 2, nullptr, &video, nullptr, nullptr), 0);
    BitMapPtr videoOwner(video);
    BitMapPtr soft = NewColour(2, 2);
    vcBitMap* alpha = nullptr;
    adapter.fail[DISPLAYENTRY_READVIDEOPIXELS] = true;
    EXPECT_EQ(AdapterBitMapToAlpha(video, soft.get(), 2, 2, &alpha), ERR_READVIDEOPIXELS);
    adapter.fail[DISPLAYENTRY_READVIDEOPIXELS] = false;
    // A video bitmap is never locked by software.
    EXPECT_EQ(AdapterBitMapToAlpha(video, video, 2, 2, &alpha), ERR_LOCKBMAP);
    adapter.readHasAlpha = 1;
    // The target already exists, so the alpha plane is the next host allocation. The adapter's
    // pixel block has been taken by then and must still be given back.
    FailHostAllocationAt(1);
    EXPECT_EQ(AdapterBitMapToAlpha(video, soft.get(), 2, 2, &alpha), ERR_ALLOCALPHA);
    FailHostAllocationAt(0);
    EXPECT_EQ(alpha, nullptr);
    EXPECT_EQ(adapter.pixelBlocksOut, 0);
    const int frees = adapter.Calls(DISPLAYENTRY_FREEVIDEOPIXELS);
    // A null block is passed on to the adapter and not filtered out, so the count goes up by one.
    FreeAdapterPixels(nullptr);
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_FREEVIDEOPIXELS), frees + 1);
}

// Each of the three steps answers 0, which tells the caller that no native buffer is in use.
TEST(NativeDoubleBuffer, NoneOnThisPlatform) {
    vcDisplay display{};
    EXPECT_EQ(BeginNativeDoubleBuffer(&display), 0);
    EXPECT_EQ(FlipNativeBuffer(&display), 0);
    EXPECT_EQ(EndNativeDoubleBuffer(&display), 0);
}

}  // namespace
