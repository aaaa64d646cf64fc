// The one seam between the audio engine and what plays its channels: the
// built-in ALSA driver or the installed audio-adapter plugin. The engine
// picks the table once per call (CurrentAudioOutput) and never asks which
// it is.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcAudioChannel;
struct vcAudioEngineState;
struct vcVideoSoundLink;

struct vcAudioOutput {
    vcErrorCode (*open)(vcAudioEngineState* engine);
    void (*close)(vcAudioEngineState* engine);
    // A claimed sample channel (sample, volume and passes set) at `pitch` Hz.
    // The built-in driver leaves it in state 1; an adapter plays it at once.
    vcErrorCode (*startSample)(vcAudioChannel* channel, int32_t index, uint32_t pitch);
    // A claimed module channel (module and volume set) at 48000 Hz.
    vcErrorCode (*startModule)(vcAudioChannel* channel, int32_t index);
    // Stops the channel's output and clears the record.
    void (*freeChannel)(vcAudioChannel* channel, int32_t index);
    void (*applyAttributes)(vcAudioChannel* channel, int32_t pitch, int32_t volume, int32_t panning);
    // Frees the channels whose playback ended.
    void (*reap)(vcAudioEngineState* engine);
    // A claimed video soundtrack channel (state 7).
    vcErrorCode (*openVideoSound)(vcAudioChannel* channel, vcVideoSoundLink* link);
    // The soundtrack's first data is there (state 5): 0 or an error code.
    vcErrorCode (*startVideoSound)(vcAudioChannel* channel, vcVideoSoundLink* link);
    // Bytes the video's sound thread should append to a ring holding
    // `fill` of `capacity` bytes (0: none now).
    uint32_t (*videoSoundWanted)(uint32_t fill, uint32_t capacity);
    // Data arrived in the soundtrack's ring while it held less than a frame.
    void (*videoSoundAdded)(vcAudioChannel* channel);
    // The soundtrack's output stops; the record stays.
    void (*haltVideoSound)(vcAudioChannel* channel, vcVideoSoundLink* link);
    // A claimed stream channel (stream, volume and passes set) starts
    // playing from the stream's position (state 4).
    vcErrorCode (*startStream)(vcAudioChannel* channel, int32_t index);
    // The stream channel's output and refill thread stop; its buffers go.
    void (*stopStream)(vcAudioChannel* channel, int32_t index);
};

// The built-in driver's table (media/audio/mixer.cpp) and the adapter's.
const vcAudioOutput* GetAlsaAudioOutput();
const vcAudioOutput* GetAdapterAudioOutput();

// The adapter's channel for an engine channel in the channel's volume (null
// when the adapter refuses), and its release.
void* AllocAdapterChannel(vcAudioChannel* channel, uint32_t format, uint32_t rate);
void FreeAdapterChannel(vcAudioChannel* channel);

// Ends a finished channel: the music hook for a stream, else the output's
// freeChannel.
void FinishChannel(vcAudioChannel* channel, int32_t index);
