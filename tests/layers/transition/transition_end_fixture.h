// The window the transition end tests run in: a background layer of
// gradients and, in front of it, the layer of the kind tried (layer 2),
// shown or hidden by each effect and ended in each way; the window read
// back from the X server.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "layers/transition/transition_registry.h"
#include "layers/transition/transition_window_fixture.h"
#include "media/anim/anim_library.h"
#include "media/anim/anim_list.h"
#include "scene/async_draw.h"
#include "scene/layer_index.h"
#include "scene/layer_list.h"
#include "scene/layer_lookup.h"
#include "surface/bitmap_blit.h"
#include "text/font_cache.h"
#include "text/text_library.h"

namespace transitiontest {

// The layers the transitions are tried on.
enum class Kind { Decorated, TransparentOnly, NoBorderFade, AntiAliasedText, TextObject, Anim, BGPicEmu };
// How the transition ends.
enum class End { Sync, AsyncToEnd, FinishFirst, FinishAfterOne, CancelThenPlainly };

struct KindCase {
    Kind kind;
    const char* name;
};

inline const char* EndName(End e) {
    switch (e) {
    case End::Sync: return "sync";
    case End::AsyncToEnd: return "async to the end";
    case End::FinishFirst: return "finished before the first frame";
    case End::FinishAfterOne: return "finished after one frame";
    case End::CancelThenPlainly: return "cancelled, then ShowLayer (HideLayer)";
    }
    return "";
}

// "0-46 55 57-60": the ids, runs of consecutive ones joined.
inline std::string Ranges(const std::vector<int32_t>& ids) {
    std::string out;
    for (size_t i = 0; i < ids.size();) {
        size_t j = i;
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
        if (!out.empty()) out += " ";
        out += std::to_string(ids[i]);
        if (j > i) out += "-" + std::to_string(ids[j]);
        i = j + 1;
    }
    return out;
}

class TransitionEndWindow : public TransitionWindowTest {
protected:
    static constexpr int kWidth = 56, kHeight = 44;
    // The layer the transitions work on: the background brush is layer 1.
    static constexpr int32_t kLayer = 2;

    vcErrorCode OpenMoreLibraries() override {
        if (vcErrorCode err = TransitionWindowTest::OpenMoreLibraries()) return err;
        if (vcErrorCode err = OpenTextLibrary(L)) return err;
        if (vcErrorCode err = OpenAnimLibrary(L)) return err;
        return InitFonts(L);
    }
    void FreeMoreObjects() override {
        FreeAllAsyncDraws(L);
        FreeAllAnims(L);
        FreeAllText(L);
        TransitionWindowTest::FreeMoreObjects();
    }

    std::vector<uint32_t> Shown(const vcDisplay* d) {
        return WindowRgb(d, kWidth, kHeight);
    }
    void Save(const vcDisplay* d, const std::string& name) {
        vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kWidth, kHeight, name);
    }

    // A picture of gradients, so a tint or a fringe shows anywhere
    // (w and h at most 56: no channel overflows from the base).
    void PaintBrush(int32_t id, int32_t w, int32_t h, uint32_t base) {
        Ok("createbrush", {id, w, h, 0});
        vcBrush* b = nullptr;
        ASSERT_EQ(FindBrushById(L, {id, nullptr}, &b, 0), 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                WritePixelBitMap(b->bitmap, x, y, 0xFF000000u | (base + (uint32_t(x * 3) << 16 | uint32_t(y * 3) << 8)), 0);
    }

    // Layers on, a background layer of gradients and brush 1 to show in
    // front of it.
    void MakeBackdrop() {
        Ok("enablelayers");
        PaintBrush(2, kWidth, kHeight, 0x204060);
        Ok("displaybrush", {2, 0, 0});
        PaintBrush(1, 26, 20, 0x402010);
    }

    // The scene of the kind: a background layer and, in front of it, the
    // layer the transitions work on. Extra options for every transition
    // (HideLayerFX reads neither "bgpicemu" nor "bgpic").
    void MakeScene(Kind kind, std::vector<std::pair<const char*, vctest::Arg>>* extra) {
        MakeBackdrop();
        const vctest::Kept decorations = Options({{"border", 1}, {"bordercolor", 0xFFFFFF}, {"bordersize", 2},
                                                  {"shadow", 1}, {"shadowcolor", 0x000000}, {"shadowsize", 3}});
        switch (kind) {
        case Kind::Decorated:
            Ok("displaybrush", {1, 12, 9,
                                Options({{"border", 1}, {"bordercolor", 0xFFFFFF}, {"bordersize", 2}, {"shadow", 1},
                                         {"shadowcolor", 0x000000}, {"shadowsize", 3}, {"transparency", 128}})});
            break;
        case Kind::TransparentOnly: Ok("displaybrush", {1, 12, 9, Options({{"transparency", 128}})}); break;
        case Kind::NoBorderFade:
            Ok("displaybrush", {1, 12, 9, decorations});
            extra->push_back({"noborderfade", 1});
            break;
        case Kind::AntiAliasedText:
            Ok("setfont", {":::default_sans", 18});
            Ok("setfontstyle", {16});  // ANTIALIAS
            Ok("setfontcolor", {0xFFE040});
            Ok("textout", {6, 8, "Wq"});
            break;
        case Kind::TextObject:
            Ok("setfont", {":::default_sans", 18});
            Ok("setfontstyle", {16});
            Ok("setfontcolor", {0x60FF90});
            Ok("createtextobject", {1, "Sg"});
            Ok("displaytextobject", {1, 10, 6});
            break;
        case Kind::Anim:
            Ok("createanim", {1, 1, 13, 20, 2, 2});
            Ok("displayanimframe", {1, 14, 10, 2});
            break;
        case Kind::BGPicEmu: {
            // bgpic 5 with a layer of its own, shown by a part layer.
            Ok("createbgpic", {5, 30, 24, 0});
            vcBGPic* emu = nullptr;
            ASSERT_EQ(FindBGPicById(L, {5, nullptr}, &emu, 0), 0);
            vcBrush* b = nullptr;
            ASSERT_EQ(FindBrushById(L, {1, nullptr}, &b, 0), 0);
            BltColorBitMap(b->bitmap, 0, 0, emu->bitmap, 0, 0, 26, 20);
            Ok("createbrush", {3, 8, 8, 0xFF00FF});
            Ok("selectbgpic", {5});
            Ok("displaybrush", {3, 4, 4});
            Ok("endselect");
            ASSERT_NE(emu->layers.head, nullptr);
            Ok("displaybgpicpart", {5, 0, 0, 30, 24, 14, 12});
            extra->push_back({"bgpicemu", 1});
            extra->push_back({"bgpic", 5});
            break;
        }
        }
        ASSERT_EQ(CountLayers(CurrentTargetForTest()), 2);
    }
    static vcBGPic* CurrentTargetForTest() { return GetBGPicState()->currentTarget; }

    vctest::Kept FxOptions(int32_t id, bool async, const std::vector<std::pair<const char*, vctest::Arg>>& extra) {
        std::vector<std::pair<const char*, vctest::Arg>> fields{{"type", id}, {"speed", 8}, {"async", async ? 1 : 0}};
        fields.insert(fields.end(), extra.begin(), extra.end());
        return Fields(fields);
    }

    // Shows the hidden layer (or hides the shown one) with the effect, and
    // ends the transition the way asked.
    void Run(bool show, int32_t id, End end, const std::vector<std::pair<const char*, vctest::Arg>>& extra) {
        const char* const plainly = show ? "showlayer" : "hidelayer";
        const char* const command = show ? "showlayerfx" : "hidelayerfx";
        Ok(show ? "hidelayer" : "showlayer", {kLayer});
        if (end == End::Sync) {
            Ok(command, {kLayer, FxOptions(id, false, extra)});
            return;
        }
        Ok(command, {kLayer, FxOptions(id, true, extra)});
        ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
        const vctest::Kept handle = Keep();
        switch (end) {
        case End::AsyncToEnd: {
            int calls = 1;
            for (Ok("asyncdrawframe", {handle}); Num(1) != 1 && calls < 2000; ++calls) Ok("asyncdrawframe", {handle});
            ASSERT_LT(calls, 2000);
            break;
        }
        case End::FinishFirst: Ok("finishasyncdraw", {handle}); break;
        case End::FinishAfterOne:
            Ok("asyncdrawframe", {handle});
            if (Num(1) != 1) Ok("finishasyncdraw", {handle});
            break;
        case End::CancelThenPlainly:
            Ok("asyncdrawframe", {handle});
            if (Num(1) != 1) Ok("cancelasyncdraw", {handle});
            Ok(plainly, {kLayer});
            break;
        default: break;
        }
    }
    // The window as it is, and as it is once the layer is drawn plainly in
    // its present state (hidden and shown again, or the reverse).
    std::vector<uint32_t> ShownPlainly(const vcDisplay* d, int32_t layer) {
        const vcLayer* l = GetLayerByIndex(CurrentTargetForTest(), layer);
        const bool hidden = l && l->hidden;
        Ok(hidden ? "showlayer" : "hidelayer", {layer});
        Ok(hidden ? "hidelayer" : "showlayer", {layer});
        return Shown(d);
    }
};

// The ways a layer transition takes a layer, and their commands.
enum class Way { Show, Hide, Remove };
struct WayCase {
    Way way;
    const char* name;
    const char* command;
};
inline constexpr WayCase kWays[] = {{Way::Show, "show", "showlayerfx"},
                                    {Way::Hide, "hide", "hidelayerfx"},
                                    {Way::Remove, "remove", "removelayerfx"}};

// "" when the windows match, else how many pixels differ and the first.
inline std::string WindowDifference(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& plain,
                                    int width) {
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < shown.size() && i < plain.size(); ++i)
        if (shown[i] != plain[i] && !wrong++) first = i;
    if (!wrong && shown.size() == plain.size()) return "";
    char text[96];
    std::snprintf(text, sizeof text, "%zu pixels, first at %zu,%zu: %06x for %06x", wrong, first % size_t(width),
                  first / size_t(width), shown.empty() ? 0u : shown[first], plain.empty() ? 0u : plain[first]);
    return text;
}

}  // namespace transitiontest
