// Keys typed into a display window with xdotool: raw keys, translated keys
// and typed characters, modifier words and qualifiers, the quit keys and
// the full-screen toggle.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <iterator>

#include "platform/x11/input_fixture.h"

#include "core/vm/interp.h"
#include "display/x11/x11_keyboard.h"

namespace x11test {
namespace {

constexpr uint32_t RAW = EVENTTYPE_RAWKEY, KEY = EVENTTYPE_KEY, CHAR = EVENTTYPE_CHARACTER;

class X11KeyboardTest : public InputTest {
protected:
    static void SetUpTestSuite() { StartServer(24, true, 800, 600); }
};

TEST(X11ModifierKeys, EveryModifierKeysymAndNoOther) {
    // The quick range test in front of the table must let every modifier
    // through and nothing else: each keysym up to the Unicode page's end.
    struct Modifier {
        uint32_t keysym;
        int word;
    };
    const Modifier modifiers[] = {
        {XK_Shift_L, X11MOD_LSHIFT},     {XK_Shift_R, X11MOD_RSHIFT},     {XK_Control_L, X11MOD_LCONTROL},
        {XK_Control_R, X11MOD_RCONTROL}, {XK_Alt_L, X11MOD_LALT},         {XK_Alt_R, X11MOD_RALT},
        {XK_ISO_Level3_Shift, X11MOD_RALT}, {XK_Super_L, X11MOD_LCOMMAND}, {XK_Super_R, X11MOD_RCOMMAND},
    };
    for (const Modifier& m : modifiers) EXPECT_EQ(X11ModifierOfKeysym(m.keysym), m.word) << std::hex << m.keysym;
    int found = 0;
    for (uint32_t keysym = 0; keysym <= 0x110FFFF; ++keysym)
        if (X11ModifierOfKeysym(keysym) >= 0) ++found;
    EXPECT_EQ(found, int(std::size(modifiers)));
}

TEST_F(X11KeyboardTest, KeysGiveRawKeysTranslatedKeysAndCharacters) {
    struct Case {
        const char* keys;
        std::vector<Posted> expected;
    };
    const Case cases[] = {
        // xdotool lets go of the modifiers first; "A" still goes up as "A".
        {"shift+a",
         {{RAW, 1, 0, 306}, {RAW, 1, 0, 65}, {KEY, 1, 0, 65}, {CHAR, 0, 0, 'A'}, {RAW, 0, 0, 306}, {RAW, 0, 0, 65},
          {KEY, 0, 0, 65}}},
        {"a", {{RAW, 1, 0, 65}, {KEY, 1, 0, 97}, {CHAR, 0, 0, 'a'}, {RAW, 0, 0, 65}, {KEY, 0, 0, 97}}},
        {"F1", {{RAW, 1, 0, 261}, {KEY, 1, 0, 261}, {RAW, 0, 0, 261}, {KEY, 0, 0, 261}}},
        {"space", {{RAW, 1, 0, 276}, {KEY, 1, 0, 276}, {CHAR, 0, 0, 0x20}, {RAW, 0, 0, 276}, {KEY, 0, 0, 276}}},
        {"shift", {{RAW, 1, 0, 306}, {RAW, 0, 0, 306}}},
        {"Escape", {{RAW, 1, 0, 275}, {KEY, 1, 0, 275}, {RAW, 0, 0, 275}, {KEY, 0, 0, 275}}},
        {"5", {{RAW, 1, 0, 53}, {KEY, 1, 0, 53}, {CHAR, 0, 0, '5'}, {RAW, 0, 0, 53}, {KEY, 0, 0, 53}}},
        {"KP_Add", {{RAW, 1, 0, 302}, {KEY, 1, 0, '+'}, {CHAR, 0, 0, '+'}, {RAW, 0, 0, 302}, {KEY, 0, 0, '+'}}},
        {"Delete", {{RAW, 1, 0, 277}, {KEY, 1, 0, 277}, {RAW, 0, 0, 277}, {KEY, 0, 0, 277}}},
        {"ctrl+a",
         {{RAW, 1, 0, 312}, {RAW, 1, 0, 65}, {KEY, 1, 0, 97}, {RAW, 0, 0, 312}, {RAW, 0, 0, 65}, {KEY, 0, 0, 97}}},
        // Latin-1 letters are their own codes; no raw key names them.
        {"adiaeresis", {{KEY, 1, 0, 0xE4}, {CHAR, 0, 0, 0xE4}, {KEY, 0, 0, 0xE4}}},
        // The keypad: NumLock's digits name their keys in the raw code;
        // KP_Begin (NumLock off; xdotool leaves it on after KP_5) and
        // KP_Decimal are not in the table.
        {"KP_Begin", {}},
        {"KP_5", {{RAW, 1, 0, 296}, {KEY, 1, 0, '5'}, {CHAR, 0, 0, '5'}, {RAW, 0, 0, 296}, {KEY, 0, 0, '5'}}},
        {"KP_Decimal", {{CHAR, 0, 0, '.'}}},
        // Beyond Latin-1 only the character arrives.
        {"Cyrillic_ya", {{CHAR, 0, 0, 0x44F}}},
    };
    MapKeysyms({"adiaeresis", "Cyrillic_ya"});
    auto display = OpenFocused();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_EQ(Xdo(std::string("key ") + c.keys), 0);
        PumpFor(c.expected.size());
        Settle();
        EXPECT_EQ(QueuedEvents(), c.expected);
        Forget();
    }
    // Every key is up again.
    for (uint32_t code = 0; code < KEYCODE_COUNT; ++code) {
        ASSERT_EQ(display->d.keyStates[code], 0) << code;
        ASSERT_EQ(display->d.rawKeyStates[code], 0) << code;
    }
}

// The raw code follows the key's symbol after another client remaps the
// keyboard, also for a key typed before.
TEST_F(X11KeyboardTest, RemappedKeysGiveTheirNewRawCodes) {
    auto display = OpenFocused();
    // The events of typing a lower-case letter: its raw code is the capital.
    auto typed = [&](char letter) {
        EXPECT_EQ(Xdo(std::string("key ") + letter), 0);
        PumpFor(5);
        Settle();
        const uint32_t raw = uint32_t(letter - 0x20), key = uint32_t(letter);
        EXPECT_EQ(QueuedEvents(), (std::vector<Posted>{{RAW, 1, 0, raw}, {KEY, 1, 0, key}, {CHAR, 0, 0, key},
                                                      {RAW, 0, 0, raw}, {KEY, 0, 0, key}}))
            << letter;
        Forget();
    };
    typed('b');
    // The keys of b and c change places (and back at the end).
    const KeyCode b = XKeysymToKeycode(test_, XK_b), c = XKeysymToKeycode(test_, XK_c);
    auto map = [&](KeySym onB, KeySym onC) {
        KeySym symbols[2][2] = {{onB, onB - 0x20}, {onC, onC - 0x20}};
        XChangeKeyboardMapping(test_, b, 2, symbols[0], 1);
        XChangeKeyboardMapping(test_, c, 2, symbols[1], 1);
        XSync(test_, False);
        Settle(200);
    };
    map(XK_c, XK_b);
    typed('c');
    map(XK_b, XK_c);
}

// The table of lookups answers as XLookupString for every keycode under
// states that change the symbol or not, each entry replaced as the state
// changes and asked again before it is (a remap empties the table: see
// RemappedKeysGiveTheirNewRawCodes).
TEST_F(X11KeyboardTest, KeyLookupsAnswerAsXLookupString) {
    auto display = OpenFocused();
    vcX11Connection* connection = display->record()->connection;
    ASSERT_NE(connection, nullptr);
    Display* dpy = connection->display;
    int low = 0, high = 0;
    XDisplayKeycodes(dpy, &low, &high);
    const unsigned states[] = {0, ShiftMask, LockMask, ControlMask, Mod1Mask, Mod2Mask, Mod5Mask,
                               ShiftMask | LockMask, ControlMask | ShiftMask, 1u << 13, 0};
    for (int code = low; code <= high; ++code)
        for (unsigned state : states)
            for (int again = 0; again < 2; ++again) {
                XKeyEvent event = {};
                event.type = KeyPress;
                event.display = dpy;
                event.window = display->window();
                event.keycode = unsigned(code);
                event.state = state;
                char plain[X11_LOOKUP_BYTES] = {}, kept[X11_LOOKUP_BYTES] = {};
                KeySym plainSymbol = NoSymbol, keptSymbol = NoSymbol;
                const int n = XLookupString(&event, plain, X11_LOOKUP_BYTES, &plainSymbol, nullptr);
                ASSERT_EQ(X11LookupKeyString(connection, &event, kept, &keptSymbol), n) << code << " " << state;
                ASSERT_EQ(keptSymbol, plainSymbol) << code << " " << state;
                ASSERT_EQ(std::string(kept, size_t(std::max(n, 0))), std::string(plain, size_t(std::max(n, 0))))
                    << code << " " << state;
            }
}

TEST_F(X11KeyboardTest, DeadKeysComposeAfterPlainKeys) {
    // Each row starts where the one before left off, so keys typed plainly
    // before must still compose inside a sequence.
    struct Case {
        const char* keys;
        std::vector<uint32_t> typed;
    };
    const Case cases[] = {
        {"e a", {'e', 'a'}},
        {"dead_acute e", {0xE9}},
        {"e", {'e'}},
        // Shift inside the sequence keeps it going.
        {"dead_acute shift+a", {0xC1}},
        // A key outside the table ends the sequence and types nothing.
        {"dead_acute q", {}},
        {"e", {'e'}},
        {"dead_diaeresis a e", {0xE4, 'e'}},
    };
    MapKeysyms({"dead_acute", "dead_diaeresis"});
    auto display = OpenFocused();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_EQ(Xdo(std::string("key ") + c.keys), 0);
        PumpUntil([&] { return OfTypes(QueuedEvents(), {CHAR}).size() >= c.typed.size() && !c.typed.empty(); },
                  c.typed.empty() ? 300 : 3000);
        Settle();
        std::vector<uint32_t> typed;
        for (const Posted& p : OfTypes(QueuedEvents(), {CHAR})) typed.push_back(p.p3);
        EXPECT_EQ(typed, c.typed);
        Forget();
    }
}

TEST_F(X11KeyboardTest, HeldKeysShowInTheStateAndTheQualifiers) {
    auto display = OpenFocused();
    EXPECT_EQ(GetKeyQualifiers(&display->d), QUALIFIER_VALID);
    ASSERT_EQ(Xdo("keydown shift keydown ctrl keydown b"), 0);
    PumpFor(4);
    EXPECT_EQ(GetKeyQualifiers(&display->d), QUALIFIER_VALID | QUALIFIER_LSHIFT | QUALIFIER_LCONTROL);
    EXPECT_EQ(display->d.rawKeyStates[306], 1);
    EXPECT_EQ(display->d.rawKeyStates[66], 1);
    EXPECT_EQ(display->d.keyStates['B'], 1);
    ASSERT_EQ(Xdo("keyup b keyup ctrl keyup shift"), 0);
    PumpUntil([&] { return GetKeyQualifiers(&display->d) == QUALIFIER_VALID; });
    EXPECT_EQ(display->d.keyStates['B'], 0);
    EXPECT_EQ(display->d.rawKeyStates[306], 0);
}

// Alt, Shift, Alt up, Shift up (a common layout switch): Alt's release
// reads as Meta under Shift, and must still let Alt go, or the next plain
// Return would switch the display to full screen.
TEST_F(X11KeyboardTest, AltLetGoUnderShiftIsUpAgain) {
    auto display = OpenFocused();
    ASSERT_EQ(Xdo("keydown alt keydown shift keyup alt keyup shift"), 0);
    PumpFor(4);
    Settle();
    EXPECT_EQ(QueuedEvents(), (std::vector<Posted>{{RAW, 1, 0, 308}, {RAW, 1, 0, 306}, {RAW, 0, 0, 308},
                                                   {RAW, 0, 0, 306}}));
    EXPECT_EQ(GetKeyQualifiers(&display->d), QUALIFIER_VALID);
    EXPECT_EQ(display->d.rawKeyStates[308], 0);
    Forget();
    ASSERT_EQ(Xdo("key Return"), 0);
    PumpUntil([] { return OfTypes(QueuedEvents(), {EVENTTYPE_KEY}).size() >= 2; });
    Settle();
    EXPECT_EQ(display->d.fullscreenActive, 0u);
    EXPECT_FALSE(HasType(EVENTTYPE_MODESWITCH));
}

TEST_F(X11KeyboardTest, LosingTheFocusReleasesEveryKey) {
    auto display = OpenFocused();
    ASSERT_EQ(Xdo("keydown x"), 0);
    // A late notice of the opening may come first: wait for the key itself.
    PumpUntil([&] { return display->d.keyStates['x'] == 1; });
    ASSERT_EQ(display->d.keyStates['x'], 1);
    Forget();
    // The focus moves to another program's window: the release goes there.
    // (Focus to no window or PointerRoot lets the window manager or the
    // pointer hand it straight back.)
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    const Window other = XCreateWindow(test_, DefaultRootWindow(test_), 700, 500, 10, 10, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(test_, other);
    XSync(test_, False);
    XSetInputFocus(test_, other, RevertToNone, CurrentTime);
    XSync(test_, False);
    PumpUntil([] { return HasType(EVENTTYPE_INACTIVEWINDOW); });
    ASSERT_EQ(Xdo("keyup x"), 0);
    EXPECT_EQ(display->d.keyStates['x'], 0);
    EXPECT_EQ(display->d.rawKeyStates['X'], 0);
    EXPECT_EQ(display->d.active, 0u);
    XSetInputFocus(test_, display->window(), RevertToParent, CurrentTime);
    XDestroyWindow(test_, other);
    XSync(test_, False);
    PumpUntil([] { return HasType(EVENTTYPE_ACTIVEWINDOW); });
    EXPECT_EQ(display->d.active, 1u);
}

TEST_F(X11KeyboardTest, CtrlCAndEscapeEndTheScriptAsTheSettingsSay) {
    struct Case {
        const char* keys;
        int32_t option;
        uint32_t value;
        int quits;
    };
    const Case cases[] = {
        {"ctrl+c", X11OPTION_QUITONCTRLC, 1, 1},
        {"ctrl+c", X11OPTION_QUITONCTRLC, 0, 0},
        {"Escape", X11OPTION_QUITONESCAPE, 0, 0},
        {"Escape", X11OPTION_QUITONESCAPE, 1, 1},
        {"c", X11OPTION_QUITONCTRLC, 1, 0},
    };
    auto display = OpenFocused();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " " + std::to_string(c.value));
        ResetX11EventState();
        SetDisplayOptionWord(&display->d, c.option, c.value);
        SetQuitRequested(0);
        ASSERT_EQ(Xdo(std::string("key ") + c.keys), 0);
        const int stopped = PumpUntil([] { return IsQuitRequested() != 0; }, c.quits ? 3000 : 400);
        EXPECT_EQ(stopped, c.quits);
        EXPECT_EQ(IsQuitRequested(), c.quits);
        // The key events are posted either way.
        EXPECT_TRUE(HasType(EVENTTYPE_KEY));
        Forget();
    }
    SetQuitRequested(0);
}

TEST_F(X11KeyboardTest, AltReturnReopensTheDisplayFullScreenAndBack) {
    auto display = OpenFocused();
    for (uint32_t mode : {2u, 1u}) {
        SCOPED_TRACE(mode);
        // The toggle comes with Return's release while Alt is still down.
        ASSERT_EQ(Xdo("keydown alt key Return keyup alt"), 0);
        PumpUntil([] { return HasType(EVENTTYPE_MODESWITCH); });
        EXPECT_EQ(display->d.displayMode, mode);
        EXPECT_EQ(display->d.fullscreenActive, mode == 2 ? 1u : 0u);
        // Full screen at the display's own size.
        EXPECT_EQ(display->d.screenWidth, 200);
        EXPECT_EQ(display->d.screenHeight, 150);
        EXPECT_EQ(display->d.state, uint32_t(DISPSTATE_OPEN));
        Forget();
    }
    // Not allowed, the no-switch flag, an open requester, or Return alone.
    struct Case {
        const char* keys;
        int allowed;
        uint32_t flags;
        uint32_t requester;
    };
    const Case refused[] = {
        {"keydown alt key Return keyup alt", 0, 0, 0},
        {"keydown alt key Return keyup alt", 1, DISPFLAG_NOMODESWITCH, 0},
        {"keydown alt key Return keyup alt", 1, 0, 1},
        {"key Return", 1, 0, 0},
        {"key alt+Return", 1, 0, 0},
    };
    for (const Case& c : refused) {
        // A resource monitor never goes full screen.
        display->d.isResourceMonitor = c.allowed ? 0 : 1;
        display->d.flags = c.flags;
        display->d.requesterOpen = c.requester;
        ASSERT_EQ(Xdo(c.keys), 0);
        PumpUntil([] { return OfTypes(QueuedEvents(), {EVENTTYPE_KEY}).size() >= 2; });
        Settle();
        EXPECT_EQ(display->d.fullscreenActive, 0u);
        EXPECT_FALSE(HasType(EVENTTYPE_MODESWITCH));
        Forget();
    }
}

TEST_F(X11KeyboardTest, AFailedReopenEndsThePassWithItsCode) {
    auto display = OpenFocused();
    // A picture backfill of a brush that does not exist.
    display->d.backfill.kind = 4;
    display->d.backfill.brush = 99;
    ASSERT_EQ(Xdo("keydown alt key Return keyup alt"), 0);
    vcErrorCode err = 0;
    const int stopped = PumpUntil([] { return false; }, 3000, &err);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(err, ERR_FINDBRUSH);
    EXPECT_FALSE(HasType(EVENTTYPE_MODESWITCH));
    // The desktop mode is back.
    EXPECT_EQ(display->d.fullscreenActive, 0u);
}

TEST_F(X11KeyboardTest, IsoLatin1LocaleTypesLatin1Characters) {
    // The input method follows the locale the connection opens in.
    X11CloseConnections();
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.ISO-8859-1"), nullptr);
    SetUtf8Mode(0);
    MapKeysyms({"udiaeresis"});
    auto display = OpenFocused();
    ASSERT_NE(X11InputContext(display->record()), nullptr);
    ASSERT_EQ(Xdo("key udiaeresis"), 0);
    PumpFor(3);
    Settle();
    const std::vector<Posted> expected = {{KEY, 1, 0, 0xFC}, {CHAR, 0, 0, 0xFC}, {KEY, 0, 0, 0xFC}};
    EXPECT_EQ(QueuedEvents(), expected);
}

}  // namespace
}  // namespace x11test
