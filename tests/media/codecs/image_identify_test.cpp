// Picture files identified by their headers: small hand-made files of each
// format, real files of every known format read both ways, and the
// size-only path of the built-in loader.
#include "media/codecs/image_identify.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/streams/file_stream.h"
#include "media/codecs/image_loader.h"
#include "media/codecs/loaded_image.h"
#include "media/codecs/picture_formats.h"
#include "support/paths.h"
#include "support/picture_writers.h"
#include "support/pil_images.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Only the low 16 bits of v are stored, since the byte casts drop the rest.
void Put16(Bytes& b, uint32_t v, bool big) {
    if (big) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
}
void Put32(Bytes& b, uint32_t v, bool big) {
    // The high half goes first, so 300 becomes 00 00 01 2C; the little-endian branch below gives
    // 2C 01 00 00.
    if (big) {
        Put16(b, v >> 16, true);
        Put16(b, v & 0xFFFF, true);
    } else {
        Put16(b, v & 0xFFFF, false);
        Put16(b, v >> 16, false);
    }
}
// No terminator or length is stored, so a four-letter tag takes exactly four bytes and the offsets
// the tests patch stay right.
void PutText(Bytes& b, const char* t) { b.insert(b.end(), t, t + std::char_traits<char>::length(t)); }

// A PNG of chunks (CRCs are not checked by the identification).
Bytes Png(uint8_t colourType, bool trns, bool end) {
    // The signature takes 8 bytes and the IHDR length 4, which puts the IHDR tag at offset 12;
    // UnknownAndBrokenHeaders overwrites it there.
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Put32(b, 13, true);
    PutText(b, "IHDR");
    Put32(b, 300, true);
    Put32(b, 7, true);
    // Five bytes finish the 13 of IHDR: depth 8, the colour type, then compression, filter and
    // interlace. The last four zeros stand where the CRC goes.
    b.insert(b.end(), {8, colourType, 0, 0, 0, 0, 0, 0, 0});
    // Six bytes make two palette entries, followed by four bytes for the CRC. The chunk is written
    // for colour type 6 as well, so a reader has to step over it there.
    Put32(b, 6, true);
    PutText(b, "PLTE");
    b.insert(b.end(), {1, 2, 3, 4, 5, 6, 0, 0, 0, 0});
    // One byte of palette alpha and four for the CRC. For colour type 3 this chunk is the only
    // thing that makes the expected hasAlpha 1.
    if (trns) {
        Put32(b, 1, true);
        PutText(b, "tRNS");
        b.insert(b.end(), {0, 0, 0, 0, 0});
    }
    // Without IEND the data stops right after the last chunk, so a search for tRNS meets the end
    // of the file; the test expects that to mean no alpha, not an error.
    if (end) {
        Put32(b, 0, true);
        PutText(b, "IEND");
        Put32(b, 0, true);
    }
    return b;
}

Bytes Bmp(int32_t height) {
    Bytes b = {'B', 'M'};
    // The 14-byte file header and the 4-byte size of the info header stay zero, which places the
    // width at offset 18 and the height at 22.
    b.resize(18);
    // This 40 is the width the test expects back, not the size of the info header.
    Put32(b, 40, false);
    // A negative height marks rows stored top-down. It is kept as two's complement, so -25 is
    // written as 0xFFFFFFE7 and has to come back as 25.
    Put32(b, uint32_t(height), false);
    b.resize(54);
    return b;
}

Bytes Gif(const char* version, uint8_t flags, bool transparent) {
    Bytes b;
    PutText(b, version);
    Put16(b, 12, false);
    Put16(b, 9, false);
    b.insert(b.end(), {flags, 0, 0});
    // Bit 7 announces a colour table of 2^(n+1) entries of three bytes, n being the low three
    // bits. 0x81 gives 4 entries or 12 bytes, 0x87 gives 256 entries or 768 bytes. The extension
    // after it is found only if the table is skipped by its right length.
    if (flags & 0x80) b.resize(b.size() + 3 * (size_t(1) << ((flags & 7) + 1)));
    // A graphic control extension whose lowest flag bit says that a transparent index is in use,
    // then 0x2C, which starts an image. The extension is written for GIF87a too, and the test
    // expects it to count there.
    b.insert(b.end(), {0x21, 0xF9, 4, uint8_t(transparent ? 1 : 0), 0, 0, 0, 0, 0x2C});
    return b;
}

Bytes Tiff(bool big, bool rgba) {
    Bytes b;
    PutText(b, big ? "MM" : "II");
    Put16(b, 42, big);
    // The directory follows the 8-byte header directly, so its entry count sits at offset 8 and
    // the 12-byte entries start at 10 and 22.
    Put32(b, 8, big);
    Put16(b, 4, big);
    // Width, height, RGB photometric and samples per pixel. Four samples instead of three are the
    // only difference between the file with alpha and the one without.
    const uint32_t entries[4][2] = {{256, 33}, {257, 44}, {262, 2}, {277, rgba ? 4u : 3u}};
    for (const auto& e : entries) {
        Put16(b, e[0], big);
        Put16(b, 3, big);
        Put32(b, 1, big);
        // A 16-bit value sits at the start of its four-byte field in both byte orders, so it is
        // written as a short plus padding. Put32 would move it to the wrong half in a big-endian
        // file.
        Put16(b, e[1], big);
        Put16(b, 0, big);
    }
    return b;
}

// A JPEG whose Exif segment gives the orientation, then a frame header.
Bytes Jpeg(uint32_t orientation) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE1};
    Bytes exif;
    PutText(exif, "Exif");
    exif.insert(exif.end(), {0, 0});
    PutText(exif, "MM");
    Put16(exif, 42, true);
    Put32(exif, 8, true);
    Put16(exif, 1, true);
    Put16(exif, 0x0112, true);
    Put16(exif, 3, true);
    Put32(exif, 1, true);
    Put16(exif, orientation, true);
    Put16(exif, 0, true);
    // A segment length counts its own two bytes but not the marker: 28 bytes of Exif give 30.
    Put16(b, uint32_t(exif.size() + 2), true);
    b.insert(b.end(), exif.begin(), exif.end());
    b.insert(b.end(), {0xFF, 0xC0});
    // 17 is the length of a frame header with three components (8 + 3 * 3), but the data ends
    // after the width, so the components it announces never follow.
    Put16(b, 17, true);
    b.push_back(8);
    Put16(b, 20, true);  // height
    Put16(b, 30, true);  // width
    return b;
}

Bytes Ilbm(uint8_t masking) {
    Bytes b;
    PutText(b, "FORM");
    // Chunk sizes are big-endian in this format; the BMHD below declares 20 bytes and has exactly
    // that many.
    Put32(b, 40, true);
    PutText(b, "ILBM");
    PutText(b, "BMHD");
    Put32(b, 20, true);
    Put16(b, 64, true);
    Put16(b, 48, true);
    // Skips the x and y position and the plane count, so masking lands on byte 9 of the BMHD; the
    // ten bytes after it complete the 20.
    b.resize(b.size() + 5);
    b.push_back(masking);
    b.resize(b.size() + 10);
    return b;
}

// The starting values are ones the tests can tell from real results. The rows that expect
// transparent to be -7 check that identification leaves that output alone for formats other than
// GIF and ILBM.
struct Identified {
    vcErrorCode err = -1;
    uint32_t kind = 99;
    int32_t width = 0, height = 0, hasAlpha = -1, transparent = -7, orientation = 0;
};

class ImageIdentify : public ::testing::Test {
protected:
    // The name is the same on each call, so a later Write replaces the file of an earlier one, and
    // a path kept from before then leads to the new content.
    std::string Write(const Bytes& bytes) {
        const std::string path = dir.file("identify.bin");
        vctest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    Identified Identify(const Bytes& bytes) {
        Identified r;
        vcFileStream* s = OpenFileStream(Write(bytes).c_str(), FILESTREAM_READ, nullptr);
        // A file that cannot be opened leaves err at -1, which fails the checks for 0.
        if (!s) return r;
        r.err = IdentifyImageStream(s, &r.kind, &r.width, &r.height, &r.hasAlpha, &r.transparent, &r.orientation);
        CloseFileStream(s);
        return r;
    }
    vctest::TempDir dir;
};

TEST_F(ImageIdentify, EachFormatBySize) {
    // Width and height are those of the picture as shown: the JPEG frame is 30 x 20 in both rows,
    // and orientation 6 turns it to 20 x 30.
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t kind;
        int32_t width, height, hasAlpha, transparent;
    } cases[] = {
        {"palette png with tRNS", Png(3, true, true), IMAGEKIND_PNG, 300, 7, 1, -7},
        {"palette png without", Png(3, false, true), IMAGEKIND_PNG, 300, 7, 0, -7},
        {"palette png cut before IEND", Png(3, false, false), IMAGEKIND_PNG, 300, 7, 0, -7},
        {"rgba png", Png(6, false, true), IMAGEKIND_PNG, 300, 7, 1, -7},
        {"bottom-up bmp", Bmp(25), IMAGEKIND_BMP, 40, 25, 0, -7},
        {"top-down bmp", Bmp(-25), IMAGEKIND_BMP, 40, 25, 0, -7},
        {"gif89a transparent", Gif("GIF89a", 0x81, true), IMAGEKIND_GIF, 12, 9, 0, 1},
        {"gif89a opaque", Gif("GIF89a", 0x81, false), IMAGEKIND_GIF, 12, 9, 0, 0},
        {"gif87a with a full colour table", Gif("GIF87a", 0x87, true), IMAGEKIND_GIF, 12, 9, 0, 1},
        {"tiff big-endian rgba", Tiff(true, true), IMAGEKIND_TIFF, 33, 44, 1, -7},
        {"tiff little-endian rgb", Tiff(false, false), IMAGEKIND_TIFF, 33, 44, 0, -7},
        {"jpeg upright", Jpeg(1), IMAGEKIND_JPEG, 30, 20, 0, -7},
        {"jpeg turned", Jpeg(6), IMAGEKIND_JPEG, 20, 30, 0, -7},
        {"ilbm masked", Ilbm(2), IMAGEKIND_ILBM, 64, 48, 0, 1},
        {"ilbm plain", Ilbm(0), IMAGEKIND_ILBM, 64, 48, 0, 0},
    };
    // Gathers the kinds the rows above exercise, so that the loop over the readers' table at the
    // end can find a format without a row.
    std::set<uint32_t> covered;
    for (const Case& c : cases) {
        covered.insert(c.kind);
        const Identified r = Identify(c.bytes);
        EXPECT_EQ(r.err, 0) << c.what;
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.width, c.width) << c.what;
        EXPECT_EQ(r.height, c.height) << c.what;
        EXPECT_EQ(r.hasAlpha, c.hasAlpha) << c.what;
        EXPECT_EQ(r.transparent, c.transparent) << c.what;
    }
    // A format added to the readers' table comes with its rows here.
    size_t count = 0;
    const vcPictureFormat* formats = PictureFormatRows(&count);
    for (size_t i = 0; i < count; ++i) EXPECT_TRUE(covered.count(formats[i].kind)) << "kind " << formats[i].kind;
}

// Each format has seed files for the fuzz targets: one the identification
// target reads, and one the loader target decodes where the format decodes.
TEST_F(ImageIdentify, EveryFormatHasFuzzSeeds) {
    auto kindsIn = [&](const std::string& folder) {
        std::set<uint32_t> kinds;
        for (const std::string& name : vctest::DirectoryNames(folder)) {
            const std::string bytes = vctest::ReadFile(folder + "/" + name);
            // Identify works on a temporary copy, so the seed files themselves are only read. A
            // seed that fails to identify is left out of the set and does not fail the test by
            // itself.
            const Identified r = Identify(Bytes(bytes.begin(), bytes.end()));
            if (r.err == 0) kinds.insert(r.kind);
        }
        return kinds;
    };
    const std::string seeds = vctest::SourceDir() + "/fuzz/seeds/";
    const std::set<uint32_t> identified = kindsIn(seeds + "image_identify");
    const std::set<uint32_t> loaded = kindsIn(seeds + "picture_loader");
    size_t count = 0;
    const vcPictureFormat* formats = PictureFormatRows(&count);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(identified.count(formats[i].kind)) << "kind " << formats[i].kind << " has no identify seed";
        // A format without a decode function needs only its identification seed.
        if (formats[i].decode) {
            EXPECT_TRUE(loaded.count(formats[i].kind)) << "kind " << formats[i].kind << " has no loader seed";
        }
    }
}

// Real files of every format: identification and the loader (size only and
// whole) see the same kind and size; every format but TIFF decodes.
TEST_F(ImageIdentify, EveryFormatIsIdentifiedAndLoadedAlike) {
    const std::string stem = dir.file("picture");
    vctest::RunPil("im = Image.new('RGB', (13, 7), (200, 40, 10))\n"
                   "for ext in ('png', 'jpg', 'gif', 'bmp', 'tif'): im.save(sys.argv[1] + '.' + ext)",
                   {stem});
    // The ILBM is put together by hand with one bit plane. All 91 pixels use index 1, whose colour
    // 0xC8280A is the same 200, 40, 10 that PIL paints, so one set of colour checks serves every
    // decoded format.
    vctest::WriteFile(stem + ".iff",
                      vctest::IlbmForm({vctest::IlbmBmhd(13, 7, 1, 0, 0, 0), vctest::IlbmCmap({0x000000, 0xC8280A}),
                                        vctest::IlbmRawBody(std::vector<uint32_t>(13 * 7, 1), 13, 7, 1)}));
    struct Case {
        const char* extension;
        uint32_t kind;
        bool decodes;
    } cases[] = {
        {"png", IMAGEKIND_PNG, true},   {"jpg", IMAGEKIND_JPEG, true}, {"gif", IMAGEKIND_GIF, true},
        {"bmp", IMAGEKIND_BMP, true},   {"iff", IMAGEKIND_ILBM, true}, {"tif", IMAGEKIND_TIFF, false},
    };
    for (const Case& c : cases) {
        const std::string path = stem + "." + c.extension;
        const std::string bytes = vctest::ReadFile(path);
        const Identified id = Identify(Bytes(bytes.begin(), bytes.end()));
        EXPECT_EQ(id.err, 0) << c.extension;
        EXPECT_EQ(id.kind, c.kind) << c.extension;
        EXPECT_EQ(id.width, 13) << c.extension;
        EXPECT_EQ(id.height, 7) << c.extension;
        const codectest::Loaded size = codectest::Load(path, true);
        EXPECT_EQ(size.result, 0) << c.extension;
        EXPECT_EQ(size.kind, c.kind) << c.extension;
        EXPECT_EQ(size.width, 13) << c.extension;
        EXPECT_EQ(size.height, 7) << c.extension;
        const codectest::Loaded whole = codectest::Load(path);
        // The size-only load above has to succeed for TIFF as well; only the request for pixels
        // fails, and there is no colour to compare after that.
        if (!c.decodes) {
            EXPECT_EQ(whole.result, ERR_LOADPICTURE2) << c.extension;
            continue;
        }
        EXPECT_EQ(whole.result, 0) << c.extension;
        EXPECT_EQ(whole.kind, c.kind) << c.extension;
        // An ASSERT, because the pixel read below would be out of range in a shorter vector. Index
        // 45 is row 3, column 6 of the 13 x 7 picture, its centre.
        ASSERT_EQ(whole.pixels.size(), 13u * 7u) << c.extension;
        // Within the JPEG's loss of the one colour.
        const uint32_t p = whole.pixels[45];
        EXPECT_NEAR(int(p >> 16 & 255), 200, 8) << c.extension;
        EXPECT_NEAR(int(p >> 8 & 255), 40, 8) << c.extension;
        EXPECT_NEAR(int(p & 255), 10, 8) << c.extension;
    }
}

TEST_F(ImageIdentify, UnknownAndBrokenHeaders) {
    Bytes noTag = Png(6, false, true);
    std::copy_n("XXXX", 4, noTag.begin() + 12);
    Bytes tiffNoSize = Tiff(true, false);
    tiffNoSize[11] = 0;  // the first entry's tag: 256 becomes 0
    tiffNoSize[23] = 0;  // 257 becomes 1
    Bytes jpegCut = Jpeg(1);
    // The frame header is the last nine bytes: marker 2, length 2, precision 1, height 2 and width
    // 2. Cutting eight leaves only its 0xFF, so the Exif segment is whole but no size can be read.
    jpegCut.resize(jpegCut.size() - 8);
    for (const Bytes& b : {Bytes{'h', 'e', 'l', 'l', 'o'}, noTag, tiffNoSize, jpegCut, Bytes{}})
        EXPECT_EQ(Identify(b).err, ERR_LOADPICTURE2);
}

TEST_F(ImageIdentify, TheLoaderAsksOnlyForTheSize) {
    const std::string path = Write(Tiff(false, true));
    // transparent starts at 0 so that the -1 expected below proves the loader wrote it. Identify,
    // by contrast, sees its own starting value untouched for a TIFF.
    int32_t w = 0, h = 0, alpha = -1, transparent = 0;
    uint32_t kind = 0;
    // The null in place of the image pointer asks for the size alone, which is why a TIFF succeeds
    // here and fails in the second call.
    ASSERT_EQ(LoadBuiltinImage(path.c_str(), nullptr, nullptr, nullptr, -1, 0, nullptr, nullptr, &transparent, &w, &h,
                               &alpha, nullptr, &kind),
              0);
    EXPECT_EQ(kind, uint32_t(IMAGEKIND_TIFF));
    EXPECT_EQ(w, 33);
    EXPECT_EQ(h, 44);
    EXPECT_EQ(alpha, 1);
    EXPECT_EQ(transparent, -1);
    // No built-in reader decodes it.
    vcLoadedImage* image = nullptr;
    EXPECT_EQ(LoadBuiltinImage(path.c_str(), nullptr, nullptr, nullptr, -1, 0, &image, nullptr, nullptr, &w, &h,
                               &alpha, nullptr, nullptr),
              ERR_LOADPICTURE2);
    EXPECT_EQ(image, nullptr);
    // Write reuses the one file name, so this GIF replaces the TIFF. Flags of 0 mean no colour
    // table, and the extension follows the 13-byte header directly.
    const std::string gif = Write(Gif("GIF89a", 0, true));
    ASSERT_EQ(LoadBuiltinImage(gif.c_str(), nullptr, nullptr, nullptr, -1, 0, nullptr, nullptr, &transparent, &w, &h,
                               &alpha, nullptr, &kind),
              0);
    EXPECT_EQ(transparent, 1);
}

}  // namespace
