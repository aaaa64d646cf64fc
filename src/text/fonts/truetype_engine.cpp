#include "text/fonts/truetype_engine.h"

vcErrorCode InitTrueTypeEngine() { return 0; }

void ShutdownTrueTypeEngine() {}

void FreeFontList() {}

int OpenTrueTypeFont(const char*, int32_t, int32_t, vcFont*) { return 0; }

void CloseTrueTypeFont(vcFont*) {}

vcErrorCode MeasureTrueTypeText(vcFont*, const char*, size_t, uint32_t, int32_t, vcTextExtent*) { return 0; }

vcErrorCode RenderTrueTypeText(vcFont*, vcBitMap*, vcBitMap*, int32_t, int32_t, const char*, size_t, uint32_t,
                               int32_t, const int32_t*, int64_t) {
    return 0;
}

int32_t GetTrueTypeKerning(vcFont*, const char*, uint32_t, int32_t) { return 0; }

void SetTrueTypeScale(vcFont*) {}

void FlushTrueTypeGlyphCache(vcFont*) {}
