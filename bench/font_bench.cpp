// Measuring a line of text with a TrueType font against FreeType itself:
// an 80-character line of Vera Sans at 16 pixels, measured with a warm
// glyph cache and without a cache, and the peer, a loop of FT_Load_Char
// (no auto-hinter) summing the advances of the same line on the same face.
#include <benchmark/benchmark.h>

#include <cstring>

#include "text/fonts/font_layer.h"
#include "text/fonts/truetype_engine.h"
#include "text/text_extent.h"

namespace {

const char kLine[] = "The quick brown fox jumps over the lazy dog; Vellacort draws AVATAR text at 16px";
static_assert(sizeof kLine - 1 == 80, "an 80-character line");

vcFont* OpenSans(int32_t cache) {
    vcFont* font = nullptr;
    if (LoadFont("Bitstream Vera Sans", 16, FONTENGINE_INBUILT, cache, 0, 0, &font)) return nullptr;
    return font;
}

void MeasureLine(benchmark::State& state, int32_t cache) {
    vcFont* font = OpenSans(cache);
    if (!font) {
        state.SkipWithError("Vera Sans does not open");
        return;
    }
    vcTextExtent extent{};
    MeasureFontText(font, kLine, 80, FONTSTYLE_NORMAL, 0, &extent);  // warms the cache
    for (auto _ : state) {
        MeasureFontText(font, kLine, 80, FONTSTYLE_NORMAL, 0, &extent);
        benchmark::DoNotOptimize(extent.advance);
    }
    UnloadFont(font);
}

void BM_MeasureLineCached(benchmark::State& state) { MeasureLine(state, 1); }
void BM_MeasureLineUncached(benchmark::State& state) { MeasureLine(state, 0); }

// The peer.
void BM_FreeTypeLoadCharLine(benchmark::State& state) {
    vcFont* font = OpenSans(1);
    FT_Face face = font ? GetTrueTypeFace(font) : nullptr;
    if (!face) {
        state.SkipWithError("Vera Sans does not open");
        return;
    }
    for (auto _ : state) {
        FT_Pos sum = 0;
        for (const char* c = kLine; *c; ++c)
            if (FT_Load_Char(face, FT_ULong(uint8_t(*c)), FT_LOAD_NO_AUTOHINT) == 0) sum += face->glyph->advance.x;
        benchmark::DoNotOptimize(sum);
    }
    UnloadFont(font);
}

}  // namespace

BENCHMARK(BM_MeasureLineCached);
BENCHMARK(BM_MeasureLineUncached);
BENCHMARK(BM_FreeTypeLoadCharLine);
