// The PCM device under the built-in sound output: the one table through
// which the mixer opens, feeds, recovers and watches its PCMs. The ALSA
// back end fills it (GetAlsaPcmDriver); channels, pacing and the mixer
// thread stay above it.
#pragma once

#include <poll.h>

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/host/time.h"
#include "platform/pcm_format.h"

struct _snd_pcm;

// The room a PCM must have before the mixer writes to it again: half its
// buffer, so each wake-up hands over a good part of it while the other
// half still plays.
inline uint32_t PcmWakeFrames(uint32_t bufferFrames) { return bufferFrames / 2 + 1; }
constexpr uint32_t MIXER_WORK_BYTES = 384000;  // 96000 frames of 16-bit stereo
constexpr uint32_t MIXER_MAX_SCALED = 96000;   // frames scaled per write

struct vcPcmDriver {
    // Before the first PCM of a mixer run: 0, ERR_OPENAUDIO without the
    // sound library, or ERR_MEM. `end` undoes it.
    vcErrorCode (*begin)();
    void (*end)();
    // A PCM on `device` (null: the configured one), non-blocking, set up
    // for `format` at `rate` with a buffer of about `bufferUs`, prepared:
    // 0 or an error code.
    vcErrorCode (*open)(const char* device, const vcPcmFormat& format, uint32_t rate, uint32_t bufferUs,
                        _snd_pcm** pcm, uint32_t* bufferSize);
    // Drops what it holds and closes it.
    void (*close)(_snd_pcm* pcm);
    // `frames` frames at `volume` (0..64) through `work` (MIXER_WORK_BYTES):
    // frames taken, or a negative errno.
    long (*write)(_snd_pcm* pcm, const uint8_t* data, uint32_t frames, uint32_t volume, uint32_t format,
                  uint32_t flags, uint8_t* work);
    int (*prepare)(_snd_pcm* pcm);
    int (*resume)(_snd_pcm* pcm);
    // Whether `room` can tell; frames of room, negative on an error.
    bool (*tellsRoom)();
    long (*room)(_snd_pcm* pcm);
    // Descriptors to poll for room (0: it cannot be polled), filling them,
    // and taking note of what woke them.
    int (*pollCount)(_snd_pcm* pcm);
    int (*pollDescriptors)(_snd_pcm* pcm, pollfd* fds, unsigned count);
    void (*pollEvents)(_snd_pcm* pcm, pollfd* fds, unsigned count);
    // When the PCM started to play, where the device keeps it: true with
    // *at set.
    bool (*startTime)(_snd_pcm* pcm, vcTimeVal* at);
};

const vcPcmDriver* GetAlsaPcmDriver();
