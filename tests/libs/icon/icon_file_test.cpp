/*
 * Checks the picture strip in which icons are stored, from saving through the PNG to loading, and
 * the parser on strips built by hand. A strip starts with a marker row; each entry then has a
 * header row of width, height and flags, followed by its pixel rows, with a selected image to the
 * right of the normal one. Marker and header are plain pixels whose alpha is often 0, so the
 * format depends on a PNG path that keeps the colour of transparent pixels. Further tests cover
 * entries read from picture files, size arithmetic and failed allocations.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "core/runtime/memory.h"
#include "display/graphics/image_save.h"
#include "libs/icon/icon_file.h"
#include "libs/icon/icon_fixture.h"
#include "libs/icon/png_words.h"
#include "support/paths.h"

namespace icontest {
namespace {

// A strip written as an RGBA PNG from rows of words.
void WriteStrip(const std::string& path, int32_t width, const std::vector<uint32_t>& words, bool alpha = true) {
    // The height follows from the number of words, so callers must pass whole rows; words of an
    // unfinished row would be dropped by the division.
    ASSERT_EQ(SavePNGFromARGB(path.c_str(), words.data(), width, int32_t(words.size()) / width, alpha ? 1 : 0), 0);
}

// The marker row of a strip `width` wide.
std::vector<uint32_t> MarkerRow(int32_t width) {
    // The width must be at least 3, because three marker words are written whatever the row's
    // size. The two-pixel strip further down is spelled out by hand for that reason.
    std::vector<uint32_t> row(size_t(width), 0);
    for (int i = 0; i < 3; ++i) row[size_t(i)] = kIconFileMarker[i];
    return row;
}

class IconFileTest : public IconTest {
protected:
    vctest::TempDir dir;
};

TEST_F(IconFileTest, SaveIconWritesTheStripAndLoadIconReadsEveryPixelBack) {
    // Alpha 0 pixels keep their colour bytes both ways.
    const Painter normal = [](int32_t x, int32_t y) { return (x + y) % 5 == 0 ? 0x00ABCDEFu : 0xFF000000u | uint32_t(x * 16 + y); };
    // Alpha grows with x from 0 in the first column to 240 in the last, and y sits in the green
    // byte, so a mixed-up row or column is noticed.
    const Painter selected = [](int32_t x, int32_t y) { return uint32_t(x * 16) << 24 | uint32_t(y) << 8 | 0x7F; };
    MakeBrush(1, 16, 16, normal, true);
    MakeBrush(2, 16, 16, selected, true);
    Ok("createicon", {1, Entries({{{"image", 1}, {"selimage", 2}, {"standard", 1}}})});
    const std::string path = dir.file("one.png");
    Ok("saveicon", {1, path});

    PngPicture png = ReadPng(path);
    // The width is 16 + 16 for the two images side by side. The height is one marker row, one
    // header row and 16 pixel rows.
    ASSERT_EQ(png.width, 32);
    ASSERT_EQ(png.height, 18);
    ASSERT_TRUE(png.alpha);
    EXPECT_EQ(png.at(0, 0), 0x0056454Cu);
    EXPECT_EQ(png.at(1, 0), 0x004C4143u);
    EXPECT_EQ(png.at(2, 0), 0x004F5254u);
    EXPECT_EQ(png.at(3, 0), 0u);
    EXPECT_EQ(png.at(0, 1), 16u);
    EXPECT_EQ(png.at(1, 1), 16u);
    EXPECT_EQ(png.at(2, 1), ICONFILE_SELECTED | ICONFILE_ALPHA | ICONFILE_STANDARD);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(png.at(x, y + 2), normal(x, y)) << x << "," << y;
            ASSERT_EQ(png.at(x + 16, y + 2), selected(x, y)) << x << "," << y;
        }

    testing::internal::CaptureStdout();
    vcErrorCode err = Call("loadicon", {2, path});
    // The capture ends before the result is asserted. An early return with the capture still
    // running would make the next CaptureStdout abort, as only one may be active.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(err, 0) << Message(err);
    const vcIconEntry* e = Icon(2)->entries;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->next, nullptr);
    EXPECT_EQ(e->hasAlpha, 1u);
    EXPECT_EQ(e->standard, 1u);
    EXPECT_EQ(Pixels(e->normal, 16, 16), Paint(16, 16, normal));
    EXPECT_EQ(Pixels(e->selected, 16, 16), Paint(16, 16, selected));
}

TEST_F(IconFileTest, EntriesOfEqualWidthSaveAndLoadAgain) {
    MakeBrush(1, 16, 32, Opaque(1));
    MakeBrush(2, 16, 16, Opaque(2));
    MakeBrush(3, 8, 8, Opaque(3));
    Ok("createicon", {1, Entries({{{"image", 1}}, {{"image", 2}}, {{"image", 3}}})});
    const std::string path = dir.file("tall.png");
    Ok("saveicon", {1, path});
    PngPicture png = ReadPng(path);
    EXPECT_EQ(png.width, 16);
    // After the marker row each entry takes its height plus one header row: 8, then 32, then 16,
    // which makes 60 rows. The strip is as wide as its widest entry.
    EXPECT_EQ(png.height, 1 + 9 + 33 + 17);
    EXPECT_EQ(png.at(2, 1), 0u) << "opaque, not standard, no selected image";

    testing::internal::CaptureStdout();
    vcErrorCode err = Call("loadicon", {2, path});
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(err, 0) << Message(err);
    EXPECT_EQ(Sizes(2), (std::vector<std::pair<int32_t, int32_t>>{{8, 8}, {16, 32}, {16, 16}}));
    int i = 0;
    for (const vcIconEntry* e = Icon(2)->entries; e; e = e->next, ++i) {
        // Loading keeps the order of the strip: 8 x 8 from brush 3, then 16 x 32 from brush 1 and
        // 16 x 16 from brush 2. Equal widths stay in the order in which they were added.
        const uint32_t seed = i == 0 ? 3 : i == 1 ? 1 : 2;
        EXPECT_EQ(Pixels(e->normal, e->width, e->height), Paint(e->width, e->height, Opaque(seed))) << i;
        EXPECT_EQ(e->hasAlpha, 0u);
    }
}

TEST_F(IconFileTest, StripsThatBreakTheLayoutAreRefused) {
    struct Case {
        const char* what;
        int32_t width;
        std::vector<uint32_t> words;  // after the marker row
        vcErrorCode code;
    };
    auto header = [](uint32_t w, uint32_t h, uint32_t flags) { return std::vector<uint32_t>{w, h, flags}; };
    auto cat = [](std::vector<std::vector<uint32_t>> parts) {
        std::vector<uint32_t> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    auto rows = [](int32_t width, int n) { return std::vector<uint32_t>(size_t(width) * size_t(n), 0xFF112233u); };
    // A header has only three words, so it is filled up with zeros to a full row of the strip.
    auto pad = [](std::vector<uint32_t> h, int32_t width) {
        h.resize(size_t(width), 0);
        return h;
    };
    // Each refused strip breaks one rule. 0xFFFFFFFF stands for a height of -1, a height of 3
    // meets only 2 remaining rows, and a selected image beside a normal one of width 3 needs 6
    // pixels where 4 exist. Widths may repeat but not shrink, so 3 followed by 2 fails. A bare
    // marker row is accepted.
    const Case cases[] = {
        {"two entries", 4, cat({pad(header(2, 1, 0), 4), rows(4, 1), pad(header(4, 2, 0), 4), rows(4, 2)}), 0},
        {"header only", 4, {}, 0},
        {"height -1", 4, cat({pad(header(2, 0xFFFFFFFF, 0), 4), rows(4, 2)}), ERR_LOADICON},
        {"width 0", 4, cat({pad(header(0, 1, 0), 4), rows(4, 1)}), ERR_LOADICON},
        {"wider than the file", 4, cat({pad(header(5, 1, 0), 4), rows(4, 1)}), ERR_LOADICON},
        {"taller than the rows left", 4, cat({pad(header(2, 3, 0), 4), rows(4, 2)}), ERR_LOADICON},
        {"narrower than the one before", 4,
         cat({pad(header(3, 1, 0), 4), rows(4, 1), pad(header(2, 1, 0), 4), rows(4, 1)}), ERR_LOADICON},
        {"selected image beyond the width", 4, cat({pad(header(3, 1, ICONFILE_SELECTED), 4), rows(4, 1)}),
         ERR_LOADICON},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words = MarkerRow(c.width);
        words.insert(words.end(), c.words.begin(), c.words.end());
        vcIconEntry* entries = nullptr;
        EXPECT_EQ(ParseIconStrip(words.data(), c.width, int32_t(words.size()) / c.width, c.width, "x.png", &entries),
                  c.code)
            << c.what;
        // The strip with shrinking widths fails only at its second entry, so this also shows that
        // an entry already read is not handed out.
        if (c.code) {
            EXPECT_EQ(entries, nullptr) << c.what;
        }
        FreeIconEntryList(entries);
    }

    // Through LoadIcon: the file's name in the message, no icon made.
    const std::string path = dir.file("x.png");
    WriteStrip(path, 4, cat({MarkerRow(4), pad(header(2, 0xFFFFFFFF, 0), 4), rows(4, 2)}));
    testing::internal::CaptureStdout();
    vcErrorCode err = Call("loadicon", {1, path});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, ERR_LOADICON);
    EXPECT_EQ(Icon(1), nullptr);
}

TEST_F(IconFileTest, PicturesWithoutAlphaOrMarkerAreNoIconFiles) {
    std::vector<uint32_t> marked = MarkerRow(4);
    std::vector<uint32_t> unmarked = MarkerRow(4);
    // Only the last marker word differs, and only by one, so all three words have to be compared
    // for the file to be refused.
    unmarked[2] = 0x004F5255;
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        bool alpha;
        int32_t width;
    };
    const Case cases[] = {
        {"x.png", marked, false, 4},
        {"y.png", unmarked, true, 4},
        {"z.png", {kIconFileMarker[0], kIconFileMarker[1]}, true, 2},
    };
    for (const Case& c : cases) {
        WriteStrip(dir.file(c.name), c.width, c.words, c.alpha);
        vcErrorCode err = 0;
        {
            // Names as a script passes them: relative to the current directory.
            struct Cwd {
                std::string old;
                explicit Cwd(const std::string& to) {
                    char buffer[4096];
                    old = getcwd(buffer, sizeof buffer) ? buffer : ".";
                    EXPECT_EQ(chdir(to.c_str()), 0);
                }
                // Leaving the inner block restores the directory before the results are checked;
                // err is declared outside so that it survives the block.
                ~Cwd() { EXPECT_EQ(chdir(old.c_str()), 0); }
            } cwd(dir.path());
            testing::internal::CaptureStdout();
            err = Call("loadicon", {1, c.name});
            testing::internal::GetCapturedStdout();
        }
        EXPECT_EQ(err, ERR_LOADICON) << c.name;
        EXPECT_EQ(Message(err), std::string("Icon file \"") + c.name + "\" is in an unknown/unsupported format!");
    }
    testing::internal::CaptureStdout();
    EXPECT_NE(Call("loadicon", {1, dir.file("missing.png")}), 0);
    testing::internal::GetCapturedStdout();
}

TEST_F(IconFileTest, EntriesFromPictureFilesGetOpaqueAlphaWhenTheyHaveNone) {
    const std::vector<uint32_t> rgb = Paint(8, 8, Opaque(9));
    std::vector<uint32_t> noAlpha = rgb;
    // The same colours with alpha 0 are saved without an alpha channel. Loading must bring back
    // the opaque words of rgb and report no alpha.
    for (uint32_t& w : noAlpha) w &= 0xFFFFFF;
    ASSERT_EQ(SavePNGFromARGB(dir.file("rgb.png").c_str(), noAlpha.data(), 8, 8, 0), 0);
    const std::vector<uint32_t> rgba = Paint(8, 8, [](int32_t x, int32_t y) { return uint32_t(x * 30 + y) << 24 | 0x445566; });
    ASSERT_EQ(SavePNGFromARGB(dir.file("rgba.png").c_str(), rgba.data(), 8, 8, 1), 0);
    ASSERT_EQ(SavePNGFromARGB(dir.file("other.png").c_str(), rgba.data(), 4, 4, 1), 0);

    testing::internal::CaptureStdout();
    vcErrorCode err = Call("createicon", {1, Entries({{{"type", ICONSOURCE_FILE}, {"image", dir.file("rgb.png")}}})});
    ASSERT_EQ(err, 0) << Message(err);
    err = Call("createicon", {2, Entries({{{"type", ICONSOURCE_FILE}, {"image", dir.file("rgba.png")},
                                           {"selimage", dir.file("rgba.png")}}})});
    ASSERT_EQ(err, 0) << Message(err);
    // other.png is 4 x 4 with alpha and rgb.png is 8 x 8 without, so the pair disagrees in both
    // size and alpha.
    err = Call("addiconimage", {2, Entry({{"type", ICONSOURCE_FILE}, {"image", dir.file("other.png")},
                                          {"selimage", dir.file("rgb.png")}})});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, ERR_ICONPARMS);
    EXPECT_EQ(Pixels(Icon(1)->entries->normal, 8, 8), rgb);
    EXPECT_EQ(Icon(1)->entries->hasAlpha, 0u);
    EXPECT_EQ(Pixels(Icon(2)->entries->normal, 8, 8), rgba);
    EXPECT_EQ(Pixels(Icon(2)->entries->selected, 8, 8), rgba);
}

TEST_F(IconFileTest, SizesAreReckonedInSixtyFourBitsAndRefusalsGiveOutOfMemory) {
    // Four bytes per pixel: 16 * 16 * 4 = 1024. A result of 0 marks a size that cannot be used.
    // 23170 squared times 4 is 2147395600, just under 2^31, and is still accepted.
    EXPECT_EQ(IconImageBytes(16, 16), 1024u);
    EXPECT_EQ(IconImageBytes(0, 16), 0u);
    EXPECT_EQ(IconImageBytes(16, -1), 0u);
    EXPECT_EQ(IconImageBytes(65536, 65536), 0u) << "2^34 bytes never wrap to a small block";
    EXPECT_EQ(IconImageBytes(23170, 23170), 2147395600u);

    // A strip whose header claims more than memory gives: 1000, not a wrap.
    std::vector<uint32_t> words = MarkerRow(4);
    // One entry of 2 x 1: its header row, then a row with two opaque pixels and two of padding.
    // With the marker that makes the 3 rows passed to the parser.
    words.insert(words.end(), {2, 1, 0, 0, 0xFF000000u, 0xFF000000u, 0, 0});
    vcIconEntry* entries = nullptr;
    FailHostAllocationAt(2);
    EXPECT_EQ(ParseIconStrip(words.data(), 4, 3, 4, "m.png", &entries), ERR_MEM);
    // Refusals are switched off before anything else is checked, so that later allocations work
    // again.
    FailHostAllocationAt(0);
    EXPECT_EQ(entries, nullptr);

    MakeBrush(1, 16, 16, Opaque(1));
    Ok("createicon", {1, Entries({{{"image", 1}}})});
    FailHostAllocationAt(1);
    EXPECT_EQ(Call("saveicon", {1, dir.file("never.png")}), ERR_MEM);
    FailHostAllocationAt(0);
}

}  // namespace
}  // namespace icontest
