// Text output and layout. TextOut of an 80-character line of anti-aliased
// Vera Sans 16 into a selected brush (warm glyph cache) against its peer, a
// FreeType loop that renders the same glyphs and blends their coverage into
// the same pixels; and a measure-only layout of 2000 words wrapped at 400
// pixels against measuring the words one by one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_display_scene.h"
#include "brush/bgpic_create.h"
#include "brush/brush.h"
#include "core/runtime/object_registry.h"
#include "scene/bgpic.h"
#include "scene/display_buffers.h"
#include "scene/display_options.h"
#include "scene/output_selection.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "text/fonts/font_layer.h"
#include "text/fonts/truetype_engine.h"
#include "text/text_extent.h"
#include "text/text_layout.h"

namespace {

// The literal must stay at exactly 80 characters, because the assert below stops the build
// otherwise. sizeof also counts the closing NUL, hence the minus one.
const char kLine[] = "The quick brown fox jumps over the lazy dog; Vellacort draws AVATAR text at 16px";
static_assert(sizeof kLine - 1 == 80, "an 80-character line");
constexpr int32_t kBrushWidth = 800, kBrushHeight = 32;

// LoadFont reports failure with a nonzero result, turned here into null. A caller that gets a font
// hands it back with UnloadFont after its last use.
vcFont* OpenSans() {
    vcFont* font = nullptr;
    if (LoadFont("Bitstream Vera Sans", 16, FONTENGINE_INBUILT, 1, 0, 0, &font)) return nullptr;
    return font;
}

// A closed display showing a bgpic, with brush 1 selected for drawing.
struct BrushScene : BenchDisplayScene {
    vcBrush* brush = nullptr;
    bool ok = false;

    BrushScene() : BenchDisplayScene(64, 64, 0, false) {
        vcObjectId id{1, nullptr};
        CreateBrushBitMaps(&id, kBrushWidth, kBrushHeight, 0x203040, 0, 0, 0, 0, 0, 0, nullptr, &brush);
        // Selection is tried only if the brush exists, and zero means success, so ok covers both
        // steps. Benchmarks check it before they draw.
        ok = brush && SelectOutputTarget(nullptr, OBJTYPE_BRUSH, id, OUTPUTKIND_BRUSH, 0, SELMODE_NORMAL, 0) == 0;
    }
    ~BrushScene() {
        // This body runs before the base destructor, so the selection is ended and its records
        // freed while the display still exists.
        EndOutputSelection(nullptr, &display, 1);
        FreeDisplayOutputRecords(&display);
    }
};

// Zeroing first means every field not set here starts at 0 or null. The record only borrows font
// and text, so both must outlive it.
vcTextRecord Record(vcFont* font, const char* text, uint32_t flags) {
    vcTextRecord r;
    std::memset(&r, 0, sizeof r);
    r.style = {flags, 0xFFFFFF, 0, 0x0093DD, 4, 3, 2, font};
    r.text = const_cast<char*>(text);
    r.alignment = TEXTALIGN_LEFT;
    return r;
}

void BM_TextOutVeraIntoBrush(benchmark::State& state) {
    vcFont* font = OpenSans();
    BrushScene scene;
    if (!font || !scene.ok) {
        state.SkipWithError("no font or no brush");
        return;
    }
    vcTextRecord r = Record(font, kLine, FONTSTYLE_NORMAL | FONTSTYLE_ANTIALIAS);
    // The peer adds the same 4 to its baseline; change both together.
    r.y = 4;
    LayoutText(nullptr, nullptr, nullptr, &r, OBJTYPE_TEXTOUT, 0, nullptr, nullptr, 0, nullptr);  // warms the cache
    for (auto _ : state) {
        // A fresh copy makes each pass start from the same record, whatever the layout writes into
        // it.
        vcTextRecord each = r;
        if (LayoutText(nullptr, nullptr, nullptr, &each, OBJTYPE_TEXTOUT, 0, nullptr, nullptr, 0, nullptr)) {
            // Leaving by break rather than return still reaches UnloadFont.
            state.SkipWithError("TextOut failed");
            break;
        }
    }
    UnloadFont(font);
}
BENCHMARK(BM_TextOutVeraIntoBrush);

// The peer: FT_Load_Char with rendering, each glyph's coverage blended into
// the brush's pixels in the text colour.
void BM_FreeTypeRenderBlendPeer(benchmark::State& state) {
    vcFont* font = OpenSans();
    FT_Face face = font ? GetTrueTypeFace(font) : nullptr;
    BrushScene scene;
    if (!face || !scene.ok) {
        state.SkipWithError("no font or no brush");
        return;
    }
    vcBitMapLock lock{};
    if (!LockBitMapPixels(scene.brush->bitmap, 0, &lock)) {
        state.SkipWithError("no pixels");
        return;
    }
    auto* pixels = static_cast<uint32_t*>(lock.pixels);
    // Row of the brush on which the glyphs stand; bitmap_top counts upwards from it and is
    // therefore subtracted below.
    const int32_t baseline = font->baseline + 4;
    for (auto _ : state) {
        int64_t pen = 0;
        for (const char* c = kLine; *c; ++c) {
            // A character that fails to load is skipped without moving the pen. The uint8_t cast
            // keeps bytes above 127 from turning into huge character codes.
            if (FT_Load_Char(face, FT_ULong(uint8_t(*c)), FT_LOAD_NO_AUTOHINT | FT_LOAD_RENDER)) continue;
            const FT_GlyphSlot g = face->glyph;
            const FT_Bitmap& b = g->bitmap;
            const int64_t x0 = pen + g->bitmap_left, y0 = baseline - g->bitmap_top;
            for (unsigned j = 0; j < b.rows; ++j) {
                const int64_t y = y0 + j;
                if (y < 0 || y >= kBrushHeight) continue;
                // The cast keeps the product signed, since FreeType's pitch may be negative.
                const uint8_t* cov = b.buffer + int64_t(j) * b.pitch;
                uint32_t* row = pixels + y * lock.rowLength;
                for (unsigned i = 0; i < b.width; ++i) {
                    const int64_t x = x0 + i;
                    const uint32_t a = cov[i];
                    if (!a || x < 0 || x >= kBrushWidth) continue;
                    const uint32_t d = row[x];
                    // Blends one channel towards 0xFF, the white that Record sets. With coverage
                    // 128 over 0x20: (255 * 128 + 32 * 127) / 255 = 143. The brush is not cleared
                    // between passes, so the next pass gives 199; the work per pixel stays the
                    // same.
                    auto mix = [&](int shift) { return ((0xFF * a + ((d >> shift) & 0xFF) * (255 - a)) / 255) << shift; };
                    row[x] = mix(16) | mix(8) | mix(0);
                }
            }
            // FreeType gives the advance in 1/64 pixel; the shift keeps whole pixels.
            pen += g->advance.x >> 6;
        }
        benchmark::DoNotOptimize(pixels[0]);
    }
    UnlockBitMapPixels(&lock);
    UnloadFont(font);
}
BENCHMARK(BM_FreeTypeRenderBlendPeer);

// 2000 words of 2 to 9 letters.
std::string Words2000() {
    std::string text;
    uint32_t seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        // The fixed seed and wrapping 32-bit arithmetic give both benchmarks the same text. The
        // first seed gives 54236 % 8 = 4, so a word of 6 letters.
        seed = seed * 1103515245 + 12345;
        const int n = 2 + int((seed >> 16) % 8);
        for (int k = 0; k < n; ++k) text.push_back(char('a' + (seed >> (k + 8)) % 26));
        text.push_back(' ');
    }
    // Drops the space after the last word, leaving 1999 separators.
    text.pop_back();
    return text;
}

void BM_LayoutMeasure2000Words(benchmark::State& state) {
    vcFont* font = OpenSans();
    if (!font) {
        state.SkipWithError("Vera Sans does not open");
        return;
    }
    const std::string text = Words2000();
    // The record points into text, which must stay unchanged until the loop ends.
    vcTextRecord r = Record(font, text.c_str(), FONTSTYLE_NORMAL);
    r.wrapLimit = 400;
    vcTextImage geometry{};
    for (auto _ : state) {
        vcTextRecord each = r;
        if (LayoutText(nullptr, nullptr, nullptr, &each, OBJTYPE_TEXTOBJECT, 0, nullptr, nullptr, LAYOUT_MEASURE,
                       &geometry)) {
            state.SkipWithError("layout failed");
            break;
        }
        benchmark::DoNotOptimize(geometry.height);
    }
    UnloadFont(font);
}
BENCHMARK(BM_LayoutMeasure2000Words);

// The peer: each word measured on its own.
void BM_MeasureWordsOneByOnePeer(benchmark::State& state) {
    vcFont* font = OpenSans();
    if (!font) {
        state.SkipWithError("Vera Sans does not open");
        return;
    }
    const std::string text = Words2000();
    std::vector<std::pair<size_t, size_t>> words;
    for (size_t at = 0; at < text.size();) {
        // Without another space find returns npos, which min cuts to the text's end. For "ab cde"
        // the pairs are (0, 2) and (3, 3); then at becomes 7 and the loop ends. Splitting stays
        // outside the timed loop.
        const size_t end = std::min(text.find(' ', at), text.size());
        words.emplace_back(at, end - at);
        at = end + 1;
    }
    // Same values as Record gives the layout benchmark, so both measure in one style.
    const vcTextStyle style{FONTSTYLE_NORMAL, 0xFFFFFF, 0, 0x0093DD, 4, 3, 2, font};
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& [at, n] : words) {
            vcTextExtent e;
            // Words are not NUL-terminated inside text, so the length goes along. Spaces are not
            // measured and the sum leaves them out.
            MeasureStyledText(text.data() + at, n, 0, &e, &style);
            sum += e.advance;
        }
        benchmark::DoNotOptimize(sum);
    }
    UnloadFont(font);
}
BENCHMARK(BM_MeasureWordsOneByOnePeer);

}  // namespace
