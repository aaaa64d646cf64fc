// The file, brush and drawing slots of the base table: the probe plugin on
// files in a temporary directory and on brushes of the VM, and the drawing
// slots on buffers a plugin owns.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "brush/brush_make.h"
#include "core/errors/error_state.h"
#include "core/streams/file_stream.h"
#include "core/streams/virtual_names.h"
#include "display/graphics/image_save.h"
#include "probe_fixture.h"
#include "support/paths.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"

namespace {

using BaseTableFiles = ProbeTest;

TEST_F(BaseTableFiles, SeeksWidenTheirPositionByTheMode) {
    const std::string path = dir.file("ten.bin");
    vctest::WriteFile(path, "0123456789");
    // The export returns the position reached, or -1 for a refused seek, and stores the byte found
    // there, or -1 at or past the end.
    auto seek = Export<int64_t (*)(const char*, int32_t, int32_t, int32_t*)>("ProbeSeek");
    struct Case {
        int32_t position, mode;
        int64_t landed;
        int32_t byte;
    };
    // The file has ten bytes, so -4 from the end lands on 10 - 4 = 6, where the digit is '6'.
    // Landing exactly on 10 is allowed but leaves nothing to read.
    const Case cases[] = {
        {-4, SEEKMODE_END, 6, '6'},      // signed from the end
        {3, SEEKMODE_BEGINNING, 3, '3'},
        {0, SEEKMODE_END, 10, -1},
        {-1, SEEKMODE_CURRENT, -1, '0'},  // before the start: refused, the position stays
        // From the start the word is unsigned: -1 is 4 GB - 1, past the end.
        {-1, SEEKMODE_BEGINNING, 4294967295, -1},
    };
    for (const Case& c : cases) {
        // Neither a digit nor the -1 of a failed read, so a byte that was not stored shows up.
        int32_t byte = -2;
        EXPECT_EQ(seek(path.c_str(), c.position, c.mode, &byte), c.landed) << c.position << " " << c.mode;
        EXPECT_EQ(byte, c.byte) << c.position << " " << c.mode;
    }
    int32_t byte = 0;
    // A file that cannot be opened gives -2, which keeps it apart from the -1 of a refused seek.
    EXPECT_EQ(seek((path + ".none").c_str(), 0, 0, &byte), -2);
}

TEST_F(BaseTableFiles, DirectoriesAndFileInformation) {
    vctest::TempDir files;  // the probe itself lies in dir
    vctest::WriteFile(files.file("a.txt"), "abc");
    std::filesystem::create_directory(files.file("sub"));
    char text[512];
    uint32_t isDirectory = 0;
    auto list = Export<int32_t (*)(const char*, char*, int32_t, uint32_t*)>("ProbeListDir");
    // The result counts the entries, here the file and the subdirectory. The text is searched
    // rather than compared whole because a directory has no fixed order of entries.
    EXPECT_EQ(list(files.path().c_str(), text, sizeof text, &isDirectory), 2);
    EXPECT_EQ(isDirectory, 1u);
    EXPECT_NE(std::string(text).find("a.txt 3\n"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("sub/\n"), std::string::npos) << text;
    EXPECT_EQ(list(files.file("none").c_str(), text, sizeof text, &isDirectory), 0);

    auto info = Export<int32_t (*)(const char*, uint32_t, vcPluginFileInfo*)>("ProbePathInfo");
    // Two records, so that the path pointer from the call without flags can be compared with the
    // one from the allocating call.
    vcPluginFileInfo shared{}, own{};
    ASSERT_EQ(info(files.file("a.txt").c_str(), 0, &shared), 1);
    EXPECT_EQ(shared.type, 0u);
    EXPECT_EQ(shared.size, 3);
    // The reported path is fully resolved, so the expected one goes through canonical() as well; a
    // temporary directory reached through a symbolic link would differ otherwise.
    EXPECT_EQ(std::string(shared.fullPath), std::filesystem::canonical(files.file("a.txt")).string());
    ASSERT_EQ(info(files.file("sub").c_str(), PLUGININFO_ALLOCATE, &own), 1);
    EXPECT_EQ(own.type, 1u);
    EXPECT_NE(own.fullPath, shared.fullPath) << "a copy of the plugin's own";
    EXPECT_NE(std::string(own.fullPath).find("/sub"), std::string::npos);
    // With PLUGININFO_ALLOCATE the strings belong to the caller and are released with free().
    // Those in shared were obtained without the flag and must not be freed here.
    std::free(const_cast<char*>(own.fullPath));
    std::free(const_cast<char*>(own.comment));
    EXPECT_EQ(info(files.file("none").c_str(), 0, &own), 0);

    // An open stream: the date as local fields, then as UTC, then a copy.
    vcPluginFileInfo examined{};
    ASSERT_EQ(Export<int32_t (*)(const char*, uint32_t, vcPluginFileInfo*)>("ProbeExamineFile")(
                  files.file("a.txt").c_str(), 0, &examined),
              1);
    EXPECT_EQ(examined.size, 3);
    struct stat st {};
    ASSERT_EQ(stat(files.file("a.txt").c_str(), &st), 0);
    const time_t modified = st.st_mtime;
    struct tm local {}, utc {};
    // The _r forms fill records of the caller, so the local and the UTC fields can be held side by
    // side.
    localtime_r(&modified, &local);
    gmtime_r(&modified, &utc);
    // Word 5 of a date is the full year, while tm_year counts from 1900; word 2 is the hour.
    EXPECT_EQ(examined.modifyDate[5], uint32_t(local.tm_year + 1900));
    EXPECT_EQ(examined.modifyDate[2], uint32_t(local.tm_hour));
    // The access date is the one given in UTC. The file was written at the start of this test, so
    // its modification time supplies the expected hour.
    EXPECT_EQ(examined.accessDate[2], uint32_t(utc.tm_hour));
    EXPECT_EQ(std::memcmp(examined.thirdDate, examined.modifyDate, sizeof examined.thirdDate), 0);
}

TEST_F(BaseTableFiles, WriteFileDirectlyOrByCopyingAVirtualFile) {
    auto write = Export<int32_t (*)(const char*, const void*, int32_t, uint32_t)>("ProbeWriteFile");
    for (uint32_t flags : {uint32_t(PLUGINWRITE_DIRECT), 0u}) {
        // The flags are part of the name, so the second mode cannot pass by finding the file the
        // first one wrote.
        const std::string path = dir.file("out" + std::to_string(flags));
        EXPECT_EQ(write(path.c_str(), "payload", 7, flags), 0) << flags;
        EXPECT_EQ(vctest::ReadFile(path), "payload") << flags;
        // The parent directories do not exist, so neither mode can create the file.
        const std::string missing = dir.file("no/such/file");
        // Clears the message of an earlier failure, which could otherwise satisfy the search
        // below.
        ResetErrorState();
        EXPECT_EQ(write(missing.c_str(), "x", 1, flags), ERR_WRITEFILE) << flags;
        EXPECT_NE(std::string(GetErrorState()->messageBuffer).find("file"), std::string::npos) << flags;
    }
}

TEST_F(BaseTableFiles, LinkedFileNamesAreTakenApart) {
    const std::string container = dir.file("applet.vca");
    vctest::WriteFile(container, "0123456789");
    char name[2048];
    // Describes a chunk of 6 bytes at offset 4 of the container, the two numbers that parsing must
    // give back.
    ASSERT_EQ(MakeChunkFileName("pictures/logo.png", name, sizeof name, 4, 6, 0, container.c_str()), 1);
    char stored[256], extension[16], hint[1024];
    // The caller provides three buffers, each followed by its size; the last three fields are
    // results and start out empty.
    vcPluginChunkName parts{stored, sizeof stored, extension, sizeof extension, hint, sizeof hint, nullptr, 0, 0};
    auto parse = Export<int32_t (*)(const char*, vcPluginChunkName*)>("ProbeParseChunkName");
    ASSERT_EQ(parse(name, &parts), 1);
    EXPECT_STREQ(stored, "pictures/logo.png");
    EXPECT_STREQ(extension, ".png");
    EXPECT_EQ(std::string(hint), container);
    EXPECT_EQ(parts.offset, 4u);
    EXPECT_EQ(parts.size, 6u);
    EXPECT_EQ(parts.memoryBlock, nullptr);
    // The path of an ordinary file carries no chunk description, so parsing reports 0 even though
    // the file exists.
    EXPECT_EQ(parse(container.c_str(), &parts), 0);
}

TEST_F(BaseTableFiles, BrushesReadAsARGBAndLockedInPlace) {
    const uint32_t argb[16] = {0x80FF0000, 0xFF00FF00, 0x000000FF, 0x40404040, 0xFF000000, 0xFFFFFFFF,
                               0x7F123456, 0x01020304, 0xFF0A0B0C, 0x10203040, 0x50607080, 0x90A0B0C0,
                               0xD0E0F000, 0x11111111, 0x22222222, 0x33333333};
    vcObjectId withAlpha{1, nullptr}, solid{2, nullptr};
    // Both brushes read the same source with a row length of 4 pixels. Only this one has the alpha
    // flag; for the other the top byte of each word is ignored.
    vcBrushPixels alpha{argb, 4, 0, BRUSHPIXELS_ALPHA, {}};
    vcBrushPixels plain{argb, 4, 0, 0, {}};
    ASSERT_EQ(SetBrushFromPixels(L, &withAlpha, 4, 4, &alpha), 0);
    // Takes the top left 2 x 2 pixels, so its second row begins at argb[4] and not at argb[2].
    ASSERT_EQ(SetBrushFromPixels(L, &solid, 2, 2, &plain), 0);
    auto read = Export<int32_t (*)(const vcPluginObjectId*, uint32_t, uint32_t*, int32_t, int32_t*, int32_t*, int32_t*)>(
        "ProbeReadBrush");
    uint32_t words[16] = {};
    int32_t width = 0, height = 0, opaque = -1;
    const vcPluginObjectId one{1, nullptr}, two{2, nullptr}, missing{9, nullptr};
    ASSERT_EQ(read(&one, 0, words, 16, &width, &height, &opaque), 1);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(opaque, 0);
    // The colours come back unchanged whatever their alpha: 0x80FF0000 is not scaled to half red,
    // and 0x000000FF keeps its blue at alpha 0.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(words[i], argb[i]) << i;
    ASSERT_EQ(read(&two, 0, words, 16, &width, &height, &opaque), 1);
    EXPECT_EQ(opaque, 1);
    // If the row length were ignored, this pixel would come from argb[2] and read 0xFF0000FF
    // instead of 0xFF000000.
    EXPECT_EQ(words[2], 0xFF000000u | argb[4]) << "the second row of a 4-pixel-wide source";
    EXPECT_EQ(read(&missing, 0, words, 16, &width, &height, &opaque), 0);

    vcPluginBrushLock lock{};
    uint32_t first = 0;
    ASSERT_EQ(Export<int32_t (*)(const vcPluginObjectId*, vcPluginBrushLock*, uint32_t*)>("ProbeLockBrush")(
                  &one, &lock, &first),
              1);
    EXPECT_EQ(lock.width, 4);
    EXPECT_EQ(lock.height, 4);
    EXPECT_EQ(lock.pixelFormat, 11);
    EXPECT_EQ(lock.bytesPerPixel, 4);
    // This brush has alpha and no mask, so just one of the two extra planes is present.
    EXPECT_NE(lock.alphaPixels, nullptr);
    EXPECT_EQ(lock.maskPixels, nullptr);
    // Only the colour is compared here, as the lock hands out alpha through a plane of its own.
    EXPECT_EQ(first & 0xFFFFFF, 0xFF0000u);
}

// The drawing slots on a 6 x 4 buffer of native words.
struct Canvas {
    // Six pixels to a row without padding, so (x, y) is at y * 6 + x.
    uint32_t pixels[24];
    // Opaque black marks untouched pixels and gives the blending case a known background.
    Canvas() { std::fill(std::begin(pixels), std::end(pixels), 0xFF000000u); }
};

TEST_F(BaseTableFiles, FillRectTakesTheDefaultFormatAndNeedsARowLength) {
    auto fill = Export<int32_t (*)(void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t)>(
        "ProbeFillRect");
    struct Case {
        const char* what;
        int32_t rowLength, format, x, y, w, h;
        uint32_t color;
        int32_t flags;
        int32_t result;
        uint32_t inside, outside;  // pixel (1, 1) and pixel (5, 3)
    };
    // Without the alpha flag the colour is stored opaque, so 0x00112233 becomes 0xFF112233, and in
    // format 10 the same four bytes appear reversed as 0x332211FF. With the flag, alpha 0x80 over
    // black turns white into 0x80 per channel. The last rectangle starts at column 4 and is 9
    // wide: only columns 4 and 5 may be written, since row 3 ends the buffer.
    const Case cases[] = {
        {"default format: native words", 6, 0, 1, 1, 2, 2, 0x00112233, 0, 1, 0xFF112233, 0xFF000000},
        {"format 10 keeps its byte order", 6, 10, 1, 1, 2, 2, 0x00112233, 0, 1, 0x332211FF, 0xFF000000},
        {"no row length: nothing drawn", 0, 0, 0, 0, 6, 4, 0x00FFFFFF, 0, 0, 0xFF000000, 0xFF000000},
        {"alpha from the colour", 6, 0, 0, 0, 6, 4, 0x80FFFFFF, DRAWFLAG_ALPHA, 1, 0xFF808080, 0xFF808080},
        {"cut at the row's end", 6, 0, 4, 3, 9, 1, 0x00ABCDEF, 0, 1, 0xFF000000, 0xFFABCDEF},
    };
    for (const Case& c : cases) {
        // A fresh canvas for each case, so that no case sees what an earlier one drew.
        Canvas canvas;
        EXPECT_EQ(fill(canvas.pixels, c.rowLength, c.format, c.x, c.y, c.w, c.h, c.color, c.flags), c.result) << c.what;
        EXPECT_EQ(canvas.pixels[1 * 6 + 1], c.inside) << c.what;
        EXPECT_EQ(canvas.pixels[3 * 6 + 5], c.outside) << c.what;
    }
}

TEST_F(BaseTableFiles, PixelsLinesAndPolygonsStayInsideTheClip) {
    // These slots are called straight from the table, without an export of the probe. Table
    // entries are untyped, so each call names the function type it expects.
    void* const* gfx = GetAPIBase()->gfxBase;
    // The order is x, y, width, height. The tag carries only the address, so the array has to live
    // as long as the calls that use the tags.
    const int32_t clip[4] = {1, 0, 4, 3};  // columns 1-4, rows 0-2
    const vcTagItem tags[] = {{DRAWTAG_ROWLENGTH, 6}, {DRAWTAG_CLIP, reinterpret_cast<uintptr_t>(clip)}, {0, 0}};
    using PixelFn = int32_t (*)(void*, int32_t, int32_t, uint32_t, int32_t, const vcTagItem*);
    using LineFn = int32_t (*)(void*, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t, const vcTagItem*);
    using PolygonFn = int32_t (*)(void*, const int32_t*, int32_t, uint32_t, int32_t, const vcTagItem*);

    Canvas pixel;
    EXPECT_EQ(vcSlot<PixelFn>(gfx, GFXSLOT_WRITEPIXEL)(pixel.pixels, 2, 1, 0x00FF0000, 0, tags), 1);
    // A pixel outside the clip still returns 1: being clipped away is not an error.
    EXPECT_EQ(vcSlot<PixelFn>(gfx, GFXSLOT_WRITEPIXEL)(pixel.pixels, 0, 1, 0x00FF0000, 0, tags), 1);
    EXPECT_EQ(pixel.pixels[1 * 6 + 2], 0xFFFF0000u);
    EXPECT_EQ(pixel.pixels[1 * 6 + 0], 0xFF000000u) << "outside the clip";

    // The diagonal from (-2, -2) to (5, 5): clipped first, so only (1, 1) and (2, 2) are drawn.
    Canvas line;
    EXPECT_EQ(vcSlot<LineFn>(gfx, GFXSLOT_DRAWLINE)(line.pixels, -2, -2, 5, 5, 0x0000FF00, 0, tags), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(line.pixels[y * 6 + x], (x == y && x >= 1 && x <= 2) ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;

    Canvas polygon;
    // Pairs of x and y for four corners; the count passed to the slot is that of points, not of
    // numbers.
    const int32_t square[] = {0, 0, 5, 0, 5, 3, 0, 3};
    const vcTagItem open[] = {{DRAWTAG_ROWLENGTH, 6}, {0, 0}};
    EXPECT_EQ(vcSlot<PolygonFn>(gfx, GFXSLOT_FILLPOLYGON)(polygon.pixels, square, 4, 0x000000FF, 0, open), 1);
    int filled = 0;
    for (uint32_t p : polygon.pixels) filled += p == 0xFF0000FFu;
    // The corners span 5 x 3 = 15 pixels, or 6 x 4 = 24 if the right and bottom edges are filled
    // too. The lower bound accepts either rule.
    EXPECT_GE(filled, 15);
    Canvas clipped;
    EXPECT_EQ(vcSlot<PolygonFn>(gfx, GFXSLOT_FILLPOLYGON)(clipped.pixels, square, 4, 0x000000FF, 0, tags), 1);
    // Checks only the pixels outside the clip, column 0, column 5 and row 3, which must keep the
    // background.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            if (x == 0 || x == 5 || y == 3) {
                EXPECT_EQ(clipped.pixels[y * 6 + x], 0xFF000000u) << x << "," << y;
            }
    // Two points enclose no area, so the call is refused with 0.
    EXPECT_EQ(vcSlot<PolygonFn>(gfx, GFXSLOT_FILLPOLYGON)(clipped.pixels, square, 2, 0x000000FF, 0, tags), 0);
}

TEST_F(BaseTableFiles, BitMapHandlesLockReadAndBlit) {
    void* const* gfx = GetAPIBase()->gfxBase;
    vcBitMap* bitmap = AllocColorBitMap(3, 2, 0, nullptr);
    ASSERT_NE(bitmap, nullptr);
    RectFillBitMap(bitmap, 0, 0, 3, 2, 0x102030);
    // The bottom right pixel gets a colour of its own, so reading the wrong row or column shows.
    RectFillBitMap(bitmap, 2, 1, 1, 1, 0xA0B0C0);
    using LockFn = void* (*)(void*, const vcTagItem*, vcPluginBitMapLock*);
    vcPluginBitMapLock lock{};
    // Locking returns a handle separate from the bitmap's, and it is this one that slot 17 takes
    // to unlock.
    void* handle = vcSlot<LockFn>(gfx, 16)(bitmap->handle, nullptr, &lock);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(lock.width, 3);
    EXPECT_EQ(lock.height, 2);
    EXPECT_EQ(lock.pixelFormat, 11);
    // The row length counts pixels, not bytes, so it can be added directly to a pointer to 32-bit
    // words.
    const uint32_t* row1 = static_cast<const uint32_t*>(lock.pixels) + lock.rowLength;
    EXPECT_EQ(row1[2] & 0xFFFFFF, 0xA0B0C0u);
    vcSlot<void (*)(void*)>(gfx, 17)(handle);
    // Slot 26 answers a numbered question about the bitmap: 0 gives the width and 1 the height.
    EXPECT_EQ(vcSlot<int32_t (*)(void*, int32_t)>(gfx, 26)(bitmap->handle, 0), 3);
    EXPECT_EQ(vcSlot<int32_t (*)(void*, int32_t)>(gfx, 26)(bitmap->handle, 1), 2);
    // Tags 1 and 2 set the column and row to start from. Starting at (1, 1), the first word has
    // the fill colour and the second is the marked pixel (2, 1).
    const vcTagItem corner[] = {{1, 1}, {2, 1}, {0, 0}};
    uint32_t* argb = vcSlot<uint32_t* (*)(void*, const vcTagItem*)>(gfx, 25)(bitmap->handle, corner);
    ASSERT_NE(argb, nullptr);
    EXPECT_EQ(argb[0] & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(argb[1] & 0xFFFFFF, 0xA0B0C0u);
    // The array returned by slot 25 belongs to the caller and goes back through the table's own
    // free slot.
    vcSlot<void (*)(uint32_t*)>(gfx, GFXSLOT_FREEARGB)(argb);
    FreeColorBitMap(bitmap);

    // A blit through a mask: only the set bits are copied.
    const uint32_t source[4] = {1, 2, 3, 4};
    uint32_t target[4] = {};
    // One byte for each row, the leftmost pixel in the highest bit: 0x80 selects column 0 of the
    // first row, 0x40 column 1 of the second.
    const uint8_t mask[2] = {0x80, 0x40};  // (0, 0) and (1, 1)
    // Source and target each give pixels, row length, x and y; then follow the 2 x 2 size, the
    // pixel format, and the mask with its 1 byte per row.
    vcPluginBlit blit{source, 2, 0, 0, target, 2, 0, 0, 2, 2, 11, mask, 1, nullptr, 0};
    EXPECT_EQ(vcSlot<int32_t (*)(const vcPluginBlit*, const vcTagItem*)>(gfx, 21)(&blit, nullptr), 1);
    EXPECT_EQ(target[0], 1u);
    EXPECT_EQ(target[1], 0u);
    EXPECT_EQ(target[2], 0u);
    EXPECT_EQ(target[3], 4u);
}

}  // namespace
