// The font layer: the one door through which the text library opens,
// measures, draws and closes fonts. A vcFont is of one of four kinds and
// every operation hands the work to the engine that made it: the bitmap
// font engine (Amiga ".font" files and the built-in topaz 8), or the
// TrueType engine. The layer owns the built-in default font, tries a name
// against the engines in a fixed order and finds bitmap font files on
// disk. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcTextExtent;

enum : int32_t {
    FONTKIND_BITMAP = 1,       // 1-bit glyphs
    FONTKIND_COLORBITMAP = 2,  // colour glyphs
    FONTKIND_NATIVE = 3,       // a font of the platform's own backend (none here)
    FONTKIND_TRUETYPE = 4,
};

enum : int32_t { FONTENGINE_NATIVE = 0, FONTENGINE_INBUILT = 4 };

// Style bits the layer is handed (the text style's flags).
enum : uint32_t {
    FONTSTYLE_NORMAL = 1,
    FONTSTYLE_BOLD = 2,
    FONTSTYLE_ITALIC = 4,
    FONTSTYLE_UNDERLINED = 8,
    FONTSTYLE_ANTIALIAS = 16,
    FONTSTYLE_SHADOW = 32,
    FONTSTYLE_EDGE = 64,
};

struct vcVectorFontNode;

struct vcFont {
    char name[1024];           // the name the engine reports
    int32_t size;              // as asked for (pixels, or points with use-points)
    int32_t height;            // line height in pixels at the current scale
    int32_t baseline;          // top of a line to its baseline at the current scale
    int32_t unscaledHeight;
    int32_t unscaledBaseline;
    int32_t kind;              // FONTKIND_*
    int32_t scalable;          // can be drawn at another scale
    int32_t antiAlias;         // can draw anti-aliased glyphs
    int32_t usePoints;
    int32_t native;            // a bitmap kind served by the native backend; never set here
    double scaleX, scaleY;     // 1.0 after opening
    void* engineData;          // vcBitmapFont (kinds 1, 2) or the TrueType engine's record
    vcBitMap* colorBitMap;     // kind 2: every glyph side by side
    vcBitMap* colorMask;       // kind 2: its 1-bit mask
    uint32_t* savedPixels;     // kind 2 loaded during the preload: ARGB glyphs until RestoreFontBitMaps
    int32_t savedWidth, savedHeight;
    vcVectorFontNode* vectorFonts;  // handles the vector engine made from this font
};

// A directory added by AddFontPath.
struct vcFontPathNode {
    vcFontPathNode* next;
    char* path;
};

struct vcFontLayerState {
    vcFont* defaultFont;        // topaz 8
    int32_t fontLayerReady;
    vcFontPathNode* fontPathList;  // owned by the text library
    int64_t linkedDataOffset;   // where the applet starts in its file; base of linked font data
};
vcFontLayerState* GetFontLayerState();

// The default font (also when the layer is ready already). 0, ERR_MEM, or
// ERR_FT2; the layer is ready only once everything started, so a failed
// start is tried again by the next call.
vcErrorCode InitFontLayer(vcFont** defaultFont);
// Frees the default font and the engines; the caller closed every font.
void ShutdownFontLayer();

// Opens a font by name and size with engine FONTENGINE_NATIVE (bitmap
// fonts first, then TrueType) or FONTENGINE_INBUILT (TrueType only).
// `linked` says a ":::chunk" name came from the applet's linked fonts: such
// a chunk starts with a flags word choosing the engine. "topaz" 8 with
// engine 0 is the default font itself. 0 with *out, or ERR_MEM,
// ERR_READFILE (a linked chunk that cannot be opened), ERR_READ (its extra
// block does not fit) or ERR_OPENFONT with "Cannot open font %s with size
// %d!" in the message buffer.
vcErrorCode LoadFont(const char* name, int32_t size, int32_t engine, int32_t cacheFlag, int32_t usePoints,
                     int32_t linked, vcFont** out);
// Closes and frees a font; the default font is left alone.
void UnloadFont(vcFont* font);

// encoding: 0 ISO 8859-1, 1 UTF-8. Fills advance, line height and the ink
// box (relative to the pen at the baseline, y down). 0 or ERR_MEM.
vcErrorCode MeasureFontText(vcFont* font, const char* text, size_t length, uint32_t style, int32_t encoding,
                            vcTextExtent* extent);
// Text measured in pieces: pieces of one text measured one after the other
// and joined in order give what measuring the whole text gives (the kerning
// where they meet included). Only for fonts FontMeasuresInPieces accepts
// (TrueType); encoding as above, the pieces split between characters.
struct vcTextPiece {
    int64_t pen;                      // the advance before clamping
    int64_t left, top, right, bottom;  // the ink over all glyphs; left INT64_MAX without ink
    uint32_t first, last;             // glyph indices of the first and last character
    int32_t lastAdvance;              // 26.6, of the last glyph when it drew
    bool lastDrawn;
    bool empty;
};
bool FontMeasuresInPieces(const vcFont* font);
void MeasureFontPiece(vcFont* font, const char* text, size_t length, uint32_t style, int32_t encoding,
                      vcTextPiece* piece);
// *into followed by next.
void JoinFontPieces(vcFont* font, vcTextPiece* into, const vcTextPiece& next);
// The extent MeasureFontText gives for the text of the piece.
void FontPieceExtent(const vcFont* font, const vcTextPiece& piece, vcTextExtent* extent);
// Draws a line whose top left is (x, y) into `dst` in colour (RGB), or with
// colour -1 the glyph shapes themselves into `dstMask` (and colour glyphs
// into `dst`). A null font draws with the default font. clip: x, y, width,
// height. 0 or ERR_MEM.
vcErrorCode RenderFontText(vcFont* font, vcBitMap* dst, vcBitMap* dstMask, int32_t x, int32_t y, const char* text,
                           size_t length, uint32_t style, int32_t encoding, const int32_t clip[4], int64_t colour);
// Pixels to add between the two characters of `pair`.
int32_t GetFontKerning(vcFont* font, const char* pair, uint32_t style, int32_t encoding);
// Only scalable fonts change; height and baseline follow the y factor.
void SetFontScale(vcFont* font, double scaleX, double scaleY);
void FlushFontGlyphCache(vcFont* font);
// Nonzero when the font draws the style (BOLD, ITALIC, UNDERLINED) itself:
// TrueType fonts embolden and slant their glyphs; bitmap fonts draw none.
int FontHasNativeStyle(const vcFont* font, uint32_t styleBit);

// The name ends in ".font" (any case).
bool EndsWithFont(const char* name);
// 1 with the path of an existing contents file for `name` in the buffer:
// tried under every font path, as it stands, then in "Fonts/", "FONTS/"
// and "fonts/", with ".font" appended unless the name ends in it. Absolute
// names are never searched (0).
int FindBitmapFontFile(const char* name, char* buffer, size_t size);

// The code points of UTF-8 text, into the caller's buffer when it holds 4
// bytes per input byte, else into a new array (*allocated set; free it with
// FreeCodePoints). 0, or 1003 when isUtf8 is 0 or the text is not UTF-8 (the
// caller then takes every byte as one character).
vcErrorCode DecodeUtf8CodePoints(const char* text, size_t length, int isUtf8, uint32_t* buffer, size_t bufferBytes,
                                 uint32_t** codePoints, size_t* count, int* allocated);
void FreeCodePoints(uint32_t* codePoints);
