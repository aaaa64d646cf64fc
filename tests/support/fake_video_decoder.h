// The in-process video-decoder plugin of the tests: a vcPluginInfo filled
// here and entered in the video loader list. It "opens" names ending in
// ".fake" and produces the frames the test describes: solid pictures in
// YUV 4:2:0 or direct RGB, chosen timestamps, sound packets, failing
// decodes, seeking by milliseconds or by position. Also the video player's
// clock, moved only by the test.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/abi/vcplugin.h"
#include "core/abi/vcvideo.h"

struct vcState;

namespace vctest {

class FakeVideoClock {
public:
    FakeVideoClock();   // starts at 1000 s
    ~FakeVideoClock();  // the player gets the real clock back
    FakeVideoClock(const FakeVideoClock&) = delete;
    FakeVideoClock& operator=(const FakeVideoClock&) = delete;
    void Set(double seconds);
    void Advance(double seconds);
    double Now() const;
    // Waits until every other running thread that has read the clock has
    // read it again since, or sleeps with no time-out: each has seen the
    // time it stands at now, or does not look.
    bool WaitUntilSeen() const;
};

struct FakeVideoFrame {
    uint32_t color;                    // 0x00RRGGBB of the direct-RGB picture; YUV: Y in the low byte
    double timestamp = -1.0;
    double preferred = -1.0;
    uint32_t position = 0;             // the frame's stream position (seek by position)
    bool failDecode = false;
    // Answers "picture made" without filling the planes or pitches.
    bool leavePlanes = false;
    // YUV: the luma pitch reported instead of the width (0: the width).
    int32_t lumaPitch = 0;
    // The decode raises a script error on the decoder's state.
    bool raise = false;
    std::vector<int16_t> sound;        // a sound packet after the picture, host order
};

class FakeVideoDecoder {
public:
    FakeVideoDecoder();   // enters the plugin in the video loader list
    ~FakeVideoDecoder();  // and removes it
    FakeVideoDecoder(const FakeVideoDecoder&) = delete;
    FakeVideoDecoder& operator=(const FakeVideoDecoder&) = delete;

    // Set before the open.
    uint32_t width = 8, height = 4;
    bool directRGB = true;
    uint32_t channels = 0, rate = 0;
    double framePeriod = 0.0;
    bool seekByPosition = false;
    int32_t positionsPerSecond = 0;
    uint32_t duration = 0;
    bool failSeek = false;  // SeekVideo refuses every target but 0
    vcState* raiseOn = nullptr;  // the state frames with `raise` raise on
    std::vector<FakeVideoFrame> frames;

    // What the player did (read under `lock`).
    std::mutex lock;
    std::vector<uint32_t> seeks;  // targets
    std::atomic<int> openCount{0}, closeCount{0}, livePackets{0};
    std::atomic<size_t> next{0};  // index of the next frame NextPacket gives

    vcPluginInfo info{};
};

}  // namespace vctest
