// Layout of what the applet builder writes, checked byte by byte.
#include <gtest/gtest.h>

#include <cstdio>

#include "tools/applet_layout.h"
#include "vcapplet/vcapplet.h"

using namespace vcapplet;
using applet_layout::Cursor;

namespace {

// Turns hex text into bytes two digits at a time, holding the first digit of a pair in pending.
// Characters other than 0-9 and a-f are skipped, so spacing is free, but capital A-F would be
// dropped as well. A digit left without a partner at the end yields no byte.
std::string HexNibbles(const char* text) {
    std::string out;
    int pending = -1;
    for (const char* p = text; *p; ++p) {
        int v = (*p >= '0' && *p <= '9') ? *p - '0' : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10 : -1;
        if (v < 0) continue;
        if (pending < 0) {
            pending = v;
        } else {
            // For "1b" pending is 1 and v is 11, which gives 1 * 16 + 11 = 27.
            out += static_cast<char>(pending * 16 + v);
            pending = -1;
        }
    }
    return out;
}

std::string Bytes(const std::string& s) {
    std::string out;
    char buf[4];
    // The unsigned loop variable keeps 0xff at two digits; a negative char would widen to a
    // negative int and print as ffffffff. The buffer holds two digits, a space and the NUL.
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02x ", c);
        out += buf;
    }
    return out;
}

TEST(VcApplet, MinimalAppletIsMagicVersionAndScript) {
    Applet a;
    a.sections = {Version(8, 0), Script("VCB-chunk")};
    BuildResult r = BuildApplet(a);
    // Four magic bytes, three for tag 10 and version 8.0, then tag 1, a big-endian length of 9 and
    // the nine script bytes. The explicit count of 4 keeps the NUL that belongs to the magic.
    EXPECT_EQ(Bytes(r.bytes), Bytes(std::string("VCA\0", 4) + HexNibbles("0a 08 00  01 00 00 00 09") + "VCB-chunk"));
    // Without packing, icons or a trailer, the finished bytes are just the plain stream.
    EXPECT_EQ(r.plain, r.bytes);
    EXPECT_FALSE(r.dataArea.has_value());
}

// Every section form except declarations and linked files: the bytes that
// follow the magic and a tag 10 of the given version.
TEST(VcApplet, SectionEncodings) {
    struct Case {
        const char* what;
        int major, minor;
        Section section;
        // Hex of the section alone, tag first. Tags are decimal in the section and hex here, so
        // tag 34 shows as 22.
        const char* expected;
    };
    // A label position of -1 is written in two's complement, as ffffffff.
    LabelSection labels{{{"main", 12}, {"x", -1}}, std::nullopt};
    // The second field picks the form of the value: 0 writes the number as an eight-byte double, 1
    // writes the string with its NUL. A single zero byte follows the last entry, where another
    // name would start.
    ConstantSection constants{{{"PI", 0, 1.5, ""}, {"S", 1, 0, "ab"}}};
    // Tag 8 writes just the first name of an entry, so "ignored" must not show up in the expected
    // bytes; tag 27 writes both.
    IncludeSection inc8{8, {{1, 56, 0, "a.vc", "ignored"}}, std::nullopt};
    IncludeSection inc27{27, {{228, 229, 55, "b", "c"}}, std::nullopt};
    // Under tag 33 the name bytes are complemented, terminators included: 'a' (61) becomes 9e, and
    // each NUL becomes ff.
    IncludeSection inc33{33, {{1, 2, 3, "a", ""}}, std::nullopt};
    // The three numbers 5, -1 and 2 go out ahead of the two colours, unlike the order here. The
    // last two fields depend on the version: 3.1 writes neither, 3.2 writes one and 6.0 writes
    // both.
    Backfill picture{4, 0x111111, 0x222222, 5, -1, 2, 1, 1};
    // Overrides are written as given, even when they disagree with the content: the script case
    // announces 10 bytes and supplies two. A backfill of kind 0 writes its kind and drops the
    // colours 1 and 2.
    const Case cases[] = {
        {"data area", 8, 0, DataAreaSection{"xyz"}, "00 00000003 78797a"},
        {"script with a length override", 8, 0, ScriptSection{"ab", 10u}, "01 0000000a 6162"},
        {"declaration count override", 8, 0, DeclSection{{}, 5u}, "02 00000005"},
        {"display size", 8, 0, SizeSection{3, 640, 480}, "03 0280 01e0"},
        {"display title", 8, 0, ShortStringSection{"Win"}, "04 0003 57696e"},
        {"display colour", 8, 0, WordSection{5, 0x123456}, "05 00123456"},
        {"display position", 8, 0, PositionSection{-1, 2}, "06 ffffffff 00000002"},
        {"desktop", 8, 0, Raw(7), "07"},
        {"include map", 8, 0, inc8, "08 00000001 00000001 00000038 00000000 612e766300"},
        {"labels", 8, 0, labels, "09 00000002 0000000c 6d61696e00 ffffffff 7800"},
        {"title", 8, 0, Text(11, "Hi"), "0b 486900"},
        {"version string with 0xFF", 8, 0, Text(12, "\xff" "1.0"), "0c ff312e3000"},
        {"copyright", 8, 0, Text(13, "C"), "0d 4300"},
        {"author", 8, 0, Text(14, "A"), "0e 4100"},
        {"description", 8, 0, Text(15, ""), "0f 00"},
        {"mode", 8, 0, ByteSection{16, 2}, "10 02"},
        {"backfill colour", 8, 0, BackfillSection{{1, 0xff0000}}, "11 01 00ff0000"},
        {"backfill gradient", 8, 0, BackfillSection{{2, 1, 2}}, "11 02 00000001 00000002"},
        {"backfill texture", 8, 0, BackfillSection{{3, 0, 0, 9}}, "11 03 00000009"},
        {"backfill picture 3.1", 3, 1, BackfillSection{picture},
         "11 04 00000005 ffffffff 00000002 00111111 00222222"},
        {"backfill picture 3.2", 3, 2, BackfillSection{picture},
         "11 04 00000005 ffffffff 00000002 00111111 00222222 01"},
        {"backfill picture 6.0", 6, 0, BackfillSection{picture},
         "11 04 00000005 ffffffff 00000002 00111111 00222222 01 01"},
        {"backfill none", 8, 0, BackfillSection{{0, 1, 2}}, "11 00"},
        {"borderless", 8, 0, ByteSection{18, 1}, "12 01"},
        {"screen size", 8, 0, SizeSection{22, 800, 600}, "16 0320 0258"},
        {"include map with chunk names", 8, 0, inc27, "1b 00000001 000000e4 000000e5 00000037 6200 6300"},
        {"scaling", 8, 0, ScaleSection{1, 320, 200, 1}, "1c 01 00000140 000000c8 01"},
        {"keep display options", 8, 0, Raw(29), "1d"},
        {"cannot hide", 8, 0, ByteSection{30, 1}, "1e 01"},
        {"constants", 8, 0, constants, "1f 504900 00 3ff8000000000000 5300 01 616200 00"},
        {"run flags 5.9", 5, 9, RunFlagsSection{7, 1, 2, 3}, "20 00000007"},
        {"run flags 6.0", 6, 0, RunFlagsSection{7, 1, 2, 3}, "20 00000007 00000001 00000002 03"},
        {"scrambled include map", 8, 0, inc33, "21 00000001 00000001 00000002 00000003 9eff ff"},
        {"identifier", 8, 0, Text(34, "id"), "22 696400"},
        {"utf-8 flag", 8, 0, ByteSection{35, 0}, "23 00"},
        {"unknown tag with a payload", 8, 0, Raw(200, "\x01\x02"), "c8 0102"},
    };
    for (const Case& c : cases) {
        Applet a;
        a.sections = {Version(c.major, c.minor), c.section};
        BuildResult r = BuildApplet(a);
        // substr(7) throws when the string is shorter than 7 bytes, so a short result has to stop
        // the test here.
        ASSERT_GE(r.bytes.size(), 7u) << c.what;
        EXPECT_EQ(Bytes(r.bytes.substr(7)), Bytes(HexNibbles(c.expected))) << c.what;
    }
}

// Puts one file of each kind into a section and walks the result with a single cursor. A field of
// the wrong width shifts the later reads, so the order of the reads below is the layout under
// test.
TEST(VcApplet, LinkedFilesInlineExternalAndEmpty) {
    LinkedFileSection files;
    files.files = {{LinkedFile::STORED, "pics/a.png", "PNGDATA", {}, {}},
                   {LinkedFile::EXTERNAL, "b.txt", "hello", {}, {}},
                   {LinkedFile::EMPTY, "gone", "", {}, {}}};
    Applet a;
    a.sections = {Version(8, 0), files, Script("S")};
    BuildResult r = BuildApplet(a);

    // Starts behind the four magic bytes and the three of the version section.
    Cursor c(r.bytes, 7);
    ASSERT_EQ(c.U8(), 0u);  // the data area comes first: the external entry points into it
    uint32_t areaSize = c.BE32();
    ASSERT_TRUE(r.dataArea.has_value());
    EXPECT_EQ(r.dataArea->offset, c.pos);
    c.pos += areaSize;
    ASSERT_EQ(c.U8(), 26u);
    EXPECT_EQ(c.BE32(), 3u);
    EXPECT_EQ(c.BE32(), 0u);

    EXPECT_EQ(c.ZString(), "pics/a.png");
    EXPECT_EQ(c.BE32(), 7u);
    // For a stored file the reported offset is that of its data, behind the name and the size.
    EXPECT_EQ(r.linkedFiles[0].offset, c.pos);
    EXPECT_EQ(c.Bytes(7), "PNGDATA");

    EXPECT_EQ(c.ZString(), "b.txt");
    // This marker stands where a stored file has its size; the real size and an offset follow it.
    EXPECT_EQ(c.BE32(), 0xFFFFFFFFu);
    // The declarations are evaluated from left to right, so the size is read before the offset.
    uint32_t size = c.BE32(), offset = c.BE32();
    EXPECT_EQ(size, 5u);
    // The offset counts from the start of the whole file, not from the start of the data area.
    EXPECT_EQ(r.bytes.substr(offset, size), "hello");
    EXPECT_EQ(r.linkedFiles[1].offset, offset);

    EXPECT_EQ(c.ZString(), "gone");
    // The marker ends this entry: no size, offset or data comes after it.
    EXPECT_EQ(c.BE32(), 0xFFFFFFFEu);
    EXPECT_EQ(c.U8(), 1u);  // the script follows at once
    EXPECT_EQ(c.BE32(), 1u);
}

// Icon data lands where the result says, so the ":::chunk" names of the
// icon slots ("%dx%d", offset, size, the containing file) can be made.
TEST(VcApplet, PackedAppletWithIconBlock) {
    Applet a;
    a.sections = {Version(8, 0), Text(11, "Packed"), Script("chunk")};
    a.packed = true;
    a.icons = {{16, 16, 0, "sixteen"}, {32, 32, 3, "thirty-two selected"}, {20, 20, 0, "odd"}};
    BuildResult r = BuildApplet(a);

    ASSERT_EQ(r.bytes.substr(0, 8), std::string("VCZ\0\0\0\0\0", 8));
    size_t consumed = 0;
    // Inflate also reports how many bytes the packed stream took up, which is where the icon block
    // has to begin.
    std::string inner = applet_layout::Inflate(r.bytes, 0, &consumed);
    EXPECT_EQ(inner, r.plain);
    EXPECT_EQ(inner.substr(0, 4), std::string("VCA\0", 4));

    // Behind a packed stream the icon block starts at once.
    Cursor c(r.bytes, consumed);
    ASSERT_EQ(c.U8(), static_cast<uint32_t>('I'));
    c.BE16();
    struct Want {
        uint32_t w, h, flags;
        const char* data;
    };
    const Want wants[] = {{16, 16, 0, "sixteen"}, {32, 32, 3, "thirty-two selected"}, {20, 20, 0, "odd"}};
    ASSERT_EQ(r.icons.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c.BE16(), wants[i].w);
        EXPECT_EQ(c.BE16(), wants[i].h);
        EXPECT_EQ(c.U8(), wants[i].flags);
        // Width, height, flags and size make a header of 2 + 2 + 1 + 4 = 9 bytes; the recorded
        // offset points just behind it, at the icon data.
        uint32_t size = c.BE32();
        EXPECT_EQ(r.icons[i].offset, c.pos);
        EXPECT_EQ(r.icons[i].size, size);
        EXPECT_EQ(c.Bytes(size), wants[i].data);
    }
    // A zero where the next width would stand closes the list.
    EXPECT_EQ(c.BE16(), 0u);
    EXPECT_TRUE(c.AtEnd());

    char name[128];
    std::snprintf(name, sizeof name, ":::chunk%u:%u*%dx%d?%s", r.icons[1].offset, r.icons[1].size, 32, 32,
                  "/x/packed.vca");
    // The second icon's data lies behind the block's 3 leading bytes, the first header (9),
    // "sixteen" (7) and its own header (9). Its size is 19, the length of "thirty-two selected".
    EXPECT_EQ(std::string(name), ":::chunk" + std::to_string(consumed + 3 + 9 + 7 + 9) + ":19*32x32?/x/packed.vca");
}

TEST(VcApplet, PlainIconBlockAfterFillerAndTrailer) {
    Applet a;
    a.sections = {Version(8, 0), Script("s")};
    a.iconFiller = 3;
    a.icons = {{48, 48, 2, "ic"}};
    a.trailer = "EOF";
    BuildResult r = BuildApplet(a);
    size_t end = r.plain.size();
    // Behind the plain stream come three filler zeros, the icon block with its closing zero, and
    // the trailer unchanged.
    EXPECT_EQ(Bytes(r.bytes.substr(end)),
              Bytes(HexNibbles("000000 49 0000 0030 0030 02 00000002") + "ic" + HexNibbles("0000") + "EOF"));
    // Filler (3), block start (3) and icon header (9) put the data 15 bytes behind the plain
    // stream.
    EXPECT_EQ(r.icons[0].offset, end + 3 + 3 + 9);
}

TEST(VcApplet, BrokenAppletsOnRequest) {
    Applet a;
    a.magic = std::string("VCB\0", 4);
    a.sections = {Version(9, 0), Raw(36), Script("abcdef")};
    // The cut falls inside the script's length: 4 magic bytes, 3 for the version, 1 for tag 36,
    // then tag 1 and three of the four length bytes.
    a.cutAt = 12;
    BuildResult r = BuildApplet(a);
    EXPECT_EQ(Bytes(r.bytes), Bytes(std::string("VCB\0", 4) + HexNibbles("0a 09 00 24 01 00 00 00")));

    // No script at all: the stream ends after the last declaration.
    Applet b;
    b.sections = {Version(8, 0), DeclSection{{Decl{}}, std::nullopt}};
    b.sections.push_back(Raw(5));
    // Raw(5) writes its tag alone, so a last byte of 5 shows that no script or end mark was added
    // behind it.
    EXPECT_EQ(BuildApplet(b).bytes.back(), 5);
}

// Both magics are followed by four zero bytes and then the compressed data. The consumed count
// must equal the full length, so nothing may trail the stream.
TEST(VcApplet, PackStreamMagics) {
    for (const char* magic : {"VCPK", "PLPK"}) {
        std::string packed = PackStream(magic, "some data");
        EXPECT_EQ(packed.substr(0, 8), std::string(magic) + std::string(4, '\0'));
        size_t consumed = 0;
        EXPECT_EQ(applet_layout::Inflate(packed, 0, &consumed), "some data");
        EXPECT_EQ(consumed, packed.size());
    }
    // Empty data still makes a complete zlib stream.
    std::string empty = PackStream("VCPK", "");
    EXPECT_EQ(applet_layout::Inflate(empty, 0, nullptr), "");
}

}  // namespace
