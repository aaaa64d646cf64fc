// Declarations (section 2) as the builder writes them at each version
// boundary, read back by a test-side reader of the layout.
#include <gtest/gtest.h>

#include <map>

#include "tools/applet_layout.h"
#include "vcapplet/vcapplet.h"

using namespace vcapplet;
using applet_layout::Cursor;
using applet_layout::Ver;

namespace {

// What the reader found: numbers and texts under dotted names.
struct Fields {
    // long long holds both unsigned 32-bit words and negative values without change. Indexing a
    // name that was never read gives 0 or an empty text, so a test that wants to prove absence has
    // to use count().
    std::map<std::string, long long> num;
    std::map<std::string, std::string> text;
    size_t payloadSize = 0;  // bytes of the type payload
};

// Takes 18 bytes without stops (1 + 16 + 1) and 8 more for each stop, thus 34 for two. The prefix
// keeps these names apart from the other fields of the declaration.
void ReadGradient(Cursor& c, Fields& f, const std::string& p) {
    f.num[p + "style"] = c.U8();
    f.num[p + "centerX"] = c.BE32();
    f.num[p + "centerY"] = c.BE32();
    f.num[p + "balance"] = c.BE32();
    f.num[p + "border"] = c.BE32();
    uint32_t stops = c.U8();
    f.num[p + "stops"] = stops;
    for (uint32_t i = 0; i < stops; ++i) {
        f.num[p + "stop" + std::to_string(i) + ".color"] = c.BE32();
        f.num[p + "stop" + std::to_string(i) + ".position"] = c.BE32();
    }
}

// The kind byte decides what follows: 1 has a start, 2 a start and an end, 3 a brush, 4 all of
// them plus a position. For other kinds nothing more is read. Kind 4 at version 6.0 takes 1 + 20 +
// 2 = 23 bytes.
void ReadBackfill(Cursor& c, Ver v, Fields& f) {
    uint32_t kind = c.U8();
    f.num["backfill.kind"] = kind;
    if (kind == 1 || kind == 2) f.num["backfill.start"] = c.BE32();
    if (kind == 2) f.num["backfill.end"] = c.BE32();
    // In kind 4 the brush and position come ahead of start and end, so these conditions can't be
    // reordered without reading the wrong words.
    if (kind == 3 || kind == 4) f.num["backfill.brush"] = c.I32();
    if (kind == 4) {
        f.num["backfill.x"] = c.I32();
        f.num["backfill.y"] = c.I32();
        f.num["backfill.start"] = c.BE32();
        f.num["backfill.end"] = c.BE32();
        if (v.AtLeast(3, 2)) f.num["backfill.scale"] = c.U8();
        if (v.AtLeast(6, 0)) f.num["backfill.smooth"] = c.U8();
    }
}

// Reads the fields in file order, with each version adding its own at the point where the format
// has them. A field read under the wrong version shifts everything after it.
void ReadDisplay(Cursor& c, Ver v, Fields& f) {
    for (const char* k : {"bgpic", "x", "y", "width", "height", "color", "flags", "unused", "scaleWidth",
                          "scaleHeight"}) {
        f.num[k] = c.I32();
    }
    // Two lists of the same form, drag regions first: a count and then 20 bytes per region. The
    // height of the first drag region lands under `drag0.height`.
    for (const char* list : {"drag", "size"}) {
        uint32_t n = c.BE32();
        f.num[std::string(list) + "Regions"] = n;
        for (uint32_t i = 0; i < n; ++i) {
            for (const char* k : {".type", ".x", ".y", ".width", ".height"}) {
                f.num[std::string(list) + std::to_string(i) + k] = c.I32();
            }
        }
    }
    f.text["title"] = c.Short();
    // Fill fields of 1 + 4 + 2 + 3 * 4 = 19 bytes.
    if (v.AtLeast(4, 7)) {
        f.num["fillStyle"] = c.U8();
        f.num["gradientEnd"] = c.BE32();
        f.num["angle"] = c.BE16();
        f.num["textureBrush"] = c.I32();
        f.num["textureX"] = c.I32();
        f.num["textureY"] = c.I32();
    }
    if (v.AtLeast(5, 0)) ReadGradient(c, f, "gradient.");
    // From 6.0 on this branch also reads the first reserved text and the orientation, which
    // versions 5.2 and 5.3 read in the branch below. The two must stay exclusive, or those fields
    // would be read twice.
    if (v.AtLeast(6, 0)) {
        f.text["reserved1"] = c.Short();
        f.num["orientation"] = c.U8();
        f.num["monitor"] = c.U8();
        uint32_t menuFlag = c.U8();
        int32_t menuId = c.I32();
        // The id is in the file even when the flag is 0, so it has to be read in either case; -1
        // then marks that there is no menu.
        f.num["menu"] = menuFlag ? menuId : -1;
        f.num["mode"] = c.U8();
        f.num["desktop"] = c.U8();
        f.num["scrWidth"] = c.BE16();
        f.num["scrHeight"] = c.BE16();
        f.num["scrDepth"] = c.U8();
        f.num["hideTitleBar"] = c.U8();
        ReadBackfill(c, v, f);
        f.text["xServer"] = c.Short();
        f.text["reserved2"] = c.Short();
        f.text["reserved3"] = c.Short();
    } else if (v.AtLeast(5, 2)) {
        f.text["reserved1"] = c.Short();
        // 5.2 ends with the reserved text; the orientation byte came with 5.3, so the sizes of
        // these two versions differ by one.
        if (v.AtLeast(5, 3)) f.num["orientation"] = c.U8();
    }
    // Stands outside the branches above, as these fields follow the 6.0 ones.
    if (v.AtLeast(8, 0)) {
        f.text["reserved4"] = c.Short();
        f.num["scaleFactor"] = c.BE32();
        f.num["flags2"] = c.BE32();
    }
}

// A name block (zero byte included) or data addressed from the applet start.
std::string At(const std::string& applet, uint32_t offset, uint32_t size) { return applet.substr(offset, size); }

// Reads one level of items, at least one, and calls itself for submenus. The byte after an item is
// 0 at the end of the level, 2 when children follow, and otherwise announces a sibling. After the
// children another such byte tells whether the outer level goes on. For File with a child Open and
// a sibling, it reads File, 2, Open, 0, then a non-zero byte and the sibling.
void ReadMenu(Cursor& c, Fields& f, const std::string& path) {
    for (;;) {
        // The declarators of one declaration are evaluated from left to right, so the three reads
        // happen in file order.
        std::string name = c.Short(), id = c.Short(), hotkey = c.Short();
        uint32_t flags = c.BE32();
        std::string p = path + name;
        f.text["menu:" + p] = id + "|" + hotkey + "|" + std::to_string(flags);
        uint32_t more = c.U8();
        if (more == 2) {
            ReadMenu(c, f, p + "/");
            // Without this second read the 2 would still be in `more`, and the last item with
            // children could never end its level.
            more = c.U8();
        }
        if (more == 0) return;
    }
}

// Only four words and two texts lie at the cursor. Name and data are fetched by their offsets from
// elsewhere in the applet, which leaves the cursor where it is.
void ReadFileRef(Cursor& c, Fields& f, const std::string& p) {
    uint32_t nameOffset = c.BE32(), nameLength = c.BE32(), dataOffset = c.BE32(), dataSize = c.BE32();
    f.text[p + "name"] = At(c.b, nameOffset, nameLength);
    f.text[p + "data"] = At(c.b, dataOffset, dataSize);
    f.text[p + "loader"] = c.Short();
    f.text[p + "adapter"] = c.Short();
}

void ReadDir(Cursor& c, Fields& f, const std::string& path) {
    // A zero kind ends the directory, so unlike a menu level a directory may be empty. Kind 1 is a
    // file with an offset and a size; other kinds are read as a subdirectory.
    for (uint32_t kind = c.U8(); kind != 0; kind = c.U8()) {
        std::string name = c.Short();
        if (kind == 1) {
            uint32_t offset = c.BE32(), size = c.BE32();
            f.text["dir:" + path + name] = At(c.b, offset, size);
        } else {
            // Marks the directory itself, so that a test can tell it from a file and see it even
            // when it is empty.
            f.text["dir:" + path + name] = "<dir>";
            ReadDir(c, f, path + name + "/");
        }
    }
}

// Reads one declaration, resolving its name block and data.
Fields ReadDeclaration(Cursor& c, Ver v) {
    Fields f;
    uint32_t type = c.U8();
    f.num["type"] = type;
    f.num["id"] = c.I32();
    uint32_t nameOffset = c.BE32(), nameLength = c.BE32(), dataOffset = c.BE32(), dataSize = c.BE32();
    f.text["name"] = At(c.b, nameOffset, nameLength);
    f.text["data"] = At(c.b, dataOffset, dataSize);
    f.num["argA"] = c.I32();
    f.num["argB"] = c.BE32();
    f.num["line"] = c.I32();
    // Loader and adapter belong to the head common to all types. They are read before `start` is
    // taken and so don't count as payload.
    if (v.AtLeast(6, 0)) {
        f.text["loader"] = c.Short();
        f.text["adapter"] = c.Short();
    }
    // Everything read from here to the end of the switch is the type's payload; types without a
    // case of their own get size 0.
    size_t start = c.pos;
    switch (type) {
    case 0:
        // 1 + 4 + 4 + 2 + 3 * 4 = 23 bytes, and nothing at all below 4.7.
        if (v.AtLeast(4, 7)) {
            f.num["fillStyle"] = c.U8();
            f.num["color"] = c.BE32();
            f.num["gradientEnd"] = c.BE32();
            f.num["angle"] = c.BE16();
            f.num["textureBrush"] = c.I32();
            f.num["textureX"] = c.I32();
            f.num["textureY"] = c.I32();
        }
        if (v.AtLeast(5, 0)) ReadGradient(c, f, "gradient.");
        if (v.AtLeast(5, 3)) {
            f.num["scaleWidth"] = c.I32();
            f.num["scaleHeight"] = c.I32();
            f.num["smooth"] = c.I32();
        }
        break;
    case 1:
        for (const char* k : {"width", "height", "x", "y", "alpha"}) f.num[k] = c.I16();
        // The payload grows from 10 bytes to 11 at 5.0, 23 at 5.3 and 27 at 6.0. The later checks
        // are nested, as each of those versions includes the earlier ones.
        if (v.AtLeast(5, 0)) {
            f.num["hardware"] = c.U8();
            if (v.AtLeast(5, 3)) {
                f.num["scaleWidth"] = c.I32();
                f.num["scaleHeight"] = c.I32();
                f.num["smooth"] = c.I32();
            }
            if (v.AtLeast(6, 0)) f.num["display"] = c.I32();
        }
        break;
    case 2:
        if (v.AtLeast(3, 0)) f.num["fromDisk"] = c.U8();
        if (v.AtLeast(4, 1)) {
            for (const char* k : {"width", "height", "frames", "framesPerRow", "x", "y"}) f.num[k] = c.I16();
        }
        if (v.AtLeast(5, 3)) {
            f.num["skipLoop"] = c.U8();
            f.num["deinterlace"] = c.U8();
        }
        break;
    case 5:
        for (const char* k : {"b0", "b1", "b2", "b3"}) f.num[k] = c.I16();
        break;
    case 7:
        for (const char* k : {"width", "height", "frames", "framesPerRow", "x", "y"}) f.num[k] = c.I16();
        break;
    case 10:
        ReadDisplay(c, v, f);
        break;
    case 12:
        // Before 6.0 the options are not in the file, not even their count.
        if (v.AtLeast(6, 0)) {
            uint32_t n = c.BE32();
            f.num["options"] = n;
            for (uint32_t i = 0; i < n; ++i) {
                std::string p = "option" + std::to_string(i) + ".";
                // Kept for the test but not used to find the next option; the reader relies on the
                // kind byte and the zero-ended texts instead.
                f.num[p + "size"] = c.BE32();
                f.text[p + "name"] = c.ZString();
                uint32_t kind = c.U8();
                if (kind == 0) {
                    // Stored in thousandths to fit the integer map, so 0.75 becomes 750. The cast
                    // cuts off the rest, hence test values should come out exact.
                    f.num[p + "number1000"] = static_cast<long long>(c.Double() * 1000);
                } else {
                    f.text[p + "text"] = c.ZString();
                }
            }
        }
        break;
    case 13:
        ReadMenu(c, f, "");
        break;
    case 16:
        for (int i = 0;; ++i) {
            // A zero kind byte ends the list, and no flags word follows it.
            uint32_t kind = c.U8();
            if (kind == 0) break;
            std::string p = "icon" + std::to_string(i) + ".";
            uint32_t flags = c.BE32();
            f.num[p + "kind"] = kind;
            f.num[p + "flags"] = flags;
            if (kind == 3) {
                f.num[p + "normal"] = c.I32();
                // Bit 0 of the flags tells whether a selected image follows the normal one.
                // Reading it regardless would swallow the next icon's kind byte.
                if (flags & 1) f.num[p + "selected"] = c.I32();
            } else if (kind == 44) {
                ReadFileRef(c, f, p + "normal.");
                if (flags & 1) ReadFileRef(c, f, p + "selected.");
            }
        }
        break;
    case 18:
        ReadDir(c, f, "");
        break;
    default:
        break;
    }
    // Data and names reached by offset don't move the cursor and so are not counted.
    f.payloadSize = c.pos - start;
    return f;
}

// Builds an applet of the given version with the declarations and reads
// them back; the section must end right where the script starts.
std::vector<Fields> RoundTrip(int major, int minor, const std::vector<Decl>& decls) {
    Applet a;
    // The script is a single letter, since the library call is used here without a real chunk. It
    // serves as a marker: its tag must come directly after the last declaration.
    a.sections = {Version(major, minor), DeclSection{decls, std::nullopt}, Script("S")};
    BuildResult r = BuildApplet(a);
    // Skips the four signature bytes, the version tag and the two version bytes.
    Cursor c(r.bytes, 7);
    std::vector<Fields> out;
    uint32_t tag = c.U8();
    if (tag == 0) {
        // The right side is evaluated first under C++17 rules, so the cursor is already past the
        // length word when the length is added. With the word at position 8 and a length of 20,
        // the next tag is at 12 + 20 = 32.
        c.pos += c.BE32();
        tag = c.U8();
    }
    EXPECT_EQ(tag, 2u);
    uint32_t n = c.BE32();
    EXPECT_EQ(n, decls.size());
    for (uint32_t i = 0; i < n; ++i) out.push_back(ReadDeclaration(c, {major, minor}));
    EXPECT_EQ(c.U8(), 1u) << "declarations of " << major << "." << minor << " end where the script starts";
    return out;
}

// Sets one field from each version step of the brush payload: width from the start, hardware at
// 5.0, scaleWidth at 5.3 and display at 6.0.
Decl Brush() {
    Decl d;
    d.type = 1;
    d.id = 3;
    d.image.width = 10;
    d.image.hardware = 1;
    d.image.scaleWidth = 200;
    d.image.display = 7;
    return d;
}

// One field for each step again: fromDisk enters at 3.0, frames at 4.1 and deinterlace at 5.3.
Decl Anim() {
    Decl d;
    d.type = 2;
    d.image.fromDisk = 1;
    d.image.frames = 12;
    d.image.deinterlace = 1;
    return d;
}

Decl BGPic() {
    Decl d;
    d.type = 0;
    d.bgpic.fillStyle = 2;
    d.bgpic.fillColor = 0xff8800;
    // Two stops make the gradient 34 bytes long; the size table counts on that.
    d.bgpic.gradient.stops = {{0x000000, 0}, {0xffffff, 1000000}};
    d.bgpic.smoothScale = 1;
    return d;
}

// The lengths of the texts and the single drag region are part of the sizes expected in the
// payload table. Changing \"Main\", \"r1\", \":0\" or \"r4\" to another length means changing the
// sums there.
Decl Display() {
    Decl d;
    d.type = 10;
    d.display.title = "Main";
    d.display.dragRegions = {{0, 1, 2, 3, 4}};
    d.display.textureBrush = 4;
    d.display.reservedText1 = "r1";
    d.display.orientation = 2;
    d.display.menuFlag = 1;
    d.display.menuId = 9;
    // Kind 4 is the longest form, and it makes the 23 bytes of backfill in the 6.0 size.
    d.display.backfill = {4, 1, 2, 3, 4, 5, 1, 1};
    d.display.xServer = ":0";
    d.display.reservedText4 = "r4";
    d.display.scaleFactor = 0x18000;
    d.display.flags2 = 1;
    return d;
}

Decl Plugin() {
    Decl d;
    d.type = 12;
    d.name = "jpeg";
    d.argA = 1;
    // Kind 0 takes the number and kind 1 the text; the other value of each option is not in the
    // file. The empty optional leaves the size to the builder.
    PluginOption number{"quality", 0, 0.75, "", std::nullopt};
    PluginOption text{"mode", 1, 0, "fast", std::nullopt};
    d.options = {number, text};
    return d;
}

TEST(VcAppletDecl, PayloadSizeAtEachVersionBoundary) {
    struct Case {
        const char* what;
        Decl decl;
        int major, minor;
        size_t payload;
    };
    // Gradient with two stops: 1 + 16 + 1 + 16 bytes.
    const size_t grad = 34;
    // Display head: 10 words, two region counts, one region, the title;
    // 4.7 adds 19 bytes of fill, 5.0 a gradient without stops (18).
    const size_t head = 40 + 8 + 20 + 2 + 4;
    // In file order: reserved text, orientation, monitor, menu flag and id, mode, desktop, screen
    // width, height and depth, title bar, backfill, server name and two empty texts. The sum is 50
    // bytes.
    const size_t tail60 = 4 + 1 + 1 + 1 + 4 + 1 + 1 + 2 + 2 + 1 + 1 + (1 + 20 + 2) + 4 + 2 + 2;
    // Most pairs sit on either side of a version step, so a field written one version too early or
    // too late changes a size. The plugin at 6.0 has 4 bytes of count, 21 for the number option
    // and 15 for the text option, 40 in all.
    const Case cases[] = {
        {"brush 4.9", Brush(), 4, 9, 10},
        {"brush 5.2", Brush(), 5, 2, 11},
        {"brush 5.3", Brush(), 5, 3, 23},
        {"brush 6.0", Brush(), 6, 0, 27},
        {"anim 2.9", Anim(), 2, 9, 0},
        {"anim 4.0", Anim(), 4, 0, 1},
        {"anim 4.1", Anim(), 4, 1, 13},
        {"anim 5.3", Anim(), 5, 3, 15},
        {"bgpic 4.6", BGPic(), 4, 6, 0},
        {"bgpic 4.7", BGPic(), 4, 7, 23},
        {"bgpic 5.0", BGPic(), 5, 0, 23 + grad},
        {"bgpic 5.3", BGPic(), 5, 3, 23 + grad + 12},
        {"display 4.6", Display(), 4, 6, head},
        {"display 4.7", Display(), 4, 7, head + 19},
        {"display 5.0", Display(), 5, 0, head + 19 + 18},
        {"display 5.2", Display(), 5, 2, head + 19 + 18 + 4},
        {"display 5.3", Display(), 5, 3, head + 19 + 18 + 5},
        {"display 6.0", Display(), 6, 0, head + 19 + 18 + tail60},
        {"display 8.0", Display(), 8, 0, head + 19 + 18 + tail60 + 4 + 8},
        {"plugin 5.9", Plugin(), 5, 9, 0},
        {"plugin 6.0", Plugin(), 6, 0, 4 + (4 + 8 + 1 + 8) + (4 + 5 + 1 + 5)},
    };
    for (const Case& c : cases) {
        std::vector<Fields> f = RoundTrip(c.major, c.minor, {c.decl});
        // Stops before f[0] is used on an empty result.
        ASSERT_EQ(f.size(), 1u) << c.what;
        EXPECT_EQ(f[0].payloadSize, c.payload) << c.what;
    }
}

TEST(VcAppletDecl, FieldsLandInPlace) {
    std::vector<Fields> f = RoundTrip(8, 0, {Brush(), Anim(), BGPic(), Display(), Plugin()});
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0].num["id"], 3);
    EXPECT_EQ(f[0].num["width"], 10);
    // Not set by Brush(): the default of -1 must survive as a signed 16-bit value.
    EXPECT_EQ(f[0].num["alpha"], -1);
    EXPECT_EQ(f[0].num["display"], 7);
    EXPECT_EQ(f[0].text["loader"], "");
    EXPECT_EQ(f[1].num["frames"], 12);
    EXPECT_EQ(f[1].num["deinterlace"], 1);
    EXPECT_EQ(f[2].num["color"], 0xff8800);
    EXPECT_EQ(f[2].num["gradient.stop1.position"], 1000000);
    EXPECT_EQ(f[2].num["smooth"], 1);
    EXPECT_EQ(f[3].text["title"], "Main");
    EXPECT_EQ(f[3].num["drag0.height"], 4);
    // The width and the x below are defaults too, since Display() sets neither.
    EXPECT_EQ(f[3].num["width"], 640);
    EXPECT_EQ(f[3].num["x"], -100000);
    // The menu flag is 1, so the id is shown rather than -1.
    EXPECT_EQ(f[3].num["menu"], 9);
    EXPECT_EQ(f[3].num["backfill.smooth"], 1);
    EXPECT_EQ(f[3].text["xServer"], ":0");
    EXPECT_EQ(f[3].text["reserved4"], "r4");
    EXPECT_EQ(f[3].num["scaleFactor"], 0x18000);
    EXPECT_EQ(f[3].num["flags2"], 1);
    // The stored name length counts the closing zero, which is why the expected string is built
    // with length 5.
    EXPECT_EQ(f[4].text["name"], std::string("jpeg\0", 5));
    EXPECT_EQ(f[4].num["argA"], 1);
    EXPECT_EQ(f[4].num["option0.size"], 8);  // "quality" and its zero
    EXPECT_EQ(f[4].num["option0.number1000"], 750);
    EXPECT_EQ(f[4].num["option1.size"], 10);  // "mode", "fast" and their zeros
    EXPECT_EQ(f[4].text["option1.text"], "fast");
}

// These types either have no payload, like the sample and the font, or a short one that is the
// same at every version. What matters for the sample is that its data is found through the offset
// in the common head.
TEST(VcAppletDecl, SimpleTypesAndLinkedData) {
    Decl sample;
    sample.type = 4;
    sample.id = 2;
    sample.name = "snd/boom.wav";
    sample.data = "RIFF....";
    sample.line = 17;
    Decl button;
    button.type = 5;
    button.button[0] = 1;
    // A negative value in the last slot checks both the order of the four and their sign.
    button.button[3] = -4;
    Decl sprite;
    sprite.type = 7;
    sprite.image.framesPerRow = 5;
    Decl font;
    font.type = 9;
    font.name = "Vera";
    font.argA = 12;
    font.argB = 0x20000;
    font.loader = "freetype";
    std::vector<Fields> f = RoundTrip(8, 0, {sample, button, sprite, font});
    EXPECT_EQ(f[0].text["name"], std::string("snd/boom.wav\0", 13));
    EXPECT_EQ(f[0].text["data"], "RIFF....");
    EXPECT_EQ(f[0].num["line"], 17);
    EXPECT_EQ(f[0].payloadSize, 0u);
    EXPECT_EQ(f[1].num["b0"], 1);
    EXPECT_EQ(f[1].num["b3"], -4);
    EXPECT_EQ(f[2].num["framesPerRow"], 5);
    // Six 16-bit fields, including those left at their defaults.
    EXPECT_EQ(f[2].payloadSize, 12u);
    EXPECT_EQ(f[3].num["argB"], 0x20000);
    EXPECT_EQ(f[3].text["loader"], "freetype");
}

TEST(VcAppletDecl, MenuIconAndDirectoryTrees) {
    Decl menu;
    menu.type = 13;
    MenuItem open{"Open", "open", "Ctrl+O", 0, {}};
    MenuItem recent{"Recent", "", "", 0, {{"a.txt", "r1", "", 0, {}}}};
    // File has children and is followed by a sibling, so the reader must come back up a level and
    // go on. The second item has no name and therefore ends up under the bare key `menu:`.
    menu.menu = {{"File", "", "", 0, {open, recent}}, {"", "sep", "", 4, {}}};

    Decl icon;
    icon.type = 16;
    IconSource brushes;
    brushes.kind = 3;
    brushes.flags = 1;
    brushes.normalBrush = 5;
    brushes.selectedBrush = 6;
    IconSource files;
    files.kind = 44;
    files.normalFile.name = "n.png";
    files.normalFile.data = "NORMAL";
    files.normalFile.loader = "png";
    // The copy names the same normal file with the same data as the icon before it, and both must
    // resolve. Flags 3 has bit 0 set, which adds the selected file.
    IconSource pair = files;
    pair.flags = 3;
    pair.selectedFile.name = "s.png";
    pair.selectedFile.data = "SELECTED";
    icon.icons = {brushes, files, pair};

    Decl dir;
    dir.type = 18;
    dir.argA = 1;
    DirNode file{1, "a.txt", std::string("AAA"), 0, 0, {}};
    // The subdirectory has no data of its own, only children, and its file is reported under the
    // path sub/b.bin.
    DirNode sub{2, "sub", std::nullopt, 0, 0, {DirNode{1, "b.bin", std::string("BB"), 0, 0, {}}}};
    dir.dir = {file, sub};

    std::vector<Fields> f = RoundTrip(8, 0, {menu, icon, dir});
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].text["menu:File"], "||0");
    EXPECT_EQ(f[0].text["menu:File/Open"], "open|Ctrl+O|0");
    EXPECT_EQ(f[0].text["menu:File/Recent/a.txt"], "r1||0");
    EXPECT_EQ(f[0].text["menu:"], "sep||4");
    EXPECT_EQ(f[1].num["icon0.selected"], 6);
    // count() is needed here, because indexing would create the entry and give 0, the same as a
    // stored zero.
    EXPECT_EQ(f[1].num.count("icon1.selected"), 0u);
    EXPECT_EQ(f[1].text["icon1.normal.data"], "NORMAL");
    EXPECT_EQ(f[1].text["icon1.normal.loader"], "png");
    EXPECT_EQ(f[1].text.count("icon1.selected.name"), 0u);
    EXPECT_EQ(f[1].text["icon2.selected.name"], std::string("s.png\0", 6));
    EXPECT_EQ(f[1].text["icon2.selected.data"], "SELECTED");
    EXPECT_EQ(f[2].text["dir:a.txt"], "AAA");
    EXPECT_EQ(f[2].text["dir:sub"], "<dir>");
    EXPECT_EQ(f[2].text["dir:sub/b.bin"], "BB");
}

TEST(VcAppletDecl, RawPayloadAndTypesWithoutPayload) {
    Decl raw;
    raw.type = 1;
    // A given payload replaces the encoded brush fields: three bytes here in place of the 27 that
    // a brush takes from 6.0 on.
    raw.payload = std::string("\x01\x02\x03", 3);
    Decl music;
    music.type = 3;
    Applet a;
    a.sections = {Version(8, 0), DeclSection{{raw, music}, std::nullopt}};
    BuildResult r = BuildApplet(a);
    // type, 8 words, two empty BE16-strings, then the raw bytes.
    const size_t common = 1 + 4 * 8 + 4;
    // 7 bytes of signature and version, then 5 for the section tag and the count, then the 37-byte
    // head: the raw bytes start at 49.
    EXPECT_EQ(r.bytes.substr(7 + 5 + common, 3), std::string("\x01\x02\x03", 3));
    // 7 + 5 + 2 * 37 + 3 = 89. The exact total leaves no room for a payload after the music head,
    // nor for any further section.
    EXPECT_EQ(r.bytes.size(), 7 + 5 + 2 * common + 3);
}

}  // namespace
