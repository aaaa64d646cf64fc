// A video player on the test's decoder plugin and clock, drawing to a bare
// display record whose pending frames the test reads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/runtime/memory.h"
#include "core/runtime/system_events.h"
#include "display/present/video_frames.h"
#include "media/video/video_player.h"
#include "support/fake_video_decoder.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "surface/soft_bitmap.h"

namespace videotest {

constexpr double kStart = 1000.0;
// Due times add up frame delays: the clock is set a hair past a due time.
constexpr double kJustAfter = 1e-6;

// Colours of frame k of the test videos.
inline uint32_t ColorOf(size_t k) { return 0x102030u + uint32_t(k) * 0x010101u; }

// Waits (real time) until pred holds; false after five seconds.
template <typename Pred>
bool WaitFor(Pred pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Pending {
    void* player;
    int32_t x, y, width, height;
    uint32_t firstPixel;
};

class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = static_cast<vcDisplay*>(AllocHostMem(sizeof(vcDisplay), 1));
        display->width = 100;
        display->height = 80;
        display->displayLock = CreateMutex();
        while (GetSystemEvent(&kind, &id, &value, &count)) {
        }
    }
    void TearDown() override {
        if (handle) {
            StopVideoPlayer(handle, display, 1);
            CloseVideoPlayer(handle);
        }
        FreePendingVideoFrames(display);
        FreeMutex(display->displayLock);
        FreeHostMem(display);
        while (GetSystemEvent(&kind, &id, &value, &count)) {
        }
    }
    // Frames stamped at the times, coloured ColorOf(k).
    void Frames(const std::vector<double>& stamps) {
        decoder.frames.clear();
        for (size_t k = 0; k < stamps.size(); ++k) {
            vctest::FakeVideoFrame f;
            f.color = ColorOf(k);
            f.timestamp = stamps[k];
            decoder.frames.push_back(f);
        }
    }
    vcErrorCode Open() {
        uint32_t w, h, d, s;
        intptr_t k;
        return OpenVideoPlayer("clip.fake", nullptr, nullptr, nullptr, 0, &handle, &w, &h, &d, &s, &k);
    }
    vcErrorCode Start(int32_t x = 0, int32_t y = 0, uint32_t w = 0, uint32_t h = 0, uint32_t smooth = 0) {
        clock.Set(kStart);
        return StartVideoPlayer(nullptr, handle, {7, nullptr}, display, x, y, w ? w : decoder.width,
                                h ? h : decoder.height, 64, smooth, -1, nullptr);
    }
    vcVideoPlayer* Player() { return GetVideoPlayerRecord(handle); }
    std::vector<Pending> PendingFrames() {
        std::vector<Pending> out;
        LockMutex(display->displayLock);
        for (vcPendingVideoFrame* f = display->pendingFrames; f; f = f->next) {
            const auto* buffer = static_cast<const vcSoftBitMap*>(f->bitmap->handle);
            out.push_back({f->player, f->x, f->y, f->width, f->height,
                           *static_cast<const uint32_t*>(buffer->pixels) & 0xFFFFFF});
        }
        UnlockMutex(display->displayLock);
        return out;
    }
    // The colour of the one pending picture, or 0.
    uint32_t Shown() {
        const std::vector<Pending> p = PendingFrames();
        return p.size() == 1 ? p[0].firstPixel : 0;
    }
    // After a pause the frames queued before it are shown on time, the
    // clock moving in small steps, until the player has settled.
    bool DrainPaused() {
        vcVideoPlayer* p = Player();
        for (int step = 0; step < 500; ++step) {
            if (p->refreshPauseAck.load() && p->framesQueued.load() == 0) return true;
            clock.Advance(0.01);
            if (!clock.WaitUntilSeen()) return false;
        }
        return false;
    }
    // Frame k of n shown at time t: the clock moves once the next frame is
    // decoded too, so that a lagging decoder never makes frame k late
    // (which would let the player skip pictures).
    bool ShowAt(size_t k, size_t n, double t) {
        const int32_t ahead = n - k >= 2 ? 2 : 1;
        // The picture shown before must have left the queue too: while it is
        // still counted, picture k would be presented alone and late, and
        // the player would start skipping.
        if (!WaitFor([&] { return Player()->displaying.load() == 0 && Player()->framesQueued.load() >= ahead; }))
            return false;
        clock.Set(kStart + t + kJustAfter);
        return WaitShown(ColorOf(k));
    }
    bool WaitShown(uint32_t color) {
        return WaitFor([&] { return Shown() == color; });
    }

    vctest::FakeVideoClock clock;
    vctest::FakeVideoDecoder decoder;
    vcDisplay* display = nullptr;
    vcVideoHandle* handle = nullptr;
    uint32_t kind = 0, value = 0, count = 0;
    vcObjectId id{};
};

}  // namespace videotest
