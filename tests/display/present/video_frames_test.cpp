// Frames that a producer thread queues on displays reach the window on
// the main thread, clipped to the picture area; an adapter's entries take
// them over; a failing layer leaves later displays' frames queued.
#include "display/present/video_frames.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "core/host/mutex.h"
#include "core/runtime/memory.h"
#include "display/display_fixture.h"
#include "display/present/window_output.h"
#include "scene/screen_entry.h"
#include "support/fake_display_adapter.h"
#include "surface/bitmap.h"

namespace {

using namespace displaytest;
using vctest::FakeDisplayAdapter;

class VideoFrames : public DisplayLibraryTest {
protected:
    void SetUp() override {
        DisplayLibraryTest::SetUp();
        adapter.Install();
        for (int i = 0; i < 2; ++i) {
            displays[i] = NewDisplay(i + 1, 100, 80);
            displays[i]->state = DISPSTATE_OPEN;
            displays[i]->windowHandle = &windows[i];
            displays[i]->displayLock = CreateMutex();
        }
    }
    void TearDown() override {
        for (vcDisplay* d : displays) {
            FreePendingVideoFrames(d);
            FreeMutex(d->displayLock);
            d->displayLock = nullptr;
            d->windowHandle = nullptr;
        }
        adapter.Remove();
        DisplayLibraryTest::TearDown();
    }
    // A new frame node of the size; the queue frees it.
    static vcPendingVideoFrame* Frame(int32_t x, int32_t y, int32_t w, int32_t h, vcLayer** layer = nullptr) {
        auto* f = static_cast<vcPendingVideoFrame*>(AllocHostMem(sizeof(vcPendingVideoFrame), 1));
        f->bitmap = AllocColorBitMap(w, h, 0, nullptr);
        f->x = x;
        f->y = y;
        f->width = w;
        f->height = h;
        f->layerField = layer;
        return f;
    }
    static int Queued(const vcDisplay* d) {
        int n = 0;
        for (const vcPendingVideoFrame* f = d->pendingFrames; f; f = f->next) ++n;
        return n;
    }
    FakeDisplayAdapter adapter;
    int windows[2] = {};
    vcDisplay* displays[2] = {};
};

TEST_F(VideoFrames, AProducerThreadsFramesAreDrawnClippedToThePictureArea) {
    vcDisplay* d = displays[0];
    d->borderLeft = d->borderRight = 5;  // picture area 90 x 80
    struct Case {
        int32_t x, y, w, h;
        bool drawn;
        std::vector<int32_t> request;  // source, destination, size
    };
    const Case cases[] = {
        {10, 20, 30, 40, true, {0, 0, 10, 20, 30, 40}},
        {-5, -6, 20, 20, true, {5, 6, 0, 0, 15, 14}},
        {80, 70, 20, 20, true, {0, 0, 80, 70, 10, 10}},
        {90, 0, 10, 10, false, {}},  // right of the picture area
        {0, -10, 10, 10, false, {}},
    };
    std::thread producer([&] {
        for (const Case& c : cases) AppendPendingVideoFrame(d, Frame(c.x, c.y, c.w, c.h));
    });
    producer.join();
    EXPECT_EQ(Queued(d), 5);
    EXPECT_EQ(PresentPendingVideoFrames(L), 0);
    EXPECT_EQ(d->pendingFrames, nullptr);
    std::vector<std::vector<int32_t>> expected, got;
    for (const Case& c : cases)
        if (c.drawn) expected.push_back(c.request);
    for (const auto& b : adapter.blits) {
        const vcAdapterBltRequest& r = b.request;
        got.push_back({r.srcX, r.srcY, r.dstX, r.dstY, r.width, r.height});
        EXPECT_EQ(r.scaledWidth, 0);
        EXPECT_EQ(b.dst, &windows[0]);
    }
    EXPECT_EQ(got, expected);

    // An empty queue draws nothing.
    adapter.blits.clear();
    EXPECT_EQ(PresentPendingVideoFrames(L), 0);
    EXPECT_TRUE(adapter.blits.empty());
}

TEST_F(VideoFrames, WithAnAdapterTheEntryKeepsTheNewestFrame) {
    vcDisplay* d = displays[0];
    vcScreenEntry entry{};
    entry.tag = 1;
    vcPendingVideoFrame* first = Frame(1, 2, 10, 10);
    first->screenEntry = &entry;
    vcPendingVideoFrame* second = Frame(3, 4, 12, 8);
    second->screenEntry = &entry;
    vcBitMap* newest = second->bitmap;
    AppendPendingVideoFrame(d, first);
    AppendPendingVideoFrame(d, second);
    EXPECT_EQ(PresentPendingVideoFrames(L), 0);
    EXPECT_EQ(entry.frameBitmap, newest);  // the older one was freed (ASan sees leaks)
    EXPECT_EQ((std::vector<int32_t>{entry.x, entry.y, entry.width, entry.height}),
              (std::vector<int32_t>{3, 4, 12, 8}));
    EXPECT_EQ(entry.tag, 0);
    EXPECT_EQ(adapter.blits.size(), 2u);
    FreeColorBitMap(entry.frameBitmap);
}

TEST_F(VideoFrames, ALayerThatFailsLeavesLaterDisplaysQueued) {
    // A layer word that is set: the frame goes to the layer engine, which
    // refuses a layer that no picture holds.
    auto stray = std::make_unique<vcLayer>();
    vcLayer* layer = stray.get();
    AppendPendingVideoFrame(displays[0], Frame(0, 0, 8, 8, &layer));
    AppendPendingVideoFrame(displays[0], Frame(0, 0, 8, 8));
    AppendPendingVideoFrame(displays[1], Frame(0, 0, 8, 8));
    EXPECT_EQ(PresentPendingVideoFrames(L), ERR_WRONGUSAGE);
    EXPECT_EQ(displays[0]->pendingFrames, nullptr);  // the rest of display 1 dropped
    EXPECT_EQ(Queued(displays[1]), 1);
    EXPECT_TRUE(adapter.blits.empty());
    EXPECT_EQ(PresentPendingVideoFrames(L), 0);
    EXPECT_EQ(displays[1]->pendingFrames, nullptr);
    EXPECT_EQ(adapter.blits.size(), 1u);
}

}  // namespace
