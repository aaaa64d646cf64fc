// On a display shown scaled, as a whole picture or by its layers, a show,
// hide or removal whose display changes size (or is given its own size
// again) after its first frame, half-way, on the frame before its last or
// after its last step ends on the scene drawn plainly, and so do one
// without a change and one run inside the command: every effect id, the
// window read back from the X server. The frame before the change (the
// middle one inside the command) reached the window, and a layer turned
// and put at a place along with the change ends there.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "display/present/refresh.h"
#include "layers/transition/transition_end_fixture.h"

namespace transitiontest {
namespace {

struct ScaleCase {
    int32_t mode;  // the display's "scalemode"
    const char* name;
};

class TransitionScaledEnds : public TransitionEndWindow, public ::testing::WithParamInterface<ScaleCase> {
protected:
    // The window shows the picture at twice its size.
    static constexpr int kWindowW = 2 * kWidth, kWindowH = 2 * kHeight;
    std::vector<uint32_t> Window(const vcDisplay* d) { return WindowRgb(d, kWindowW, kWindowH); }
    // "" when the window shows what a plain redraw shows (it is redrawn).
    std::string WindowAgainstRedraw(vcDisplay* d) {
        const std::vector<uint32_t> shown = Window(d);
        EXPECT_EQ(RefreshDisplay(L, d, 0), 0);
        return WindowDifference(shown, Window(d), kWindowW);
    }
    // Steps the draw object on the stack top to its end. Before the frame
    // due picks (from the frames stepped, the frame count and the record)
    // the window is checked and change is made; what was wrong then is
    // given back.
    std::string StepToEnd(vcDisplay* d, const std::function<bool(int32_t, int32_t, const vcAsyncDraw*)>& due,
                          const std::function<void()>& change, bool* changed) {
        auto* record = static_cast<vcAsyncDraw*>(GetUserData(L, 1));
        const vctest::Kept handle = Keep();
        const int32_t count = int32_t(QueryAsyncDraw(record, ASYNCQUERY_FRAMECOUNT, nullptr));
        std::string wrong;
        for (int32_t frame = 0; frame < 2000; ++frame) {
            if (!*changed && due(frame, count, record)) {
                // Every frame reached the window: drawn again whole, the
                // scene looks the same.
                wrong = WindowAgainstRedraw(d);
                if (!wrong.empty()) wrong = "frame " + std::to_string(frame) + ": " + wrong;
                change();
                *changed = true;
            }
            Ok("asyncdrawframe", {handle});
            if (Num(1) == 1) return wrong;
        }
        ADD_FAILURE() << "no end";
        return wrong;
    }
};

TEST_P(TransitionScaledEnds, ADisplayChangeAtAnyFrameEndsOnTheSceneDrawnPlainly) {
    const ScaleCase& scale = GetParam();
    vcDisplay* d = OpenDisplayOf(Table([&] {
        Field("width", kWidth), Field("height", kHeight), Field("borderless", 1), Field("scalewidth", kWindowW),
            Field("scaleheight", kWindowH), Field("scalemode", scale.mode);
    }));
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    enum class When { First, Middle, BeforeLast, AfterLastStep, Never, Inside };
    const struct WhenCase {
        When when;
        const char* name;
    } whens[] = {{When::First, "after the first frame"},
                 {When::Middle, "half-way"},
                 {When::BeforeLast, "on the frame before the last"},
                 {When::AfterLastStep, "after the last step, before the frame that ends it"},
                 {When::Never, "no display change"},
                 {When::Inside, "run inside the command, no display change"}};
    // The record's state is set by the step that did the last of the
    // effect; the next frame ends it.
    auto due = [](When when, int32_t frame, int32_t count, const vcAsyncDraw* record) {
        switch (when) {
        case When::First: return frame == 1;
        case When::Middle: return frame == std::max(1, count / 2);
        case When::BeforeLast: return frame == std::max(1, count - 1);
        case When::AfterLastStep: return record->state != 0;
        default: return false;
        }
    };
    const struct SizeCase {
        int32_t w, h;
        const char* name;
    } sizes[] = {{kWidth + 10, kHeight + 8, "a new size"}, {kWidth, kHeight, "the same size"}};
    constexpr int32_t kPlaceX = 20, kPlaceY = 14;
    std::string failures;
    for (const WayCase& way : kWays)
        for (const WhenCase& when : whens)
            for (const SizeCase& size : sizes)
                for (const bool turned : {false, true}) {
                    // A layer being removed takes no style; nothing of the
                    // script runs inside the command; without a change one
                    // size is enough.
                    if (turned && (way.way == Way::Remove || when.when >= When::Never)) continue;
                    if (when.when >= When::Never && size.w != kWidth) continue;
                    std::vector<int32_t> wrongIds;
                    std::string firstWrong;
                    for (int32_t id = 0; id < GetEffectCount(); ++id) {
                        const vcEffectInfo* info = GetEffectInfo(id);
                        if (!info || !info->step) continue;
                        SCOPED_TRACE(std::string(way.name) + " " + std::to_string(id) + ", " + when.name + ", " +
                                     size.name + (turned ? ", turned and placed" : ""));
                        Ok("removelayers");
                        Ok("changedisplaysize", {kWidth, kHeight});
                        MakeBackdrop();
                        Ok("displaybrush", {1, 12, 9});
                        if (way.way == Way::Show) Ok("hidelayer", {kLayer});
                        bool changed = false;
                        std::string wrong;
                        if (when.when == When::Inside) {
                            // Drawn straight onto the output, the frame is
                            // no redraw of the scene.
                            OnMiddleFrame([&](vcTransition* ctx) {
                                if (!ctx->layerMode) return;
                                wrong = WindowAgainstRedraw(d);
                                if (!wrong.empty()) wrong = "middle frame: " + wrong;
                            });
                            Ok(way.command, {kLayer, Options({{"type", id}, {"speed", 6}})});
                            GetTransitionState()->frameHook = nullptr;
                        } else {
                            Ok(way.command, {kLayer, Options({{"type", id}, {"speed", 6}, {"async", 1}})});
                            if (HasFatalFailure()) return;
                            wrong = StepToEnd(
                                d,
                                [&](int32_t frame, int32_t count, const vcAsyncDraw* record) {
                                    return due(when.when, frame, count, record);
                                },
                                [&] {
                                    if (turned) {
                                        Ok("rotatelayer", {kLayer, 45});
                                        Ok("setlayerstyle", {kLayer, Options({{"x", kPlaceX}, {"y", kPlaceY}})});
                                    }
                                    Ok("changedisplaysize", {size.w, size.h});
                                },
                                &changed);
                        }
                        if (HasFatalFailure()) return;
                        ASSERT_FALSE(HasAsyncDrawOnDisplay(d));
                        const vcLayer* l = GetLayerByIndex(CurrentTargetForTest(), kLayer);
                        if (!changed && when.when < When::Never) wrong = "ended before the display changed";
                        if (wrong.empty()) {
                            if (way.way == Way::Remove && l) wrong = "not removed";
                            else if (way.way != Way::Remove && (!l || l->hidden != int32_t(way.way == Way::Hide)))
                                wrong = l && l->hidden ? "hidden" : "shown";
                            else if (turned &&
                                     (l->renderedPlacement->x != kPlaceX || l->renderedPlacement->y != kPlaceY))
                                wrong = "not where it was put";
                        }
                        if (wrong.empty()) {
                            const std::vector<uint32_t> shown = Window(d);
                            wrong = WindowAgainstRedraw(d);
                            if (!wrong.empty() && wrongIds.empty()) {
                                // The window as the transition left it, and
                                // drawn plainly below it.
                                std::vector<uint32_t> both = shown;
                                const std::vector<uint32_t> plain = Window(d);
                                both.insert(both.end(), plain.begin(), plain.end());
                                for (uint32_t& p : both) p |= 0xFF000000u;
                                vctest::SavePicture(both.data(), kWindowW, 2 * kWindowH,
                                                    std::string("transition_scaled_") + scale.name + "_" + way.name +
                                                        "_" + std::to_string(int(when.when)) + "_" +
                                                        std::to_string(size.w) + (turned ? "_turned" : ""));
                            }
                        }
                        if (wrong.empty()) continue;
                        if (wrongIds.empty()) firstWrong = " (id " + std::to_string(id) + ": " + wrong + ")";
                        wrongIds.push_back(id);
                    }
                    if (!wrongIds.empty())
                        failures += std::string("\n  ") + way.name + ", " + when.name + ", " + size.name +
                                    (turned ? ", turned and placed: " : ": ") + Ranges(wrongIds) + firstWrong;
                }
    EXPECT_EQ(failures, "") << scale.name;
}

const ScaleCase kScaleModes[] = {{1, "wholepicture"}, {2, "layers"}};
INSTANTIATE_TEST_SUITE_P(Modes, TransitionScaledEnds, ::testing::ValuesIn(kScaleModes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace transitiontest
