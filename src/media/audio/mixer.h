// The built-in sound output: one PCM of the driver per playing channel of
// the audio engine, fed by one mixer thread that converts and scales
// samples by the channel volume, renders Protracker modules ahead, asks
// stream decoders for more, detects the end of playback and reports sample
// loops and ends to the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/host/mutex.h"
#include "core/host/threads.h"
#include "platform/pcm_driver.h"

struct vcAudioChannel;
struct vcAudioSample;
struct vcLoopTimer;

constexpr uint32_t MODULE_OUTPUT_RATE = 48000;
// PCM buffers. Samples and video soundtracks keep a short one: a sample a
// script starts is heard within the output's latency, and a video's pictures
// follow the sound it handed over. Musics take longer ones, so that the
// mixer feeds them seldom and sleeps in between; a music read from a file,
// whose decoder works eight seconds ahead, the longest. (A volume change
// reaches what they already hold only as it plays out.)
constexpr uint32_t PCM_BUFFER_US = 100000;
constexpr uint32_t PCM_MUSIC_BUFFER_US = 500000;        // modules, musics a script feeds
constexpr uint32_t PCM_FILE_MUSIC_BUFFER_US = 2000000;  // musics read from a file

struct vcMixerState {
    vcMutex* mixerMutex = nullptr;
    vcThreadId mixerThread = 0;
    uint32_t running = 0;
    std::atomic<uint32_t> quit{0};
    std::atomic<uint32_t> lockWaiters{0};  // other threads asking for the mixer mutex
    std::atomic<int> bellFd{-1};           // the eventfd WakeMixer rings; made by the first start
    uint8_t* workBuffer = nullptr;         // the mixer thread's
    vcLoopTimer* loopTimers = nullptr;     // under the mixer mutex
    std::atomic<uint64_t> wakeUps{0};      // rests the mixer came out of
    std::atomic<uint64_t> restUntil{0};    // packed engine time the current rest lasts to; 0 while it works
};
vcMixerState* GetMixerState();

vcErrorCode CreateMixerMutex();
void FreeMixerMutex();
// Holds the mixer mutex while it lives (when there is one); the mixer
// thread lets a waiting holder in before its next pass.
struct vcMixerLock {
    vcMixerLock();
    ~vcMixerLock();
    vcMixerLock(const vcMixerLock&) = delete;
    vcMixerLock& operator=(const vcMixerLock&) = delete;
};

// 0, ERR_OPENAUDIO without a sound library, ERR_MEM or ERR_THREAD. Nothing
// to do while the thread runs.
vcErrorCode StartMixerThread();
// Ends and joins the thread; a later start makes a new one.
void StopMixerThread();
// Tells the mixer there is something to do now (a channel started, a
// stream half filled). Between passes the mixer rests in one poll on this
// bell and the descriptors of the PCMs that wait for room, rather than on
// short naps.
void WakeMixer();

// The driver's open for a channel of the engine: its PCM, buffer size and
// the pace the mixer feeds it at.
vcErrorCode OpenChannelPcm(vcAudioChannel* channel, const char* device, const vcPcmFormat& format, uint32_t rate,
                           uint32_t bufferUs);
// A sample channel's PCM on the configured device at `rate`.
vcErrorCode OpenPcmChannel(vcAudioSample* sample, int32_t index, uint32_t rate);
// The channel's module at 48000 Hz on "default": a render copy of the song's
// player renders one second ahead into a ring; state 3.
vcErrorCode StartModuleChannel(int32_t index);
// Under the mixer mutex: drops and closes the PCM; state 0.
void StopPcmChannel(vcAudioChannel* channel);
// StopPcmChannel, the module's buffers freed, the record cleared.
void FreeModuleChannel(int32_t index);
// Channels the mixer marked finished: samples are freed, streams go to the
// music that owns them.
void ReapFinishedStreams();

// After a failed write: an underrun prepares the PCM again; a suspended PCM
// is resumed, retried once a second (never sleeping), then prepared.
void RecoverPcm(vcAudioChannel* channel, long error);
// For a channel whose PCM waits to resume: true while the mixer must
// leave it alone.
bool ResumePending(vcAudioChannel* channel);
// 1 when the channel's PCM has played everything (an error counts).
int IsPcmDrained(vcAudioChannel* channel);
// Real nanoseconds until the PCM should have played what it holds; 0 when
// it has, or cannot tell.
int64_t PcmDrainNs(const vcAudioChannel* channel);

// A sample-loop timer for the channel's current pass, due when that pass is
// heard; it signals SIGRTMIN+1 with the channel's loop token. Nothing is
// armed while no handler takes that signal.
void ArmLoopTimer(vcAudioChannel* channel, uint32_t index);
// Deletes the loop timers armed for channel `index` (the caller holds the
// mixer lock or the thread is stopped).
void DeleteLoopTimers(uint32_t index);
