// The built-in sound output: one ALSA PCM per playing channel of the audio
// engine, fed by one mixer thread that converts and scales samples by the
// channel volume, renders Protracker modules ahead, asks stream decoders
// for more, detects the end of playback and reports sample loops and ends
// to the main thread. libasound is bound at run time (the ALSA slot group).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "platform/mutex.h"
#include "platform/threads.h"

struct vcAudioChannel;
struct vcAudioSample;
struct vcPcmFormat;
struct vcLoopTimer;
struct _snd_pcm;
struct _snd_pcm_status;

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
// The room a PCM must have before the mixer writes to it again: half its
// buffer, so each wake-up hands over a good part of it while the other
// half still plays.
inline uint32_t PcmWakeFrames(uint32_t bufferFrames) { return bufferFrames / 2 + 1; }
constexpr uint32_t MIXER_WORK_BYTES = 384000;  // 96000 frames of 16-bit stereo
constexpr uint32_t MIXER_MAX_SCALED = 96000;   // frames scaled per write

struct vcAlsaDriverState {
    vcMutex* mixerMutex = nullptr;
    vcThreadId mixerThread = 0;
    uint32_t running = 0;
    std::atomic<uint32_t> quit{0};
    std::atomic<uint32_t> lockWaiters{0};  // other threads asking for the mixer mutex
    std::atomic<int> bellFd{-1};           // the eventfd WakeMixer rings; made by the first start
    uint8_t* workBuffer = nullptr;  // the mixer thread's
    _snd_pcm_status* status = nullptr;
    vcLoopTimer* loopTimers = nullptr;  // under the mixer mutex
    std::atomic<uint32_t> openFailed{0};  // a PCM would not open: warned once
    std::atomic<uint64_t> wakeUps{0};     // rests the mixer came out of
    std::atomic<uint64_t> restUntil{0};   // packed engine time the current rest lasts to; 0 while it works
};
vcAlsaDriverState* GetAlsaDriverState();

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

// 0, ERR_OPENAUDIO without libasound, ERR_MEM or ERR_THREAD. Nothing to do
// while the thread runs.
vcErrorCode StartMixerThread();
// Ends and joins the thread; a later start makes a new one.
void StopMixerThread();
// Tells the mixer there is something to do now (a channel started, a
// stream half filled). Between passes the mixer rests in one poll on this
// bell and the descriptors of the PCMs that wait for room, rather than on
// short naps.
void WakeMixer();

// Keeps libasound's own error lines off the console: the player reports a
// device that will not open in one warning of its own. Called before
// anything else of the library.
void QuietAlsaErrors();

// Sets the PCM up for interleaved frames of `format` at `rate` with a
// buffer of about `bufferUs` microseconds: 0, ERR_MEM, or ERR_ALSAPCM with
// the failing stage (1..8) as the message's number. Where libasound allows,
// the PCM reports room only once PcmWakeFrames of it are free.
vcErrorCode ConfigurePcm(_snd_pcm* pcm, const vcPcmFormat& format, uint32_t rate, uint32_t bufferUs,
                         uint32_t* bufferSize);
// Opens a PCM on `device` (null: the AUDIODEVICE setting), non-blocking,
// configured and prepared: 0 or an error code. A device that will not open
// gives ERR_OPENAUDIO; the first such failure of a run is reported in one
// warning on standard error.
vcErrorCode OpenPcm(const char* device, const vcPcmFormat& format, uint32_t rate, uint32_t bufferUs,
                    _snd_pcm** pcm, uint32_t* bufferSize);
// OpenPcm for a channel of the engine: its PCM, buffer size and the pace
// the mixer feeds it at.
vcErrorCode OpenChannelPcm(vcAudioChannel* channel, const char* device, const vcPcmFormat& format, uint32_t rate,
                           uint32_t bufferUs);
// A sample channel's PCM on the configured device at `rate`.
vcErrorCode OpenPcmChannel(vcAudioSample* sample, int32_t index, uint32_t rate);
// The channel's module at 48000 Hz on "default": a render copy of the song's
// player renders one second ahead into a ring; state 3.
vcErrorCode StartModuleChannel(int32_t index);
// Under the mixer mutex: drops and closes the PCM; state 0.
void StopPcmChannel(vcAudioChannel* channel);
void StopChannelNative(int32_t index);
// StopPcmChannel, the module's buffers freed, the record cleared.
void FreeModuleChannel(int32_t index);
// Channels the mixer marked finished: samples are freed, streams go to the
// music that owns them.
void ReapFinishedStreams();

// The channel volume (0..64) used from the next write on.
void SetChannelVolumeNative(int32_t index, uint32_t volume);
void ApplyChannelVolumeNative(int32_t index, int32_t pitch, uint32_t volume);

// Scales `frames` frames of format code 0..5 into `out` by volume / 64
// (volume below 64): 16-bit values are taken in the byte order `flags`
// names and written back in it; 8-bit unsigned data scales around 128.
void ScalePcmFrames(uint8_t* out, const uint8_t* in, uint32_t frames, uint32_t volume, uint32_t format,
                    uint32_t flags);
// Volume 64 writes the data as it is; otherwise at most 96000 frames are
// scaled into the work buffer first. snd_pcm_writei's result.
long WritePcmFrames(_snd_pcm* pcm, const uint8_t* data, uint32_t frames, uint32_t volume, uint32_t format,
                    uint32_t flags, uint8_t* work);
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

// The "native" sound layer has nothing to offer on this platform.
vcErrorCode OpenNativeSound(const char* fileName);
const char* GetNativeSoundFormatName(void* handle);
void SeekNativeSound(void* handle, uint32_t frame);
uint32_t ReadNativeSound(void* handle, void* buffer, uint32_t frames);
void CloseNativeSound(void* handle);
