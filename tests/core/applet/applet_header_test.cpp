#include "core/applet/applet_header.h"

#include <gtest/gtest.h>

#include <string>

#include "core/applet/applet.h"
#include "core/errors/error_state.h"
#include "support/paths.h"
#include "vcapplet/vcapplet.h"

// A namespace of the file's own keeps the builder's names out of the
// files that share its translation unit.
namespace applet_header_test {
using namespace vcapplet;

namespace {

// Explicit lengths keep the fourth byte, a zero, in the strings. A wrong magic leaves the file's
// path in the message buffer, and a file too short for the four bytes is a read error instead.
TEST(AppletHeader, MagicCheck) {
    vctest::TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        vcErrorCode expected;
    };
    const Case cases[] = {
        {"plain magic alone", std::string("VCA\0", 4), 0},
        {"packed magic", std::string("VCZ\0rest", 8), 0},
        {"nonzero fourth byte", "VCA!", ERR_NOAPPLET},
        {"VCB", std::string("VCB\0", 4), ERR_NOAPPLET},
        {"three bytes", "VCA", ERR_READ},
    };
    for (const Case& c : cases) {
        vctest::WriteFile(dir.file("a.vca"), c.bytes);
        ResetErrorState();
        EXPECT_EQ(CheckAppletMagic(dir.file("a.vca").c_str()), c.expected) << c.what;
        if (c.expected == ERR_NOAPPLET) {
            EXPECT_EQ(std::string(GetErrorState()->messageBuffer), dir.file("a.vca")) << c.what;
        }
    }
    EXPECT_EQ(CheckAppletMagic(dir.file("missing.vca").c_str()), ERR_FILEEXIST);
}

struct Header {
    vcErrorCode err;
    vcApplet applet{};
};

Header PreRead(const Applet& a) {
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("a.vca"), BuildApplet(a).bytes);
    Header h;
    h.err = ReadAppletHeader(dir.file("a.vca").c_str(), &h.applet);
    return h;
}

// The byte 0xFF at the start of the version text comes out as "$". Tag 35 switches the encoding
// for the texts behind it, so its place between description and identifier matters. The title
// after tag 2 must not replace the first.
TEST(AppletHeader, PreReadsTheHeaderTags) {
    for (bool packed : {false, true}) {
        Applet a;
        a.packed = packed;
        a.sections = {Version(8, 0), Text(11, "Title"), Text(12, "\xff" "VER: x 1.0"), Text(13, "copy"),
                      Text(14, "me"),  Raw(29),          Text(15, "caf\xe9"),          ByteSection{35, 1},
                      Text(34, "id\xc3\xa9"), Raw(2, std::string(4, '\0')), Text(11, "late"), Script("VCB")};
        Header h = PreRead(a);
        ASSERT_EQ(h.err, 0);
        EXPECT_STREQ(h.applet.title, "Title") << packed;
        EXPECT_STREQ(h.applet.versionString, "$VER: x 1.0");
        EXPECT_STREQ(h.applet.copyright, "copy");
        EXPECT_STREQ(h.applet.author, "me");
        EXPECT_STREQ(h.applet.description, "caf\xc3\xa9");  // ISO 8859-1 before tag 35
        EXPECT_STREQ(h.applet.identifier, "id\xc3\xa9");    // UTF-8 after it
    }
}

TEST(AppletHeader, StopsAtOtherTagsAndAtTheEnd) {
    struct Case {
        const char* what;
        std::vector<Section> sections;
        const char* title;
    };
    // Each row returns 0 with an empty title; even a text without its end is dropped quietly.
    const Case cases[] = {
        {"first tag outside the set", {Raw(3, "\1\0\1\0"), Text(11, "never")}, ""},
        {"no tags at all", {}, ""},
        {"unterminated title", {Raw(11, "abc")}, ""},
        {"version cut", {Raw(10, "\x08")}, ""},
    };
    for (const Case& c : cases) {
        Applet a;
        a.sections = c.sections;
        Header h = PreRead(a);
        EXPECT_EQ(h.err, 0) << c.what;
        EXPECT_STREQ(h.applet.title, c.title) << c.what;
    }
}

// Each byte 0xE9 grows to two in UTF-8, making 400 in all. A 128th character would need byte 256,
// so the cut falls at 254.
TEST(AppletHeader, LongLatin1StringsAreCutAtCharacters) {
    Applet a;
    a.sections = {Text(11, std::string(200, '\xe9')), Script("VCB")};
    Header h = PreRead(a);
    ASSERT_EQ(h.err, 0);
    // 127 two-byte characters fit into 255 bytes.
    EXPECT_EQ(std::string(h.applet.title).size(), 254u);
}

TEST(AppletHeader, DamagedPackedHeader) {
    vctest::TempDir dir;
    std::string packed = PackStream(std::string("VCZ\0", 4), std::string(5000, 'x'));
    // The flipped byte lies behind the 4-byte magic, so the file is still taken for a packed
    // applet and fails when unpacked.
    packed[12] = static_cast<char>(packed[12] ^ 0xFF);
    vctest::WriteFile(dir.file("a.vca"), packed.substr(0, 30));
    vcApplet applet{};
    EXPECT_EQ(ReadAppletHeader(dir.file("a.vca").c_str(), &applet), ERR_ZLIBDATA);
}

}  // namespace
}  // namespace applet_header_test
