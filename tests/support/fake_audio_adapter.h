// The one in-process audio adapter of the tests: a vcPluginInfo filled
// here and installed directly as the engine's adapter (no plugin loading).
// The test pulls each channel's data through the engine's fill callback,
// as an adapter's own thread would, while the engine runs on a clock the
// test moves.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/abi/vcplugin.h"
#include "core/host/time.h"
#include "media/audio/audio_adapter.h"

namespace vctest {

// The audio engine's clock, started at 1000 s and moved only by the test;
// the engine's threads read it too.
class FakeAudioClock {
public:
    FakeAudioClock();
    ~FakeAudioClock();  // the engine gets the real clock back
    FakeAudioClock(const FakeAudioClock&) = delete;
    FakeAudioClock& operator=(const FakeAudioClock&) = delete;
    void Advance(uint32_t ms);
    vcTimeVal Now() const;
};

class FakeAudioAdapter {
public:
    struct Channel {
        uint32_t format;
        uint32_t rate;
        uint32_t volume;
        vcAudioFillFn fill;
        void* engineChannel;
        std::atomic<bool> freed{false};
        // Tag lists of SetChannelAttributes, each with its closing {0, 0}.
        std::vector<std::vector<std::pair<uint32_t, uintptr_t>>> attributes;
    };

    FakeAudioAdapter();
    ~FakeAudioAdapter();  // closes the engine and removes itself
    FakeAudioAdapter(const FakeAudioAdapter&) = delete;
    FakeAudioAdapter& operator=(const FakeAudioAdapter&) = delete;

    // Installs the record as the engine's adapter with `channels` channels.
    void Install(uint32_t channels = 8);

    // Calls the fill callback of channel `c` for `frames` frames; the bytes
    // delivered go to *out when given. The callback's result.
    int32_t Pull(Channel* c, uint32_t frames, std::vector<uint8_t>* out = nullptr);
    // The newest channel the engine allocated.
    Channel* Last() {
        std::lock_guard<std::mutex> hold(lock);
        return channels.empty() ? nullptr : channels.back().get();
    }

    vcPluginInfo info{};
    // The engine allocates channels on its threads too (a video's sound
    // comes with its data): `channels` grows under `lock`.
    std::mutex lock;
    std::vector<std::unique_ptr<Channel>> channels;
    int opened = 0;
    int closed = 0;
    bool refuseOpen = false;
    bool refuseChannels = false;
};

}  // namespace vctest
