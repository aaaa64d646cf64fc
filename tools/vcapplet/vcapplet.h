// Applet builder: writes ".vca" applets (plain "VCA" or packed "VCZ") from a
// plain description, for tests and for the vcapplet command.
//
// An applet is the magic and a stream of tagged sections; the description is
// that stream in order (`Applet::sections`), so a test controls which tags
// appear, how often and where. Declarations, the backfill tag and the run
// flags are encoded for the version of the last tag 10 written before them
// (0.0 before any), the way the player reads them. Names and file data that
// declarations and linked files refer to by offset are gathered into one data
// area (tag 0), written just before the first section that needs it.
//
// The builder does not validate: raw sections, count and length overrides,
// any magic and a cut of the output make deliberately broken applets.
//
// All integers are written big-endian.
//
// Interface: describe an `Applet` (sections in order, icons, packing), call
// `BuildApplet` for the bytes and where the builder placed names, data and
// icon images; `PackStream` makes any packed stream ("VCZ\0", "PLPK",
// "VCPK"); `WriteBytes` stores a result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vcapplet {

// ---- Parts of declarations -------------------------------------------------

struct GradientStop {
    uint32_t color = 0;
    uint32_t position = 0;  // millionths
};

// The stored gradient (from 5.0): centre, balance and border in millionths.
struct Gradient {
    uint8_t style = 2;
    uint32_t centerX = 500000, centerY = 500000, balance = 500000, border = 0;
    std::vector<GradientStop> stops;  // the count byte is stops.size() & 0xFF
};

// Backfill options (tag 17 and the 6.0 display tail); fields by kind.
struct Backfill {
    uint8_t kind = 0;  // 1 colour, 2 gradient, 3 texture, 4 picture
    uint32_t startColor = 0, endColor = 0;
    int32_t brush = 0, pictureX = 0, pictureY = 0;
    uint8_t scalePicture = 0;  // kind 4, from 3.2
    uint8_t smoothScale = 0;   // kind 4, from 6.0
};

struct Region {
    int32_t type = 0, x = 0, y = 0, width = 0, height = 0;
};

// Type 10 payload; fields grouped by the version that adds them.
struct DisplayDesc {
    int32_t bgpic = 0, x = -100000, y = -100000, width = 640, height = 480;
    uint32_t color = 0, flags = 0, unused = 0;
    int32_t scaleWidth = 0, scaleHeight = 0;
    std::vector<Region> dragRegions, sizeRegions;
    std::string title;
    // from 4.7
    uint8_t fillStyle = 1;
    uint32_t gradientEndColor = 0;
    uint16_t gradientAngle = 0;
    int32_t textureBrush = 0, textureX = 0, textureY = 0;
    // from 5.0
    Gradient gradient;
    // from 5.2 (orientation from 5.3)
    std::string reservedText1;
    uint8_t orientation = 0;
    // from 6.0
    uint8_t monitor = 0;
    uint8_t menuFlag = 0;
    int32_t menuId = 0;
    uint8_t mode = 1, desktop = 0;
    uint16_t screenWidth = 0, screenHeight = 0;
    uint8_t screenDepth = 0, hideTitleBar = 0;
    Backfill backfill;
    std::string xServer, reservedText2, reservedText3;
    // from 8.0
    std::string reservedText4;
    uint32_t scaleFactor = 0x10000;  // unsigned 16.16
    uint32_t flags2 = 0;
};

// Brush (1), anim (2) and sprite (7) payloads; each type writes its fields.
struct ImageDecl {
    int16_t width = 0, height = 0, x = 0, y = 0, frames = 0, framesPerRow = 0, globalAlpha = -1;
    uint8_t fromDisk = 0, hardware = 0, skipLoopFrames = 0, deinterlace = 0;
    int32_t scaleWidth = 0, scaleHeight = 0, smoothScale = 0, display = 0;
};

struct BGPicDecl {
    uint8_t fillStyle = 0;
    uint32_t fillColor = 0, gradientEndColor = 0;
    uint16_t gradientAngle = 0;
    int32_t textureBrush = 0, textureX = 0, textureY = 0;
    Gradient gradient;  // from 5.0
    int32_t scaleWidth = 0, scaleHeight = 0, smoothScale = 0;  // from 5.3
};

struct PluginOption {
    std::string name;
    uint8_t kind = 0;  // 0 number, else text
    double number = 0;
    std::string text;
    std::optional<uint32_t> size;  // the stored n; default: the texts' lengths with their zeros
};

struct MenuItem {
    std::string name, id, hotkey;  // empty: stored with length 0
    uint32_t flags = 0;
    std::vector<MenuItem> children;  // non-empty: a submenu follows the item
};

// File reference of an icon source (kind 44). `data` set: stored in the data
// area and the offsets filled; `name` set: the name block likewise.
struct FileRef {
    std::optional<std::string> name, data;
    uint32_t nameOffset = 0, nameLength = 0, dataOffset = 0, dataSize = 0;
    std::string loader, adapter;
};

struct IconSource {
    uint8_t kind = 3;  // 3 brush, 44 file; 0 would end the list
    uint32_t flags = 0;  // bit 0 a selected image follows, bit 1 standard
    int32_t normalBrush = 0, selectedBrush = 0;
    FileRef normalFile, selectedFile;
};

struct DirNode {
    uint8_t kind = 1;  // 1 file; any other nonzero: directory
    std::string name;
    std::optional<std::string> data;  // file: stored in the data area
    uint32_t offset = 0, size = 0;    // file: used when `data` is not set
    std::vector<DirNode> children;    // directory
};

// One declaration of section 2. `name`/`data` set: the name block (with its
// zero byte) and the file data go into the data area and the offsets are
// filled; otherwise the numeric fields are written as they are.
struct Decl {
    uint8_t type = 0;
    int32_t id = 1;
    std::optional<std::string> name, data;
    uint32_t nameOffset = 0, nameLength = 0, dataOffset = 0, dataSize = 0;
    int32_t argA = -1;
    uint32_t argB = 0;
    int32_t line = 0;
    std::string loader, adapter;  // from 6.0
    BGPicDecl bgpic;                   // type 0
    ImageDecl image;                   // types 1, 2, 7
    int16_t button[4] = {0, 0, 0, 0};  // type 5
    DisplayDesc display;               // type 10
    std::vector<PluginOption> options; // type 12, from 6.0
    std::vector<MenuItem> menu;        // type 13
    std::vector<IconSource> icons;     // type 16
    std::vector<DirNode> dir;          // type 18
    std::optional<std::string> payload;  // replaces the type payload as raw bytes
};

struct IncludeEntry {
    int32_t firstLine = 0, lastLine = 0, lineOffset = 0;
    std::string fileName, chunkName;  // chunkName: tags 27 and 33
};

struct Label {
    std::string name;
    int32_t value = 0;
};

struct Constant {
    std::string name;
    uint8_t kind = 0;  // 0 number (BE double), else text
    double number = 0;
    std::string text;
};

struct LinkedFile {
    enum Kind { STORED, EXTERNAL, EMPTY };
    Kind kind = STORED;
    std::string name;
    std::string data;  // STORED: inline; EXTERNAL: put in the data area unless `offset` is set
    std::optional<uint32_t> offset, size;  // EXTERNAL with explicit placement; STORED: size override
};

// ---- Sections --------------------------------------------------------------

struct RawSection { uint8_t tag; std::string payload; };          // tag, then bytes as given
struct DataAreaSection { std::string bytes; };                      // 0
struct ScriptSection { std::string chunk; std::optional<uint32_t> length; };  // 1
struct DeclSection { std::vector<Decl> decls; std::optional<uint32_t> count; };  // 2
struct SizeSection { uint8_t tag; uint16_t width, height; };        // 3, 22
struct ShortStringSection { std::string text; };                    // 4
struct WordSection { uint8_t tag; uint32_t value; };                // 5 (colour)
struct PositionSection { int32_t x, y; };                           // 6
struct IncludeSection { uint8_t tag; std::vector<IncludeEntry> entries; std::optional<uint32_t> count; };  // 8, 27, 33
struct LabelSection { std::vector<Label> labels; std::optional<uint32_t> count; };  // 9
struct VersionSection { uint8_t major, minor; };                    // 10
struct StringSection { uint8_t tag; std::string text; };            // 11-15, 34: z-string
struct ByteSection { uint8_t tag; uint8_t value; };                 // 16, 18-21, 23-25, 30, 35
struct BackfillSection { Backfill backfill; };                      // 17
struct LinkedFileSection { std::vector<LinkedFile> files; uint32_t unused = 0; std::optional<uint32_t> count; };  // 26
struct ScaleSection { uint8_t mode; uint32_t width, height; uint8_t smooth; };  // 28
struct ConstantSection { std::vector<Constant> constants; };        // 31
struct RunFlagsSection { uint32_t flags; uint32_t extraA = 0, extraB = 0; uint8_t extraC = 0; };  // 32
// Tags without payload (7, 29) are raw sections with an empty payload.

using Section = std::variant<RawSection, DataAreaSection, ScriptSection, DeclSection, SizeSection,
                             ShortStringSection, WordSection, PositionSection, IncludeSection,
                             LabelSection, VersionSection, StringSection, ByteSection,
                             BackfillSection, LinkedFileSection, ScaleSection, ConstantSection,
                             RunFlagsSection>;

// ---- The applet ------------------------------------------------------------

struct AppIcon {
    uint16_t width = 0, height = 0;
    uint8_t flags = 0;  // bit 0 selected variant, bit 1 standard
    std::string data;
};

struct Applet {
    std::string magic = std::string("VCA\0", 4);
    std::vector<Section> sections;
    bool packed = false;
    std::string packedMagic = std::string("VCZ\0", 4);
    // Icon block after the script (after the packed stream when packed):
    // `iconFiller` zero bytes, then "I" and two bytes when icons are given.
    size_t iconFiller = 0;
    std::vector<AppIcon> icons;
    std::string trailer;            // bytes after everything else
    std::optional<size_t> cutAt;    // keep only this many bytes of the output
};

// Where the builder put things; offsets are from the start of the output.
struct Placement {
    uint32_t offset = 0, size = 0;
};

struct BuildResult {
    std::string bytes;
    std::string plain;  // the applet stream from its magic to the script (what a VCZ packs)
    std::optional<Placement> dataArea;        // payload of the generated tag 0
    std::vector<Placement> icons;             // image data of each icon, in the output file
    std::vector<Placement> linkedFiles;       // data of each linked file, in section order (EMPTY: {0,0})
    std::vector<Placement> declNames, declData;  // of each declaration, in order
};

// ---- Functions -------------------------------------------------------------

BuildResult BuildApplet(const Applet& applet);

// A packed stream: 4-byte magic, 4 zero bytes, a zlib stream of `data`
// (deflate at zlib's default level). Magics: "VCZ\0", "PLPK", "VCPK".
std::string PackStream(const std::string& magic, const std::string& data);

// ---- Linked players ----------------------------------------------------------

// A player that carries its plugins and applet: the player's executable,
// then the "VCP!" container (flags, entries of name, big-endian size and
// data, an empty name), then the applet. The identity block in the
// player's data (its 32-byte marker, then 0xDEADC0DE) gets the big-endian
// offset of the container.
struct LinkedPlugin {
    std::string name;  // stored name; the player adds ".vcp"
    std::string data;  // the plugin file
};

struct LinkedPlayer {
    std::string player;                // the executable's bytes
    std::vector<LinkedPlugin> plugins;
    bool packedPlugins = false;        // flag bit 0: every entry is a "PLPK" stream
    std::string applet;                // the applet's bytes
};

// Why the player could never load a plugin stored under `name` (the
// module name must equal it, a few names are reserved, and "NAME.vcp"
// must be a file name of at most 255 bytes); empty when it can.
std::string LinkedPluginNameProblem(const std::string& name);

// The linked program's bytes; throws std::runtime_error when the player
// has no unpatched identity block.
std::string BuildLinkedPlayer(const LinkedPlayer& linked);

// Writes bytes to a file; false on failure.
bool WriteBytes(const std::string& path, const std::string& bytes);

// Helpers for building section lists.
inline Section Version(int major, int minor) {
    return VersionSection{static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
}
inline Section Text(uint8_t tag, const std::string& text) { return StringSection{tag, text}; }
inline Section Script(const std::string& chunk) { return ScriptSection{chunk, std::nullopt}; }
inline Section Raw(uint8_t tag, const std::string& payload = {}) { return RawSection{tag, payload}; }

}  // namespace vcapplet
