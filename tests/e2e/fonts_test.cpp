// Fonts in a running player: an applet that declares a linked colour font
// starts, and the script measures with it; TrueType faces linked into the
// applet open by their names.
#include <gtest/gtest.h>

#include "support/amiga_font_writer.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/sfnt_writer.h"

using vctest::PlayerResult;
using vctest::PrintFirstResult;
using vctest::RunPlayerBinary;
using vctest::TempDir;

namespace {

// The applet with font 1 declared as linked data: a contents file whose
// entry points at the font file, which lies in the applet's data area.
vcapplet::BuildResult FontApplet(const std::string& script, const std::string& entry) {
    vcapplet::Applet applet = vctest::ScriptApplet(script);
    vcapplet::Decl font;
    font.type = 9;
    font.id = 1;
    font.name = "colour.font";
    font.data = vctest::WriteAmigaContents(0x0F00, {{entry, 4}});
    font.argA = 4;
    vcapplet::LinkedFile file;
    file.kind = vcapplet::LinkedFile::EXTERNAL;
    file.name = "glyphs";
    file.data = vctest::WriteAmigaFont(vctest::SmallColorFont());
    applet.sections.insert(applet.sections.end() - 1, vcapplet::LinkedFileSection{{file}, 0, std::nullopt});
    applet.sections.insert(applet.sections.end() - 1, vcapplet::DeclSection{{font}, std::nullopt});
    return vcapplet::BuildApplet(applet);
}

TEST(Fonts, DeclaredLinkedColourFont) {
    TempDir dir;
    std::string body = ".function main vararg source=\"main.vcs\"\n.line 1\n";
    body += vctest::CallLine("usefont", {"1"});
    body += PrintFirstResult("textwidth", {"\"AB\""});
    body += PrintFirstResult("textheight", {"\"AB\""});
    body += "    RETURN R0 1\n.end\n";
    // The entry names the font file by its place in the applet: build once
    // to learn it, then again with the entry filled in (same sizes).
    const std::string placeholder(40, 'x');
    vcapplet::BuildResult first = FontApplet(body, placeholder);
    ASSERT_EQ(first.linkedFiles.size(), 1u);
    std::string entry = "::linkedfont" + std::to_string(first.linkedFiles[0].offset) + ":" +
                        std::to_string(first.linkedFiles[0].size) + "*4";
    vcapplet::BuildResult applet = FontApplet(body, entry);
    ASSERT_EQ(applet.linkedFiles[0].offset, first.linkedFiles[0].offset);
    ASSERT_TRUE(vcapplet::WriteBytes(dir.file("a.vca"), applet.bytes));
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "8\n4\n");
}

// Two linked TrueType fonts: flags 2, and flags 6 with an extra block the
// player skips.
TEST(Fonts, LinkedTrueTypeFacesOpenByName) {
    TempDir dir;
    const std::string face = vctest::ReadFile(vctest::DejaVuFace("DejaVuSans.ttf"));
    vcapplet::LinkedFile plain, extra;
    plain.kind = extra.kind = vcapplet::LinkedFile::EXTERNAL;
    plain.name = "::font:Linked Plain";
    plain.data = std::string("\0\0\0\x02", 4) + face;
    extra.name = "::font:Linked Extra";
    extra.data = std::string("\0\0\0\x06\0\0\0\x05", 8) + "extra" + face;
    std::string body = ".function main vararg source=\"main.vcs\"\n.line 1\n";
    for (const char* name : {"\"Linked Plain\"", "\"Linked Extra\""}) {
        body += vctest::CallLine("setfont", {name, "20"});
        body += PrintFirstResult("textheight", {"\"x\""});
        body += PrintFirstResult("textwidth", {"\"Linked\""});
    }
    body += "    RETURN R0 1\n.end\n";
    vcapplet::Applet applet = vctest::ScriptApplet(body);
    applet.sections.insert(applet.sections.end() - 1, vcapplet::LinkedFileSection{{plain, extra}, 0, std::nullopt});
    ASSERT_TRUE(vcapplet::WriteBytes(dir.file("a.vca"), vcapplet::BuildApplet(applet).bytes));
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "20");
    EXPECT_EQ(lines[2], "20");
    EXPECT_GT(std::stoi(lines[1]), 40);
    EXPECT_EQ(lines[3], lines[1]) << "one face, one size";
}

// Sizes whose glyphs would take a gigabyte each to render open at once:
// the font's measures come from the outlines, and no glyph is rendered.
TEST(Fonts, HugeSizesOpenWithoutRenderingAGlyph) {
    TempDir dir;
    std::string body = ".line 1\n";
    for (const char* size : {"16000", "32768", "65535"}) {
        body += vctest::CallLine("setfont", {"\":::default_sans\"", size});
        body += PrintFirstResult("textheight", {"\"x\""});
    }
    vctest::WriteWindowlessApplet(dir.file("huge.vca"), vctest::MainScript(body));
    vctest::WriteWindowlessApplet(dir.file("hello.vca"), vctest::HelloScript());
    const PlayerResult quiet = RunPlayerBinary({"-QUIET", "hello.vca"}, dir.path());
    const PlayerResult r = RunPlayerBinary({"-QUIET", "huge.vca"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "16000\n32768\n65535\n");
    // A few megabytes beyond a run that opens no font.
    EXPECT_LT(r.maxRssKb - quiet.maxRssKb, 64 * 1024) << r.maxRssKb << " against " << quiet.maxRssKb;
}

}  // namespace
