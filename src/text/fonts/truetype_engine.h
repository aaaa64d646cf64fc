// The TrueType engine's face of the font layer. FreeType faces are not
// opened yet: every name answers "not opened", so no font of kind 4 exists
// and the calls on such fonts are never reached.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcFont;
struct vcTextExtent;

// 0, or ERR_FT2 when the engine cannot start.
vcErrorCode InitTrueTypeEngine();
void ShutdownTrueTypeEngine();
// Drops the list of installed fonts (built again when next needed).
void FreeFontList();
// 1 with `font` filled as kind 4, 0 when no face of that name opens.
int OpenTrueTypeFont(const char* name, int32_t size, int32_t cacheFlag, vcFont* font);
void CloseTrueTypeFont(vcFont* font);
vcErrorCode MeasureTrueTypeText(vcFont* font, const char* text, size_t length, uint32_t style, int32_t encoding,
                                vcTextExtent* extent);
vcErrorCode RenderTrueTypeText(vcFont* font, vcBitMap* dst, vcBitMap* dstMask, int32_t x, int32_t y,
                               const char* text, size_t length, uint32_t style, int32_t encoding,
                               const int32_t clip[4], int64_t colour);
int32_t GetTrueTypeKerning(vcFont* font, const char* pair, uint32_t style, int32_t encoding);
void SetTrueTypeScale(vcFont* font);
void FlushTrueTypeGlyphCache(vcFont* font);
