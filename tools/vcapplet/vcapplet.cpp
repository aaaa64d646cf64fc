/*
 * Encodes an applet description into bytes in two passes over the same section list. The first
 * pass runs a Writer whose output is thrown away, to collect the names and file data that sections
 * refer to by offset and to note which sections use them. The second writes the real stream, puts
 * the collected area before the first such section and fills in final offsets. Both passes must
 * ask for blobs in the same order, because offsets are matched by call order alone. Packing,
 * icons, trailer and cut are applied afterwards to the finished stream.
 */
#include "vcapplet/vcapplet.h"

#include <cstring>
#include <fstream>

namespace vcapplet {
namespace {

// Applets store every integer big-endian, whatever the host.
struct Out {
    std::string b;
    void U8(uint32_t v) { b.push_back(static_cast<char>(v & 0xFF)); }
    void BE16(uint32_t v) { U8(v >> 8); U8(v); }
    void BE32(uint32_t v) { U8(v >> 24); U8(v >> 16); U8(v >> 8); U8(v); }
    // The casts keep two's complement bits, and U8 drops what does not fit: -1 is stored as FF FF
    // here.
    void I16(int32_t v) { BE16(static_cast<uint32_t>(v)); }
    void I32(int32_t v) { BE32(static_cast<uint32_t>(v)); }
    void Bytes(const std::string& s) { b += s; }
    void ZString(const std::string& s) { b += s; b.push_back('\0'); }
    void Short(const std::string& s) { BE16(static_cast<uint32_t>(s.size())); b += s; }
    // The bits are copied into an integer so that the high word can be written first; 1.0 becomes
    // 3F F0 and six zero bytes.
    void Double(double d) {
        uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        BE32(static_cast<uint32_t>(bits >> 32));
        BE32(static_cast<uint32_t>(bits));
    }
    uint32_t Pos() const { return static_cast<uint32_t>(b.size()); }
};

struct Ver {
    int major = 0, minor = 0;
    // The minor number counts only when the majors are equal: 5.0 is at least 4.7 although 0 is
    // below 7.
    bool AtLeast(int ma, int mi) const { return major > ma || (major == ma && minor >= mi); }
};

// Blobs that sections address by offset. The first pass only gathers them
// into the data area; the second hands out their final offsets in the same order.
struct Blobs {
    bool gathering = true;
    std::string area;
    std::vector<uint32_t> relative;
    size_t next = 0;
    uint32_t base = 0;
    bool used = false;  // a Place call happened in the current section

    // Blobs of 2 and 3 bytes get relative offsets 0 and 2; with base 100 the second pass returns
    // 100 and 102. The 0 returned while gathering is a filler for discarded output. Later calls
    // ignore the data and use up one entry each, so base must be set first and no call may be made
    // in one pass alone.
    uint32_t Place(const std::string& data) {
        // Set even for an empty blob, which leaves area unchanged but still needs a base for its
        // offset.
        used = true;
        if (gathering) {
            relative.push_back(static_cast<uint32_t>(area.size()));
            area += data;
            return 0;
        }
        return base + relative[next++];
    }
};

struct Writer {
    Out out;
    // Starts at 0.0 in each pass and is moved by VersionSection, so both passes take the same
    // version branches.
    Ver ver;
    Blobs blobs;
    BuildResult* result = nullptr;  // set in the second pass only

    void Gradient(const vcapplet::Gradient& g) {
        out.U8(g.style);
        out.BE32(g.centerX);
        out.BE32(g.centerY);
        out.BE32(g.balance);
        out.BE32(g.border);
        out.U8(static_cast<uint32_t>(g.stops.size()));
        for (const GradientStop& s : g.stops) {
            out.BE32(s.color);
            out.BE32(s.position);
        }
    }

    void Backfill(const vcapplet::Backfill& f) {
        out.U8(f.kind);
        switch (f.kind) {
        case 1: out.BE32(f.startColor); break;
        case 2: out.BE32(f.startColor); out.BE32(f.endColor); break;
        case 3: out.I32(f.brush); break;
        case 4:
            out.I32(f.brush);
            out.I32(f.pictureX);
            out.I32(f.pictureY);
            out.BE32(f.startColor);
            out.BE32(f.endColor);
            if (ver.AtLeast(3, 2)) out.U8(f.scalePicture);
            if (ver.AtLeast(6, 0)) out.U8(f.smoothScale);
            break;
        default: break;
        }
    }

    void Regions(const std::vector<Region>& regions) {
        out.BE32(static_cast<uint32_t>(regions.size()));
        for (const Region& r : regions) {
            out.I32(r.type);
            out.I32(r.x);
            out.I32(r.y);
            out.I32(r.width);
            out.I32(r.height);
        }
    }

    void Display(const DisplayDesc& d) {
        out.I32(d.bgpic);
        out.I32(d.x);
        out.I32(d.y);
        out.I32(d.width);
        out.I32(d.height);
        out.BE32(d.color);
        out.BE32(d.flags);
        out.BE32(d.unused);
        out.I32(d.scaleWidth);
        out.I32(d.scaleHeight);
        Regions(d.dragRegions);
        Regions(d.sizeRegions);
        out.Short(d.title);
        if (ver.AtLeast(4, 7)) {
            out.U8(d.fillStyle);
            out.BE32(d.gradientEndColor);
            out.BE16(d.gradientAngle);
            out.I32(d.textureBrush);
            out.I32(d.textureX);
            out.I32(d.textureY);
        }
        if (ver.AtLeast(5, 0)) Gradient(d.gradient);
        // From 6.0 this branch writes reservedText1 and orientation itself, so it must stay
        // exclusive with the 5.2 branch. Version 5.2 writes the text alone, 5.3 adds orientation,
        // and 5.1 writes neither.
        if (ver.AtLeast(6, 0)) {
            out.Short(d.reservedText1);
            out.U8(d.orientation);
            out.U8(d.monitor);
            out.U8(d.menuFlag);
            out.I32(d.menuId);
            out.U8(d.mode);
            out.U8(d.desktop);
            out.BE16(d.screenWidth);
            out.BE16(d.screenHeight);
            out.U8(d.screenDepth);
            out.U8(d.hideTitleBar);
            Backfill(d.backfill);
            out.Short(d.xServer);
            out.Short(d.reservedText2);
            out.Short(d.reservedText3);
        } else if (ver.AtLeast(5, 2)) {
            out.Short(d.reservedText1);
            if (ver.AtLeast(5, 3)) out.U8(d.orientation);
        }
        if (ver.AtLeast(8, 0)) {
            out.Short(d.reservedText4);
            out.BE32(d.scaleFactor);
            out.BE32(d.flags2);
        }
    }

    void Menu(const std::vector<MenuItem>& items) {
        // Every item is followed by a continuation byte: 2 = its submenu
        // follows (then another continuation byte), 0 = end, 1 = next item.
        for (size_t i = 0; i < items.size(); ++i) {
            const MenuItem& m = items[i];
            out.Short(m.name);
            out.Short(m.id);
            out.Short(m.hotkey);
            out.BE32(m.flags);
            if (!m.children.empty()) {
                out.U8(2);
                Menu(m.children);
            }
            // An item File with submenu Open, followed by Help, comes out as File, 2, Open, 0, 1,
            // Help, 0: the inner call ends its own list before the outer one goes on. An empty
            // list writes nothing.
            out.U8(i + 1 < items.size() ? 1 : 0);
        }
    }

    // The four words of a file reference; a name or data given as bytes is
    // placed in the data area and its offset written.
    void FileFields(const std::optional<std::string>& name, const std::optional<std::string>& data,
                    uint32_t nameOffset, uint32_t nameLength, uint32_t dataOffset, uint32_t dataSize,
                    Placement* namePlace, Placement* dataPlace) {
        // A string that is set replaces the numeric fields passed in, even when it is empty. The
        // stored length counts the zero byte, so "ab" gives length 3.
        if (name) {
            nameLength = static_cast<uint32_t>(name->size() + 1);
            nameOffset = blobs.Place(*name + std::string(1, '\0'));
        }
        if (data) {
            dataSize = static_cast<uint32_t>(data->size());
            dataOffset = blobs.Place(*data);
        }
        out.BE32(nameOffset);
        out.BE32(nameLength);
        out.BE32(dataOffset);
        out.BE32(dataSize);
        if (namePlace) *namePlace = {nameOffset, nameLength};
        if (dataPlace) *dataPlace = {dataOffset, dataSize};
    }

    void IconFile(const FileRef& f) {
        FileFields(f.name, f.data, f.nameOffset, f.nameLength, f.dataOffset, f.dataSize, nullptr, nullptr);
        out.Short(f.loader);
        out.Short(f.adapter);
    }

    void Icons(const std::vector<IconSource>& icons) {
        for (const IconSource& s : icons) {
            out.U8(s.kind);
            out.BE32(s.flags);
            if (s.kind == 3) {
                out.I32(s.normalBrush);
                // Bit 0 of the flags decides whether a second image is written; when it is clear,
                // selectedBrush and selectedFile are ignored. A kind other than 3 or 44 gets no
                // fields after its flags.
                if (s.flags & 1) out.I32(s.selectedBrush);
            } else if (s.kind == 44) {
                IconFile(s.normalFile);
                if (s.flags & 1) IconFile(s.selectedFile);
            }
        }
        out.U8(0);
    }

    // Each directory is a list with its own closing zero. A directory d of kind 2 holding file a
    // gives 2, d, 1, a, offset, size, 0, 0: the first zero closes d, the second the list around
    // it.
    void Dir(const std::vector<DirNode>& nodes) {
        for (const DirNode& n : nodes) {
            out.U8(n.kind);
            out.Short(n.name);
            if (n.kind == 1) {
                uint32_t offset = n.offset, size = n.size;
                if (n.data) {
                    size = static_cast<uint32_t>(n.data->size());
                    offset = blobs.Place(*n.data);
                }
                out.BE32(offset);
                out.BE32(size);
            } else {
                Dir(n.children);
            }
        }
        out.U8(0);
    }

    // Field order differs by type: type 1 writes x and y directly after the size, while types 2
    // and 7 put frames and framesPerRow between them. Type 7 does not depend on the version.
    void Image(uint8_t type, const ImageDecl& m) {
        if (type == 1) {
            out.I16(m.width);
            out.I16(m.height);
            out.I16(m.x);
            out.I16(m.y);
            out.I16(m.globalAlpha);
            // Each version extends the end of the previous layout: one byte from 5.0, twelve more
            // from 5.3 and four more from 6.0.
            if (ver.AtLeast(5, 0)) {
                out.U8(m.hardware);
                if (ver.AtLeast(5, 3)) {
                    out.I32(m.scaleWidth);
                    out.I32(m.scaleHeight);
                    out.I32(m.smoothScale);
                    if (ver.AtLeast(6, 0)) out.I32(m.display);
                }
            }
        } else if (type == 2) {
            if (ver.AtLeast(3, 0)) out.U8(m.fromDisk);
            if (ver.AtLeast(4, 1)) {
                for (int16_t v : {m.width, m.height, m.frames, m.framesPerRow, m.x, m.y}) out.I16(v);
            }
            if (ver.AtLeast(5, 3)) {
                out.U8(m.skipLoopFrames);
                out.U8(m.deinterlace);
            }
        } else {
            for (int16_t v : {m.width, m.height, m.frames, m.framesPerRow, m.x, m.y}) out.I16(v);
        }
    }

    void BGPic(const BGPicDecl& p) {
        // Before 4.7 nothing is written for this payload, not even the fill colour.
        if (!ver.AtLeast(4, 7)) return;
        out.U8(p.fillStyle);
        out.BE32(p.fillColor);
        out.BE32(p.gradientEndColor);
        out.BE16(p.gradientAngle);
        out.I32(p.textureBrush);
        out.I32(p.textureX);
        out.I32(p.textureY);
        if (ver.AtLeast(5, 0)) Gradient(p.gradient);
        if (ver.AtLeast(5, 3)) {
            out.I32(p.scaleWidth);
            out.I32(p.scaleHeight);
            out.I32(p.smoothScale);
        }
    }

    void Options(const std::vector<PluginOption>& options) {
        if (!ver.AtLeast(6, 0)) return;
        out.BE32(static_cast<uint32_t>(options.size()));
        for (const PluginOption& o : options) {
            // Counts the name with its zero and, for text options, the text with its zero. Name
            // "vol" gives 4 as a number option; with text "hi" it gives 4 + 3 = 7. The kind byte
            // and the eight bytes of a number are not counted.
            uint32_t n = static_cast<uint32_t>(o.name.size() + 1 + (o.kind == 0 ? 0 : o.text.size() + 1));
            out.BE32(o.size ? *o.size : n);
            out.ZString(o.name);
            out.U8(o.kind);
            if (o.kind == 0) {
                out.Double(o.number);
            } else {
                out.ZString(o.text);
            }
        }
    }

    void Declaration(const Decl& d) {
        out.U8(d.type);
        out.I32(d.id);
        Placement namePlace, dataPlace;
        FileFields(d.name, d.data, d.nameOffset, d.nameLength, d.dataOffset, d.dataSize, &namePlace,
                   &dataPlace);
        // The gathering pass leaves result null, because offsets from Place are not final there
        // and each declaration would be recorded twice.
        if (result) {
            result->declNames.push_back(namePlace);
            result->declData.push_back(dataPlace);
        }
        out.I32(d.argA);
        out.BE32(d.argB);
        out.I32(d.line);
        if (ver.AtLeast(6, 0)) {
            out.Short(d.loader);
            out.Short(d.adapter);
        }
        // Raw bytes replace only the part that depends on the type; the fields above are already
        // written. Returning here also keeps Icons and Dir from placing blobs.
        if (d.payload) {
            out.Bytes(*d.payload);
            return;
        }
        switch (d.type) {
        case 0: BGPic(d.bgpic); break;
        case 1: case 2: case 7: Image(d.type, d.image); break;
        case 5: for (int16_t v : d.button) out.I16(v); break;
        case 10: Display(d.display); break;
        case 12: Options(d.options); break;
        case 13: Menu(d.menu); break;
        case 16: Icons(d.icons); break;
        case 18: Dir(d.dir); break;
        default: break;
        }
    }

    void LinkedFiles(const LinkedFileSection& s) {
        out.BE32(s.count ? *s.count : static_cast<uint32_t>(s.files.size()));
        out.BE32(s.unused);
        for (const LinkedFile& f : s.files) {
            out.ZString(f.name);
            Placement place;
            // The word after the name tells the forms apart: FFFFFFFE alone for an empty file,
            // FFFFFFFF followed by size and offset for an external one, otherwise the size of the
            // inline bytes.
            if (f.kind == LinkedFile::EMPTY) {
                out.BE32(0xFFFFFFFEu);
            } else if (f.kind == LinkedFile::EXTERNAL) {
                uint32_t size = f.size ? *f.size : static_cast<uint32_t>(f.data.size());
                // An explicit offset skips Place, so the data stays out of the area. Both passes
                // decide this alike because they read the same description.
                uint32_t offset = f.offset ? *f.offset : blobs.Place(f.data);
                out.BE32(0xFFFFFFFFu);
                out.BE32(size);
                out.BE32(offset);
                place = {offset, size};
            } else {
                out.BE32(f.size ? *f.size : static_cast<uint32_t>(f.data.size()));
                // Taken after the size word, so the offset points at the first data byte. It
                // records the real length even where size overrides the stored one.
                place = {out.Pos(), static_cast<uint32_t>(f.data.size())};
                out.Bytes(f.data);
            }
            if (result) result->linkedFiles.push_back(place);
        }
    }

    void Include(const IncludeSection& s) {
        out.BE32(s.count ? *s.count : static_cast<uint32_t>(s.entries.size()));
        for (const IncludeEntry& e : s.entries) {
            out.I32(e.firstLine);
            out.I32(e.lastLine);
            out.I32(e.lineOffset);
            // Tag 33 stores both names complemented, tag 8 stores the file name alone, and other
            // tags store both names as plain zero-ended strings.
            if (s.tag == 33) {
                // Stored complemented, ended by the complement of the zero byte.
                for (const std::string* name : {&e.fileName, &e.chunkName}) {
                    // The complement is computed as an int and U8 keeps its low byte: 'a', 0x61,
                    // is stored as 0x9E.
                    for (char c : *name) out.U8(~static_cast<uint8_t>(c));
                    out.U8(0xFF);
                }
            } else {
                out.ZString(e.fileName);
                if (s.tag != 8) out.ZString(e.chunkName);
            }
        }
    }

    void Section(const vcapplet::Section& section) {
        // The branches need if constexpr because each uses members that other section types lack.
        // There is no final else, so a type added to the variant without a branch would compile
        // and write nothing.
        std::visit(
            [this](const auto& s) {
                using T = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<T, RawSection>) {
                    out.U8(s.tag);
                    out.Bytes(s.payload);
                } else if constexpr (std::is_same_v<T, DataAreaSection>) {
                    out.U8(0);
                    out.BE32(static_cast<uint32_t>(s.bytes.size()));
                    out.Bytes(s.bytes);
                } else if constexpr (std::is_same_v<T, ScriptSection>) {
                    out.U8(1);
                    out.BE32(s.length ? *s.length : static_cast<uint32_t>(s.chunk.size()));
                    out.Bytes(s.chunk);
                } else if constexpr (std::is_same_v<T, DeclSection>) {
                    out.U8(2);
                    out.BE32(s.count ? *s.count : static_cast<uint32_t>(s.decls.size()));
                    for (const Decl& d : s.decls) Declaration(d);
                } else if constexpr (std::is_same_v<T, SizeSection>) {
                    out.U8(s.tag);
                    out.BE16(s.width);
                    out.BE16(s.height);
                } else if constexpr (std::is_same_v<T, ShortStringSection>) {
                    out.U8(4);
                    out.Short(s.text);
                } else if constexpr (std::is_same_v<T, WordSection>) {
                    out.U8(s.tag);
                    out.BE32(s.value);
                } else if constexpr (std::is_same_v<T, PositionSection>) {
                    out.U8(6);
                    out.I32(s.x);
                    out.I32(s.y);
                } else if constexpr (std::is_same_v<T, IncludeSection>) {
                    out.U8(s.tag);
                    Include(s);
                } else if constexpr (std::is_same_v<T, LabelSection>) {
                    out.U8(9);
                    out.BE32(s.count ? *s.count : static_cast<uint32_t>(s.labels.size()));
                    for (const Label& l : s.labels) {
                        out.I32(l.value);
                        out.ZString(l.name);
                    }
                } else if constexpr (std::is_same_v<T, VersionSection>) {
                    out.U8(10);
                    out.U8(s.major);
                    out.U8(s.minor);
                    // Takes effect for the sections that follow. A tag 10 written through
                    // RawSection leaves ver as it was.
                    ver = {s.major, s.minor};
                } else if constexpr (std::is_same_v<T, StringSection>) {
                    out.U8(s.tag);
                    out.ZString(s.text);
                } else if constexpr (std::is_same_v<T, ByteSection>) {
                    out.U8(s.tag);
                    out.U8(s.value);
                } else if constexpr (std::is_same_v<T, BackfillSection>) {
                    out.U8(17);
                    Backfill(s.backfill);
                } else if constexpr (std::is_same_v<T, LinkedFileSection>) {
                    out.U8(26);
                    LinkedFiles(s);
                } else if constexpr (std::is_same_v<T, ScaleSection>) {
                    out.U8(28);
                    out.U8(s.mode);
                    out.BE32(s.width);
                    out.BE32(s.height);
                    out.U8(s.smooth);
                } else if constexpr (std::is_same_v<T, ConstantSection>) {
                    out.U8(31);
                    for (const Constant& c : s.constants) {
                        out.ZString(c.name);
                        out.U8(c.kind);
                        if (c.kind == 0) {
                            out.Double(c.number);
                        } else {
                            out.ZString(c.text);
                        }
                    }
                    out.U8(0);  // an empty name ends the list
                } else if constexpr (std::is_same_v<T, RunFlagsSection>) {
                    out.U8(32);
                    out.BE32(s.flags);
                    if (ver.AtLeast(6, 0)) {
                        out.BE32(s.extraA);
                        out.BE32(s.extraB);
                        out.U8(s.extraC);
                    }
                }
            },
            section);
    }
};

}  // namespace

BuildResult BuildApplet(const Applet& applet) {
    BuildResult result;

    // First pass: learn which sections refer to the data area and what it holds.
    Writer gather;
    std::vector<bool> needsArea;
    for (const Section& s : applet.sections) {
        // Cleared before each section so that the flag read afterwards describes this section
        // alone.
        gather.blobs.used = false;
        gather.Section(s);
        needsArea.push_back(gather.blobs.used);
    }

    Writer w;
    w.result = &result;
    w.blobs.gathering = false;
    w.blobs.relative = std::move(gather.blobs.relative);
    w.out.Bytes(applet.magic);
    bool areaWritten = false;
    for (size_t i = 0; i < applet.sections.size(); ++i) {
        // No earlier section called Place, so base is known before the first offset is handed out.
        // If 20 bytes are already written, the tag and length take offsets 20 to 24 and base is
        // 25.
        if (needsArea[i] && !areaWritten) {
            w.out.U8(0);
            w.out.BE32(static_cast<uint32_t>(gather.blobs.area.size()));
            w.blobs.base = w.out.Pos();
            result.dataArea = Placement{w.out.Pos(), static_cast<uint32_t>(gather.blobs.area.size())};
            w.out.Bytes(gather.blobs.area);
            areaWritten = true;
        }
        w.Section(applet.sections[i]);
    }
    // Kept before packing, because the offsets stored in sections and the placements recorded by
    // Writer count from the start of this stream.
    result.plain = w.out.b;

    Out out;
    out.Bytes(applet.packed ? PackStream(applet.packedMagic, result.plain) : result.plain);
    out.Bytes(std::string(applet.iconFiller, '\0'));
    if (!applet.icons.empty()) {
        out.Bytes("I");
        out.BE16(0);  // two bytes the reader skips
        for (const AppIcon& icon : applet.icons) {
            out.BE16(icon.width);
            out.BE16(icon.height);
            out.U8(icon.flags);
            out.BE32(static_cast<uint32_t>(icon.data.size()));
            // Measured in out, not w.out, so icon offsets include the packed stream and the filler
            // before them.
            result.icons.push_back({out.Pos(), static_cast<uint32_t>(icon.data.size())});
            out.Bytes(icon.data);
        }
        out.BE16(0);  // width 0 ends the block
    }
    out.Bytes(applet.trailer);
    result.bytes = std::move(out.b);
    // Cutting comes last, so it can fall inside any part. The size test keeps resize from padding
    // a short output with zeros. Placements are not adjusted and may point past the end.
    if (applet.cutAt && *applet.cutAt < result.bytes.size()) result.bytes.resize(*applet.cutAt);
    return result;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing pushes buffered bytes out before the stream state is read, so a late write error is
    // still returned. An earlier failed write also gives false.
    return static_cast<bool>(f.flush());
}

}  // namespace vcapplet
