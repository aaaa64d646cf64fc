// One audio channel: every sound is heard through a channel of the
// engine's table, which either the built-in driver (one ALSA PCM per
// channel, fed by its mixer thread) or an audio-adapter plugin (through
// AdapterFillChannel) plays. There is no mixing between channels.
//
// Words that the output threads and the main thread share without a lock
// are atomics. A state change that publishes the other fields of a channel
// (1->2, 6->3/4, 7->5, ->8) stores with release and is read with acquire.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "core/host/mutex.h"
#include "core/host/threads.h"
#include "core/host/time.h"
#include "core/runtime/object_registry.h"
#include "platform/pcm_pace.h"

struct vcAudioSample;
struct vcModulePlayer;
struct vcSoundStream;
struct vcVideoSoundLink;
struct _snd_pcm;

enum : uint32_t {
    CHANNEL_FREE = 0,
    CHANNEL_SAMPLERESERVED = 1,  // set up, not yet handed to the built-in driver
    CHANNEL_SAMPLE = 2,
    CHANNEL_MODULE = 3,
    CHANNEL_STREAM = 4,
    CHANNEL_VIDEO = 5,
    CHANNEL_MUSICSETUP = 6,
    CHANNEL_VIDEORESERVED = 7,
    CHANNEL_FINISHED = 8,  // built-in driver: drained; previousState says what played
};

// End states of a stream.
enum : uint32_t {
    STREAMEND_RUNNING = 0,
    STREAMEND_LASTFILLED = 1,  // the last half has been filled
    STREAMEND_LASTPLAYING = 2,
};

struct vcAudioChannel {
    vcAudioSample* sample;
    vcSoundStream* stream;
    vcModulePlayer* module;  // position queries read this one
    std::atomic<uint32_t> state;
    std::atomic<uint32_t> previousState;
    vcObjectId owner;  // the sample, music or video that plays here
    uint32_t playsWanted;  // passes to play, 0 = without end
    std::atomic<uint32_t> playCount;  // the pass being played, from 1
    uint32_t lastPassTime;  // ms
    uint32_t passTime;      // ms of one whole pass
    uint32_t position;      // frames of the current pass handed out
    std::atomic<uint32_t> volume;  // 0..64
    std::atomic<uint32_t> startPending;  // the start time is taken with the first data
    std::atomic<uint64_t> startTime;     // a vcTimeVal, see PackTime
    std::atomic<uint32_t> finished;      // all data handed out

    // A stream through the adapter: two halves of one second each.
    uint8_t* adapterBuffer;
    uint32_t framesLeft;  // in the half being played
    uint32_t halfPlaying;
    uint32_t halfToFill;
    std::atomic<uint32_t> lastHalf;
    vcThread* serverThread;
    vcSignal* serverSignal;
    vcMutex* bufferLock;
    void* adapterChannel;  // what the adapter's AllocAudioChannel returned
    std::atomic<uint32_t> lastHalfFrames;  // 0 while the stream goes on
    std::atomic<uint64_t> endTime;  // the channel may be freed once this has passed
    void* music;                    // the vcMusic that owns a stream channel

    // The built-in driver.
    _snd_pcm* pcm;
    uint8_t* currentHalf;
    uint32_t currentFrames;
    vcModulePlayer* renderCopy;  // renders ahead; the song's own player follows what is heard
    uint64_t moduleClock;        // frames credited to the song's own player
    uint32_t pcmBufferSize;      // frames
    vcPcmPace pace;              // the mixer feeds the PCM no faster than it plays
    vcTimeVal drainStart;        // when all data was written
    uint8_t* renderBuffer;       // one second of 16-bit stereo at 48000 Hz
    uint32_t renderBufferSize;
    uint32_t singleBuffer;  // the rest of a stream fits in one half; no decoder thread
    pthread_t decoderThread;
    pthread_mutex_t decoderMutex;
    pthread_cond_t decoderCondition;
    std::atomic<uint32_t> refillRequest;
    std::atomic<uint32_t> quitRequest;
    uint32_t decoderHalf;
    uint8_t* streamBuffer;  // two halves
    uint32_t halfSize;      // frames
    uint32_t nextHalfFrames;
    std::atomic<uint32_t> endState;  // STREAMEND_*
    vcVideoSoundLink* video;  // the video whose soundtrack plays here

    // Set by every claim: a loop timer posts only for the start it was armed for.
    std::atomic<uint32_t> startSerial;
    uint64_t moduleWritten;  // module frames handed to the PCM
    uint32_t resumeTries;    // a suspended PCM waits for resumeAt between tries
    vcTimeVal resumeAt;
    // The refill thread has filled the half after the one playing (the
    // output never plays a half that was not filled).
    std::atomic<uint32_t> halfFilled;
};

inline uint64_t PackTime(vcTimeVal t) { return uint64_t(t.seconds) << 32 | t.microseconds; }
inline vcTimeVal UnpackTime(uint64_t v) { return {uint32_t(v >> 32), uint32_t(v)}; }
