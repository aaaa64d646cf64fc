// An open source of PCM frames that a music plays on a channel through a
// double buffer. This is the part of the stream record the outputs read;
// opening, reading and the decoder threads come with the music library,
// which adds its fields here.
#pragma once

#include <atomic>
#include <cstdint>

struct vcSoundStream {
    void* handle;
    uint32_t bits;
    uint32_t bytesPerFrame;
    uint32_t channels;
    uint32_t flags;  // PCMFLAG_*
    uint32_t rate;
    uint32_t frames;
    uint32_t totalFrames;
    uint32_t position;  // the next frame to be read
    int32_t format;     // 0..5
    // When the output began playing the stream (a packed vcTimeVal), 0 while
    // it does not play. Set by the output's thread.
    std::atomic<uint64_t> startTime;
};
