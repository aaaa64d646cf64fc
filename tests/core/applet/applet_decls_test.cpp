/*
 * Checks how the declaration sections of an applet turn into the linked preload list and the
 * sub-records that hang on its entries. A test fills builder declarations, has them written as an
 * applet of a chosen version and read back, then walks the resulting list. Several tests repeat
 * one declaration under different versions, because later versions store more fields and a reader
 * that took too many or too few bytes would misread the title behind the section. Others feed bad
 * offsets, cut data or deep nesting and expect an error code. The last test converts a menu into
 * VM tables.
 */
#include "core/applet/applet_decls.h"

#include <gtest/gtest.h>

#include <string>

#include "core/applet/applet_body.h"
#include "core/applet/applet_fixture.h"
#include "core/vm/api.h"
#include "core/vm/state.h"

// A namespace of the file's own keeps the builder's names out of the
// files that share its translation unit.
namespace applet_decls_test {
using namespace vcapplet;

namespace {

// Reads one declaration section at the given version; a title behind it
// shows that the reader stayed in step.
struct DeclRead : AppletReadFixture {
    // AppletOf puts the version in front of the section and a script behind the title. The version
    // decides which fields are read, so the same declarations can give different records under 5.2
    // and 5.3.
    vcErrorCode ReadDecls(int major, int minor, std::vector<Decl> decls) {
        return Read(AppletOf(major, minor, {DeclSection{std::move(decls), std::nullopt}, Text(11, "after")}));
    }
    // Walks from the head, so the index is the declaration's position in the section. An index
    // past the end gives null.
    const vcPreloadEntry* At(int index) const {
        const vcPreloadEntry* e = applet.preloadList;
        while (e && index-- > 0) e = e->next;
        return e;
    }
    // The cast is unchecked: T has to be the record that belongs to the declaration's type, such
    // as vcImageDecl for DECL_BRUSH. Null means either that there is no such entry or that the
    // entry has no sub-record; a test that must tell the two apart looks at At(index) as well.
    template <typename T>
    const T* Sub(int index) const {
        const vcPreloadEntry* e = At(index);
        return e ? static_cast<const T*>(e->sub) : nullptr;
    }
};

// Fields other than type and id keep the builder's defaults, so each test sets just the values it
// checks.
Decl Of(uint8_t type, int32_t id = 1) {
    Decl d;
    d.type = type;
    d.id = id;
    return d;
}

// One declaration carries its own data and the other has only a name, which is what separates
// linked 1 from linked 0. The offsets are compared with those the builder noted while writing, so
// the test needs no knowledge of the file's layout.
TEST(AppletDecls, CommonFieldsNameAndLoader) {
    DeclRead f;
    Decl d = Of(DECL_SAMPLE, 42);
    d.name = "sounds/boom.wav";
    d.data = "RIFF....";
    d.argA = 7;
    d.argB = 9;
    d.line = 120;
    d.loader = "wav|default";
    d.adapter = "zip";
    Decl plain = Of(DECL_FILE, 3);
    plain.name = "x.txt";
    ASSERT_EQ(f.ReadDecls(6, 0, {d, plain}), 0);
    const vcPreloadEntry* e = f.At(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, DECL_SAMPLE);
    EXPECT_EQ(e->id, 42);
    EXPECT_STREQ(e->name, "sounds/boom.wav");
    EXPECT_EQ(e->nameOffset, f.built.declNames[0].offset);
    // The length counts the terminating zero: "sounds/boom.wav" has 15 characters, so 16 is
    // expected.
    EXPECT_EQ(e->nameLength, 16u);
    EXPECT_EQ(e->dataOffset, f.built.declData[0].offset);
    EXPECT_EQ(e->dataSize, 8u);
    EXPECT_EQ(e->linked, 1u);
    EXPECT_EQ(e->argA, 7);
    EXPECT_EQ(e->argB, 9u);
    EXPECT_EQ(e->line, 120);
    EXPECT_STREQ(e->loader, "wav|default");
    EXPECT_STREQ(e->adapter, "zip");
    // The entry points back at the applet's own path, since the name and data offsets are
    // positions in that file.
    EXPECT_STREQ(e->containerPath, f.startup.appletPath);
    EXPECT_EQ(e->quietLoad, 0u);
    ASSERT_NE(f.At(1), nullptr);
    EXPECT_EQ(f.At(1)->linked, 0u);
    EXPECT_STREQ(f.At(1)->name, "x.txt");
    EXPECT_STREQ(f.applet.title, "after");

    // Before 6.0 there are no loader and adapter texts.
    DeclRead old;
    // The same declaration still has both texts set, so the empty loader comes from the version
    // alone. It has to be an empty string and not null, and the title shows that nothing was taken
    // for the absent texts.
    ASSERT_EQ(old.ReadDecls(5, 9, {d}), 0);
    EXPECT_STREQ(old.At(0)->loader, "");
    EXPECT_STREQ(old.applet.title, "after");
}

// Here the name's offset and length are given by hand, to reach blocks the builder would not
// produce by itself. The good rows show that a name is usable with or without a stored zero; the
// bad ones must fail the whole read.
TEST(AppletDecls, NameBlocks) {
    struct Case {
        const char* what;
        std::string area;  // data area: the name block lies at its start
        uint32_t length;
        uint32_t offsetShift;
        vcErrorCode expected;
        const char* name;
    };
    // The explicit length 4 in the first row keeps the zero inside the std::string; without it the
    // string would end at "abc". In the last row the block would end at 12 + 0xFFFFFFF0 =
    // 0xFFFFFFFC, far past the end of this small file though still within 32 bits.
    const Case cases[] = {
        {"stored with its zero", std::string("abc\0", 4), 4, 0, 0, "abc"},
        {"stored without its zero", "abcd", 4, 0, 0, "abcd"},
        {"beyond the file", "abcd", 4, 0x10000000u, ERR_READ, nullptr},
        {"longer than the file", "abcd", 0xFFFFFFF0u, 0, ERR_READ, nullptr},
    };
    for (const Case& c : cases) {
        DeclRead f;
        // The data area follows the magic, tag 10 and its own 5-byte head.
        Decl d = Of(DECL_FILE);
        // The magic takes 4 bytes, tag 10 with its two version bytes 3, and the data area's head
        // 5, so the block starts at 4 + 3 + 5 = 12. Adding a section in front of the data area
        // would move it and break the good rows.
        d.nameOffset = 12 + c.offsetShift;
        d.nameLength = c.length;
        Applet a;
        a.sections = {Version(8, 0), DataAreaSection{c.area}, DeclSection{{d}, std::nullopt}, Script("VCB")};
        EXPECT_EQ(f.Read(a), c.expected) << c.what;
        if (c.name) {
            ASSERT_NE(f.At(0), nullptr) << c.what;
            EXPECT_STREQ(f.At(0)->name, c.name) << c.what;
        } else {
            // A failed read leaves no partial list behind, not even the entry whose name could not
            // be read.
            EXPECT_EQ(f.applet.preloadList, nullptr) << c.what;
        }
    }
}

TEST(AppletDecls, BrushByVersion) {
    struct Case {
        int major, minor;
        int32_t hardware, scaleWidth, display;
    };
    const Case cases[] = {{4, 9, 0, 0, 0}, {5, 2, 1, 0, 0}, {5, 3, 1, 100, 0}, {6, 0, 1, 100, 2}};
    for (const Case& c : cases) {
        DeclRead f;
        Decl d = Of(DECL_BRUSH);
        d.image = {};
        d.image.width = 10;
        d.image.height = 20;
        d.image.x = -1;
        d.image.y = 2;
        d.image.globalAlpha = 128;
        d.image.hardware = 1;
        d.image.scaleWidth = 100;
        d.image.scaleHeight = 50;
        d.image.smoothScale = 1;
        d.image.display = 2;
        // A second declaration follows the brush at once. If the brush took a wrong number of
        // bytes, its id would no longer read as 5, which places the fault more closely than the
        // title does.
        ASSERT_EQ(f.ReadDecls(c.major, c.minor, {d, Of(DECL_MUSIC, 5)}), 0) << c.major << "." << c.minor;
        const vcImageDecl* m = f.Sub<vcImageDecl>(0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->width, 10);
        EXPECT_EQ(m->height, 20);
        EXPECT_EQ(m->x, -1);
        EXPECT_EQ(m->globalAlpha, 128);
        EXPECT_EQ(m->hardware, c.hardware) << c.major << "." << c.minor;
        EXPECT_EQ(m->scaleWidth, c.scaleWidth) << c.major << "." << c.minor;
        EXPECT_EQ(m->display, c.display) << c.major << "." << c.minor;
        EXPECT_EQ(f.At(1)->id, 5);
        EXPECT_STREQ(f.applet.title, "after");
    }
}

TEST(AppletDecls, AnimAndSpriteByVersion) {
    struct Case {
        int major, minor;
        int32_t fromDisk, frames, deinterlace;
    };
    const Case cases[] = {{2, 9, 0, 0, 0}, {3, 0, 1, 0, 0}, {4, 0, 1, 0, 0}, {4, 1, 1, 8, 0}, {5, 3, 1, 8, 1}};
    for (const Case& c : cases) {
        DeclRead f;
        Decl anim = Of(DECL_ANIM);
        anim.image.fromDisk = 1;
        anim.image.frames = 8;
        anim.image.framesPerRow = 4;
        anim.image.skipLoopFrames = 1;
        anim.image.deinterlace = 1;
        Decl sprite = Of(DECL_SPRITE, 2);
        sprite.image.width = 32;
        sprite.image.frames = 3;
        sprite.image.y = -5;
        ASSERT_EQ(f.ReadDecls(c.major, c.minor, {anim, sprite}), 0) << c.major << "." << c.minor;
        const vcImageDecl* a = f.Sub<vcImageDecl>(0);
        EXPECT_EQ(a->fromDisk, c.fromDisk) << c.major << "." << c.minor;
        EXPECT_EQ(a->frames, c.frames) << c.major << "." << c.minor;
        EXPECT_EQ(a->deinterlace, c.deinterlace) << c.major << "." << c.minor;
        const vcImageDecl* s = f.Sub<vcImageDecl>(1);
        EXPECT_EQ(s->width, 32);
        EXPECT_EQ(s->frames, 3);
        EXPECT_EQ(s->y, -5);
        EXPECT_STREQ(f.applet.title, "after");
    }
}

// The rows step through the growth of the record: nothing of the fill at 4.6, a fill style with
// its colours at 4.7, gradient details with stops at 5.0, and the scale size at 5.3.
TEST(AppletDecls, BackgroundPictureByVersion) {
    struct Case {
        int major, minor;
        uint32_t fillStyle;
        uint32_t stops;
        int32_t scaleWidth;
    };
    const Case cases[] = {{4, 6, 0, 0, 0}, {4, 7, 2, 0, 0}, {5, 0, 2, 2, 0}, {5, 3, 2, 2, 320}};
    for (const Case& c : cases) {
        DeclRead f;
        Decl d = Of(DECL_BGPIC);
        d.bgpic.fillStyle = 2;
        d.bgpic.fillColor = 0xFF0000;
        d.bgpic.gradientEndColor = 0xFF;
        d.bgpic.gradientAngle = 45;
        d.bgpic.textureBrush = 3;
        d.bgpic.gradient.style = 3;
        // Gradient positions are stored as integers in millionths and come out as doubles: 1000000
        // becomes 1.0, and the second stop's 250000 becomes 0.25. These values are exact in
        // binary, so the test can compare them with EXPECT_EQ.
        d.bgpic.gradient.centerX = 1000000;
        d.bgpic.gradient.stops = {{0x111111, 0}, {0x222222, 250000}};
        d.bgpic.scaleWidth = 320;
        ASSERT_EQ(f.ReadDecls(c.major, c.minor, {d}), 0) << c.major << "." << c.minor;
        const vcBGPicDecl* p = f.Sub<vcBGPicDecl>(0);
        EXPECT_EQ(p->fillStyle, c.fillStyle);
        EXPECT_EQ(p->gradient.stopCount, c.stops);
        EXPECT_EQ(p->scaleWidth, c.scaleWidth);
        if (c.fillStyle) {
            EXPECT_EQ(p->fillColor, 0xFF0000u);
            // The declaration has one fill colour, and it has to show up twice, as fillColor and
            // as the start of the gradient.
            EXPECT_EQ(p->gradient.startColor, 0xFF0000u);
            EXPECT_EQ(p->gradient.endColor, 0xFFu);
            EXPECT_EQ(p->gradient.angle, 45);
            EXPECT_EQ(p->textureBrush, 3);
        }
        if (c.stops) {
            EXPECT_EQ(p->gradient.style, 3u);
            EXPECT_EQ(p->gradient.centerX, 1.0);
            // centerY is not set above, so this is the builder's default making the round trip.
            EXPECT_EQ(p->gradient.centerY, 0.5);
            EXPECT_EQ(p->gradient.stops[1].position, 0.25);
            EXPECT_EQ(p->gradient.stops[1].color, 0x222222u);
        } else {
            // Without stored gradient details the reader's own defaults stand, style 2 and balance
            // 0.5, although the declaration asked for style 3. That holds at 4.7 too, where a fill
            // is already present.
            EXPECT_EQ(p->gradient.style, 2u);
            EXPECT_EQ(p->gradient.balance, 0.5);
        }
        EXPECT_STREQ(f.applet.title, "after");
    }
}

// Puts a button in front of eleven types that need no extra fields here, with the type number
// reused as id. A type that took bytes of its own by mistake would shift those behind it.
TEST(AppletDecls, ButtonAndPlainTypes) {
    DeclRead f;
    Decl button = Of(DECL_BUTTON, 9);
    button.button[0] = 1;
    button.button[1] = -2;
    button.button[2] = 300;
    button.button[3] = 4;
    std::vector<Decl> decls = {button};
    for (uint8_t type : {3, 4, 6, 8, 9, 11, 14, 15, 17, 19, 200}) decls.push_back(Of(type, type));
    ASSERT_EQ(f.ReadDecls(8, 0, decls), 0);
    const vcButtonDecl* b = f.Sub<vcButtonDecl>(0);
    EXPECT_EQ(b->values[0], 1);
    EXPECT_EQ(b->values[1], -2);
    EXPECT_EQ(b->values[2], 300);
    // The button is entry 0 and the eleven types follow, so entry 11 is the last one, type 200. It
    // must be kept as an entry with no sub-record instead of failing the read.
    EXPECT_EQ(f.At(11)->type, 200u);
    EXPECT_EQ(f.At(11)->sub, nullptr);
    EXPECT_STREQ(f.applet.title, "after");
}

// Options belong to the format from 6.0 on. Null stands both for an older version and for a plugin
// without options, so a user of the list needs no separate test for the two.
TEST(AppletDecls, RequiredPluginOptions) {
    Decl d = Of(DECL_PLUGIN);
    d.options = {{"level", 0, 2.5, "", std::nullopt}, {"mode", 1, 0, "fast", 1u}};  // n too small: not trusted
    {
        DeclRead f;
        ASSERT_EQ(f.ReadDecls(5, 9, {d}), 0);
        EXPECT_EQ(f.At(0)->sub, nullptr);
        EXPECT_STREQ(f.applet.title, "after");
    }
    {
        DeclRead f;
        Decl none = Of(DECL_PLUGIN);
        ASSERT_EQ(f.ReadDecls(6, 0, {none}), 0);
        EXPECT_EQ(f.At(0)->sub, nullptr);
    }
    DeclRead f;
    ASSERT_EQ(f.ReadDecls(6, 0, {d}), 0);
    const vcPluginOption* o = f.Sub<vcPluginOption>(0);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->name, "level");
    // The option's second value selects what it holds: with 0 the number 2.5 counts and
    // stringValue stays null, with 1 the string does.
    EXPECT_EQ(o->stringValue, nullptr);
    EXPECT_EQ(o->number, 2.5);
    ASSERT_NE(o->next, nullptr);
    EXPECT_STREQ(o->next->name, "mode");
    // The length given for this option was 1, yet the whole of "fast" has to arrive, and the list
    // has to end cleanly after it.
    EXPECT_STREQ(o->next->stringValue, "fast");
    EXPECT_EQ(o->next->next, nullptr);
    EXPECT_STREQ(f.applet.title, "after");
}

// Chains three sources of two kinds: kind 3 names brushes by id, kind 44 describes image files.
// The order of the list has to be that of the declaration.
TEST(AppletDecls, IconSources) {
    DeclRead f;
    Decl d = Of(DECL_ICON);
    IconSource brushes;
    brushes.kind = 3;
    brushes.flags = 1;
    brushes.normalBrush = 4;
    brushes.selectedBrush = 5;
    IconSource oneFile;
    oneFile.kind = 44;
    // With flags 2 this source has a normal image alone, whereas the sources with flags 1 also
    // have a selected one. Reading a second image here would swallow the start of the next source.
    oneFile.flags = 2;
    oneFile.normalFile.name = "n.png";
    oneFile.normalFile.data = "NNN";
    oneFile.normalFile.loader = "png";
    IconSource twoFiles;
    twoFiles.kind = 44;
    twoFiles.flags = 1;
    twoFiles.normalFile.name = "normal.png";
    twoFiles.selectedFile.name = "selected.png";
    twoFiles.selectedFile.data = "SS";
    d.icons = {brushes, oneFile, twoFiles};
    ASSERT_EQ(f.ReadDecls(8, 0, {d}), 0);
    const vcIconSource* s = f.Sub<vcIconSource>(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, 3u);
    EXPECT_EQ(s->normalBrush, 4);
    EXPECT_EQ(s->selectedBrush, 5);
    s = s->next;
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->normalImage.name, "n.png");
    EXPECT_EQ(s->normalImage.linked, 1u);
    EXPECT_EQ(s->normalImage.dataSize, 3u);
    EXPECT_STREQ(s->normalImage.loader, "png");
    // An image that is not there is told by its null name, not by an empty string.
    EXPECT_EQ(s->selectedImage.name, nullptr);
    EXPECT_EQ(s->flags, 2u);
    s = s->next;
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->normalImage.name, "normal.png");
    // As with whole declarations, a file without data of its own is not linked, even when the
    // other image of the same source is.
    EXPECT_EQ(s->normalImage.linked, 0u);
    EXPECT_STREQ(s->selectedImage.name, "selected.png");
    EXPECT_EQ(s->selectedImage.dataSize, 2u);
    EXPECT_EQ(s->next, nullptr);
    EXPECT_STREQ(f.applet.title, "after");
}

// Siblings hang on next and the contents of a directory on children. The node type 1 stands for a
// file and 2 for a directory, which the reader turns into isDirectory 0 and 1.
TEST(AppletDecls, DirectoryTree) {
    DeclRead f;
    Decl d = Of(DECL_DIRECTORY);
    d.argA = 1;
    DirNode file{1, "readme.txt", std::string("hello"), 0, 0, {}};
    DirNode inner{1, "deep.bin", std::nullopt, 77, 3, {}};
    DirNode sub{2, "sub", std::nullopt, 0, 0, {inner}};
    d.dir = {file, sub};
    ASSERT_EQ(f.ReadDecls(8, 0, {d}), 0);
    const vcDirTreeNode* n = f.Sub<vcDirTreeNode>(0);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->name, "readme.txt");
    EXPECT_EQ(n->isDirectory, 0u);
    // The size follows from the attached "hello". The nested file has no data attached and states
    // its offset 77 by hand, which has to come through unchanged.
    EXPECT_EQ(n->size, 5u);
    n = n->next;
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->name, "sub");
    EXPECT_EQ(n->isDirectory, 1u);
    ASSERT_NE(n->children, nullptr);
    EXPECT_STREQ(n->children->name, "deep.bin");
    EXPECT_EQ(n->children->offset, 77u);
    EXPECT_STREQ(f.applet.title, "after");
}

// Builds a chain with one child per level: Nested(2) is level2 holding level1 holding level0, so
// depth counts the steps below the top item.
MenuItem Nested(int depth) {
    MenuItem item;
    item.name = "level" + std::to_string(depth);
    if (depth > 0) item.children = {Nested(depth - 1)};
    return item;
}

// The same chain for directories. Just the innermost node, at depth 0, is a file; NestedDir(2)
// gives d2/d1/d0.
DirNode NestedDir(int depth) {
    DirNode node{depth > 0 ? uint8_t{2} : uint8_t{1}, "d" + std::to_string(depth), std::nullopt, 0, 0, {}};
    if (depth > 0) node.children = {NestedDir(depth - 1)};
    return node;
}

TEST(AppletDecls, NestingIsLimited) {
    struct Case {
        int depth;
        vcErrorCode expected;
    };
    // Pins the limit from both sides: DECL_MAX_DEPTH steps below the top are accepted and one more
    // is refused. The refusal uses the same code as data that ends too early.
    const Case cases[] = {{DECL_MAX_DEPTH, 0}, {DECL_MAX_DEPTH + 1, ERR_UNEXPECTEDEOF}, {500, ERR_UNEXPECTEDEOF}};
    for (const Case& c : cases) {
        DeclRead menu;
        Decl m = Of(DECL_MENU);
        m.menu = {Nested(c.depth)};
        // A plain declaration comes first, so the menu fails when the list already has something
        // to hold.
        EXPECT_EQ(menu.ReadDecls(8, 0, {Of(DECL_FILE), m}), c.expected) << c.depth;
        DeclRead dir;
        Decl d = Of(DECL_DIRECTORY);
        d.dir = {NestedDir(c.depth)};
        EXPECT_EQ(dir.ReadDecls(8, 0, {d}), c.expected) << c.depth;
    }
}

TEST(AppletDecls, ShortMenuTextsEndTheData) {
    DeclRead f;
    Decl m = Of(DECL_MENU);
    // Item name "ab", then an id whose stated length runs past the data.
    m.payload = std::string("\0\2ab\0\x30", 6);
    Applet a;
    // The sections are listed by hand because AppletOf would add a script behind the cut text, and
    // here the data has to end.
    a.sections = {Version(8, 0), DeclSection{{m}, std::nullopt}};
    EXPECT_EQ(f.Read(a), ERR_UNEXPECTEDEOF);
    EXPECT_EQ(f.applet.preloadList, nullptr);
}

// Gives each test a VM of its own, so what a test leaves on the stack cannot reach another.
class AppletDeclsVM : public ::testing::Test {
protected:
    void SetUp() override { L = OpenVM(); }
    void TearDown() override { CloseVM(L); }
    vcState* L = nullptr;
};

// An item becomes a table with its name at 0, its submenu at 1 and id, hotkey and flags under
// string keys. The lists count from 0 as well, so File's name is found at list[0][0] and its
// submenu at list[0][1].
TEST_F(AppletDeclsVM, MenusBecomeListsFromZero) {
    DeclRead f;
    Decl m = Of(DECL_MENU);
    MenuItem open{"Open", "open", "o", 1, {}};
    MenuItem recent{"Recent", "", "", 0, {MenuItem{"a.txt", "r1", "", 0, {}}}};
    MenuItem separator{"", "", "", 4, {}};
    m.menu = {MenuItem{"File", "", "", 0, {open, recent, separator}}};
    ASSERT_EQ(f.ReadDecls(8, 0, {m}), 0);
    ConvertMenuDecl(L, f.Sub<vcMenuDeclNode>(0));
    ASSERT_EQ(GetValueType(L, -1), VMT_TABLE);
    // Pushes table[key] or table[index] of the table on the top.
    auto at = [&](int index) { GetTableIndexRaw(L, -1, index); };
    // The key is pushed on top of the table and then replaced by the value, so the table is at -2
    // here and at -1 in the index form.
    auto field = [&](const char* key) {
        PushString(L, key);
        GetTableRaw(L, -2);
    };
    // Stack positions are noted at two levels, so the walk can drop everything above the list or
    // the submenu in one call instead of counting pushes.
    int base = GetStackTop(L);
    at(0);  // File
    at(0);
    EXPECT_STREQ(GetString(L, -1), "File");
    SetStackTop(L, -2);
    at(1);  // its submenu
    int submenu = GetStackTop(L);
    at(0);  // Open
    field("id");
    EXPECT_STREQ(GetString(L, -1), "open");
    SetStackTop(L, -2);
    field("hotkey");
    EXPECT_STREQ(GetString(L, -1), "o");
    SetStackTop(L, -2);
    field("flags");
    EXPECT_EQ(GetNumber(L, -1), 1);
    SetStackTop(L, submenu);
    at(2);  // separator: no name, no id
    at(0);
    // Empty texts are left out of the table, so a script can tell a separator by its missing name.
    EXPECT_EQ(GetValueType(L, -1), VMT_NIL);
    SetStackTop(L, -2);
    field("id");
    EXPECT_EQ(GetValueType(L, -1), VMT_NIL);
    SetStackTop(L, submenu);
    at(1);  // Recent
    // From Recent the steps lead to its submenu, the first item in it and that item's name.
    at(1);
    at(0);
    at(0);
    EXPECT_STREQ(GetString(L, -1), "a.txt");
    SetStackTop(L, base - 1);
}

}  // namespace
}  // namespace applet_decls_test
