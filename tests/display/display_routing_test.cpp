// Window operations reach the display adapter or the X11 back end, never
// both; callbacks hear of every drawing; input an adapter reports.
#include "display/display_routing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/runtime/event_queue.h"
#include "core/runtime/run_state.h"
#include "display/display_fixture.h"
#include "support/fake_display_adapter.h"

namespace {

using namespace displaytest;
using vctest::FakeDisplayAdapter;

// Every test starts with a fake adapter installed and display 1 marked open. The window handle is
// the address of a plain int: it only has to be recognisable, and the tests check that the adapter
// receives it.
class Routing : public DisplayLibraryTest {
protected:
    void SetUp() override {
        DisplayLibraryTest::SetUp();
        adapter.Install();
        d = NewDisplay(1);
        d->state = DISPSTATE_OPEN;
        d->windowHandle = &window;
    }
    void TearDown() override {
        d->windowHandle = nullptr;
        adapter.Remove();
        DisplayLibraryTest::TearDown();
    }
    FakeDisplayAdapter adapter;
    int window = 0;
    vcDisplay* d = nullptr;
};

struct Heard {
    int32_t message;
    std::vector<int32_t> data;
};
// The listener has no other place to record to. The list outlives a single test, so a test that
// reads it clears it first.
std::vector<Heard> gHeard;

int32_t Listen(vcDisplayCallback*, int32_t message, void* data, void*) {
    const auto* words = static_cast<const int32_t*>(data);
    // The message decides how many ints the data holds: three for a pixel (x, y, colour), two for
    // a size, none for a vertical blank, and five otherwise, such as x, y, width, height and
    // colour. Reading more than that would run past the caller's data.
    const int n = message == DISPLAYCB_PIXEL ? 3 : message == DISPLAYCB_SIZE ? 2 : message == DISPLAYCB_VBLANK ? 0 : 5;
    gHeard.push_back({message, std::vector<int32_t>(words, words + n)});
    return 0;
}

TEST_F(Routing, AdapterDrawingGetsItsAlphaConventionAndCallbacksHearIt) {
    // With this flag the alpha byte is turned round before the adapter sees it: 0x80 becomes 0xFF
    // - 0x80 = 0x7F, and the colour bytes stay.
    adapter.SetFlags(DISPLAYADAPTER_INVERTEDALPHA);
    gHeard.clear();
    ASSERT_NE(AddDisplayCallback({1, nullptr}, Listen, nullptr, nullptr, 0), nullptr);
    ASSERT_EQ(FillDisplayRect(d, 1, 2, 3, 4, 0x80112233), 0);
    ASSERT_EQ(adapter.draws.size(), 1u);
    EXPECT_EQ(adapter.draws[0].entry, DISPLAYENTRY_RECTFILL);
    EXPECT_EQ(adapter.draws[0].handle, &window);
    EXPECT_EQ(adapter.draws[0].color, 0x7F112233u);
    EXPECT_EQ(adapter.draws[0].mode, 0u);
    ASSERT_EQ(gHeard.size(), 1u);
    // The callbacks hear the converted colour, the same one the adapter got.
    EXPECT_EQ(gHeard[0].data, (std::vector<int32_t>{1, 2, 3, 4, 0x7F112233}));

    // A failing entry's code comes back as it is; the callbacks still hear.
    adapter.results[DISPLAYENTRY_LINE] = ERR_NODISPMODES;
    EXPECT_EQ(DrawDisplayLine(d, 0, 0, 9, 9, 0), ERR_NODISPMODES);
    EXPECT_EQ(gHeard.back().message, DISPLAYCB_LINE);

    // A closed display is drawn into only with flag 0x1000.
    d->state = DISPSTATE_CLOSED;
    WriteDisplayPixel(d, 5, 6, 0xFF000000);
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_WRITEPIXEL), 0);
    // The callback hears the pixel though the adapter was not called. The alpha 0xFF is inverted
    // to 0, so the whole colour is 0.
    EXPECT_EQ(gHeard.back().data, (std::vector<int32_t>{5, 6, 0}));
    adapter.SetFlags(DISPLAYADAPTER_DRAWCLOSED);
    WriteDisplayPixel(d, 5, 6, 0xFF000000);
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_WRITEPIXEL), 1);
}

TEST_F(Routing, BordersAreFilledOnlyWhereTheyAre) {
    // No border is set yet, so there must be no drawing at all, not even calls with an empty size.
    FillDisplayBorders(d);
    EXPECT_TRUE(adapter.draws.empty());
    d->borderLeft = 10;
    d->borderRight = 11;
    FillDisplayBorders(d);
    ASSERT_EQ(adapter.draws.size(), 2u);
    // Positions count from the corner inside the borders, so the left one starts at -10. The right
    // one starts at 640 - (10 + 11) = 619. Top and bottom are 0 and add no call, hence two draws.
    EXPECT_EQ(std::vector<int32_t>(adapter.draws[0].coords, adapter.draws[0].coords + 4),
              (std::vector<int32_t>{-10, 0, 10, 480}));
    EXPECT_EQ(std::vector<int32_t>(adapter.draws[1].coords, adapter.draws[1].coords + 4),
              (std::vector<int32_t>{640 - 21, 0, 11, 480}));
}

TEST_F(Routing, TitlesGoToTheAdapterOnlyForOpenDisplays) {
    Ok("settitle", {"First"});
    EXPECT_EQ(adapter.lastTitle, "First");
    d->state = DISPSTATE_CLOSED;
    Ok("settitle", {"Second"});
    EXPECT_EQ(adapter.lastTitle, "First");
    // The closed display's record takes the new title even though the adapter still holds the
    // first one.
    EXPECT_STREQ(d->title, "Second");
}

TEST_F(Routing, CallbacksAreRefusedOverTransparentPictures) {
    vcBGPic* picture;
    // The picture's key colour 0x00FF00 makes it transparent, and that alone is why the first
    // registration returns null. Setting the key to 0xFFFFFFFF, meaning no key colour, lets the
    // same call succeed.
    ASSERT_EQ(AddBGPic({1, nullptr}, 0, 10, 10, 10, nullptr, nullptr, nullptr, 0x00FF00, nullptr, nullptr, nullptr,
                       &picture),
              0);
    d->bgpic = picture;
    EXPECT_EQ(AddDisplayCallback({1, nullptr}, Listen, nullptr, nullptr, 0), nullptr);
    picture->keyColor = 0xFFFFFFFF;
    int32_t width = 0, height = 0;
    d->autoScale = 1;
    d->scaleWidth = 20;
    d->scaleHeight = 30;
    // Registration fills these tags in as well. The width is the scaled one, 20, because automatic
    // scaling is on; the picture height stays the picture's own 10 and not the scaled 30.
    const vcTagItem tags[] = {{DISPLAYCBTAG_WIDTH, reinterpret_cast<uintptr_t>(&width)},
                              {DISPLAYCBTAG_PICTUREHEIGHT, reinterpret_cast<uintptr_t>(&height)},
                              {0, 0}};
    vcDisplayCallback* node = AddDisplayCallback({1, nullptr}, Listen, nullptr, tags, 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 10);
    EXPECT_EQ(AddDisplayCallback({9, nullptr}, Listen, nullptr, nullptr, 0), nullptr);
    d->bgpic = nullptr;
}

// A callback that removes itself while the walk calls it, and one that a
// plugin's thread removes meanwhile: neither is freed under the walk, and
// no callback runs while the list lock is held.
struct Remover {
    vcDisplayCallback* self = nullptr;
    vcDisplayCallback* other = nullptr;
    // Starts true and is narrowed with &= by each check, so one failed check leaves it false for
    // the assertion at the end.
    bool lockFree = true;
    int calls = 0;
};

int32_t RemoveSelfAndOther(vcDisplayCallback* node, int32_t, void*, void* user) {
    auto* r = static_cast<Remover*>(user);
    r->calls++;
    // Another thread could not take the list lock if the walk held it.
    std::atomic<bool> locked{false};
    // The try has to come from a second thread, since one that already owns a mutex may be allowed
    // to lock it again and would prove nothing.
    std::thread peer([&] {
        if (TryLockMutex(GetDisplayListState()->displayListLock)) {
            locked = true;
            UnlockMutex(GetDisplayListState()->displayListLock);
        }
        // The other node is removed from the peer thread while this thread is in the middle of the
        // walk. The join below makes sure that this is finished before the walk goes on to the
        // next node.
        RemoveDisplayCallback(r->other);
    });
    peer.join();
    r->lockFree &= locked.load();
    RemoveDisplayCallback(node);
    // The node is still readable: the walk frees it after this returns.
    r->lockFree &= node->removed == 1;
    return 0;
}

// Counts the queue without taking entries out: it peeks at index 0, 1, 2 and so on until there is
// none. The queue lock is held for the whole count so that the indices stay valid.
int QueuedEvents(vcState* L) {
    vcEventRecord record{};
    int n = 0;
    LockEventQueue();
    while (PeekQueuedEvent(L, n, &record, 0)) ++n;
    UnlockEventQueue();
    return n;
}

int32_t Count(vcDisplayCallback*, int32_t, void*, void* user) {
    ++*static_cast<int*>(user);
    return 0;
}

TEST_F(Routing, CallbacksMayGoWhileTheWalkCallsThem) {
    Remover r;
    int otherCalls = 0;
    r.self = AddDisplayCallback({1, nullptr}, RemoveSelfAndOther, &r, nullptr, 0);
    // The second node must be known in r.other before the notification, as the first callback
    // removes it from there. Its counter staying 0 shows that a node removed during the walk is
    // skipped.
    r.other = AddDisplayCallback({1, nullptr}, Count, &otherCalls, nullptr, 0);
    ASSERT_NE(r.other, nullptr);
    NotifyDisplaySizeChanged(d, 10, 20);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(otherCalls, 0);
    EXPECT_TRUE(r.lockFree);
    // Both nodes are gone from the list once the walk has returned.
    EXPECT_EQ(d->callbacks, nullptr);
}

TEST_F(Routing, AdapterInputIsStoredAndPosted) {
    ASSERT_EQ(InitEventQueue(), 0);
    int calls = 0;
    vcDisplayCallback* node = AddDisplayCallback({1, nullptr}, Count, &calls, nullptr, 0);
    struct Case {
        int32_t kind;
        // For keys these are the code, pressed or not, and the qualifiers; for mouse buttons x, y,
        // and pressed or not.
        intptr_t data[3];
        int posted;  // queue entries the call adds
    };
    const Case cases[] = {
        {DISPLAYINPUT_KEY, {65, 1, 0x80000001}, 1},
        {DISPLAYINPUT_KEY, {0, 1, 0x80000002}, 0},   // qualifiers only
        {DISPLAYINPUT_KEY, {314, 1, 0}, 1},          // beyond the key states: posted, not stored
        {DISPLAYINPUT_RAWKEY, {-1, 1, 0}, 1},
        {DISPLAYINPUT_RAWKEY, {313, 1, 0}, 1},
        {DISPLAYINPUT_LEFT, {7, 8, 1}, 1},
    };
    for (const Case& c : cases) {
        // Nothing takes events out between the cases, so the queue keeps growing and only the
        // difference belongs to this call.
        const int before = QueuedEvents(L);
        PostDisplayInput(node, c.kind, c.data);
        EXPECT_EQ(QueuedEvents(L) - before, c.posted) << c.kind << " " << c.data[0];
    }
    EXPECT_EQ(d->keyStates[65], 1);
    // Each key report replaces the qualifiers instead of adding to them, so the 0x80000002 of the
    // second case is gone.
    EXPECT_EQ(d->qualifiers, 0u);  // the last key report
    EXPECT_EQ(d->rawKeyStates[313], 1);
    EXPECT_EQ(d->leftButton, 1u);
    EXPECT_EQ(d->mouseX, 7);
    // Nothing during shutdown.
    GetRunState()->quitting = 1;
    // This reuses the left button's data, which says pressed, so rightButton would become 1 if the
    // report were taken.
    PostDisplayInput(node, DISPLAYINPUT_RIGHT, cases[5].data);
    GetRunState()->quitting = 0;
    EXPECT_EQ(d->rightButton, 0u);
    FreeEventQueue();
    DestroyEventQueue();
}

}  // namespace
