// The audio engine: the table of audio channels, who plays on them, and the
// system events that sample ends, sample loops and music ends post for the
// main thread. Script commands and the video player call it on the main
// thread; the output (built-in ALSA driver or an audio-adapter plugin) plays
// the channels from its own threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/host/mutex.h"
#include "core/host/time.h"
#include "core/runtime/object_registry.h"
#include "media/audio/audio_channel.h"

struct vcAudioOutput;
struct vcPluginInfo;
struct vcStartup;
struct vcState;
struct vcTagItem;

// What the music and video players do when the engine must stop one of
// theirs. Null: the engine stops the channel's output and clears it.
struct vcAudioHooks {
    // The full stop of the music that owns a channel.
    vcErrorCode (*stopMusic)(vcState* L, vcObjectId music);
    // The StopVideo command's stop of the video that owns a channel.
    vcErrorCode (*stopVideo)(vcState* L, vcObjectId video);
    // A stream channel has finished (built-in: drained; adapter: its end
    // time passed): the music gives it up and stops it.
    void (*finishStream)(vcAudioChannel* channel, int32_t index);
};

struct vcAudioEngineState {
    vcAudioChannel* channelTable = nullptr;
    int32_t channelCount = 8;
    vcMutex* channelLock = nullptr;
    vcMutex* globalsReady = nullptr;  // InitAudioGlobals ran (the lock doubles as the mark)
    uint32_t audioEngineOpen = 0;
    vcPluginInfo* audioAdapter = nullptr;
    void* adapterHandle = nullptr;  // what the adapter's OpenAudio returned
    std::atomic<uint32_t> musicEndWanted{0};
    std::atomic<uint32_t> sampleEndWanted{0};
    std::atomic<uint32_t> sampleLoopWanted{0};
    std::atomic<uint32_t> videoEndWanted{0};
    std::atomic<uint32_t> nextStartSerial{0};
    // The engine's clock (tests inject one while the mixer thread runs).
    std::atomic<int (*)(vcTimeVal* now)> getTime{GetSysTime};
    // 0 while that clock is real time. A test's clock sets the real time a
    // timed wait of the output blocks before it looks at the clock again.
    std::atomic<int64_t> clockSliceNs{0};
    vcAudioHooks hooks = {};
};
vcAudioEngineState* GetAudioEngineState();
vcTimeVal AudioNow();
// The output that plays the channels: the adapter's when one is installed,
// else the built-in driver.
const vcAudioOutput* CurrentAudioOutput();

// ---- Life of the engine ----------------------------------------------------

// The channel lock and the driver's mixer lock: 0 or ERR_SEMAPHORE. Once.
vcErrorCode InitAudioGlobals();
// Opens the table and the output once: 0, ERR_OPENAUDIO (negative channel
// count, adapter refused), ERR_MEM, or the driver's error. The channel count
// comes from the adapter, else the start-up record's NUMCHANNELS when set.
vcErrorCode OpenAudioEngine(vcState* L, const vcStartup* startup);
// Closes the output and frees the table.
void CloseAudioEngine();
// End of shutdown: queued system events and the locks.
void FreeAudioGlobals();

// ---- Channels ----------------------------------------------------------------

// A "channel" option (1-based, 0 or none: any) as the index ClaimAudioChannel
// takes; a channel below 0, however far, stays out of range.
inline int32_t ChannelOptionIndex(int32_t channel) { return channel < 0 ? INT32_MIN : channel - 1; }
// Reaps finished channels, then takes channel *index (0..channelCount-1;
// whatever plays there is stopped first) or, for -1, the lowest free one.
// The record is zeroed and gets newState and the owner. 0, ERR_CHANNELRANGE
// or ERR_NOCHANNEL (nothing is stopped then).
vcErrorCode ClaimAudioChannel(vcState* L, uint32_t newState, vcObjectId owner, int32_t* index,
                              vcAudioChannel** channel);
// Zeroes a record (state 0) and deletes its loop timers.
void ClearAudioChannel(vcAudioChannel* channel);
int32_t ChannelIndexOf(const vcAudioChannel* channel);
// Owner type OBJTYPE_SAMPLE, OBJTYPE_MUSIC, OBJTYPE_VIDEO, or 7 for a free
// or finished channel. With outLock the channel lock stays held and is
// handed out for the caller to release. 0 or ERR_CHANNELRANGE.
vcErrorCode GetChannelOwner(int32_t index, int32_t* ownerType, vcObjectId* owner, vcMutex** outLock);
// Stops whatever plays on a channel: a music fully, a video as StopVideo
// does, a sample on this channel only. 0 or ERR_CHANNELRANGE.
vcErrorCode StopAudioChannel(vcState* L, int32_t index);
// Every channel, then the reaping. Only while the engine is open.
void StopAllChannels(vcState* L);
// Frees and clears channel `index`, or with -1 every channel that plays the
// sample (finished ones aside).
void StopSampleChannels(const vcAudioSample* sample, int32_t index);
void FreeSampleChannel(int32_t index);
int IsAudioSamplePlaying(const vcAudioSample* sample);
int IsEngineSamplePlaying(const vcAudioSample* sample);
// The first channel playing the sample: ms since its start and passes
// completed. Outputs untouched when none plays it.
void GetSamplePlayPosition(const vcAudioSample* sample, uint32_t* ms, uint32_t* loops);
// Per-pass housekeeping: frees channels whose playback ended.
void ReapFinishedChannels();

// ---- Playback ----------------------------------------------------------------

// Claims a channel for the sample and opens its output at `pitch` Hz. With
// playTime (ms, -1 for none) the passes follow from it, else from `times`
// (0 = without end). The built-in driver keeps it reserved until
// ReleaseStartedChannels; an adapter plays it at once. *claimed (when
// given) gets the channel's index.
vcErrorCode StartSampleChannel(vcState* L, vcAudioSample* sample, vcObjectId owner, uint32_t pitch,
                               uint32_t volume, int32_t panning, int32_t playTime, uint32_t times,
                               int32_t index, int32_t* claimed = nullptr);
// Every reserved sample channel starts playing (so samples begin together).
void ReleaseStartedChannels();
// A refill request to a stream's decoder thread: 1 taken, 0 its lock was busy.
int SignalStreamDecoder(vcAudioChannel* channel);

// ---- Attributes ----------------------------------------------------------------

// -1 leaves a value as it is. Without an adapter only the volume changes.
void ApplyChannelAttributes(int32_t index, int32_t pitch, int32_t volume, int32_t panning);
// On channel `index`, or for -1 on the first channel that plays the sample.
void SetSampleChannelAttributes(const vcAudioSample* sample, int32_t pitch, int32_t volume, int32_t panning,
                                int32_t index);
// Music kinds: 1 stream, 2 module. On channel `index`, or for -1 on the
// channel that plays this stream or module.
void SetMusicChannelVolume(uint32_t musicKind, const void* source, int32_t volume, int32_t index);

// ---- Events ----------------------------------------------------------------

// "onsampleloop", "onsampleend", "onmusicend", "onvideoend": whether the
// script has a handler, so the event is posted at all.
void SetSoundHandlerFlag(const char* name, uint32_t flag);
// A loop timer fired (its pipe message was read); `token` names the channel
// and the start the timer was armed for. Posts the sample-loop event when
// that channel still plays that start.
void PostSampleLoopEvent(void* token);
// The token a loop timer carries: channel index and start serial.
void* MakeLoopTimerToken(uint32_t index, uint32_t serial);

// ---- Plugins -----------------------------------------------------------------

// Installs an audio-adapter plugin during the start-up preload. Flags: bit
// 0x1 the adapter may not be replaced, 0x2 (with the plugin already
// installed) only sets the buffer length. Tags: 1 buffer length in frames,
// 2 channel count (0 removes the adapter). 0, ERR_OLDAPPLET, ERR_WRONGUSAGE
// or ERR_SETADAPTER.
int32_t SetAudioAdapter(vcPluginInfo* info, uint32_t flags, vcTagItem* tags);
