/*
 * Loads Amiga bitmap fonts and measures and draws text with them. LoadBitmapFont finds the entry
 * for the size in the contents file, resolves it to a path and lets LoadFontFile parse it;
 * AdoptGlyphs then moves the arrays into a vcBitmapFont that hangs on font->engineData. Measuring
 * and drawing share ToLatin1 and WalkGlyphs, so both place glyphs at the same pen positions.
 * FreeBitmapFont releases the engine data but not the vcFont; the built-in topaz font goes through
 * the same code, except that its glyph tables are constant.
 */
#include "text/fonts/bitmap_font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "core/streams/file_stream.h"
#include "core/streams/paths.h"
#include "core/streams/virtual_names.h"
#include "core/text/encoding_convert.h"
#include "core/text/strings_bounded.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/plane_blit.h"
#include "text/fonts/amiga_font_file.h"
#include "text/fonts/font_layer.h"
#include "text/text_extent.h"

namespace {

constexpr size_t kPathSize = 1024;

// A decimal number at *p (at least one digit); *p moves behind it.
bool ParseDecimal(const char** p, int64_t* out) {
    const char* s = *p;
    int64_t v = 0;
    if (*s < '0' || *s > '9') return false;
    for (; *s >= '0' && *s <= '9'; ++s) {
        // Refuses before multiplying, so v * 10 + 9 can never exceed INT64_MAX.
        if (v > (INT64_MAX - 9) / 10) return false;
        v = v * 10 + (*s - '0');
    }
    *p = s;
    *out = v;
    return true;
}

// The font file that a contents entry names. A linked font's entry reads
// "::linkedfont<offset>:<size>*<name>" (or ":::chunk..."): a byte range of
// the applet's linked data in the container the contents file came from.
// Any other name lies beside the contents file.
bool FontFilePath(const char* contents, const char* entry, char* out) {
    // The prefix length doubles as the kind of entry: 8 for a chunk, 12 for a linked font, 0 for a
    // plain file name.
    size_t prefix = std::strncmp(entry, ":::chunk", 8) == 0 ? 8 : std::strncmp(entry, "::linkedfont", 12) == 0 ? 12 : 0;
    if (prefix) {
        char stored[kPathSize], container[kPathSize];
        // The byte range is only useful with a container, so the contents file must itself have a
        // chunk name; its container is reused for the font file.
        if (!ParseChunkFileName(contents, nullptr, nullptr, stored, sizeof stored, container, sizeof container,
                                nullptr, 0, nullptr))
            return false;
        const char* p = entry + prefix;
        int64_t offset, size;
        // "::linkedfont4096:512*name" gives offset 4096 and size 512. Any single character is
        // accepted between the numbers, but the end of the string fails.
        if (!ParseDecimal(&p, &offset) || !*p++ || !ParseDecimal(&p, &size)) return false;
        const char* star = std::strchr(p, '*');
        char own[256] = "";
        if (star) {
            CopyStringBounded(own, sizeof own, star + 1);
            // The name ends at "?", and for a chunk entry also at "/": "topaz/8?x" becomes "topaz"
            // there and "topaz/8" for a linked font.
            own[std::strcspn(own, prefix == 8 ? "/?" : "?")] = 0;
        }
        return MakeChunkFileName(own, out, kPathSize, offset, uint64_t(size), GetFontLayerState()->linkedDataOffset,
                                 container) != 0;
    }
    if (!CopyStringBounded(out, kPathSize, contents)) return false;
    *FindFilePart(out) = 0;
    // Keeps room for a separator and the terminator, so that a path too long fails here instead of
    // being cut to the name of another file.
    if (std::strlen(out) + 1 + std::strlen(entry) >= kPathSize) return false;
    return JoinPath(out, entry, kPathSize) != 0;
}

// On success the caller owns *block and frees it with FreeHostMem.
bool LoadBytes(const char* path, void** block, int64_t* size) {
    return LoadFileIntoMemory(path, nullptr, nullptr, block, size, 0, 0) == 0;
}

// Moves the parsed glyphs into the font; false when a bitmap cannot be made.
bool AdoptGlyphs(vcFont* font, vcBitmapFont* bf, vcAmigaFontData* data) {
    bf->height = data->height;
    bf->style = data->style;
    bf->flags = data->flags;
    bf->width = data->width;
    bf->baseline = data->baseline;
    bf->boldSmear = data->boldSmear;
    bf->accessors = data->accessors;
    bf->firstChar = data->firstChar;
    bf->lastChar = data->lastChar;
    bf->modulo = data->modulo;
    bf->glyphCount = data->glyphCount;
    bf->glyphPlane = data->plane;
    bf->locationTable = data->locations;
    bf->spacingTable = data->spacing;
    bf->kerningTable = data->kerning;
    // Ownership has moved to the font; clearing the pointers keeps the caller's FreeAmigaFontData
    // from freeing arrays still in use.
    data->plane = nullptr;
    data->locations = nullptr;
    data->spacing = data->kerning = nullptr;
    const int32_t width = data->modulo * 8;
    // A mono font needs only a mask over its glyph plane, which therefore has to live as long as
    // the mask. font->kind stays as LoadFontFile set it.
    if (!data->pixels) return (bf->glyphMask = AllocMask(nullptr, width, bf->height, 0, bf->glyphPlane, bf->modulo));
    font->kind = FONTKIND_COLORBITMAP;
    if (GetRuntimeAttrState()->preloadActive) {
        // No display exists yet to make bitmaps for: RestoreFontBitMaps does.
        font->savedPixels = data->pixels;
        font->savedWidth = width;
        font->savedHeight = bf->height;
        data->pixels = nullptr;
        return true;
    }
    // Here the pixels stay in data, and the caller frees them once the bitmaps exist. Pixels of
    // the key colour become the transparent part of colorMask.
    return CreateBitMapsFromARGB(data->pixels, FONT_KEYCOLOR, width, bf->height, width, 0, 0, nullptr,
                                 &font->colorBitMap, &font->colorMask, nullptr) == 0;
}

// Returns 1 with the font filled, or 0 with its engine data released; the vcFont itself stays with
// the caller in both cases.
int LoadFontFile(const char* fontPath, int32_t size, vcFont* font, const char* name) {
    void* bytes = nullptr;
    int64_t length = 0;
    if (!LoadBytes(fontPath, &bytes, &length)) return 0;
    vcAmigaFontData data;
    int parsed = ParseAmigaFont(static_cast<const uint8_t*>(bytes), size_t(length), &data);
    FreeHostMem(bytes);
    if (!parsed) return 0;
    auto* bf = static_cast<vcBitmapFont*>(AllocHostMem(sizeof(vcBitmapFont), 1));
    if (!bf) {
        FreeAmigaFontData(&data);
        return 0;
    }
    // Set before AdoptGlyphs so that FreeBitmapFont finds everything adopted so far if that call
    // fails.
    font->engineData = bf;
    font->kind = FONTKIND_BITMAP;
    bool ok = AdoptGlyphs(font, bf, &data);
    // Runs on success as well: it releases whatever AdoptGlyphs left behind, such as colour pixels
    // already turned into bitmaps.
    FreeAmigaFontData(&data);
    if (!ok) {
        FreeBitmapFont(font);
        return 0;
    }
    font->height = font->unscaledHeight = bf->height;
    font->baseline = font->unscaledBaseline = bf->baseline;
    font->size = size;
    font->antiAlias = 0;
    CopyStringBounded(font->name, sizeof font->name, name);
    return 1;
}

// ---- text walking ----------------------------------------------------------

// The text as 8-bit characters: UTF-8 converted to ISO 8859-1.
struct vcLatin1Text {
    // Points at the caller's text, at local or at owned. A copy of this struct would still point
    // into the first one and free owned twice, so it is passed by reference only.
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    char* owned = nullptr;
    char local[256];
    ~vcLatin1Text() { FreeHostMem(owned); }
};

vcErrorCode ToLatin1(const char* text, size_t length, int32_t encoding, vcLatin1Text* out) {
    // Without conversion the caller's bytes are used directly and must outlive the walk.
    if (encoding != 1) {
        out->bytes = reinterpret_cast<const uint8_t*>(text);
        out->length = length;
        return 0;
    }
    char* into = out->local;
    // ISO 8859-1 never needs more bytes than the UTF-8 it came from, so length + 1 is enough with
    // a terminator. 255 bytes still fit the local buffer; 256 need an allocation.
    if (length + 1 > sizeof out->local) {
        if (!(out->owned = static_cast<char*>(AllocHostMem(length + 1, 0)))) return ERR_MEM;
        into = out->owned;
    }
    out->length = Utf8ToLatin1N(text, into, length);
    out->bytes = reinterpret_cast<const uint8_t*>(into);
    return 0;
}

// Characters outside the range share the last glyph. With a range of 32 to 255 and 225 glyphs, 65
// gives glyph 33 and 10 gives glyph 224.
int32_t GlyphIndex(const vcBitmapFont* bf, uint8_t c) {
    return c >= bf->firstChar && c <= bf->lastChar ? c - bf->firstChar : bf->glyphCount - 1;
}

// Calls visit(glyph, pen after kerning) for each character; the final pen.
template <typename Visit>
int64_t WalkGlyphs(const vcBitmapFont* bf, const vcLatin1Text& text, Visit visit) {
    // Kept in 64 bits so that long texts cannot overflow it; callers narrow the result.
    int64_t pen = 0;
    for (size_t i = 0; i < text.length; ++i) {
        int32_t g = GlyphIndex(bf, text.bytes[i]);
        if (bf->kerningTable) pen += bf->kerningTable[g];
        visit(g, pen);
        // Without a spacing table each glyph moves the pen by the font width: three characters of
        // width 8 are visited at 0, 8 and 16, and 24 is returned.
        pen += bf->spacingTable ? bf->spacingTable[g] : bf->width;
    }
    return pen;
}

// Saturates instead of wrapping, so an extreme extent keeps its sign.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The upper half of a location is the glyph's first pixel column in the shared glyph image, the
// lower half its width.
uint32_t GlyphOffset(const vcBitmapFont* bf, int32_t g) { return bf->locationTable[g] >> 16; }
int32_t GlyphWidth(const vcBitmapFont* bf, int32_t g) { return int32_t(bf->locationTable[g] & 0xFFFF); }

struct vcRect {
    int64_t x0, y0, x1, y1;  // x1, y1 exclusive
};

// Rectangles that do not meet give x0 >= x1 or y0 >= y1, so the result has to pass IsEmpty or
// drive loops that then run zero times.
vcRect Intersect(vcRect a, vcRect b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

bool IsEmpty(const vcRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

// A null bitmap counts as an empty area, so nothing is drawn into it.
vcRect BitMapRect(const vcBitMap* b) { return {0, 0, b ? b->width : 0, b ? b->height : 0}; }

// ORs the glyph bits into the mask plane, inside the mask.
void OrGlyphIntoMask(const vcBitmapFont* bf, int32_t g, int64_t x, int64_t y, vcBitMap* mask) {
    auto* bits = reinterpret_cast<uint8_t*>(QueryBitMapAttr(mask, BITMAPATTR_MASKPIXELS));
    const int64_t rowBytes = QueryBitMapAttr(mask, BITMAPATTR_MASKROWBYTES);
    if (!bits) return;
    // Clipping to the mask first keeps each write below in range, even for a glyph partly left of
    // or above it.
    const vcRect r = Intersect({x, y, x + GlyphWidth(bf, g), y + bf->height}, BitMapRect(mask));
    const uint32_t offset = GlyphOffset(bf, g);
    for (int64_t dy = r.y0; dy < r.y1; ++dy) {
        const uint8_t* row = bf->glyphPlane + (dy - y) * bf->modulo;
        for (int64_t dx = r.x0; dx < r.x1; ++dx) {
            // Maps the target column back to the glyph plane: offset 13 and the third column give
            // bit 15, the lowest bit of byte 1. Only set bits are written, so overlapping glyphs
            // do not erase each other.
            const uint64_t bit = offset + uint64_t(dx - x);
            if (row[bit / 8] >> (7 - bit % 8) & 1) bits[dy * rowBytes + dx / 8] |= uint8_t(0x80 >> (dx % 8));
        }
    }
}

}  // namespace

// The height must match an entry exactly; no other size is scaled to fit. Returns 0 if any step
// fails.
int LoadBitmapFont(const char* path, int32_t size, vcFont* font, const char* displayName) {
    char contents[kPathSize], defaultName[kPathSize];
    if (IsChunkFileName(path)) {
        char stored[kPathSize];
        // Only checks that the name can be parsed; the stored name is not used further.
        if (!ParseChunkFileName(path, nullptr, nullptr, stored, sizeof stored, nullptr, 0, nullptr, 0, nullptr))
            return 0;
        CopyStringBounded(defaultName, sizeof defaultName, GetFileDisplayName(path));
        if (!CopyStringBounded(contents, sizeof contents, path)) return 0;
    } else {
        CopyStringBounded(defaultName, sizeof defaultName, path);
        if (!CopyStringBounded(contents, sizeof contents, path)) return 0;
        // "fonts/topaz" is looked up as "fonts/topaz.font", while defaultName keeps the path as it
        // was passed. Chunk names get no suffix.
        if (!EndsWithFont(contents) && !AppendStringBounded(contents, sizeof contents, ".font")) return 0;
    }
    void* bytes = nullptr;
    int64_t length = 0;
    if (!LoadBytes(contents, &bytes, &length)) return 0;
    char entry[256];
    int found = FindAmigaFontEntry(static_cast<const uint8_t*>(bytes), size_t(length), size, entry);
    FreeHostMem(bytes);
    char fontPath[kPathSize];
    if (!found || !FontFilePath(contents, entry, fontPath)) return 0;
    return LoadFontFile(fontPath, size, font, displayName ? displayName : defaultName);
}

vcErrorCode MeasureBitmapText(vcFont* font, const char* text, size_t length, int32_t encoding, vcTextExtent* extent) {
    const auto* bf = static_cast<const vcBitmapFont*>(font->engineData);
    vcLatin1Text latin1;
    if (vcErrorCode err = ToLatin1(text, length, encoding, &latin1)) return err;
    extent->lineHeight = bf->height;
    // Vertical positions count from the baseline row: height 8 with baseline 6 gives -6 to 1,
    // which is eight rows with both ends included.
    extent->inkTop = -bf->baseline;
    extent->inkBottom = bf->height - 1 - bf->baseline;
    // With one fixed advance and no tables there is no need to visit the glyphs: three characters
    // of width 8 give advance 24 and inkRight 23.
    if (!(bf->flags & AMIGAFONT_FLAG_PROPORTIONAL) && !bf->spacingTable && !bf->kerningTable) {
        extent->advance = Clamp32(int64_t(latin1.length) * bf->width);
        extent->inkLeft = 0;
        extent->inkRight = Clamp32(int64_t(extent->advance) - 1);
        return 0;
    }
    // Starting both at 0 keeps the starting pen position inside the range, whatever the kerning
    // does.
    int64_t low = 0, high = 0;
    auto take = [&](int64_t v) {
        low = std::min(low, v);
        high = std::max(high, v);
    };
    int64_t pen = WalkGlyphs(bf, latin1, [&](int32_t g, int64_t at) {
        // Takes in the glyph's left edge, its right edge and the pen after it, since a glyph can
        // be wider than its advance. Kerning of -2 on the first glyph makes inkLeft -2.
        take(at);
        take(at + GlyphWidth(bf, g));
        take(at + (bf->spacingTable ? bf->spacingTable[g] : bf->width));
    });
    extent->advance = Clamp32(pen);
    extent->inkLeft = Clamp32(low);
    // high is exclusive, while inkRight names the last column.
    extent->inkRight = Clamp32(high - 1);
    return 0;
}

vcErrorCode RenderBitmapText(vcFont* font, vcBitMap* dst, vcBitMap* dstMask, int32_t x, int32_t y, const char* text,
                             size_t length, int32_t encoding, const int32_t clip[4], int64_t colour) {
    const auto* bf = static_cast<const vcBitmapFont*>(font->engineData);
    vcLatin1Text latin1;
    if (vcErrorCode err = ToLatin1(text, length, encoding, &latin1)) return err;
    // In this mode the call builds a mask: a mono font writes only to dstMask, a colour font draws
    // into dst and also copies its mask bits. The clip rectangle is not applied.
    const bool maskMode = colour == -1;
    if (maskMode && font->kind == FONTKIND_BITMAP) {
        if (dstMask)
            WalkGlyphs(bf, latin1, [&](int32_t g, int64_t at) { OrGlyphIntoMask(bf, g, x + at, y, dstMask); });
        return 0;
    }
    // Glyphs still held as saved pixels have nothing to draw with yet.
    if (!dst || (font->kind == FONTKIND_COLORBITMAP && (!font->colorBitMap || !font->colorMask))) return 0;
    vcRect limit = BitMapRect(dst);
    // The same rectangle is blitted to both targets, so it must lie inside each of them.
    if (maskMode && dstMask) limit = Intersect(limit, BitMapRect(dstMask));
    // clip holds x, y, width and height; the sums are made in 64 bits so that a large width cannot
    // wrap.
    if (!maskMode && clip)
        limit = Intersect(limit, {clip[0], clip[1], int64_t(clip[0]) + clip[2], int64_t(clip[1]) + clip[3]});
    WalkGlyphs(bf, latin1, [&](int32_t g, int64_t at) {
        const int64_t gx = x + at;
        const vcRect r = Intersect({gx, y, gx + GlyphWidth(bf, g), int64_t(y) + bf->height}, limit);
        if (IsEmpty(r)) return;
        // What was clipped off at the left or top is skipped in the source too: a glyph at offset
        // 40 drawn at x = -3 starts reading at column 43.
        const auto sx = int32_t(GlyphOffset(bf, g) + (r.x0 - gx)), sy = int32_t(r.y0 - y);
        const auto dx = int32_t(r.x0), dy = int32_t(r.y0), w = int32_t(r.x1 - r.x0), h = int32_t(r.y1 - r.y0);
        if (font->kind == FONTKIND_BITMAP) {
            FillThroughMask(bf->glyphMask, sx, sy, dst, dx, dy, w, h, uint32_t(colour), nullptr, 0);
            return;
        }
        // A colour font brings its own pixels, so the colour argument has no effect on it.
        BltColorBitMapMasked(font->colorBitMap, sx, sy, dst, dx, dy, w, h, font->colorMask);
        if (maskMode && dstMask) BltMaskBits(font->colorMask, sx, sy, dstMask, dx, dy, w, h, 0, nullptr, 0);
    });
    return 0;
}

// Also serves as cleanup for a font that is only partly loaded, so bitmaps, mask and engine data
// may each be missing.
void FreeBitmapFont(vcFont* font) {
    auto* bf = static_cast<vcBitmapFont*>(font->engineData);
    if (font->kind == FONTKIND_COLORBITMAP) {
        FreeColorBitMap(font->colorBitMap);
        FreeMask(font->colorMask);
        FreeHostMem(font->savedPixels);
        font->colorBitMap = nullptr;
        font->colorMask = nullptr;
        font->savedPixels = nullptr;
    }
    if (bf) {
        // The mask goes first because it was made over glyphPlane, which is freed next.
        if (bf->glyphMask) FreeMask(bf->glyphMask);
        // Constant built-in glyph tables were not allocated and must not reach FreeHostMem.
        if (!bf->staticGlyphs) {
            FreeHostMem(bf->glyphPlane);
            FreeHostMem(bf->locationTable);
        }
        FreeHostMem(bf->spacingTable);
        FreeHostMem(bf->kerningTable);
        FreeHostMem(bf);
    }
    font->engineData = nullptr;
}

vcErrorCode CreateTopazFont(vcFont** out) {
    auto* font = static_cast<vcFont*>(AllocHostMem(sizeof(vcFont), 1));
    auto* bf = static_cast<vcBitmapFont*>(AllocHostMem(sizeof(vcBitmapFont), 1));
    if (!font || !bf) {
        // Either allocation may have worked, so both pointers are released.
        FreeHostMem(font);
        FreeHostMem(bf);
        return ERR_MEM;
    }
    *bf = vcBitmapFont{8, 0, 0x40, 8, 6, 1, 0, 32, 255, nullptr, 188, nullptr, nullptr, nullptr, 225, nullptr, 1};
    // The built-in glyphs are constant; the mask only wraps them.
    bf->glyphPlane = const_cast<uint8_t*>(GetTopazGlyphPlane());
    // The cast only fits the field's type; these tables must not be written through it.
    bf->locationTable = const_cast<uint32_t*>(GetTopazLocations());
    // 188 bytes per row hold 1504 one-bit columns, and all glyphs share the 8 rows.
    bf->glyphMask = AllocMask(nullptr, 188 * 8, 8, 0, bf->glyphPlane, 188);
    if (!bf->glyphMask) {
        FreeHostMem(bf);
        FreeHostMem(font);
        return ERR_MEM;
    }
    CopyStringBounded(font->name, sizeof font->name, "topaz");
    font->size = 8;
    font->height = font->unscaledHeight = 8;
    font->baseline = font->unscaledBaseline = 6;
    font->kind = FONTKIND_BITMAP;
    font->scaleX = font->scaleY = 1.0;
    // From here on the font owns bf, and FreeTopazFont releases both.
    font->engineData = bf;
    *out = font;
    return 0;
}

// Unlike FreeBitmapFont this also frees the vcFont, which CreateTopazFont allocated. Null is
// accepted.
void FreeTopazFont(vcFont* font) {
    if (!font) return;
    FreeBitmapFont(font);
    FreeHostMem(font);
}
