// Samples and system events for the tests of the audio engine and its outputs.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/runtime/memory.h"
#include "core/runtime/system_events.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/video_sound.h"

namespace vctest {

// A sample whose frames hold their own index: 8-bit formats the low byte,
// 16-bit formats the index as a big-endian value (per channel).
inline vcAudioSample* MakeSample(uint32_t frames, uint32_t rate, uint32_t format) {
    uint32_t bpf = GetSampleFrameSize(format);
    auto* data = static_cast<uint8_t*>(AllocHostMem(size_t(frames) * bpf + 1, 0));
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t b = 0; b < bpf; ++b) {
            bool wide = format >= SAMPLEFMT_MONO16;
            data[size_t(f) * bpf + b] = wide ? (b % 2 == 0 ? uint8_t(f >> 8) : uint8_t(f)) : uint8_t(f);
        }
    }
    auto* s = static_cast<vcAudioSample*>(AllocHostMem(sizeof(vcAudioSample), 1));
    s->data = data;
    s->pcm.bits = format >= SAMPLEFMT_MONO16 ? 16 : 8;
    s->pcm.bytesPerFrame = bpf;
    s->pcm.channels = (format == 1 || format == 3 || format == 5) ? 2 : 1;
    s->pcm.flags = format >= SAMPLEFMT_MONO16 ? (PCMFLAG_BIGENDIAN | PCMFLAG_SIGNED)
                                              : (format >= SAMPLEFMT_MONO8 ? uint32_t(PCMFLAG_SIGNED) : 0u);
    s->frames = frames;
    s->format = format;
    s->rate = rate;
    return s;
}

struct SystemEvent {
    uint32_t kind;
    vcObjectId id;
    uint32_t value;
    uint32_t count;
};

inline std::vector<SystemEvent> TakeSystemEvents() {
    std::vector<SystemEvent> events;
    SystemEvent e;
    while (GetSystemEvent(&e.kind, &e.id, &e.value, &e.count)) events.push_back(e);
    return events;
}

// A channel claimed for a module as the music library claims it (state 6,
// volume 64), ready for an output's startModule; null when none is free.
inline vcAudioChannel* ClaimModuleChannel(vcModulePlayer* player, int32_t* index) {
    *index = -1;
    vcAudioChannel* c = nullptr;
    if (ClaimAudioChannel(nullptr, CHANNEL_MUSICSETUP, {33, nullptr}, index, &c)) return nullptr;
    c->module = player;
    c->volume.store(64);
    return c;
}

// A video's decoded soundtrack as the player's reader delivers it: signed
// 16-bit values 1, 2, 3, ... in host order.
struct RampSoundtrack {
    int16_t next = 1;
    static int32_t Read(void* player, uint8_t* destination, uint32_t length, vcThread*) {
        auto* self = static_cast<RampSoundtrack*>(player);
        for (uint32_t i = 0; i + 1 < length; i += 2) {
            int16_t v = self->next++;
            std::memcpy(destination + i, &v, 2);
        }
        return 0;
    }
    vcVideoSoundLink Link(uint32_t channels, uint32_t rate, uint32_t bufferFrames) {
        vcVideoSoundLink link{};
        link.video = {50, nullptr};
        link.wantedChannel = -1;
        link.volume = 64;
        link.channels = channels;
        link.rate = rate;
        link.bufferFrames = bufferFrames;
        link.bytesPerFrame = 2 * channels;
        link.readSound = Read;
        link.player = this;
        return link;
    }
};

// Big-endian 16-bit values first, first + 1, ...
inline std::vector<uint8_t> BigEndianRamp(int first, int count) {
    std::vector<uint8_t> out;
    for (int v = first; v < first + count; ++v) {
        out.push_back(uint8_t(uint16_t(v) >> 8));
        out.push_back(uint8_t(v));
    }
    return out;
}

// The sound handlers the test pretends the script has; all off again at
// the end.
struct SoundHandlers {
    SoundHandlers(bool loop, bool end, bool musicEnd = false) {
        SetSoundHandlerFlag("onsampleloop", loop);
        SetSoundHandlerFlag("onsampleend", end);
        SetSoundHandlerFlag("onmusicend", musicEnd);
    }
    ~SoundHandlers() {
        for (const char* name : {"onsampleloop", "onsampleend", "onmusicend", "onvideoend"}) SetSoundHandlerFlag(name, 0);
        TakeSystemEvents();
    }
};

}  // namespace vctest
