/*
 * Checks how an applet body turns from bytes into records. A test describes an applet as a list of
 * sections, has it built and read through AppletReadFixture, then compares the applet record, the
 * startup record and the state behind GetAppletBodyState() with what was put in. The builder also
 * reports where it placed linked files and icons, so offsets are compared with the built bytes and
 * not with fixed numbers. Settings that steer the read, such as quiet or the run flags, have to be
 * in place before the read. Some results live outside the fixture's records, in the UTF-8 mode,
 * the player settings and the VM registry.
 */
#include "core/applet/applet_body.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/applet/applet_decls.h"
#include "core/applet/applet_fixture.h"
#include "core/applet/applet_input.h"
#include "core/applet/applet_registry.h"
#include "core/applet/display_decls.h"
#include "core/applet/include_map.h"
#include "core/applet/linked_files.h"
#include "core/streams/file_stream.h"
#include "core/streams/memory_file.h"
#include "core/vm/api.h"
#include "core/vm/state.h"

// A namespace of the file's own keeps the builder's names out of the
// files that share its translation unit.
namespace applet_body_test {
using namespace vcapplet;

namespace {

// Walks the declarations for the display with id 1 and gives null if there is none. The type is
// tested before the cast because sub is only a vcDisplayDesc for DECL_DISPLAY entries. The result
// points into the applet's own list.
const vcDisplayDesc* FirstDisplay(const vcApplet& applet) {
    for (const vcPreloadEntry* e = applet.preloadList; e; e = e->next) {
        if (e->type == DECL_DISPLAY && e->id == 1) return static_cast<const vcDisplayDesc*>(e->sub);
    }
    return nullptr;
}

// Counts declarations of every type, so a test can tell that a section added one entry and no
// more; an empty list gives 0.
int CountDecls(const vcApplet& applet) {
    int n = 0;
    for (const vcPreloadEntry* e = applet.preloadList; e; e = e->next) ++n;
    return n;
}

TEST(AppletBody, MinimalApplet) {
    AppletReadFixture f;
    // Progress is checked below, so quiet is cleared before the read, as in the other tests that
    // look at progressValue.
    f.startup.quiet = 0;
    ASSERT_EQ(f.Read(AppletOf(8, 0, {})), 0);
    EXPECT_EQ(f.startup.isApplet, 1u);
    ASSERT_NE(f.applet.scriptData, nullptr);
    // The string is made from pointer and size, so the check does not depend on a terminator
    // behind the script data.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f.applet.scriptData), f.applet.scriptSize), "VCB-chunk");
    EXPECT_EQ(f.applet.compiledMajor, 8);
    EXPECT_EQ(f.applet.compiledMinor, 0);
    EXPECT_EQ(f.applet.versionCheck, 1u);
    EXPECT_EQ(f.applet.preloadList, nullptr);
    EXPECT_EQ(f.applet.linkedFiles, nullptr);
    EXPECT_EQ(f.applet.includeMap, nullptr);
    // The value and the step add up to 100: one more step of 40 completes the load, which the
    // StepLoadProgress test goes on to do.
    EXPECT_EQ(GetAppletBodyState()->progressValue, 60);
    EXPECT_EQ(GetAppletBodyState()->progressStep, 40);
    EXPECT_EQ(GetUtf8Mode(), 1);
}

TEST(AppletBody, BadAppletsFailWithTheirCodes) {
    struct Case {
        const char* what;
        std::string bytes;
        vcErrorCode expected;
        const char* message;  // null: not checked
    };
    auto built = [](Applet a) { return BuildApplet(a).bytes; };
    // The length is given because the magic ends in a NUL, which a plain C string constructor
    // would drop.
    auto magic = std::string("VCA\0", 4);
    // The section list is replaced as a whole, which also removes the script that AppletOf
    // supplies; the data then ends where a further section is due.
    Applet noScript;
    noScript.sections = {Version(8, 0), DeclSection{{Decl{}}, std::nullopt}};
    // The script is the last section of AppletOf, so replacing back() swaps it for one that claims
    // 1000 bytes and holds 3. This fails with ERR_READ, while the counts and sizes below fail with
    // ERR_UNEXPECTEDEOF.
    Applet longScript = AppletOf(8, 0, {});
    longScript.sections.back() = ScriptSection{"VCB", 1000};
    Applet hugeCount = AppletOf(8, 0, {DeclSection{{}, 0xFFFFFFFFu}});
    // The one linked file holds a single byte but claims 0x7FFFFFF0, so its size has to be checked
    // against the data that is really there.
    Applet hugeLinked = AppletOf(8, 0, {LinkedFileSection{{{LinkedFile::STORED, "a.png", "x", std::nullopt, 0x7FFFFFF0u}}, 0, std::nullopt}});
    Applet hugeIncludes = AppletOf(8, 0, {IncludeSection{27, {}, 0xFFFFFFFFu}});
    // 0x40000000 entries of four bytes or more come to at least 2^32 bytes, a product that no
    // longer fits in 32 bits.
    Applet hugeLabels = AppletOf(8, 0, {LabelSection{{}, 0x40000000u}});
    // The file unpacks, but what is inside starts with VCB and not VCA. The error must then name
    // the file the user gave.
    Applet packedNoApplet = AppletOf(8, 0, {});
    packedNoApplet.magic = std::string("VCB\0", 4);
    packedNoApplet.packed = true;
    // Explicit lengths keep NULs inside the literals and decide what is cut: the length 6 for the
    // title covers the tag and five letters but not the terminator. Note the border between two
    // codes: the magic alone is ERR_NOAPPLET, the magic with one more tag byte is already
    // ERR_UNEXPECTEDEOF.
    const Case cases[] = {
        {"version 8.1", built(AppletOf(8, 1, {})), ERR_APPLETVERSION, "8.1"},
        {"version 9.0", built(AppletOf(9, 0, {})), ERR_APPLETVERSION, "9.0"},
        {"tag 36", built(AppletOf(8, 0, {Raw(36)})), ERR_UNKNOWNSEC, nullptr},
        {"tag 255", built(AppletOf(8, 0, {Raw(255)})), ERR_UNKNOWNSEC, nullptr},
        {"no script", built(noScript), ERR_UNEXPECTEDEOF, nullptr},
        {"magic only and a tag", magic + std::string(1, '\x0a'), ERR_UNEXPECTEDEOF, nullptr},
        {"script longer than the data", built(longScript), ERR_READ, nullptr},
        {"count beyond the data", built(hugeCount), ERR_UNEXPECTEDEOF, nullptr},
        {"linked data beyond the data", built(hugeLinked), ERR_UNEXPECTEDEOF, nullptr},
        {"include count beyond the data", built(hugeIncludes), ERR_UNEXPECTEDEOF, nullptr},
        {"label count beyond the data", built(hugeLabels), ERR_UNEXPECTEDEOF, nullptr},
        {"data area beyond the data", magic + std::string("\0\xff\xff\xff\xff", 5), ERR_UNEXPECTEDEOF, nullptr},
        {"no applet", std::string("VCB\0\x0a\x08\x00", 7), ERR_NOAPPLET, "test.vca"},
        {"magic alone", magic, ERR_NOAPPLET, "test.vca"},
        {"packed, no applet inside", built(packedNoApplet), ERR_NOAPPLET, "test.vca"},  // not the temporary file
        {"unterminated title", magic + std::string("\x0btitle", 6), ERR_UNEXPECTEDEOF, nullptr},
    };
    for (const Case& c : cases) {
        // Each case gets a fixture of its own, so the records filled by one broken applet are not
        // handed to the next.
        AppletReadFixture f;
        EXPECT_EQ(f.ReadBytes(c.bytes), c.expected) << c.what;
        if (c.message) {
            EXPECT_STREQ(f.Message(), c.message) << c.what;
        }
    }
}

TEST(AppletBody, MissingFile) {
    AppletReadFixture f;
    // The path goes into the startup record by hand, since no applet is built here. The message is
    // expected to be this whole path, unlike the bare "test.vca" of ERR_NOAPPLET.
    CopyStringBounded(f.startup.appletPath, sizeof f.startup.appletPath, f.dir.file("none.vca").c_str());
    EXPECT_EQ(ReadAppletBody(nullptr, &f.startup, &f.applet), ERR_FILEEXIST);
    EXPECT_STREQ(f.Message(), f.dir.file("none.vca").c_str());
}

TEST(AppletBody, DescriptorStringsAsStored) {
    AppletReadFixture f;
    std::string longTitle(400, 't');
    // A leading 0xFF byte in the version string comes back as "$". The description holds lone 0xE9
    // bytes, which are not valid UTF-8, and must come through byte for byte.
    ASSERT_EQ(f.Read(AppletOf(8, 0, {Text(11, longTitle), Text(12, "\xff" "VER: 1.0"), Text(13, "(c) me"),
                                    Text(14, "author"), Text(15, "\xe9t\xe9"), Text(34, "com.example")})),
              0);
    // 400 characters go in and 255 come out: an overlong title is cut, not refused.
    EXPECT_EQ(std::string(f.applet.title), std::string(255, 't'));
    EXPECT_STREQ(f.applet.versionString, "$VER: 1.0");
    EXPECT_STREQ(f.applet.copyright, "(c) me");
    EXPECT_STREQ(f.applet.author, "author");
    EXPECT_STREQ(f.applet.description, "\xe9t\xe9");
    EXPECT_STREQ(f.applet.identifier, "com.example");
}

TEST(AppletBody, DisplayTagsMakeTheFirstDisplay) {
    {
        AppletReadFixture f;
        // The order matters: the size tag comes first and makes the display with the default
        // title, and the title behind it no longer changes that. In the second applet the title
        // leads and is kept.
        ASSERT_EQ(f.Read(AppletOf(8, 0, {SizeSection{3, 320, 200}, ShortStringSection{"late"}})), 0);
        const vcDisplayDesc* d = FirstDisplay(f.applet);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->title, "Vellacort");
        EXPECT_EQ(d->width, 320);
        EXPECT_EQ(d->height, 200);
        EXPECT_EQ(d->flags, DISPF_ACTIVE);
        // The size and the title share one display; a second entry would mean that each tag had
        // made its own.
        EXPECT_EQ(CountDecls(f.applet), 1);
    }
    AppletReadFixture f;
    f.startup.quiet = 0;
    ASSERT_EQ(f.Read(AppletOf(8, 0,
                              {ShortStringSection{"My game"}, WordSection{5, 0x123456}, PositionSection{10, -20},
                               ByteSection{18, 1}, ByteSection{19, 1}, ByteSection{20, 0}, ByteSection{24, 1},
                               ByteSection{25, 1}, ByteSection{30, 1}, ScaleSection{1, 800, 600, 1}})),
              0);
    const vcDisplayDesc* d = FirstDisplay(f.applet);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->title, "My game");
    EXPECT_EQ(d->color, 0x123456u);
    EXPECT_EQ(d->x, 10);
    EXPECT_EQ(d->y, -20);
    // The whole flag word is compared, so a flag too many fails as well as one too few. Starting
    // from uint32_t keeps the combined value unsigned like the other side.
    EXPECT_EQ(d->flags, uint32_t{DISPF_ACTIVE} | DISPF_BORDERLESS | DISPF_FIXED | DISPF_HIDEPOINTER | DISPF_NOMODESWITCH |
                            DISPF_NOHIDE | DISPF_LAYERSCALE | DISPF_SMOOTHSCALE);
    EXPECT_EQ(d->scaleWidth, 800);
    EXPECT_EQ(d->scaleHeight, 600);
    // 20 + 26.67 gives about 46.67, a share of a third where the empty applet's 60 is 20 plus half
    // of 80. Writing 80.0 avoids integer division, which would give 46, and the comparison is
    // exact.
    EXPECT_EQ(GetAppletBodyState()->progressValue, 20 + 80.0 / 3);
}

TEST(AppletBody, ScreenOverridesAndLock) {
    AppletReadFixture f;
    Backfill fill;
    fill.kind = 2;
    fill.startColor = 0xFF0000;
    fill.endColor = 0x0000FF;
    ASSERT_EQ(f.Read(AppletOf(8, 0,
                              {Raw(7), ByteSection{16, 2}, BackfillSection{fill}, ByteSection{21, 1},
                               SizeSection{22, 1024, 768}, ByteSection{23, 24}, Raw(29)})),
              0);
    const vcScreenSettings& o = GetAppletBodyState()->firstDisplayOverrides;
    EXPECT_EQ(o.desktop, 1);
    EXPECT_EQ(o.mode, 2u);
    EXPECT_EQ(o.backfill.kind, 2u);
    EXPECT_EQ(o.backfill.startColor, 0xFF0000u);
    EXPECT_EQ(o.backfill.endColor, 0x0000FFu);
    EXPECT_EQ(o.backfill.hideTitleBar, 1u);
    EXPECT_EQ(o.screenWidth, 1024);
    EXPECT_EQ(o.screenHeight, 768);
    EXPECT_EQ(o.screenDepth, 24);
    EXPECT_EQ(f.startup.lockDisplayOptions, 1u);
    // These tags change only the overrides and the lock; none of them may create a display
    // declaration.
    EXPECT_EQ(f.applet.preloadList, nullptr);
}

TEST(AppletBody, BackfillPictureByVersion) {
    struct Case {
        int major, minor;
        uint32_t scalePicture, smoothScale;
    };
    // The fill asks for both scaling options in each case, and the applet's version decides which
    // arrive: none in 3.1, scalePicture in 3.2, both in 6.0.
    const Case cases[] = {{3, 1, 0, 0}, {3, 2, 1, 0}, {6, 0, 1, 1}};
    for (const Case& c : cases) {
        AppletReadFixture f;
        Backfill fill;
        fill.kind = 4;
        fill.brush = 7;
        fill.pictureX = 5;
        fill.pictureY = 6;
        fill.scalePicture = 1;
        fill.smoothScale = 1;
        // The title behind the fill shows that the reader took exactly the bytes this version
        // stores: one too many or too few and the next tag would be read from the wrong place.
        ASSERT_EQ(f.Read(AppletOf(c.major, c.minor, {BackfillSection{fill}, Text(11, "after")})), 0) << c.major;
        const vcBackfillOptions& b = GetAppletBodyState()->firstDisplayOverrides.backfill;
        EXPECT_EQ(b.brush, 7);
        EXPECT_EQ(b.pictureX, 5);
        EXPECT_EQ(b.pictureY, 6);
        EXPECT_EQ(b.scalePicture, c.scalePicture) << c.major << "." << c.minor;
        EXPECT_EQ(b.smoothScale, c.smoothScale) << c.major << "." << c.minor;
        EXPECT_STREQ(f.applet.title, "after");
    }
}

// The stored flags replace the player's, except that a soft timer asked for beforehand survives:
// stored 0x8 with APPLETRUN_SOFTTIMER set gives 0x9. With nothing set beforehand, the stored value
// arrives as it is.
TEST(AppletBody, RunFlagsKeepTheCommandLineSoftTimer) {
    struct Case {
        int major;
        uint32_t stored, commandLine, expected;
    };
    const Case cases[] = {{8, 0x8, APPLETRUN_SOFTTIMER, 0x9}, {5, 0x4, 0, 0x4}, {8, 0x1, 0, 0x1}};
    for (const Case& c : cases) {
        AppletReadFixture f;
        // The command line's choice has to be in the settings before the read, because the read is
        // what merges the applet's flags into them.
        PlayerSettings()->appletRunFlags = c.commandLine;
        ASSERT_EQ(f.Read(AppletOf(c.major, 0, {RunFlagsSection{c.stored, 1, 2, 3}, Text(11, "after")})), 0);
        EXPECT_EQ(PlayerSettings()->appletRunFlags, c.expected);
        EXPECT_STREQ(f.applet.title, "after");
    }
}

TEST(AppletBody, OldAppletsSwitchToLatin1) {
    struct Case {
        int major;
        std::vector<Section> sections;
        int utf8;
    };
    Case cases[] = {
        {6, {}, 0},  // 6.9
        {7, {}, 1},  // 7.9
        {8, {ByteSection{35, 0}}, 0},
        {8, {ByteSection{35, 1}}, 1},
    };
    for (Case& c : cases) {
        AppletReadFixture f;
        // The old majors use minor 9 to show that the minor does not matter on either side of the
        // change between 6 and 7. Major 8 has to stay at 8.0, as 8.1 is refused as too new.
        ASSERT_EQ(f.Read(AppletOf(c.major, c.major < 8 ? 9 : 0, c.sections)), 0);
        EXPECT_EQ(GetUtf8Mode(), c.utf8) << c.major;
    }
}

TEST(AppletBody, VersionChecksFollowTheApplet) {
    AppletReadFixture f;
    SetVersionCheckApplet(&f.applet);
    // A version alone does not switch the check on: until the read sets versionCheck, even a
    // demand for 99.0 passes.
    f.applet.compiledMajor = 7;
    f.applet.compiledMinor = 5;
    EXPECT_EQ(CheckAppletVersion(99, 0), 1);  // before the body is read
    ASSERT_EQ(f.Read(AppletOf(7, 5, {})), 0);
    struct Case {
        int major, minor, expected;
        const char* message;
    };
    // The major counts before the minor. Against 7.5, 8.0 fails although its minor is smaller, and
    // an equal version passes. A failed check leaves the demanded version as its message.
    const Case cases[] = {{6, 0, 1, ""}, {7, 5, 1, ""}, {7, 6, 0, "7.6"}, {8, 0, 0, "8.0"}};
    for (const Case& c : cases) {
        // Clears any message from the case before, so that an empty one proves that this check
        // raised nothing.
        ResetErrorState();
        EXPECT_EQ(CheckAppletVersion(c.major, c.minor), c.expected);
        EXPECT_STREQ(f.Message(), c.message);
    }
}

TEST(AppletBody, IncludeMapsTranslateLines) {
    AppletReadFixture f;
    IncludeSection plain{8, {{1, 56, 0, "main.vcs", ""}, {228, 229, 55, "main.vcs", ""}}, std::nullopt};
    IncludeSection named{27, {{57, 227, 0, "inc.vcs", "inc.chunk"}}, std::nullopt};
    IncludeSection scrambled{33, {{1, 10, 4, "secret.vcs", "hidden"}}, std::nullopt};
    ASSERT_EQ(f.Read(AppletOf(8, 0, {plain, named, scrambled})), 0);
    struct Case {
        const char* chunk;
        int32_t line, expected;
        const char* file;
    };
    // A copy of the path that outlives the table, whose entries only hold pointers into it.
    std::string appletChunk = f.startup.appletPath;
    const Case cases[] = {
        {appletChunk.c_str(), 56, 56, "main.vcs"}, {appletChunk.c_str(), 228, 56, "main.vcs"},
        {appletChunk.c_str(), 229, 57, "main.vcs"}, {appletChunk.c_str(), 100, -1, nullptr},
        {"inc.chunk", 57, 1, "inc.vcs"},           {"hidden", 3, 7, "secret.vcs"},
        {"?", 3, -1, nullptr},
    };
    for (const Case& c : cases) {
        const char* file = nullptr;
        EXPECT_EQ(MapIncludeLine(&f.applet, c.chunk, c.line, &file), c.expected) << c.chunk << ":" << c.line;
        if (c.file) {
            EXPECT_STREQ(file, c.file);
        }
    }
}

TEST(AppletBody, ScrambledNamesAreComplemented) {
    AppletReadFixture f;
    // 0x9E is the complement of "a".
    std::string payload = std::string("\0\0\0\1\0\0\0\1\0\0\0\2\0\0\0\0", 16) + "\x9e\xff\x9e\x9e\xff";
    // The payload is written by hand, so that a mistake shared by the builder's scrambling and the
    // reader cannot cancel out. Four big-endian numbers stand plain in front, 1, 1, 2 and 0; only
    // the names are complemented, including their terminators, which is why each name ends in
    // 0xFF.
    ASSERT_EQ(f.Read(AppletOf(8, 0, {Raw(33, payload)})), 0);
    ASSERT_NE(f.applet.includeMap, nullptr);
    EXPECT_STREQ(f.applet.includeMap->fileName, "a");
    EXPECT_STREQ(f.applet.includeMap->chunkName, "aa");
}

TEST(AppletBody, LinkedFilesAndTheirNames) {
    AppletReadFixture f;
    // One file of each kind plus a second stored one. The two font-like entries differ on purpose:
    // one is named with the ::font: prefix, the other is a plain file that happens to hold a font.
    LinkedFileSection files{{{LinkedFile::STORED, "gfx/Title.PNG", "png-bytes", std::nullopt, std::nullopt},
                             {LinkedFile::EMPTY, "gone.txt", "", std::nullopt, std::nullopt},
                             {LinkedFile::EXTERNAL, "::font:Topaz", "font-bytes", std::nullopt, std::nullopt},
                             {LinkedFile::STORED, "font.ttf", "ttf", std::nullopt, std::nullopt}},
                            0, std::nullopt};
    ASSERT_EQ(f.Read(AppletOf(8, 0, {files})), 0);
    const vcLinkedFile* first = f.applet.linkedFiles;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    ASSERT_NE(first->next->next, nullptr);
    EXPECT_EQ(first->next->next->next, nullptr);  // the empty entry is dropped
    EXPECT_EQ(first->dataOffset, f.built.linkedFiles[0].offset);
    EXPECT_EQ(first->dataSize, 9);
    // The builder's placements still count the dropped entry, so the second file in the list is
    // number 2 there and not number 1.
    EXPECT_EQ(first->next->dataOffset, f.built.linkedFiles[2].offset);
    EXPECT_EQ(first->next->dataSize, 10);
    EXPECT_STREQ(first->containerPath, f.startup.appletPath);

    std::string container = f.startup.appletPath;
    // Builds the name the resolver should return: offset, size, the name as stored and the
    // container's path. A name without the ::font: prefix appears in its original spelling,
    // whatever the caller typed.
    auto chunk = [&](uint32_t offset, uint32_t size, const std::string& name) {
        return ":::chunk" + std::to_string(offset) + ":" + std::to_string(size) + "*" + name + "?" + container;
    };
    struct Case {
        const char* name;
        int fontFlag;
        std::string expected;  // empty: passes unchanged
        int fontResult;
    };
    // Case and slash direction are ignored, but a partial name finds nothing. The ::font: entry
    // answers only when the font flag is set, with or without ".font", and then reports 1; a plain
    // file found with the flag set reports 0.
    const Case cases[] = {
        {"GFX\\title.png", 0, chunk(f.built.linkedFiles[0].offset, 9, "gfx/Title.PNG"), 0},
        {"gfx/title.png", 0, chunk(f.built.linkedFiles[0].offset, 9, "gfx/Title.PNG"), 0},
        {"gfx/title.pn", 0, "", 0},
        {"gone.txt", 0, "", 0},
        {"::font:Topaz", 0, "", 0},
        {"topaz.font", 1, chunk(f.built.linkedFiles[2].offset, 10, "Topaz"), 1},
        {"TOPAZ", 1, chunk(f.built.linkedFiles[2].offset, 10, "Topaz"), 1},
        {"font.ttf", 1, chunk(f.built.linkedFiles[3].offset, 3, "font.ttf"), 0},
        {"other.font", 1, "", 0},
    };
    for (const Case& c : cases) {
        // Starting from -1, which no case expects, shows that the resolver writes the result even
        // when it finds nothing.
        int fontResult = -1;
        const char* got = ResolveLinkedFileNameIn(&f.applet, &f.startup, c.name, c.fontFlag, &fontResult);
        if (c.expected.empty()) {
            // This compares pointers, not text: an unmatched name must come back as the caller's
            // own pointer.
            EXPECT_EQ(got, c.name) << c.name;
        } else {
            EXPECT_EQ(std::string(got), c.expected) << c.name;
        }
        EXPECT_EQ(fontResult, c.fontResult) << c.name;
    }
    // The chunk name reads the linked data back.
    EXPECT_EQ(ReadAll(ResolveLinkedFileNameIn(&f.applet, &f.startup, "gfx/title.png", 0, nullptr)), "png-bytes");
}

TEST(AppletBody, NoLinkedFilesPassesTheSamePointer) {
    vcApplet applet{};
    vcStartup startup{};
    const char* name = "file.png";
    // With no linked files the very same pointer returns, and null is accepted when the caller
    // does not want the font result.
    EXPECT_EQ(ResolveLinkedFileNameIn(&applet, &startup, name, 0, nullptr), name);
}

// Turns the null of an unused slot into an empty string, since a std::string must not be built
// from null.
std::string IconName(const vcAppIconSlot& slot) { return slot.linkedName ? slot.linkedName : ""; }

TEST(AppletBody, PackedAppletWithIcons) {
    AppletReadFixture f;
    Applet a = AppletOf(8, 0, {Text(11, "Packed"), LinkedFileSection{{{LinkedFile::STORED, "a.txt", "hello",
                                                                        std::nullopt, std::nullopt}},
                                                                      0, std::nullopt}});
    a.packed = true;
    // Three of the four icons find a slot: 20 x 20 is no known size and is dropped, and the flags
    // on the 32 x 32 one send it to slot 12 and mark it standard.
    a.icons = {{16, 16, 0, "icon16"}, {20, 20, 0, "odd"}, {32, 32, 1 | 2, "icon32s"}, {48, 48, 0, "icon48"}};
    // Kept before the read, because reading a packed applet points startup.appletPath at the
    // unpacked file. The icons are still named with this first path.
    std::string original = f.path;
    ASSERT_EQ(f.Read(a), 0);
    EXPECT_STREQ(f.applet.title, "Packed");
    EXPECT_NE(std::string(f.startup.appletPath), original);  // the unpacked temporary file
    // The unpacked file starts with the applet itself, so nothing has to be skipped in front of
    // it.
    EXPECT_EQ(f.startup.linkedDataOffset, 0);
    // The unpacked file must be entered in the list of temporary files under the same path that
    // the startup record now holds.
    ASSERT_NE(GetTempFileState()->tempFileList, nullptr);
    EXPECT_STREQ(GetTempFileState()->tempFileList->name, f.startup.appletPath);

    const vcAppIconSlot* slots = GetAppletBodyState()->appIconTable;
    auto chunk = [&](const Placement& p, const char* size) {
        return ":::chunk" + std::to_string(p.offset) + ":" + std::to_string(p.size) + "*" + size + "?" + original;
    };
    EXPECT_STREQ(slots[0].name, "ic16x16");
    EXPECT_EQ(IconName(slots[0]), chunk(f.built.icons[0], "16x16"));
    EXPECT_EQ(IconName(slots[2]), "");  // a selected icon goes to the "s" slots
    EXPECT_STREQ(slots[12].name, "ic32x32s");
    EXPECT_EQ(IconName(slots[12]), chunk(f.built.icons[2], "32x32"));
    EXPECT_EQ(slots[12].standard, 1u);
    EXPECT_EQ(IconName(slots[3]), chunk(f.built.icons[3], "48x48"));
    int named = 0;
    for (int i = 0; i < APPICON_SLOT_COUNT; ++i) named += slots[i].linkedName != nullptr;
    EXPECT_EQ(named, 3);

    // The icon data reads back through its name; the linked file through the
    // unpacked file.
    EXPECT_EQ(ReadAll(slots[3].linkedName), "icon48");
    EXPECT_EQ(ReadAll(ResolveLinkedFileNameIn(&f.applet, &f.startup, "A.TXT", 0, nullptr)), "hello");
}

TEST(AppletBody, PlainAppletIconBlock) {
    struct Case {
        const char* what;
        size_t filler;
        std::string trailer;
        bool icons;
        int named;
    };
    // Icons may follow the script directly or after filler bytes. Filler that leads only to a
    // trailer, or no data at all, is a successful read with no icons.
    const Case cases[] = {
        {"filler then icons", 7, "", true, 1},
        {"icons at once", 0, "", true, 1},
        {"zeros then EOF", 5, "EOF", false, 0},
        {"nothing behind the script", 0, "", false, 0},
    };
    for (const Case& c : cases) {
        AppletReadFixture f;
        Applet a = AppletOf(8, 0, {});
        a.iconFiller = c.filler;
        a.trailer = c.trailer;
        if (c.icons) a.icons = {{24, 24, 0, "icon24"}};
        ASSERT_EQ(f.Read(a), 0) << c.what;
        int named = 0;
        for (const vcAppIconSlot& slot : GetAppletBodyState()->appIconTable) named += slot.linkedName != nullptr;
        EXPECT_EQ(named, c.named) << c.what;
        if (c.icons) {
            // The size 6 is the length of "icon24". An unpacked applet is its own container, so
            // the name ends in the path of the file that was read.
            std::string expected = ":::chunk" + std::to_string(f.built.icons[0].offset) + ":6*24x24?" + f.path;
            EXPECT_EQ(IconName(GetAppletBodyState()->appIconTable[1]), expected) << c.what;
        }
    }
}

TEST(AppletBody, CutIconBlockEndsQuietly) {
    AppletReadFixture f;
    Applet a = AppletOf(8, 0, {});
    a.icons = {{16, 16, 0, std::string(100, 'x')}};
    // Built once in full only to learn its length. Cutting 50 bytes off the end then falls inside
    // the 100 bytes of icon data.
    vcapplet::BuildResult full = BuildApplet(a);
    a.cutAt = full.bytes.size() - 50;
    // Unlike a linked file that is too short, a cut icon does not fail the applet; its slot merely
    // stays without a name.
    ASSERT_EQ(f.Read(a), 0);
    EXPECT_EQ(GetAppletBodyState()->appIconTable[0].linkedName, nullptr);
}

TEST(AppletBody, LabelsAndConstantsGoToTheRegistry) {
    AppletReadFixture f;
    vcState* L = OpenVM();
    ASSERT_NE(L, nullptr);
    // The records are published before the read and looked up again at the end, to show that they
    // are still the ones the VM knows.
    PublishAppletRecords(L, &f.applet, &f.startup);
    ConstantSection constants{{{"MAXVALUE", 0, 12.5, ""}, {"Greeting", 1, 0, "hello"}}};
    // The label sections stand on either side of the constants. The later one replaces the earlier
    // table and does not add to it, so "first" is gone afterwards.
    ASSERT_EQ(f.Read(AppletOf(8, 0, {LabelSection{{{"first", 1}}, std::nullopt}, constants,
                                    LabelSection{{{"main", 12}, {"Other", -1}}, std::nullopt}}),
                     L),
              0);
    // Leaves just the field on the stack: the table is fetched, the field is read through it, and
    // the table is then removed from beneath. Each call therefore adds one value, which
    // SetStackTop clears later.
    auto registryField = [&](const char* table, const char* key) {
        PushString(L, table);
        GetTableRaw(L, VM_REGISTRYINDEX);
        EXPECT_EQ(GetValueType(L, -1), VMT_TABLE) << table;
        PushString(L, key);
        GetTableRaw(L, -2);
        RemoveValue(L, -2);
    };
    registryField("labels", "main");
    EXPECT_EQ(GetNumber(L, -1), 12);
    registryField("labels", "Other");
    EXPECT_EQ(GetNumber(L, -1), -1);
    registryField("labels", "first");  // only the second table remains
    EXPECT_EQ(GetValueType(L, -1), VMT_NIL);
    // Constants are found under lower-case names, whereas the label "Other" above keeps its
    // capital.
    registryField("userconstants", "maxvalue");
    EXPECT_EQ(GetNumber(L, -1), 12.5);
    registryField("userconstants", "greeting");
    EXPECT_STREQ(GetString(L, -1), "hello");
    SetStackTop(L, 0);
    PushString(L, "script");
    GetTableRaw(L, VM_REGISTRYINDEX);
    EXPECT_STREQ(GetString(L, -1), ":none:");
    SetStackTop(L, 0);
    EXPECT_EQ(GetAppletDescriptor(L), &f.applet);
    EXPECT_EQ(GetCommandLineRecord(L), &f.startup);
    CloseVM(L);
}

TEST(AppletBody, DataAreaOfLengthZero) {
    AppletReadFixture f;
    // An empty data area must be stepped over without losing the tag behind it.
    ASSERT_EQ(f.Read(AppletOf(8, 0, {DataAreaSection{""}, Text(11, "t")})), 0);
    EXPECT_STREQ(f.applet.title, "t");
}

TEST(AppletBody, SectionsFromAMemoryStream) {
    AppletReadFixture f;
    std::string bytes = BuildApplet(AppletOf(8, 0, {Text(11, "memory"), DeclSection{{Decl{}}, std::nullopt}})).bytes;
    vcMemoryFileSpec spec;
    MakeMemoryFileName(&spec, bytes.data(), bytes.size());
    // The stream has no file behind it: the filled-in spec is itself passed where a file name is
    // expected.
    vcFileStream* s = OpenFileStreamNative(reinterpret_cast<const char*>(&spec), FILESTREAM_READ, nullptr);
    ASSERT_NE(s, nullptr);
    // ReadAppletSections starts at the first section, so the four bytes of the magic are skipped
    // here, and InitAppletInput is told the same position.
    ASSERT_GE(SeekFileStream(s, 4, SEEKMODE_BEGINNING), 0);
    vcAppletInput in;
    InitAppletInput(&in, s, 4, static_cast<int64_t>(bytes.size()), 0, "memory.vca");
    EXPECT_EQ(ReadAppletSections(nullptr, &in, &f.startup, &f.applet, nullptr), 0);
    CloseFileStream(s);
    EXPECT_STREQ(f.applet.title, "memory");
    EXPECT_EQ(CountDecls(f.applet), 1);
    EXPECT_EQ(f.applet.scriptSize, 9u);
}

TEST(AppletBody, AppletBehindTheProgram) {
    AppletReadFixture f;
    Decl d;
    d.type = DECL_FILE;
    d.name = "decl.txt";
    Applet a = AppletOf(8, 0, {DeclSection{{d}, std::nullopt},
                               LinkedFileSection{{{LinkedFile::STORED, "in.txt", "inside", std::nullopt, std::nullopt}},
                                                 0, std::nullopt}});
    // The literal is split after \x7f because E and F are hexadecimal digits and would otherwise
    // be read as part of the escape.
    std::string prefix = "\x7f" "ELF program image and its plugins";
    // ReadBytes is handed finished bytes, so the build result is stored by hand for the placement
    // checks below.
    f.built = BuildApplet(a);
    f.startup.linkedDataOffset = static_cast<int64_t>(prefix.size());
    f.startup.quiet = 0;
    ASSERT_EQ(f.ReadBytes(prefix + f.built.bytes), 0);
    ASSERT_NE(f.applet.preloadList, nullptr);
    EXPECT_STREQ(f.applet.preloadList->name, "decl.txt");
    ASSERT_NE(f.applet.linkedFiles, nullptr);
    // The offset counts from the start of the applet, not of the file, so the prefix is not in it.
    // Reading the file back on the next line shows that it is added when the data is fetched.
    EXPECT_EQ(f.applet.linkedFiles->dataOffset, f.built.linkedFiles[0].offset);
    EXPECT_EQ(ReadAll(ResolveLinkedFileNameIn(&f.applet, &f.startup, "in.txt", 0, nullptr)), "inside");
    // An applet carried by the program reports no progress of its own.
    EXPECT_EQ(GetAppletBodyState()->linkedApplet, 1u);
    EXPECT_EQ(GetAppletBodyState()->progressValue, 0);
}

TEST(AppletBody, ChangesIntoTheAppletDirectory) {
    AppletReadFixture f;
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    PlayerSettings()->noChdir = 0;
    // The error is kept and checked only after the old directory is restored. A failing ASSERT
    // returns at once and would leave the later tests running in this fixture's directory.
    vcErrorCode err = f.Read(AppletOf(8, 0, {}));
    char during[4096];
    char* got = getcwd(during, sizeof during);
    ASSERT_EQ(chdir(before), 0);
    ASSERT_EQ(err, 0);
    ASSERT_NE(got, nullptr);
    char expected[4096];
    // getcwd reports a path without symbolic links, so the fixture's path has to be resolved in
    // the same way before the two are compared.
    ASSERT_NE(realpath(f.dir.path().c_str(), expected), nullptr);
    EXPECT_STREQ(during, expected);
    ASSERT_NE(GetAppletBodyState()->startDirectory, nullptr);
    EXPECT_STREQ(GetAppletBodyState()->startDirectory, before);
}

TEST(AppletBody, StepLoadProgress) {
    AppletReadFixture f;
    f.startup.quiet = 0;
    ASSERT_EQ(f.Read(AppletOf(8, 0, {})), 0);
    // The read left 60 with a step of 40, so a single step reaches 100.
    EXPECT_EQ(StepLoadProgress(), 0);
    EXPECT_EQ(GetAppletBodyState()->progressValue, 100);
    // For an applet carried by the program, a step still reports success but must leave the value
    // where it is.
    GetAppletBodyState()->linkedApplet = 1;
    EXPECT_EQ(StepLoadProgress(), 0);
    EXPECT_EQ(GetAppletBodyState()->progressValue, 100);
}

}  // namespace
}  // namespace applet_body_test
