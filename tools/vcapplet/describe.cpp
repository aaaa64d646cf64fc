/*
 * Turns a line-based text description into an Applet and loads the files it names.
 * ParseDescription passes the lines one by one through Tokenize and hands the tokens to
 * Parser::Line, which sets a field of the Applet or adds to its sections, so sections keep the
 * order of the text. Neighbouring lines of one list kind share a section, tracked by listKind, and
 * decl lines are first built by Parser::Declaration. Helpers reject input by throwing ParseError
 * through Fail; ParseDescription stops at the first one and returns it with its line number.
 */
#include "vcapplet/describe.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace vcapplet {
namespace {

// Holds the message without a line number, since the helpers do not know it; ParseDescription puts
// it in front.
struct ParseError {
    std::string message;
};

[[noreturn]] void Fail(const std::string& message) { throw ParseError{message}; }

// Quotes and escapes are already resolved in text, so eq is the only record of which equals sign
// was unquoted. The input name="a=b" gives the text name=a=b with eq 4; a fully quoted "a=b" has
// no eq.
struct Token {
    std::string text;
    size_t eq = std::string::npos;  // position of an unquoted "=" (key=value)
};

// Returns -1 for anything but a hex digit, which callers must test before they combine two digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quote switches quoting on or off inside a token instead of delimiting it, so part of a token
// may be quoted and "" alone makes an empty token. A carriage return outside quotes counts as a
// blank, so lines that end in CR LF parse like the others.
std::vector<Token> Tokenize(const std::string& line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        // A # starts a comment only where a token could start: a#b is one token.
        if (i >= line.size() || line[i] == '#') break;
        Token t;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t' && line[i] != '\r'))) {
            char c = line[i++];
            if (c == '"') {
                quoted = !quoted;
            } else if (c == '\\') {
                if (i >= line.size()) Fail("backslash at the end of the line");
                char e = line[i++];
                if (e == 'n') {
                    t.text += '\n';
                } else if (e == 't') {
                    t.text += '\t';
                } else if (e == 'x') {
                    // A digit past the end of the line becomes -1 and fails like a wrong one. \x41
                    // gives 4 * 16 + 1 = 65, the letter A.
                    int hi = i < line.size() ? HexDigit(line[i]) : -1;
                    int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                    if (hi < 0 || lo < 0) Fail("\\x needs two hex digits");
                    t.text += static_cast<char>(hi * 16 + lo);
                    i += 2;
                } else {
                    t.text += e;
                }
            } else if (c == '=' && !quoted && t.eq == std::string::npos) {
                // Only the first unquoted equals sign is recorded; later ones belong to the value.
                t.eq = t.text.size();
                t.text += c;
            } else {
                t.text += c;
            }
        }
        if (quoted) Fail("unterminated quote");
        tokens.push_back(std::move(t));
    }
    return tokens;
}

// Base 0 lets the prefix choose the base: 0x10 is 16, 010 is 8 and 10 is ten. The whole string
// must be used up, so 12k fails.
long long Int(const std::string& s) {
    if (s.empty()) Fail("number expected");
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (*end != '\0' || errno == ERANGE) {
        // values above INT64_MAX are not needed; unsigned 32-bit hex fits
        Fail("bad number \"" + s + "\"");
    }
    return v;
}

double Real(const std::string& s) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // The test for an empty string is needed because strtod stops at its end at once and would
    // pass it as 0.
    if (s.empty() || *end != '\0') Fail("bad number \"" + s + "\"");
    return v;
}

// Empty parts are kept, so a,,b gives three parts and an empty string gives one empty part.
// Callers can therefore rely on part 0 and check field counts exactly.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

// Blanks and commas are dropped before the digits are paired, so "12 34,ab" gives three bytes and
// "1 2" gives the single byte 0x12.
std::string Hex(const std::string& s) {
    std::string out;
    std::string digits;
    for (char c : s) {
        if (c != ' ' && c != ',') digits += c;
    }
    if (digits.size() % 2) Fail("odd number of hex digits");
    for (size_t i = 0; i < digits.size(); i += 2) {
        int hi = HexDigit(digits[i]), lo = HexDigit(digits[i + 1]);
        if (hi < 0 || lo < 0) Fail("bad hex byte");
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// Narrows without a range check: 300 as uint8_t becomes 44, and -1 as uint32_t becomes 4294967295.
template <typename T>
T Num(const std::string& s) {
    return static_cast<T>(Int(s));
}

// One Parser serves the whole text, because listKind has to survive from line to line. It holds
// references, so baseDir and the Applet must outlive it.
struct Parser {
    const std::string& baseDir;
    Applet& applet;
    std::string listKind;  // keyword of the open list section, if any

    // A path that starts with "/" or comes with an empty baseDir is used as it is; others are
    // taken relative to baseDir. An unreadable file ends the parse.
    std::string File(const std::string& path) {
        std::string full = (!path.empty() && path[0] == '/') || baseDir.empty() ? path : baseDir + "/" + path;
        std::string bytes;
        if (!ReadBytes(full, bytes)) Fail("cannot read " + full);
        return bytes;
    }

    // Returns the last section if the same list kind is still open, otherwise adds fresh and
    // returns that; fresh is discarded when a section is reused. The type test keeps std::get from
    // throwing. Use the reference before adding another section.
    template <typename T>
    T& List(const std::string& kind, T fresh) {
        if (listKind != kind || applet.sections.empty() || !std::holds_alternative<T>(applet.sections.back())) {
            applet.sections.push_back(std::move(fresh));
            listKind = kind;
        }
        return std::get<T>(applet.sections.back());
    }

    // The keyword itself is token 0, so n values take n + 1 tokens. Extra tokens are not rejected
    // here.
    static void Need(const std::vector<Token>& t, size_t n) {
        if (t.size() < n + 1) Fail("\"" + t[0].text + "\" needs " + std::to_string(n) + " values");
    }

    void Line(const std::vector<Token>& t);
    Decl Declaration(const std::vector<Token>& t);
};

// Keywords that take one string, each with the tag its StringSection gets. Line() looks them up,
// so a new keyword of this form needs only an entry here.
const std::map<std::string, uint8_t> kStringTags = {
    {"title", 11}, {"versionstring", 12}, {"copyright", 13}, {"author", 14}, {"description", 15},
    {"identifier", 34}};
// The same for keywords that take one number, stored as a byte.
const std::map<std::string, uint8_t> kByteTags = {
    {"mode", 16},        {"borderless", 18},  {"fixed", 19},        {"sizeable", 20}, {"hidetitlebar", 21},
    {"screendepth", 23}, {"hidepointer", 24}, {"nomodeswitch", 25}, {"nohide", 30},   {"utf8", 35}};
// Names accepted after decl. Declaration() compares against the numbers directly, for example 12
// for plugin options and 13 for menu items, so both places must change together.
const std::map<std::string, uint8_t> kDeclTypes = {
    {"bgpic", 0},    {"brush", 1},     {"anim", 2},     {"music", 3},   {"sample", 4},
    {"button", 5},   {"keydown", 6},   {"sprite", 7},   {"file", 8},    {"font", 9},
    {"display", 10}, {"video", 11},    {"plugin", 12},  {"menu", 13},   {"entry", 14},
    {"iconfile", 15}, {"icon", 16},    {"appicon", 17}, {"directory", 18}};

// Needs at least one token, which ParseDescription ensures by skipping blank and comment lines.
// Those lines therefore do not close an open list either.
void Parser::Line(const std::vector<Token>& t) {
    const std::string& k = t[0].text;
    auto listLine = [&](const std::string& kind) { return kind == k; };
    bool isList = listLine("include") || listLine("include2") || listLine("include3") || listLine("label") ||
                  listLine("constant") || k == "link" || k == "linkext" || k == "linkempty" || k == "decl";
    // Any keyword outside the list group closes the open list, even one that adds no section. This
    // is all that "end" does: label, end, label gives two label sections, while two labels in a
    // row share one.
    if (!isList) listKind.clear();

    if (k == "end") {
    } else if (k == "packed") {
        applet.packed = true;
    } else if (k == "magic") {
        Need(t, 1);
        applet.magic = t[1].text;
    } else if (k == "packedmagic") {
        Need(t, 1);
        applet.packedMagic = t[1].text;
    } else if (k == "filler") {
        Need(t, 1);
        applet.iconFiller = Num<size_t>(t[1].text);
    } else if (k == "icon") {
        Need(t, 4);
        applet.icons.push_back({Num<uint16_t>(t[1].text), Num<uint16_t>(t[2].text), Num<uint8_t>(t[3].text),
                                File(t[4].text)});
    } else if (k == "trailer") {
        Need(t, 1);
        applet.trailer = t[1].text;
    } else if (k == "cut") {
        Need(t, 1);
        applet.cutAt = Num<size_t>(t[1].text);
    } else if (k == "data") {
        Need(t, 1);
        applet.sections.push_back(DataAreaSection{File(t[1].text)});
    } else if (k == "script") {
        Need(t, 1);
        ScriptSection s{File(t[1].text), std::nullopt};
        // The length field is optional and stays unset when absent, whatever the size of the file.
        // The number starts after the 7 characters of "length=".
        for (size_t i = 2; i < t.size(); ++i) {
            if (t[i].text.rfind("length=", 0) != 0) Fail("unknown field " + t[i].text);
            s.length = Num<uint32_t>(t[i].text.substr(7));
        }
        applet.sections.push_back(s);
    } else if (k == "displaysize" || k == "screensize") {
        Need(t, 2);
        // Both keywords have the same layout and differ only in the tag, 3 or 22.
        applet.sections.push_back(
            SizeSection{static_cast<uint8_t>(k == "displaysize" ? 3 : 22), Num<uint16_t>(t[1].text), Num<uint16_t>(t[2].text)});
    } else if (k == "displaytitle") {
        Need(t, 1);
        applet.sections.push_back(ShortStringSection{t[1].text});
    } else if (k == "displaycolor") {
        Need(t, 1);
        applet.sections.push_back(WordSection{5, Num<uint32_t>(t[1].text)});
    } else if (k == "displaypos") {
        Need(t, 2);
        applet.sections.push_back(PositionSection{Num<int32_t>(t[1].text), Num<int32_t>(t[2].text)});
    } else if (k == "desktop") {
        applet.sections.push_back(RawSection{7, {}});
    } else if (k == "keepdisplay") {
        applet.sections.push_back(RawSection{29, {}});
    } else if (k == "version") {
        Need(t, 2);
        applet.sections.push_back(VersionSection{Num<uint8_t>(t[1].text), Num<uint8_t>(t[2].text)});
    } else if (kStringTags.count(k)) {
        Need(t, 1);
        applet.sections.push_back(StringSection{kStringTags.at(k), t[1].text});
    } else if (kByteTags.count(k)) {
        Need(t, 1);
        applet.sections.push_back(ByteSection{kByteTags.at(k), Num<uint8_t>(t[1].text)});
    } else if (k == "backfill") {
        Backfill b;
        for (size_t i = 1; i < t.size(); ++i) {
            // Fields may come in any order, and those left out keep the defaults of Backfill.
            // Needing eq rather than any equals sign means a fully quoted token is not taken for a
            // field.
            if (t[i].eq == std::string::npos) Fail("key=value expected: " + t[i].text);
            std::string key = t[i].text.substr(0, t[i].eq), v = t[i].text.substr(t[i].eq + 1);
            if (key == "kind") b.kind = Num<uint8_t>(v);
            else if (key == "start") b.startColor = Num<uint32_t>(v);
            else if (key == "end") b.endColor = Num<uint32_t>(v);
            else if (key == "brush") b.brush = Num<int32_t>(v);
            else if (key == "x") b.pictureX = Num<int32_t>(v);
            else if (key == "y") b.pictureY = Num<int32_t>(v);
            else if (key == "scale") b.scalePicture = Num<uint8_t>(v);
            else if (key == "smooth") b.smoothScale = Num<uint8_t>(v);
            else Fail("unknown field " + key);
        }
        applet.sections.push_back(BackfillSection{b});
    } else if (k == "scale") {
        Need(t, 4);
        applet.sections.push_back(ScaleSection{Num<uint8_t>(t[1].text), Num<uint32_t>(t[2].text),
                                               Num<uint32_t>(t[3].text), Num<uint8_t>(t[4].text)});
    } else if (k == "runflags") {
        Need(t, 1);
        RunFlagsSection s{Num<uint32_t>(t[1].text)};
        // Either the flags stand alone or all three extra values follow; two or three values in
        // all are rejected.
        if (t.size() > 2) {
            Need(t, 4);
            s.extraA = Num<uint32_t>(t[2].text);
            s.extraB = Num<uint32_t>(t[3].text);
            s.extraC = Num<uint8_t>(t[4].text);
        }
        applet.sections.push_back(s);
    } else if (k == "raw") {
        Need(t, 1);
        std::string payload;
        // Each token is decoded by itself and so needs an even number of digits: raw 5 0102 03
        // gives the payload 01 02 03. With no hex tokens the payload is empty.
        for (size_t i = 2; i < t.size(); ++i) payload += Hex(t[i].text);
        applet.sections.push_back(RawSection{Num<uint8_t>(t[1].text), payload});
    } else if (k == "include" || k == "include2" || k == "include3") {
        // include takes three numbers and a string; include2 and include3 need one more string.
        bool chunk = k != "include";
        Need(t, chunk ? 5 : 4);
        uint8_t tag = k == "include" ? 8 : k == "include2" ? 27 : 33;
        IncludeEntry e{Num<int32_t>(t[1].text), Num<int32_t>(t[2].text), Num<int32_t>(t[3].text), t[4].text,
                       chunk ? t[5].text : std::string()};
        // The keyword is the list kind, so a change from include to include2 starts a new section,
        // although both use the same section type. The tag takes effect only when a section is
        // started.
        List(k, IncludeSection{tag, {}, std::nullopt}).entries.push_back(e);
    } else if (k == "label") {
        Need(t, 2);
        List(k, LabelSection{}).labels.push_back({t[1].text, Num<int32_t>(t[2].text)});
    } else if (k == "constant") {
        Need(t, 3);
        Constant c;
        c.name = t[1].text;
        if (t[2].text == "number") {
            // kind is set only for strings; a number keeps the default kind.
            c.number = Real(t[3].text);
        } else if (t[2].text == "string") {
            c.kind = 1;
            c.text = t[3].text;
        } else {
            Fail("constant kind must be number or string");
        }
        List(k, ConstantSection{}).constants.push_back(c);
    } else if (k == "link" || k == "linkext" || k == "linkempty") {
        LinkedFile f;
        // linkempty takes a name alone and reads no file; the other two also need the path of the
        // data.
        Need(t, k == "linkempty" ? 1 : 2);
        f.name = t[1].text;
        f.kind = k == "link" ? LinkedFile::STORED : k == "linkext" ? LinkedFile::EXTERNAL : LinkedFile::EMPTY;
        if (k != "linkempty") f.data = File(t[2].text);
        // Passes a fixed kind instead of the keyword, so stored, external and empty files in
        // neighbouring lines end up in one section in their written order.
        List(std::string("link"), LinkedFileSection{}).files.push_back(f);
    } else if (k == "decl") {
        // Built before List() is called, so a declaration that fails leaves no empty section
        // behind.
        Decl d = Declaration(t);
        List(k, DeclSection{}).decls.push_back(std::move(d));
    } else {
        Fail("unknown keyword \"" + k + "\"");
    }
}

// Reads the five numbers of a gradient value; the colour stops come from separate stop fields and
// are passed in.
Gradient ParseGradientHead(const std::string& v, std::vector<GradientStop> stops) {
    std::vector<std::string> p = Split(v, ',');
    if (p.size() != 5) Fail("gradient=STYLE,CX,CY,BALANCE,BORDER");
    return Gradient{Num<uint8_t>(p[0]), Num<uint32_t>(p[1]), Num<uint32_t>(p[2]), Num<uint32_t>(p[3]),
                    Num<uint32_t>(p[4]), std::move(stops)};
}

// Appends the node for a "/"-separated path, reusing the parents already
// made; make(name, isLast) builds a missing node.
template <typename Node, typename Make>
Node& TreeNode(std::vector<Node>& list, const std::vector<std::string>& parts, size_t i, Make make) {
    // The last part always makes a new node, even beside one of the same name. The returned
    // reference points into the list, so it must be used before the next insertion.
    if (i + 1 == parts.size()) {
        list.push_back(make(parts[i], true));
        return list.back();
    }
    // The first node with a matching name becomes the parent: after A/B, the path A/C finds A and
    // adds C to its children.
    for (Node& n : list) {
        if (n.name == parts[i]) return TreeNode(n.children, parts, i + 1, make);
    }
    list.push_back(make(parts[i], false));
    return TreeNode(list.back().children, parts, i + 1, make);
}

// Reads the type first and then the key=value fields, because the type decides which keys are
// valid. Fields common to all types are tested first; a key that no branch takes for this type
// ends in Fail. A repeated plain field overwrites the earlier value, while stops, regions,
// options, items and icons add up.
Decl Parser::Declaration(const std::vector<Token>& t) {
    Need(t, 1);
    Decl d;
    // A type may also be given as a number, which allows types without a name in the table; a word
    // that is neither fails as a bad number.
    d.type = kDeclTypes.count(t[1].text) ? kDeclTypes.at(t[1].text) : Num<uint8_t>(t[1].text);
    ImageDecl& im = d.image;
    DisplayDesc& ds = d.display;
    BGPicDecl& bg = d.bgpic;
    // Brushes, animations and sprites share the same image fields.
    bool isImage = d.type == 1 || d.type == 2 || d.type == 7;
    // Stops and the gradient head are gathered separately and joined after the loop, so they may
    // come in any order.
    std::vector<GradientStop> stops;
    std::optional<std::string> gradient;
    for (size_t i = 2; i < t.size(); ++i) {
        if (t[i].eq == std::string::npos) Fail("key=value expected: " + t[i].text);
        const std::string key = t[i].text.substr(0, t[i].eq), v = t[i].text.substr(t[i].eq + 1);
        // Fields every declaration has.
        if (key == "id") d.id = Num<int32_t>(v);
        else if (key == "name") d.name = v;
        else if (key == "file") d.data = File(v);
        else if (key == "nameoffset") d.nameOffset = Num<uint32_t>(v);
        else if (key == "namelength") d.nameLength = Num<uint32_t>(v);
        else if (key == "dataoffset") d.dataOffset = Num<uint32_t>(v);
        else if (key == "datasize") d.dataSize = Num<uint32_t>(v);
        else if (key == "arga") d.argA = Num<int32_t>(v);
        else if (key == "argb") d.argB = Num<uint32_t>(v);
        else if (key == "line") d.line = Num<int32_t>(v);
        else if (key == "loader") d.loader = v;
        else if (key == "adapter") d.adapter = v;
        else if (key == "payload") d.payload = Hex(v);
        else if (key == "stop" && (d.type == 0 || d.type == 10)) {
            std::vector<std::string> p = Split(v, ',');
            // One colour and one position for each stop field; the stops keep the order of the
            // text.
            if (p.size() != 2) Fail("stop=COLOR,POS");
            stops.push_back({Num<uint32_t>(p[0]), Num<uint32_t>(p[1])});
        } else if (key == "gradient" && (d.type == 0 || d.type == 10)) {
            gradient = v;
        } else if (isImage) {
            if (key == "width") im.width = Num<int16_t>(v);
            else if (key == "height") im.height = Num<int16_t>(v);
            else if (key == "x") im.x = Num<int16_t>(v);
            else if (key == "y") im.y = Num<int16_t>(v);
            else if (key == "frames") im.frames = Num<int16_t>(v);
            else if (key == "framesperrow") im.framesPerRow = Num<int16_t>(v);
            else if (key == "alpha") im.globalAlpha = Num<int16_t>(v);
            else if (key == "fromdisk") im.fromDisk = Num<uint8_t>(v);
            else if (key == "hardware") im.hardware = Num<uint8_t>(v);
            else if (key == "skiploop") im.skipLoopFrames = Num<uint8_t>(v);
            else if (key == "deinterlace") im.deinterlace = Num<uint8_t>(v);
            else if (key == "scalewidth") im.scaleWidth = Num<int32_t>(v);
            else if (key == "scaleheight") im.scaleHeight = Num<int32_t>(v);
            else if (key == "smooth") im.smoothScale = Num<int32_t>(v);
            else if (key == "display") im.display = Num<int32_t>(v);
            else Fail("unknown field " + key);
        } else if (d.type == 0) {
            // No common field reaches this chain, and the final Fail rejects whatever is left, so
            // a new background field has to be added here.
            if (key == "fillstyle") bg.fillStyle = Num<uint8_t>(v);
            else if (key == "color") bg.fillColor = Num<uint32_t>(v);
            else if (key == "gradientend") bg.gradientEndColor = Num<uint32_t>(v);
            else if (key == "angle") bg.gradientAngle = Num<uint16_t>(v);
            else if (key == "texturebrush") bg.textureBrush = Num<int32_t>(v);
            else if (key == "texturex") bg.textureX = Num<int32_t>(v);
            else if (key == "texturey") bg.textureY = Num<int32_t>(v);
            else if (key == "scalewidth") bg.scaleWidth = Num<int32_t>(v);
            else if (key == "scaleheight") bg.scaleHeight = Num<int32_t>(v);
            else if (key == "smooth") bg.smoothScale = Num<int32_t>(v);
            else Fail("unknown field " + key);
        } else if (d.type == 5 && key == "values") {
            std::vector<std::string> p = Split(v, ',');
            if (p.size() != 4) Fail("values=A,B,C,D");
            for (int j = 0; j < 4; ++j) d.button[j] = Num<int16_t>(p[j]);
        } else if (d.type == 10) {
            // Shared by dragregion and sizeregion. Each use adds one region of five numbers, and
            // the message names the key in use.
            auto region = [&](std::vector<Region>& list) {
                std::vector<std::string> p = Split(v, ',');
                if (p.size() != 5) Fail(key + "=TYPE,X,Y,W,H");
                list.push_back({Num<int32_t>(p[0]), Num<int32_t>(p[1]), Num<int32_t>(p[2]), Num<int32_t>(p[3]),
                                Num<int32_t>(p[4])});
            };
            // Two fields do more than copy a number: menu also sets menuFlag, so that an id of 0
            // still counts as given, and scalefactor is stored in units of 1/65536, rounded to the
            // nearest: 1.5 becomes 98304.
            if (key == "bgpic") ds.bgpic = Num<int32_t>(v);
            else if (key == "x") ds.x = Num<int32_t>(v);
            else if (key == "y") ds.y = Num<int32_t>(v);
            else if (key == "width") ds.width = Num<int32_t>(v);
            else if (key == "height") ds.height = Num<int32_t>(v);
            else if (key == "color") ds.color = Num<uint32_t>(v);
            else if (key == "flags") ds.flags = Num<uint32_t>(v);
            else if (key == "unused") ds.unused = Num<uint32_t>(v);
            else if (key == "scalewidth") ds.scaleWidth = Num<int32_t>(v);
            else if (key == "scaleheight") ds.scaleHeight = Num<int32_t>(v);
            else if (key == "title") ds.title = v;
            else if (key == "dragregion") region(ds.dragRegions);
            else if (key == "sizeregion") region(ds.sizeRegions);
            else if (key == "fillstyle") ds.fillStyle = Num<uint8_t>(v);
            else if (key == "gradientend") ds.gradientEndColor = Num<uint32_t>(v);
            else if (key == "angle") ds.gradientAngle = Num<uint16_t>(v);
            else if (key == "texturebrush") ds.textureBrush = Num<int32_t>(v);
            else if (key == "texturex") ds.textureX = Num<int32_t>(v);
            else if (key == "texturey") ds.textureY = Num<int32_t>(v);
            else if (key == "reserved1") ds.reservedText1 = v;
            else if (key == "orientation") ds.orientation = Num<uint8_t>(v);
            else if (key == "monitor") ds.monitor = Num<uint8_t>(v);
            else if (key == "menu") { ds.menuFlag = 1; ds.menuId = Num<int32_t>(v); }
            else if (key == "mode") ds.mode = Num<uint8_t>(v);
            else if (key == "desktop") ds.desktop = Num<uint8_t>(v);
            else if (key == "scrwidth") ds.screenWidth = Num<uint16_t>(v);
            else if (key == "scrheight") ds.screenHeight = Num<uint16_t>(v);
            else if (key == "scrdepth") ds.screenDepth = Num<uint8_t>(v);
            else if (key == "hidetitlebar") ds.hideTitleBar = Num<uint8_t>(v);
            else if (key == "backfill") {
                std::vector<std::string> p = Split(v, ',');
                // Unlike the backfill keyword, this form is positional, so all eight values must
                // be present.
                if (p.size() != 8) Fail("backfill=KIND,START,END,BRUSH,X,Y,SCALE,SMOOTH");
                ds.backfill = {Num<uint8_t>(p[0]), Num<uint32_t>(p[1]), Num<uint32_t>(p[2]), Num<int32_t>(p[3]),
                               Num<int32_t>(p[4]), Num<int32_t>(p[5]), Num<uint8_t>(p[6]), Num<uint8_t>(p[7])};
            } else if (key == "xserver") ds.xServer = v;
            else if (key == "reserved2") ds.reservedText2 = v;
            else if (key == "reserved3") ds.reservedText3 = v;
            else if (key == "reserved4") ds.reservedText4 = v;
            else if (key == "scalefactor") ds.scaleFactor = static_cast<uint32_t>(Real(v) * 65536.0 + 0.5);
            else if (key == "flags2") ds.flags2 = Num<uint32_t>(v);
            else Fail("unknown field " + key);
        } else if (d.type == 12 && (key == "num" || key == "str")) {
            // Splits at the first colon, so a text value may hold colons itself: str=path:a:b
            // gives the name path and the text a:b.
            size_t colon = v.find(':');
            if (colon == std::string::npos) Fail(key + "=NAME:VALUE");
            PluginOption o;
            o.name = v.substr(0, colon);
            if (key == "num") {
                o.number = Real(v.substr(colon + 1));
            } else {
                o.kind = 1;
                o.text = v.substr(colon + 1);
            }
            d.options.push_back(o);
        } else if (d.type == 13 && key == "item") {
            // The parts are path, id, hotkey and flags, and those at the end may be left out.
            // Neither "|" nor "/" can be part of an item's name.
            std::vector<std::string> p = Split(v, '|');
            // Parents made on the way get only a name. A parent with its own id or flags must come
            // before its children: File and then File/Open share one node, while the reverse order
            // adds a second File.
            MenuItem& m = TreeNode(d.menu, Split(p[0], '/'), 0, [](const std::string& n, bool) {
                MenuItem item;
                item.name = n;
                return item;
            });
            if (p.size() > 1) m.id = p[1];
            if (p.size() > 2) m.hotkey = p[2];
            if (p.size() > 3) m.flags = Num<uint32_t>(p[3]);
        } else if (d.type == 16 && (key == "brushicon" || key == "fileicon")) {
            std::vector<std::string> p = Split(v, ',');
            // The selected picture is optional; without it that field of the IconSource keeps its
            // default.
            if (p.size() < 2 || p.size() > 3) Fail(key + "=FLAGS,NORMAL[,SELECTED]");
            IconSource s;
            s.flags = Num<uint32_t>(p[0]);
            if (key == "brushicon") {
                s.kind = 3;
                s.normalBrush = Num<int32_t>(p[1]);
                if (p.size() > 2) s.selectedBrush = Num<int32_t>(p[2]);
            } else {
                s.kind = 44;
                // The name is stored as written, while File() resolves it against baseDir to read
                // the bytes.
                s.normalFile.name = p[1];
                s.normalFile.data = File(p[1]);
                if (p.size() > 2) {
                    s.selectedFile.name = p[2];
                    s.selectedFile.data = File(p[2]);
                }
            }
            d.icons.push_back(s);
        } else if (d.type == 18 && (key == "dirfile" || key == "dirdir")) {
            std::vector<std::string> p = Split(v, ',');
            // dirfile needs a path in the tree and a file to read; dirdir needs only the path.
            if (p.size() != (key == "dirfile" ? 2u : 1u)) Fail(key == "dirfile" ? "dirfile=PATH,FILE" : "dirdir=PATH");
            bool isFile = key == "dirfile";
            // Read before the tree is touched, so an unreadable file adds no nodes.
            std::string data = isFile ? File(p[1]) : std::string();
            TreeNode(d.dir, Split(p[0], '/'), 0, [&](const std::string& n, bool last) {
                DirNode node;
                node.name = n;
                // Only the last part of a dirfile path is a file, kind 1; parents and dirdir
                // entries are kind 2. For dirfile=a/b,x the node a has kind 2, and b has kind 1
                // and the bytes of x.
                node.kind = isFile && last ? 1 : 2;
                if (node.kind == 1) node.data = data;
                return node;
            });
        } else {
            Fail("unknown field " + key);
        }
    }
    // Stops without a head go into a default Gradient, and a head without stops gets an empty
    // list. With neither, the gradient is left untouched. Only types 0 and 10 can get here with
    // something set, so the choice below has two cases.
    if (gradient || !stops.empty()) {
        Gradient g = gradient ? ParseGradientHead(*gradient, stops) : Gradient{};
        g.stops = stops;
        (d.type == 0 ? bg.gradient : ds.gradient) = g;
    }
    return d;
}

}  // namespace

// Returns false, with bytes unchanged, when the file cannot be opened. An empty file counts as
// read and gives an empty string.
bool ReadBytes(const std::string& path, std::string& bytes) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    bytes = s.str();
    return true;
}

// Returns an empty string on success, otherwise the first error. The Applet is filled as the lines
// are read, so after an error it still holds what the earlier lines added.
std::string ParseDescription(const std::string& text, const std::string& baseDir, Applet& applet) {
    Parser p{baseDir, applet, {}};
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counts blank and comment lines too, so the number matches what an editor shows.
        ++number;
        try {
            std::vector<Token> tokens = Tokenize(line);
            if (!tokens.empty()) p.Line(tokens);
        } catch (const ParseError& e) {
            return "line " + std::to_string(number) + ": " + e.message;
        }
    }
    return {};
}

}  // namespace vcapplet
