// InKeyStr on a focused display window of a private server with a window
// manager: xdotool types and presses keys before the command runs, the
// command's own event passes read them; xclip and a peer of the test's own
// own the clipboard. The window is read back to compare the echo with Print.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brush/draw/draw_style.h"
#include "brush/library_window.h"
#include "core/runtime/event_queue.h"
#include "core/vm/api.h"
#include "display/events/event_pump.h"
#include "display/x11/x11_window.h"
#include "layers/layer_undo.h"
#include "layers/layers_library.h"
#include "libs/string/string_library.h"
#include "scene/layer_list.h"
#include "support/thread_wait.h"
#include "support/x_selection_peer.h"
#include "surface/event_types.h"
#include "text/font_cache.h"
#include "text/text_library.h"

namespace {

enum { ALL = 0, NUMERICAL = 3 };

class LineInput : public brushtest::LibraryWindow {
protected:
    // The display's size.
    static constexpr int kWidth = 320, kHeight = 200;
    static void SetUpTestSuite() { StartServer(24, true, 640, 480); }
    void SetUp() override {
        LibraryWindow::SetUp();
        ASSERT_EQ(InitEventQueue(), 0);
        d = OpenDisplay(kWidth, kHeight);
        ASSERT_NE(d, nullptr);
        XSetInputFocus(test_, X11WindowOf(d)->window, RevertToParent, CurrentTime);
        XSync(test_, False);
        Settle();
        DropQueuedEvents(nullptr, -1, 1);
    }
    void TearDown() override {
        DropQueuedEvents(nullptr, -1, 1);
        FreeEventQueue();
        LibraryWindow::TearDown();
    }
    vcErrorCode OpenMoreLibraries() override {
        if (vcErrorCode err = OpenStringLibrary(L)) return err;
        if (vcErrorCode err = OpenDrawLibrary(L)) return err;
        if (vcErrorCode err = OpenLayersLibrary(L)) return err;
        if (vcErrorCode err = OpenTextLibrary(L)) return err;
        return InitFonts(L);
    }
    void FreeMoreObjects() override { FreeAllText(L); }

    // Event passes until the window has the input focus, so typed keys
    // reach it.
    void Settle() {
        ASSERT_TRUE(vctest::WaitUntil([this] {
            vcErrorCode err = 0;
            PumpEvents(L, PUMP_WAIT, nullptr, &err);
            return d->active != 0;
        }));
    }
    // The window as the X server has it, colours only.
    std::vector<uint32_t> Window() {
        return WindowRgb(d, kWidth, kHeight);
    }
    int Xdo(const std::string& arguments) { return server_->Run("xdotool " + arguments); }
    // Types the text (single-quoted for the shell).
    void Type(const std::string& text) { ASSERT_EQ(Xdo("type --delay 10 '" + text + "'"), 0); }
    void Key(const std::string& keys) { ASSERT_EQ(Xdo("key --delay 10 " + keys), 0); }

    // InKeyStr with the arguments: its text, or "" with the code in *code.
    std::string Input(const std::vector<vctest::Arg>& args, vcErrorCode* code = nullptr) {
        SetStackTop(L, 0);
        const vcErrorCode err = Call("inkeystr", args);
        if (code) *code = err;
        else EXPECT_EQ(err, 0);
        return err ? "" : Str(1);
    }

    std::vector<uint32_t> Shown() {
        SyncBackEnd();
        return Window();
    }
    static std::vector<uint32_t> Cut(const std::vector<uint32_t>& p, int x, int y, int w, int h) {
        std::vector<uint32_t> out;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) out.push_back(p[size_t(y + j) * kWidth + size_t(x + i)]);
        return out;
    }
    static int Lit(const std::vector<uint32_t>& p) {
        return int(std::count_if(p.begin(), p.end(), [](uint32_t v) { return v != 0; }));
    }
    // Layers of the shown picture with the type.
    int LayersOf(int32_t type) {
        int n = 0;
        for (vcLayer* l = d->bgpic ? d->bgpic->layers.head : nullptr; l; l = l->next) n += l->objectType == type;
        return n;
    }
    // What every return leaves: the layer setting and the right margin as
    // before, no character or cursor layer.
    void ExpectRestored(uint32_t layersOn, int32_t rightMargin, int printLayers = 0) {
        EXPECT_EQ(d->layersOn, layersOn);
        EXPECT_EQ(d->drawLimits[3], rightMargin);
        EXPECT_EQ(LayersOf(OBJTYPE_PRINT), printLayers);
        EXPECT_EQ(LayersOf(SHAPE_BOX), 0);
    }
    std::pair<int32_t, int32_t> Cursor() const { return {d->drawLimits[0], d->drawLimits[1]}; }

    vcDisplay* d = nullptr;
};

using P = std::pair<int32_t, int32_t>;

TEST_F(LineInput, NumericalFieldTakesDigitsAndBlanksUpToItsLength) {
    Ok("locate", {16, 24});
    Type("a12 3");
    Key("Return");
    EXPECT_EQ(Input({3, NUMERICAL}), "12 ");
    EXPECT_EQ(Cursor(), P(16 + 24, 24));
    ExpectRestored(0, kWidth - 1);
    Ok("locate", {16, 100});
    Ok("print", {"12 "});
    const std::vector<uint32_t> shown = Shown();
    EXPECT_GT(Lit(Cut(shown, 16, 24, 24, 8)), 10);
    EXPECT_EQ(Cut(shown, 0, 24, 64, 8), Cut(shown, 0, 100, 64, 8));
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kWidth, kHeight, "line_input_numerical");
}

TEST_F(LineInput, PasswordShowsStarsAndReturnsTheText) {
    Type("abc");
    // While the command waits for more, the window shows the echo; Return
    // then ends the input.
    std::vector<uint32_t> typing;
    std::thread reader([&] {
        // Until the third character's echo is there.
        EXPECT_TRUE(vctest::WaitUntil([&] {
            typing = Window();
            return Lit(Cut(typing, 16, 0, 8, 8)) > 0;
        }));
        Xdo("key Return");
    });
    const std::string text = Input({0, ALL, 1});
    reader.join();
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(Cursor(), P(24, 0));
    Ok("locate", {0, 40});
    Ok("print", {"***"});
    const std::vector<uint32_t> shown = Shown();
    EXPECT_GT(Lit(Cut(shown, 0, 0, 24, 8)), 10);
    EXPECT_EQ(Cut(shown, 0, 0, 64, 8), Cut(shown, 0, 40, 64, 8));
    ASSERT_EQ(typing.size(), shown.size());
    EXPECT_EQ(Cut(typing, 0, 0, 64, 8), Cut(shown, 0, 40, 64, 8));
}

TEST_F(LineInput, EditingKeys) {
    struct Case {
        const char* name;
        std::vector<std::pair<bool, std::string>> steps;  // true: type, false: keys
        int32_t cursorWidth;
        const char* result;
    };
    const Case cases[] = {
        {"backspace inside", {{true, "abc"}, {false, "Left Left BackSpace"}, {true, "x"}}, 2, "xbc"},
        {"insert inside", {{true, "ac"}, {false, "Left"}, {true, "b"}}, 2, "abc"},
        {"delete inside", {{true, "abc"}, {false, "Left Left Delete"}}, 2, "ac"},
        {"delete at the end", {{true, "ab"}, {false, "Delete"}}, 2, "ab"},
        {"left stops at the start", {{true, "b"}, {false, "Left Left Left"}, {true, "a"}}, 2, "ab"},
        {"tab inserts a blank", {{true, "a"}, {false, "Tab"}, {true, "b"}}, 0, "a b"},
        {"no cursor: arrows ignored", {{true, "ab"}, {false, "Left"}, {true, "c"}}, 0, "abc"},
        {"no cursor: backspace at the end", {{true, "abc"}, {false, "BackSpace"}}, 0, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ok("cls");
        Ok("locate", {8, 8});
        for (const auto& [typed, text] : c.steps) {
            if (typed) Type(text);
            else Key(text);
        }
        Key("Return");
        EXPECT_EQ(Input({0, ALL, 0, c.cursorWidth}), c.result);
        const int32_t n = int32_t(std::string(c.result).size());
        EXPECT_EQ(Cursor(), P(8 + 8 * n, 8));
        ExpectRestored(0, kWidth - 1);
        // The final print stands alone at the start: the echo left nothing.
        Ok("locate", {8, 100});
        Ok("print", {c.result});
        const std::vector<uint32_t> shown = Shown();
        EXPECT_EQ(Cut(shown, 0, 8, kWidth, 8), Cut(shown, 0, 100, kWidth, 8));
    }
}

TEST_F(LineInput, WithLayersOnTheTextStaysAsOnePrintLayer) {
    Ok("enablelayers");
    Ok("setmargins", {0, 200});
    Type("hey");
    Key("Left");
    // The edit cursor box stands under the last character while typing.
    std::vector<uint32_t> typing;
    std::thread reader([&] {
        // Until the box has moved under the last character.
        EXPECT_TRUE(vctest::WaitUntil([&] {
            typing = Window();
            return Lit(Cut(typing, 16, 0, 3, 8)) == 24;
        }));
        vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kWidth, kHeight, "line_input_edit_cursor");
        Xdo("key Return");
    });
    const std::string text = Input({0, ALL, 0, 3});
    reader.join();
    EXPECT_EQ(text, "hey");
    ExpectRestored(1, 200, 1);
    EXPECT_EQ(Cursor(), P(24, 0));
    ASSERT_EQ(typing.size(), size_t(kWidth) * kHeight);
    EXPECT_EQ(Lit(Cut(typing, 16, 0, 3, 8)), 24);
    EXPECT_LT(Lit(Cut(Shown(), 16, 0, 3, 8)), 24);
}

TEST_F(LineInput, PasteTakesWhatTheFilterAccepts) {
    ASSERT_EQ(server_->Run("printf 12ab | xclip -display " + server() + " -selection clipboard"), 0);
    Key("ctrl+v Return");
    EXPECT_EQ(Input({0, NUMERICAL}), "12");
}

TEST_F(LineInput, ClipboardOwnersThatGiveNothing) {
    GetX11WindowState()->clipboardWaitMs = 300;
    // An owner that goes away leaves the clipboard empty: the bell rings
    // and the input goes on.
    auto gone = std::make_unique<vctest::SelectionPeer>(server());
    ASSERT_TRUE(gone->ok());
    gone->OwnClipboard({{"UTF8_STRING"}, "x"});
    gone.reset();
    Key("ctrl+v");
    Type("ok");
    Key("Return");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Input({0, ALL}), "ok");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\a");

    // A silent owner ends the command with the read's error.
    vctest::SelectionPeer peer(server());
    ASSERT_TRUE(peer.ok());
    vctest::SelectionPeer::Offer silent = {{"UTF8_STRING"}, "x"};
    silent.answer = false;
    peer.OwnClipboard(silent);
    Ok("locate", {0, 50});
    Type("ab");
    Key("ctrl+v Return");
    vcErrorCode code = 0;
    testing::internal::CaptureStdout();
    Input({0, ALL, 0, 2}, &code);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\a");
    EXPECT_EQ(code, ERR_CLIPREAD);
    ExpectRestored(0, kWidth - 1);
}

TEST_F(LineInput, The1025thCharacterEndsTheInput) {
    for (int i = 0; i < 1025; ++i) ASSERT_EQ(PostEvent(d, EVENTTYPE_CHARACTER, 0, 0, 'a' + i % 26, nullptr), 1);
    const std::string text = Input({0, ALL});
    ASSERT_EQ(text.size(), 1024u);
    EXPECT_EQ(text.substr(0, 3), "abc");
    ExpectRestored(0, kWidth - 1);
}

TEST_F(LineInput, RefusedOutputsChangeNothing) {
    struct Case {
        const char* name;
        uint32_t outputKind, doubleBuffer, refreshing;
        vcErrorCode code;
    };
    const Case cases[] = {
        {"brush", OUTPUTKIND_BRUSH, 0, 0, ERR_SELECTBRUSH},
        {"double buffer", OUTPUTKIND_BRUSH, 1, 0, ERR_ENDDOUBLEBUFFER},
        {"mask", OUTPUTKIND_MASK, 0, 0, ERR_SELECTMASK},
        {"alpha channel", OUTPUTKIND_ALPHA, 0, 0, ERR_SELECTALPHACHANNEL},
        {"bgpic", OUTPUTKIND_BGPIC, 0, 0, ERR_SELECTBG},
        {"begin refresh", OUTPUTKIND_DISPLAY, 0, 1, ERR_BEGINREFRESH},
    };
    Ok("locate", {5, 6});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t kind = d->outputKind;
        d->outputKind = c.outputKind;
        d->doubleBufferActive = c.doubleBuffer;
        d->refreshInProgress = c.refreshing;
        vcErrorCode code = 0;
        Input({0}, &code);
        EXPECT_EQ(code, c.code);
        d->outputKind = kind;
        d->doubleBufferActive = 0;
        d->refreshInProgress = 0;
        ExpectRestored(0, kWidth - 1);
        EXPECT_EQ(Cursor(), P(5, 6));
    }
}

}  // namespace

namespace {

TEST_F(LineInput, UndoLayerTakesTheLevelthFrontmostOfItsTypeAndId) {
    Ok("enablelayers");
    Ok("print", {"a"});
    Ok("box", {50, 50, 10, 10, 0xFFFFFF});
    Ok("print", {"b"});
    vcLayer* a = d->bgpic->layers.head;
    vcLayer* b = d->bgpic->layers.tail;
    ASSERT_EQ(CountLayers(d->bgpic), 3);
    struct Case {
        int32_t type;
        vcObjectId id;
        int32_t level;
    };
    const Case nothing[] = {
        {OBJTYPE_PRINT, {0, nullptr}, 3},  // only two of them
        {OBJTYPE_PRINT, {1, nullptr}, 1},  // another id
        {OBJTYPE_TEXTOUT, {0, nullptr}, 1},
    };
    for (const Case& c : nothing) EXPECT_EQ(UndoLayer(L, c.type, c.id, c.level, 0), 0);
    EXPECT_EQ(CountLayers(d->bgpic), 3);
    int32_t x = -1, y = -1, w = -1, h = -1;
    EXPECT_EQ(UndoLayer(L, OBJTYPE_PRINT, {0, nullptr}, 2, 0, &x, &y, &w, &h), 0);
    EXPECT_EQ(CountLayers(d->bgpic), 2);
    EXPECT_EQ(d->bgpic->layers.tail, b);
    EXPECT_NE(d->bgpic->layers.head, a);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 8);
    EXPECT_GE(h, 8);
    // The box (an outline) is gone from the window too.
    EXPECT_GT(Lit(Cut(Shown(), 50, 50, 10, 10)), 30);
    EXPECT_EQ(UndoLayer(L, SHAPE_BOX, {0, nullptr}, 1, 0), 0);
    EXPECT_EQ(Lit(Cut(Shown(), 50, 50, 10, 10)), 0);
    Ok("disablelayers");
    EXPECT_EQ(UndoLayer(L, OBJTYPE_PRINT, {0, nullptr}, 1, 0), ERR_NOLAYERS);
    EXPECT_EQ(CountLayers(d->bgpic), 1);
}

}  // namespace

namespace {

// Characters beyond ASCII take their UTF-8 bytes in and out of the text.
TEST_F(LineInput, EditsCountCharactersNotBytes) {
    constexpr uint32_t LEFT = 259, BACKSPACE = 271, DEL = 277;
    struct Case {
        std::vector<uint32_t> keys;  // below 256 or above 0x3FF: characters; else key codes
        const char* result;
    };
    const Case cases[] = {
        {{'a', 0xE9, 'b', LEFT, BACKSPACE}, "ab"},
        {{'a', 0xE9, 0x20AC, LEFT, LEFT, DEL}, "a\xE2\x82\xAC"},
        {{0xE9, 0x20AC, LEFT, 'x'}, "\xC3\xA9x\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Ok("cls");
        Ok("locate", {0, 0});
        for (uint32_t k : c.keys) {
            const bool key = k >= 256 && k < 0x400;
            ASSERT_EQ(PostEvent(d, key ? EVENTTYPE_KEY : EVENTTYPE_CHARACTER, key ? 1 : 0, 0, k, nullptr), 1);
        }
        ASSERT_EQ(PostEvent(d, EVENTTYPE_KEY, 1, 0, KEYCODE_RETURN, nullptr), 1);
        EXPECT_EQ(Input({0, ALL, 0, 1}), c.result);
        ExpectRestored(0, kWidth - 1);
    }
}

}  // namespace
