// Input through a private X server: a display window of the back end
// takes what xdotool types and clicks (XTEST), event passes run until the
// expected runtime events are queued, and the queue is read back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <functional>
#include <ostream>
#include <vector>

#include "core/runtime/event_queue.h"
#include "core/text/encoding.h"
#include "display/x11/event_wait.h"
#include "display/x11/x11_events.h"
#include "platform/x11/event_pipe.h"
#include "platform/x11/window_fixture.h"

namespace x11test {

// A queued runtime event with the parameters the dispatcher reads.
struct Posted {
    uint32_t type, p1, p2, p3;
    bool operator==(const Posted&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Posted& p) {
    return out << "{" << p.type << ", " << p.p1 << ", " << p.p2 << ", " << p.p3 << "}";
}

inline std::vector<Posted> QueuedEvents() {
    std::vector<Posted> out;
    LockEventQueue();
    vcEventRecord r = {};
    for (int i = 0; PeekQueuedEvent(nullptr, i, &r, 0); ++i) {
        Posted p = {r.type, 0, 0, 0};
        switch (r.type) {
        case EVENTTYPE_LEFTMOUSE:
        case EVENTTYPE_RIGHTMOUSE:
        case EVENTTYPE_MIDMOUSE: p = {r.type, r.mouseX, r.mouseY, r.mousePressed}; break;
        case EVENTTYPE_KEY:
        case EVENTTYPE_CHARACTER:
        case EVENTTYPE_RAWKEY: p = {r.type, r.keyPressed, r.keyQualifiers, r.keyCode}; break;
        case EVENTTYPE_DROPFILES: p = {r.type, r.param1, r.param2, 0}; break;
        default: break;
        }
        out.push_back(p);
    }
    UnlockEventQueue();
    return out;
}

// Only the events of the given types, in order.
inline std::vector<Posted> OfTypes(const std::vector<Posted>& events, std::initializer_list<uint32_t> types) {
    std::vector<Posted> out;
    for (const Posted& p : events)
        for (uint32_t t : types)
            if (p.type == t) out.push_back(p);
    return out;
}

inline bool HasType(uint32_t type) {
    for (const Posted& p : QueuedEvents())
        if (p.type == type) return true;
    return false;
}

class InputTest : public WindowTest {
protected:
    void SetUp() override {
        std::setlocale(LC_ALL, "en_US.UTF-8");
        WindowTest::SetUp();
        ASSERT_EQ(InitEventQueue(), 0);
        ResetEncodingState();
    }
    void TearDown() override {
        DropQueuedEvents(nullptr, -1, 1);
        FreeEventQueue();
        ResetEncodingState();
        WindowTest::TearDown();
        std::setlocale(LC_ALL, "C");
    }

    // Event passes until done() holds or ms pass. The last pass's answer
    // (1: the script must stop); its error in *error when asked.
    static int PumpUntil(const std::function<bool()>& done, int ms = 3000, vcErrorCode* error = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            vcErrorCode err = 0;
            RequestEventPass();
            const int stop = X11HandleEvents(nullptr, &err);
            if (error) *error = err;
            if (stop || done() || std::chrono::steady_clock::now() > deadline) return stop;
            X11WaitEventsFor(20);
        }
    }
    // Passes for a while, to see that nothing more comes.
    static int Settle(int ms = 150) {
        return PumpUntil([] { return false; }, ms);
    }
    static int PumpFor(size_t count, int ms = 3000) {
        return PumpUntil([count] { return QueuedEvents().size() >= count; }, ms);
    }
    static void Forget() { DropQueuedEvents(nullptr, -1, 1); }

    // An opened, listed, focused display of the given size and flags.
    std::unique_ptr<TestDisplay> OpenFocused(int32_t width = 200, int32_t height = 150, uint32_t flags = 0,
                                             int32_t x = 100, int32_t y = 100) {
        auto d = std::make_unique<TestDisplay>(server(), x, y, width, height, flags);
        EXPECT_EQ(d->Open(1), 0);
        ListDisplays({&d->d});
        XSetInputFocus(test_, d->window(), RevertToParent, CurrentTime);
        XSync(test_, False);
        // The map, focus and configure notices of the opening.
        Settle(200);
        Forget();
        return d;
    }
    // An opened and listed display at 10, 10 whose opening notices are gone.
    std::unique_ptr<TestDisplay> OpenListed(int32_t width, int32_t height) {
        auto d = std::make_unique<TestDisplay>(server(), 10, 10, width, height);
        EXPECT_EQ(d->Open(1), 0);
        ListDisplays({&d->d});
        Settle(50);
        Forget();
        return d;
    }
    // The window's client area on the screen.
    XRectangle Placement(Window window) {
        XSync(test_, False);
        Window root = 0, child = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(test_, window, &root, &x, &y, &width, &height, &border, &depth);
        XTranslateCoordinates(test_, window, root, 0, 0, &x, &y, &child);
        return {short(x), short(y), static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
    }
    int Xdo(const std::string& arguments) { return server_->Run("xdotool " + arguments); }

    // Gives keysyms the test keyboard lacks keycodes of their own, as a
    // user's layout would: xdotool then types them without remapping a key
    // for a moment (which the window could look up too late).
    void MapKeysyms(std::initializer_list<const char*> names) {
        int minCode = 0, maxCode = 0, perCode = 0;
        XDisplayKeycodes(test_, &minCode, &maxCode);
        KeySym* map = XGetKeyboardMapping(test_, KeyCode(minCode), maxCode - minCode + 1, &perCode);
        int code = maxCode;
        for (const char* name : names) {
            const KeySym symbol = XStringToKeysym(name);
            if (XKeysymToKeycode(test_, symbol)) continue;
            auto unused = [&](int c) {
                for (int i = 0; i < perCode; ++i)
                    if (map[(c - minCode) * perCode + i] != NoSymbol) return false;
                return true;
            };
            while (code >= minCode && !unused(code)) --code;
            ASSERT_GE(code, minCode) << "no free keycode";
            KeySym symbols[2] = {symbol, symbol};
            XChangeKeyboardMapping(test_, code, 2, symbols, 1);
            --code;
        }
        XFree(map);
        XSync(test_, False);
    }
};

}  // namespace x11test
