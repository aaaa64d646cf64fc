// A wide border on a scaled text layer: ScaleLayer of a TrueType TextOut
// layer drawn with EDGE (which becomes the layer's border) and given
// {border = 1, outlinethickness = 500}, the border picture made again for
// the scaled text each time (about 1930 x 1900 pixels), against its peer,
// the same layer, table and calls drawn ANTIALIAS: the same border grown
// from the anti-aliased text, softened besides. The layer changes between
// 120 x 90 and 121 x 91 so that every call scales. Presents go into a spy.
#include <benchmark/benchmark.h>

#include <initializer_list>

#include "bench_display_scene.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "layers/layer_globals.h"
#include "layers/layers_library.h"
#include "text/font_cache.h"
#include "text/text_library.h"

namespace {

constexpr double kEdge = 64, kAntiAlias = 16, kThickness = 500;

// A closed 640 x 480 display with layers on and one TextOut layer of
// 24-pixel sans text in the given font style, outlinethickness 500.
struct BorderScene : BenchDisplayScene {
    vcState* L = OpenVM();
    bool ok = false;

    explicit BorderScene(double fontStyle) : BenchDisplayScene(640, 480, 0x203040, true) {
        InitLayerGlobals();
        PushValue(L, VM_GLOBALSINDEX);
        if (OpenTextLibrary(L) || OpenLayersLibrary(L)) return;
        SetStackTop(L, 0);
        if (InitFonts(L)) return;
        ok = !Call("setfont", {}, ":::default_sans", 24) && !Call("setfontstyle", {}, fontStyle) &&
             !Call("textout", {}, 100, 100, "Border") && !Call("setlayerstyle", {"border", 1}, 1) &&
             !Call("setlayerstyle", {"outlinethickness", kThickness}, 1) && !Scale(120, 90);
    }
    ~BorderScene() {
        Close(L);
        FreeLayerGlobals(L);
        FreeAllText(L);
        CloseVM(L);
        FreeLibraryList();
        FreeObjectRegistry();
    }
    vcErrorCode Scale(double width, double height) { return Call("scalelayer", {}, 1, width, height); }

private:
    struct Field {
        const char* key = nullptr;
        double value = 0;
    };
    // The global command with the arguments (a table of the field last,
    // when it has a key); 0 or its error code.
    template <typename... Args>
    vcErrorCode Call(const char* command, Field field, Args... args) {
        SetStackTop(L, 0);
        PushString(L, command);
        GetTable(L, VM_GLOBALSINDEX);
        (Push(args), ...);
        int count = int(sizeof...(args));
        if (field.key) {
            NewTable(L);
            SetTableFieldNumber(L, field.key, field.value);
            ++count;
        }
        return ProtectedCall(L, count, 0, 0);
    }
    void Push(double v) { PushNumber(L, v); }
    void Push(int v) { PushNumber(L, v); }
    void Push(const char* s) { PushString(L, s); }
};

void ScaleBackAndForth(benchmark::State& state, double fontStyle) {
    BorderScene s(fontStyle);
    if (!s.ok) {
        state.SkipWithError("no text layer");
        return;
    }
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        if (s.Scale(wide ? 121 : 120, wide ? 91 : 90)) {
            state.SkipWithError("ScaleLayer failed");
            break;
        }
    }
}

void BM_ScaleEdgeTextLayerBorder500(benchmark::State& state) { ScaleBackAndForth(state, kEdge); }
BENCHMARK(BM_ScaleEdgeTextLayerBorder500)->Unit(benchmark::kMillisecond);

void BM_ScaleAntiAliasTextLayerBorder500Peer(benchmark::State& state) { ScaleBackAndForth(state, kAntiAlias); }
BENCHMARK(BM_ScaleAntiAliasTextLayerBorder500Peer)->Unit(benchmark::kMillisecond);

}  // namespace
