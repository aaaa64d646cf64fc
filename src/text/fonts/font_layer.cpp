/*
 * Opens, measures, draws and closes fonts by handing each call to the bitmap or the TrueType
 * engine. LoadFont starts the layer if needed, renames a linked chunk so that its header is left
 * out, lets the engines try the name in order and turns a failure into an error message. The
 * vcFont it gives back then passes through the measuring, drawing and unloading functions, which
 * choose the engine by its kind. One shared state holds the default font, the ready flag and the
 * font paths. Bitmap font lookup and UTF-8 decoding complete the layer.
 */
#include "text/fonts/font_layer.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/errors/error_state.h"
#include "core/errors/message_text.h"
#include "core/host/native_backends.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/streams/paths.h"
#include "core/streams/virtual_names.h"
#include "core/text/strings_bounded.h"
#include "text/fonts/bitmap_font.h"
#include "text/fonts/font_list.h"
#include "text/fonts/truetype_engine.h"

namespace {

constexpr int32_t MSG_OPENFONT = 116;

// Flags word at the start of a linked font chunk.
enum : uint32_t { LINKEDFONT_TRUETYPE = 2, LINKEDFONT_EXTRABLOCK = 4 };

bool CanOpen(const char* path) {
    vcFileStream* stream = OpenFileStream(path, FILESTREAM_READ, nullptr);
    if (!stream) return false;
    CloseFileStream(stream);
    return true;
}

// Returns the code together with its text, so callers can return the result directly. The English
// wording stands in when the message table has none.
vcErrorCode CannotOpen(const char* name, int32_t size) {
    char text[VC_MESSAGE_BUFFER_SIZE];
    const char* format = GetMessageText(MSG_OPENFONT);
    FormatMessageText(text, sizeof text, format ? format : "Cannot open font %s with size %d!", name, size);
    SetErrorString(text);
    return ERR_OPENFONT;
}

// A linked font chunk begins with a flags word and, with the extra-block
// bit, a length and that many bytes the player has no use for. The name is
// rebuilt to cover only the font data; *trueType tells which engine it is.
vcErrorCode ReadLinkedChunk(const char* name, char* rebuilt, size_t size, bool* trueType) {
    vcFileStream* stream = OpenFileStream(name, FILESTREAM_READ, nullptr);
    if (!stream) {
        SetErrorString(name);
        return ERR_READFILE;
    }
    uint8_t head[8];
    const int64_t total = GetFileStreamSize(stream);
    size_t got = ReadFileStream(stream, head, sizeof head);
    // Closed before the first check, so that no error return below leaves the stream open.
    CloseFileStream(stream);
    if (got < 4) return ERR_READ;
    // The word is big-endian: bytes 00 00 00 06 give 6, a TrueType chunk with an extra block.
    const uint32_t flags = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
    uint64_t skip = 4;
    *trueType = (flags & LINKEDFONT_TRUETYPE) != 0;
    // The extra block counts only in TrueType chunks; in a bitmap chunk the bit is ignored and
    // just the flags word is skipped.
    if (*trueType && (flags & LINKEDFONT_EXTRABLOCK)) {
        if (got < 8) return ERR_READ;
        // Built in 32 bits and then widened, so 8 + n below cannot wrap. A length of 100 gives
        // skip = 108.
        const uint64_t n = uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7];
        skip = 8 + n;
        // Skipped, not read: only its length is checked against the chunk.
        if (total < 0 || skip > uint64_t(total)) return ERR_READ;
    }
    uint64_t offset = 0, chunkSize = 0;
    char stored[1024], container[1024];
    // The chunk name carries its own offset and size. Refusing a skip larger than the size keeps
    // chunkSize - skip from wrapping below zero.
    if (!ParseChunkFileName(name, &offset, &chunkSize, stored, sizeof stored, container, sizeof container, nullptr,
                            0, nullptr) ||
        skip > chunkSize)
        return ERR_MEM;
    // With skip 108, a chunk at offset 5000 of 2000 bytes becomes one at 5108 of 1892 bytes in the
    // same container.
    if (!MakeChunkFileName(stored, rebuilt, size, int64_t(offset + skip), chunkSize - skip, 0, container))
        return ERR_MEM;
    return 0;
}

// Engine 0: topaz 8 is the default font; bitmap fonts first unless the
// chunk is TrueType or the size is in points, then TrueType unless the
// chunk is a bitmap font. 1 when `font` was filled, 2 for the default font.
int OpenWithNativeEngine(const char* name, int32_t size, int32_t cacheFlag, int32_t usePoints, bool linked,
                         bool trueTypeChunk, vcFont* font) {
    // Tested before any file is looked for, so a topaz font on disk is not consulted for size 8,
    // even with use-points. Topaz in another size goes through the normal search.
    if (strcasecmp(name, "topaz") == 0 && size == 8) return 2;
    if (!(linked && trueTypeChunk) && !usePoints) {
        // A chunk name already says where the data lies and is loaded as it is. A plain name has
        // to be found on disk first, and is then passed along as the font's name.
        if (IsChunkFileName(name)) {
            if (LoadBitmapFont(name, size, font, nullptr)) return 1;
        } else {
            char path[1024];
            if (FindBitmapFontFile(name, path, sizeof path) && LoadBitmapFont(path, size, font, name)) return 1;
        }
    }
    // A bitmap chunk is not offered to the TrueType engine. With use-points it was not tried above
    // either, so it ends here as not opened.
    if (linked && !trueTypeChunk) return 0;
    return OpenTrueTypeFont(name, size, cacheFlag, font);
}

}  // namespace

vcFontLayerState* GetFontLayerState() {
    static vcFontLayerState state = {};
    return &state;
}

vcErrorCode InitFontLayer(vcFont** defaultFont) {
    vcFontLayerState* s = GetFontLayerState();
    // A default font left from a start that failed later is used again, so a retry does not create
    // a second one. The caller's pointer is set before the engines start and is valid even if they
    // fail.
    if (!s->defaultFont)
        if (vcErrorCode err = CreateTopazFont(&s->defaultFont)) return err;
    *defaultFont = s->defaultFont;
    if (s->fontLayerReady) return 0;
    if (vcErrorCode err = InitNativeFonts()) return err;
    if (InitTrueTypeEngine()) return ERR_FT2;
    // Set last: after an error above it stays 0, and the next call tries the engines again.
    s->fontLayerReady = 1;
    return 0;
}

// Clearing the pointer and the flag lets a later LoadFont start the layer afresh. The font list
// goes too; the next TrueType lookup scans for it again.
void ShutdownFontLayer() {
    vcFontLayerState* s = GetFontLayerState();
    FreeTopazFont(s->defaultFont);
    s->defaultFont = nullptr;
    FreeNativeFonts();
    ShutdownTrueTypeEngine();
    FreeFontList();
    s->fontLayerReady = 0;
}

vcErrorCode LoadFont(const char* name, int32_t size, int32_t engine, int32_t cacheFlag, int32_t usePoints,
                     int32_t linked, vcFont** out) {
    vcFontLayerState* s = GetFontLayerState();
    if (!s->fontLayerReady) {
        vcFont* ignored;
        if (vcErrorCode err = InitFontLayer(&ignored)) return err;
    }
    // Declared at function level because name points into it until the end, the error message
    // included.
    char rebuilt[1024];
    bool isLinked = linked && IsChunkFileName(name);
    bool trueTypeChunk = false;
    if (isLinked) {
        if (vcErrorCode err = ReadLinkedChunk(name, rebuilt, sizeof rebuilt, &trueTypeChunk)) return err;
        name = rebuilt;
    }
    auto* font = static_cast<vcFont*>(AllocHostMem(sizeof(vcFont), 1));
    if (!font) return ERR_MEM;
    // Set before an engine sees the record: OpenTrueTypeFont has no use-points parameter, so the
    // record is the only way the setting reaches it.
    font->usePoints = usePoints;
    font->scaleX = font->scaleY = 1.0;
    // Stays 0 for an engine number other than the two below, which then ends as a font that cannot
    // be opened.
    int opened = 0;
    if (engine == FONTENGINE_NATIVE)
        opened = OpenWithNativeEngine(name, size, cacheFlag, usePoints, isLinked, trueTypeChunk, font);
    else if (engine == FONTENGINE_INBUILT)
        opened = OpenTrueTypeFont(name, size, cacheFlag, font);
    if (opened == 1) {
        *out = font;
        return 0;
    }
    // The new record is needed in neither remaining case: result 2 hands out the shared default
    // font, and 0 is a failure.
    FreeHostMem(font);
    if (opened == 2) {
        *out = s->defaultFont;
        return 0;
    }
    return CannotOpen(name, size);
}

// Everyone who loaded topaz 8 holds the same default font, so it has to outlive each single
// unload; ShutdownFontLayer frees it. For other fonts the engine's data goes first, because it is
// reached through the record.
void UnloadFont(vcFont* font) {
    if (!font || font == GetFontLayerState()->defaultFont) return;
    if (font->kind == FONTKIND_BITMAP || font->kind == FONTKIND_COLORBITMAP) FreeBitmapFont(font);
    else if (font->kind == FONTKIND_NATIVE) CloseNativeFont(font->engineData);
    else if (font->kind == FONTKIND_TRUETYPE) CloseTrueTypeFont(font);
    FreeHostMem(font);
}

vcErrorCode MeasureFontText(vcFont* font, const char* text, size_t length, uint32_t style, int32_t encoding,
                            vcTextExtent* extent) {
    switch (font->kind) {
    case FONTKIND_TRUETYPE: return MeasureTrueTypeText(font, text, length, style, encoding, extent);
    case FONTKIND_BITMAP:
    case FONTKIND_COLORBITMAP: return MeasureBitmapText(font, text, length, encoding, extent);
    // Another kind reports success and leaves the extent as the caller passed it.
    default: return 0;
    }
}

bool FontMeasuresInPieces(const vcFont* font) { return font && font->kind == FONTKIND_TRUETYPE; }

// The kind is not checked here or in the two functions below; the caller must have asked
// FontMeasuresInPieces first.
void MeasureFontPiece(vcFont* font, const char* text, size_t length, uint32_t style, int32_t encoding,
                      vcTextPiece* piece) {
    MeasureTrueTypePiece(font, text, length, style, encoding, piece);
}

void JoinFontPieces(vcFont* font, vcTextPiece* into, const vcTextPiece& next) { JoinTrueTypePieces(font, into, next); }

void FontPieceExtent(const vcFont* font, const vcTextPiece& piece, vcTextExtent* extent) {
    TrueTypePieceExtent(font, piece, extent);
}

vcErrorCode RenderFontText(vcFont* font, vcBitMap* dst, vcBitMap* dstMask, int32_t x, int32_t y, const char* text,
                           size_t length, uint32_t style, int32_t encoding, const int32_t clip[4], int64_t colour) {
    // The default font exists only once InitFontLayer has run; before that, a null font draws
    // nothing and returns 0.
    if (!font) font = GetFontLayerState()->defaultFont;
    if (!font) return 0;
    switch (font->kind) {
    case FONTKIND_TRUETYPE:
        return RenderTrueTypeText(font, dst, dstMask, x, y, text, length, style, encoding, clip, colour);
    case FONTKIND_BITMAP:
    case FONTKIND_COLORBITMAP: return RenderBitmapText(font, dst, dstMask, x, y, text, length, encoding, clip, colour);
    default: return 0;
    }
}

int32_t GetFontKerning(vcFont* font, const char* pair, uint32_t style, int32_t encoding) {
    return font->kind == FONTKIND_TRUETYPE ? GetTrueTypeKerning(font, pair, style, encoding) : 0;
}

// Height and baseline are worked out from the unscaled values each time, so rounding does not
// build up over repeated calls. They round up: 13 pixels at 1.5 are 19.5 and become 20. An
// unchanged scale returns early and spares the engine the call.
void SetFontScale(vcFont* font, double scaleX, double scaleY) {
    if (!font->scalable || (scaleX == font->scaleX && scaleY == font->scaleY)) return;
    font->scaleX = scaleX;
    font->scaleY = scaleY;
    font->height = int32_t(std::ceil(font->unscaledHeight * scaleY));
    font->baseline = int32_t(std::ceil(font->unscaledBaseline * scaleY));
    if (font->kind == FONTKIND_TRUETYPE) SetTrueTypeScale(font);
}

void FlushFontGlyphCache(vcFont* font) {
    if (font->kind == FONTKIND_TRUETYPE) FlushTrueTypeGlyphCache(font);
}

// The text renderer smears and slants mask glyphs itself only for fonts
// that cannot: styling a TrueType glyph twice would smear and slant it twice.
int FontHasNativeStyle(const vcFont* font, uint32_t styleBit) {
    return font->kind == FONTKIND_TRUETYPE && TrueTypeStylesItself(font, styleBit);
}

bool EndsWithFont(const char* name) {
    size_t n = std::strlen(name);
    // The length test keeps the pointer from starting before a name shorter than the suffix.
    return n >= 5 && strcasecmp(name + n - 5, ".font") == 0;
}

int FindBitmapFontFile(const char* name, char* buffer, size_t size) {
    if (IsAbsolutePath(name) || size == 0) return 0;
    char file[1024];
    if (!CopyStringBounded(file, sizeof file, name)) return 0;
    if (!EndsWithFont(file) && !AppendStringBounded(file, sizeof file, ".font")) return 0;
    auto tryPath = [&](const char* path) {
        // A path that does not fit the caller's buffer with its terminator counts as not found,
        // rather than being cut short, and the search goes on.
        if (std::strlen(path) >= size || !CanOpen(path)) return false;
        CopyStringBounded(buffer, size, path);
        return true;
    };
    char path[2048];
    for (vcFontPathNode* n = GetFontLayerState()->fontPathList; n; n = n->next) {
        // The 1 is the separator JoinPath may add. A directory whose joined path would not fit is
        // passed over.
        if (!CopyStringBounded(path, sizeof path, n->path) || std::strlen(path) + 1 + std::strlen(file) >= sizeof path)
            continue;
        JoinPath(path, file, sizeof path);
        if (tryPath(path)) return 1;
    }
    if (tryPath(file)) return 1;
    // The three spellings matter where file names are case-sensitive. The longest result is 6 +
    // 1023 characters, so it fits in path.
    for (const char* dir : {"Fonts/", "FONTS/", "fonts/"}) {
        std::snprintf(path, sizeof path, "%s%s", dir, file);
        if (tryPath(path)) return 1;
    }
    return 0;
}

// The result pointer and count are set only on success. After a failure there is nothing to free,
// as an array allocated here is released and *allocated is back at 0.
vcErrorCode DecodeUtf8CodePoints(const char* text, size_t length, int isUtf8, uint32_t* buffer, size_t bufferBytes,
                                 uint32_t** codePoints, size_t* count, int* allocated) {
    *allocated = 0;
    *count = 0;
    if (!isUtf8) return ERR_USERABORT;
    uint32_t* out = buffer;
    // Each code point takes at least one byte, so one entry per input byte is enough. A buffer of
    // 40 bytes serves text of up to 10 bytes.
    if (!buffer || bufferBytes / 4 < length) {
        if (length > SIZE_MAX / 4 || !(out = static_cast<uint32_t*>(AllocHostMem(length * 4 + 4, 0))))
            return ERR_USERABORT;
        *allocated = 1;
    }
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    size_t n = 0;
    for (size_t i = 0; i < length;) {
        uint32_t lead = s[i];
        // Counts the leading one bits of the first byte: 0 means a single-byte character, 2 or
        // more the length of the sequence. The limit of 8 ends the loop for 0xFF.
        int ones = 0;
        while (ones < 8 && (lead & (0x80u >> ones))) ++ones;
        if (ones == 0) {
            out[n++] = lead;
            ++i;
            continue;
        }
        // A count of 1 is a continuation byte where a character should begin. Sequences of more
        // than five bytes, or running past the end of the text, are refused as well.
        if (ones == 1 || ones > 5 || i + size_t(ones) > length) {
            if (*allocated) FreeHostMem(out);
            *allocated = 0;
            return ERR_USERABORT;
        }
        // Drops the length bits and then appends six bits per following byte: for C3 A9, 0xC3 &
        // 0x1F is 3, and 3 << 6 | 0x29 gives 0xE9.
        uint32_t cp = lead & (0x7Fu >> ones);
        for (int k = 1; k < ones; ++k) {
            uint32_t b = s[i + size_t(k)];
            if (!(b & 0x80)) {
                if (*allocated) FreeHostMem(out);
                *allocated = 0;
                return ERR_USERABORT;
            }
            cp = cp << 6 | (b & 0x3F);
        }
        out[n++] = cp;
        i += size_t(ones);
    }
    *codePoints = out;
    *count = n;
    return 0;
}

void FreeCodePoints(uint32_t* codePoints) { FreeHostMem(codePoints); }
