/*
 * Opens scalable fonts through FreeType and keeps their size, baseline and scale. OpenTrueTypeFont
 * finds a face by name, sizes it in points or pixels, and hangs a vcTrueTypeFont on the font's
 * engineData; that record owns the face, its file stream and any temporary file until
 * CloseTrueTypeFont. All faces share one library, so InitTrueTypeEngine has to run before the
 * first open, and fonts have to be closed before ShutdownTrueTypeEngine, which destroys the
 * library their faces belong to.
 */
#include "text/fonts/truetype_engine.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/host/host_fileops.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/streams/virtual_names.h"
#include "core/text/strings_bounded.h"
#include "display/x11/x11_connection.h"
#include "text/fonts/builtin_faces.h"
#include "text/fonts/font_layer.h"
#include "text/fonts/font_list.h"
#include "text/fonts/truetype_font.h"

namespace {

FT_Library gFreeTypeLibrary = nullptr;

const vcBuiltinFace kBuiltinFaces[] = {
    {"Bitstream Vera Sans", vcVeraSansData, sizeof vcVeraSansData},
    {"Bitstream Vera Serif", vcVeraSerifData, sizeof vcVeraSerifData},
    {"Bitstream Vera Sans Mono", vcVeraSansMonoData, sizeof vcVeraSansMonoData},
};

// FreeType reads the face through the program's file stream: the bytes of
// the range, a count of 0 only seeks (0 = done).
unsigned long ReadFontStream(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    const auto* range = static_cast<const vcFontStreamRange*>(stream->descriptor.pointer);
    // Offsets count from the start of the range, not of the file. An offset equal to the length is
    // accepted, as a seek to the very end is valid.
    const bool inside = offset <= uint64_t(range->length) &&
                        SeekFileStream(range->stream, range->base + int64_t(offset), SEEKMODE_BEGINNING) >= 0;
    if (count == 0) return inside ? 0 : 1;
    if (!inside) return 0;
    // Keeps a read from running into the bytes behind the face: in a range of 1000, asking for 64
    // at offset 990 reads 10.
    count = std::min<unsigned long>(count, uint64_t(range->length) - offset);
    return ReadFileStream(range->stream, buffer, count);
}

bool EndsWithNoCase(const char* name, const char* suffix) {
    size_t n = std::strlen(name), s = std::strlen(suffix);
    return n >= s && strcasecmp(name + n - s, suffix) == 0;
}

// Also cleans up after a failed open, so parts may be missing. The face goes before the stream it
// reads from, the file is deleted once closed, and the record goes last because the face points
// into it.
void FreeTrueTypeFont(vcTrueTypeFont* tt) {
    if (!tt) return;
    ClearTrueTypeGlyphCache(tt);
    if (tt->face) FT_Done_Face(tt->face);
    if (tt->fileStream) CloseFileStream(tt->fileStream);
    if (tt->tempFlag) DeleteHostFile(tt->tempPath);
    FreeHostMem(tt);
}

// Opens the face from a file: the whole file, or `length` bytes at `offset`.
bool OpenFaceFromFile(vcTrueTypeFont* tt, const char* path, int64_t offset, int64_t length) {
    tt->fileStream = OpenFileStream(path, FILESTREAM_READ, nullptr);
    if (!tt->fileStream) return false;
    const int64_t size = GetFileStreamSize(tt->fileStream);
    if (size < 0) return false;
    // Offset 0 means the whole file, and the length passed in is ignored. Otherwise the range must
    // fit: in a file of 5000 bytes, offset 4000 allows a length of 1000 but not 1001. An offset
    // past the end leaves a negative remainder, which refuses every length.
    if (offset == 0) length = size;
    else if (offset < 0 || length < 0 || length > size - offset)
        return false;
    // The range and the stream record live in tt because FreeType keeps pointers to them and reads
    // glyphs long after the open; tt must not move while the face exists.
    tt->range = {tt->fileStream, offset, length};
    tt->streamRecord.size = static_cast<unsigned long>(length);
    tt->streamRecord.descriptor.pointer = &tt->range;
    tt->streamRecord.read = ReadFontStream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &tt->streamRecord;
    return FT_Open_Face(gFreeTypeLibrary, &args, 0, &tt->face) == 0;
}

bool OpenFaceByName(vcTrueTypeFont* tt, const char* name) {
    if (IsChunkFileName(name)) return OpenFaceFromFile(tt, name, 0, 0);
    // FreeType does not copy the memory it is given; the built-in data is static and so outlives
    // the face.
    if (const vcBuiltinFace* b = FindBuiltinFace(name))
        return FT_New_Memory_Face(gFreeTypeLibrary, b->data, FT_Long(b->size), 0, &tt->face) == 0;
    if (EndsWithNoCase(name, ".ttf") || EndsWithNoCase(name, ".otf")) return OpenFaceFromFile(tt, name, 0, 0);
    int32_t offset, length, temporary;
    const char* path = FindTrueTypeFontFile(name, -1, -1, 0, &offset, &length, &temporary);
    if (!path) return false;
    if (temporary) {
        // The returned path is only valid until the next look-up, so it is copied. The flag is set
        // before the open, so that the file is deleted even if opening fails.
        CopyStringBounded(tt->tempPath, sizeof tt->tempPath, path);
        tt->tempFlag = 1;
    }
    return OpenFaceFromFile(tt, path, offset, length);
}

// FreeType's largest size in pixels per em.
constexpr int64_t MAX_PPEM = 0xFFFF;

// Grows *top and *bottom to the ink of the character's glyph at the face's
// size and transform; false when it has none. The box is the one rendering
// would give (FreeType presets it from the outline), read without
// rendering: at a large size the bitmap would take gigabytes.
bool GrowByInk(FT_Face face, FT_ULong code, int64_t* top, int64_t* bottom) {
    // Index 0 is the face's "missing" glyph, which must not count as ink of this character. Below
    // the baseline lies what the rows leave over: 30 rows with bitmap_top 22 reach 8 down.
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_NO_AUTOHINT)) return false;
    *top = std::max<int64_t>(*top, face->glyph->bitmap_top);
    *bottom = std::max<int64_t>(*bottom, int64_t(face->glyph->bitmap.rows) - face->glyph->bitmap_top);
    return true;
}

// The product is in 64ths of a pixel, and adding 32 rounds to the nearest: 740 (11.56 pixels)
// gives 12.
int32_t RoundedPixels(FT_Long units, FT_Fixed scale) { return int32_t((FT_MulFix(units, scale) + 32) / 64); }

// Sizes in points: the face's own height and ascender at that size.
bool SetPointSize(vcTrueTypeFont* tt, vcFont* font, int32_t size) {
    tt->nominalSize = size;
    if (int64_t(size) * std::max(tt->xDpi, tt->yDpi) / 72 > MAX_PPEM) return false;
    if (FT_Set_Char_Size(tt->face, 0, FT_F26Dot6(size) * 64, FT_UInt(tt->xDpi), FT_UInt(tt->yDpi))) return false;
    // The scale is valid only after the size is set. With 2048 units per em at 16 pixels per em, a
    // face height of 2355 units is 18.4 pixels, stored as 18.
    const FT_Fixed yScale = tt->face->size->metrics.y_scale;
    font->height = font->unscaledHeight = RoundedPixels(tt->face->height, yScale);
    font->baseline = font->unscaledBaseline = RoundedPixels(tt->face->ascender, yScale);
    return true;
}

// Pixel sizes: the ink of the characters 33-255 at 100 pixels per em gives
// the em that makes the tallest ink about `size` pixels.
bool SetPixelSize(vcTrueTypeFont* tt, vcFont* font, int32_t size) {
    FT_Face face = tt->face;
    // At 72 dpi a point is a pixel, so this measures at exactly 100 pixels per em.
    if (FT_Set_Char_Size(face, 0, 100 * 64, 72, 72)) return false;
    int64_t ascent = 0, descent = 0;
    for (FT_ULong c = 33; c <= 255; ++c) GrowByInk(face, c, &ascent, &descent);
    // Without ink there is nothing to divide by. The resolution is still 72 dpi here, so the size
    // is then taken as pixels per em.
    if (ascent + descent == 0) return SetPointSize(tt, font, size);
    // Ink of 93 above and 27 below the baseline at size 24 gives 2400 / 120 = 20; nominalSize
    // keeps 20 while the face is set to 19.
    const int64_t nominal = int64_t(size) * 100 / (ascent + descent);
    // FreeType would hold a larger size as its largest, under the size asked for.
    if (nominal - 1 > MAX_PPEM) return false;
    tt->nominalSize = int32_t(nominal);
    // At least one pixel: 0 would leave the face without a size.
    if (FT_Set_Pixel_Sizes(face, FT_UInt(std::max<int64_t>(nominal - 1, 1)), 0)) return false;
    font->height = font->unscaledHeight = size;
    // Measures ink at the face's current size, so it has to follow FT_Set_Pixel_Sizes.
    font->baseline = font->unscaledBaseline = ComputeTrueTypeBaseline(tt, size);
    return true;
}

// 16.16 of a scale factor; NaN and factors FreeType cannot hold count as 1.
FT_Fixed ToFixed16(double v) {
    if (!std::isfinite(v) || std::fabs(v) >= 32767.0) return 0x10000;
    return FT_Fixed(v * 65536.0);
}

}  // namespace

FT_Library GetFreeTypeLibrary() { return gFreeTypeLibrary; }

const vcBuiltinFace* FindBuiltinFace(const char* name) {
    for (const vcBuiltinFace& b : kBuiltinFaces)
        if (strcasecmp(b.name, name) == 0) return &b;
    return nullptr;
}

vcErrorCode InitTrueTypeEngine() {
    // A repeated call keeps the existing library, since open faces depend on it.
    if (gFreeTypeLibrary) return 0;
    return FT_Init_FreeType(&gFreeTypeLibrary) ? ERR_FT2 : 0;
}

void ShutdownTrueTypeEngine() {
    if (gFreeTypeLibrary) FT_Done_FreeType(gFreeTypeLibrary);
    gFreeTypeLibrary = nullptr;
}

int32_t ComputeTrueTypeBaseline(vcTrueTypeFont* tt, int32_t height) {
    int64_t top = 0, bottom = 0;
    bool counted = false;
    // GrowByInk stands left of the || so that it runs for every character; the other way round,
    // the first hit would skip the rest.
    for (FT_ULong c : {FT_ULong('A'), FT_ULong(0xC0), FT_ULong(0xC4), FT_ULong('q')})
        counted = GrowByInk(tt->face, c, &top, &bottom) || counted;
    if (!counted) return int32_t(int64_t(height) * 3 / 4);
    // Centres the ink in the height, rounding up: height 24 with 18 above and 5 below gives (25 +
    // 13) / 2 = 19.
    return int32_t((int64_t(height) + 1 + top - bottom) / 2);
}

// Returns 1 on success. On 0 the font is unchanged, because the size functions write to it only
// after their last check.
int OpenTrueTypeFont(const char* name, int32_t size, int32_t cacheFlag, vcFont* font) {
    if (!gFreeTypeLibrary || size < 1) return 0;
    auto* tt = static_cast<vcTrueTypeFont*>(AllocHostMem(sizeof(vcTrueTypeFont), 1));
    if (!tt) return 0;
    tt->xDpi = tt->yDpi = 72;
    if (font->usePoints) GetDisplayDPI(&tt->xDpi, &tt->yDpi);
    bool ok = OpenFaceByName(tt, name) &&
              (font->usePoints ? SetPointSize(tt, font, size) : SetPixelSize(tt, font, size));
    if (!ok) {
        FreeTrueTypeFont(tt);
        return 0;
    }
    tt->cacheFlag = cacheFlag;
    font->engineData = tt;
    font->kind = FONTKIND_TRUETYPE;
    font->scalable = 1;
    font->antiAlias = 1;
    font->size = size;
    const char* family = tt->face->family_name ? tt->face->family_name : "";
    const char* style = tt->face->style_name ? tt->face->style_name : "";
    CopyStringBounded(font->name, sizeof font->name, family);
    // A regular style is left out of the name, so "Roman" gives the family alone and "Bold" gives
    // the family followed by " Bold".
    if (style[0] && !IsRegularStyleName(style)) {
        AppendStringBounded(font->name, sizeof font->name, " ");
        AppendStringBounded(font->name, sizeof font->name, style);
    }
    return 1;
}

void CloseTrueTypeFont(vcFont* font) {
    FreeTrueTypeFont(static_cast<vcTrueTypeFont*>(font->engineData));
    // Cleared so that a second close finds null and does nothing.
    font->engineData = nullptr;
}

void SetTrueTypeScale(vcFont* font) {
    auto* tt = static_cast<vcTrueTypeFont*>(font->engineData);
    // Cached glyphs were made with the old scale. The transform takes effect when a glyph is
    // loaded, so the baseline is measured after it is set.
    ClearTrueTypeGlyphCache(tt);
    FT_Matrix matrix{ToFixed16(font->scaleX), 0, 0, ToFixed16(font->scaleY)};
    FT_Set_Transform(tt->face, &matrix, nullptr);
    font->baseline = ComputeTrueTypeBaseline(tt, font->height);
}

void FlushTrueTypeGlyphCache(vcFont* font) { ClearTrueTypeGlyphCache(static_cast<vcTrueTypeFont*>(font->engineData)); }

FT_Face GetTrueTypeFace(const vcFont* font) {
    // The kind is tested first because engineData is a vcTrueTypeFont only for this kind of font.
    if (font->kind != FONTKIND_TRUETYPE || !font->engineData) return nullptr;
    return static_cast<const vcTrueTypeFont*>(font->engineData)->face;
}

// Bold is accepted for every open TrueType face, italic only when the face has scalable outlines;
// other style bits give 0.
int TrueTypeStylesItself(const vcFont* font, uint32_t styleBit) {
    const FT_Face face = GetTrueTypeFace(font);
    if (!face) return 0;
    if (styleBit == FONTSTYLE_BOLD) return 1;
    return styleBit == FONTSTYLE_ITALIC && FT_IS_SCALABLE(face);
}
