// The "video" library on the brush test display, with videos from the
// test's decoder plugin ("clip.fake") and the player's clock in the
// test's hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "brush/brush_fixture.h"
#include "display/present/video_frames.h"
#include "media/video/video_display.h"
#include "media/video/video_fixture.h"
#include "media/video/video_library.h"
#include "media/video/video_list.h"
#include "media/video/video_lookup.h"
#include "media/video/video_objects.h"
#include "media/video/video_player.h"
#include "scene/layer_list.h"

namespace videotest {

class VideoLibraryTest : public brushtest::BrushTest {
protected:
    void SetUp() override {
        BrushTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenVideoLibrary(L), 0);
        SetStackTop(L, 0);
        display->displayLock = CreateMutex();
        decoder.width = 16;
        decoder.height = 8;
        decoder.duration = 1000;
        // Frames far apart: a started video stays on its first picture
        // until the test moves the clock.
        for (int k = 0; k < 4; ++k) {
            vctest::FakeVideoFrame f;
            f.color = ColorOf(size_t(k));
            f.timestamp = k * 0.2;
            decoder.frames.push_back(f);
        }
        clock.Set(kStart);
        clip = Path("clip.fake");
        std::FILE* f = std::fopen(clip.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    void TearDown() override {
        StopVideosOnDisplay(L, nullptr);
        FreeAllVideos(L);
        FreePendingVideoFrames(display);
        FreeMutex(display->displayLock);
        display->displayLock = nullptr;
        FreeDisplayLayers(L, bgpic, 1, 1);
        BrushTest::TearDown();
    }
    vcVideo* Video(int32_t number, uint32_t flags = FIND_DEFERRED) {
        vcVideo* v = nullptr;
        FindVideoById({number, nullptr}, &v, flags);
        return v;
    }
    vcVideoPlayer* PlayerOf(int32_t number) {
        return GetVideoPlayerRecord(static_cast<vcVideoHandle*>(Video(number)->player));
    }
    double Number(int index = 1) { return GetNumber(L, index); }
    // Waits until a picture waits for the main thread.
    bool WaitForPendingFrame() {
        return WaitFor([&] {
            LockMutex(display->displayLock);
            const bool queued = display->pendingFrames != nullptr;
            UnlockMutex(display->displayLock);
            return queued;
        });
    }
    std::string clip;  // an empty file the test's decoder opens
    vctest::FakeVideoClock clock;
    vctest::FakeVideoDecoder decoder;
};

}  // namespace videotest
