// Samples and system events for the tests of the audio engine and its outputs.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/system_events.h"
#include "platform/memory.h"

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
