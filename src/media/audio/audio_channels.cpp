// Claiming, stopping and looking up the engine's channels, and attribute
// changes of playing channels.
#include <cstring>

#include "media/audio/audio_engine.h"
#include "media/audio/audio_output.h"
#include "media/audio/audio_sample.h"
#include "media/audio/mixer.h"

namespace {

// What OwnerTypeOf gives for a free or finished channel; StopAudioChannel then has nothing to
// stop.
constexpr int32_t OWNER_NONE = 7;

vcAudioEngineState& Engine() { return *GetAudioEngineState(); }

// Null for an index outside 0..channelCount-1 and while there is no table, so callers need no
// range check of their own.
vcAudioChannel* ChannelAt(int32_t index) {
    vcAudioEngineState& e = Engine();
    if (!e.channelTable || index < 0 || index >= e.channelCount) return nullptr;
    return &e.channelTable[index];
}

uint32_t StateOf(const vcAudioChannel* c) { return c->state.load(std::memory_order_acquire); }

// A finished channel still holds its sample pointer, so the state has to be compared too. Reserved
// channels count as playing.
bool PlaysSample(const vcAudioChannel* c, const vcAudioSample* sample) {
    uint32_t s = StateOf(c);
    return c->sample == sample && (s == CHANNEL_SAMPLERESERVED || s == CHANNEL_SAMPLE);
}

// Reserved and set-up states already map to their owner, so a channel can be stopped before its
// sound has begun.
int32_t OwnerTypeOf(uint32_t state) {
    switch (state) {
    case CHANNEL_SAMPLERESERVED:
    case CHANNEL_SAMPLE: return OBJTYPE_SAMPLE;
    case CHANNEL_MODULE:
    case CHANNEL_STREAM:
    case CHANNEL_MUSICSETUP: return OBJTYPE_MUSIC;
    case CHANNEL_VIDEO:
    case CHANNEL_VIDEORESERVED: return OBJTYPE_VIDEO;
    default: return OWNER_NONE;
    }
}

// Holds the channel lock while it lives.
struct ChannelLockScope {
    vcMutex* lock;
    // Scopes nest: StopAllChannels holds one while StopAudioChannel and StopSampleChannels take
    // theirs. The code therefore relies on a lock its holder can take again. Before
    // InitAudioGlobals the lock is null and nothing is locked.
    ChannelLockScope() : lock(Engine().channelLock) {
        if (lock) LockMutex(lock);
    }
    ~ChannelLockScope() {
        if (lock) UnlockMutex(lock);
    }
};

}  // namespace

// Plain pointer difference, so the channel must be an element of the current table.
int32_t ChannelIndexOf(const vcAudioChannel* channel) {
    return static_cast<int32_t>(channel - Engine().channelTable);
}

// The output's PCM or adapter channel must be released before this, because zeroing the record
// forgets the pointers to them.
void ClearAudioChannel(vcAudioChannel* channel) {
    // The mixer walks the table under its lock: it never sees half a record.
    vcMixerLock mixer;
    // Timers are found by table index, which cannot be computed without a table.
    if (Engine().channelTable) DeleteLoopTimers(static_cast<uint32_t>(ChannelIndexOf(channel)));
    // Every field, atomics included, is a plain word whose zero is "none".
    std::memset(static_cast<void*>(channel), 0, sizeof *channel);
}

vcErrorCode ClaimAudioChannel(vcState* L, uint32_t newState, vcObjectId owner, int32_t* index,
                              vcAudioChannel** channel) {
    vcAudioEngineState& e = Engine();
    if (!e.channelTable) return ERR_OPENAUDIO;
    // Channels whose playback has ended are freed first, so that their slots can be claimed in
    // this same call.
    ReapFinishedChannels();
    vcAudioChannel* c = nullptr;
    if (*index != -1) {
        c = ChannelAt(*index);
        if (!c) return ERR_CHANNELRANGE;
        if (StateOf(c) != CHANNEL_FREE) {
            // The result is ignored; the state read afterwards decides whether the output still
            // has to be freed by hand.
            StopAudioChannel(L, *index);
            // A stop that left the output behind must not leak it.
            if (StateOf(c) != CHANNEL_FREE) CurrentAudioOutput()->freeChannel(c, *index);
        }
    } else {
        // Ends at the first free slot: with channels 0 and 1 busy and 2 free, *index becomes 2.
        for (int32_t i = 0; i < e.channelCount && !c; ++i)
            if (StateOf(&e.channelTable[i]) == CHANNEL_FREE) {
                c = &e.channelTable[i];
                *index = i;
            }
        if (!c) return ERR_NOCHANNEL;
    }
    // A free slot is cleared as well, so nothing of an earlier use, such as a leftover start time,
    // reaches the new one.
    ClearAudioChannel(c);
    c->owner = owner;
    // fetch_add returns the old value, so the first claim gets 1 and a zeroed record's 0 does not
    // match it. A loop timer left from an earlier start carries another serial, and
    // PostSampleLoopEvent drops it.
    c->startSerial.store(e.nextStartSerial.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    // Stored last and with release: a thread that sees the new state also sees the owner and
    // serial.
    c->state.store(newState, std::memory_order_release);
    *channel = c;
    return 0;
}

vcErrorCode GetChannelOwner(int32_t index, int32_t* ownerType, vcObjectId* owner, vcMutex** outLock) {
    vcMutex* lock = Engine().channelLock;
    if (lock) LockMutex(lock);
    // Looked up under the lock, so state and owner are read without a stop by another lock holder
    // in between.
    vcAudioChannel* c = ChannelAt(index);
    if (!c) {
        if (lock) UnlockMutex(lock);
        return ERR_CHANNELRANGE;
    }
    *ownerType = OwnerTypeOf(StateOf(c));
    *owner = c->owner;
    // The caller now owns the lock and must unlock it. On ERR_CHANNELRANGE it has already been
    // released and *outLock is untouched.
    if (outLock) *outLock = lock;
    else if (lock) UnlockMutex(lock);
    return 0;
}

vcErrorCode StopAudioChannel(vcState* L, int32_t index) {
    ChannelLockScope scope;
    vcAudioChannel* c = ChannelAt(index);
    if (!c) return ERR_CHANNELRANGE;
    const vcAudioHooks& hooks = Engine().hooks;
    switch (OwnerTypeOf(StateOf(c))) {
    case OBJTYPE_MUSIC:
        // The hook runs with the channel lock held and its error is passed on. Freeing the channel
        // is then up to the hook, which is why ClaimAudioChannel checks the state again.
        if (hooks.stopMusic) return hooks.stopMusic(L, c->owner);
        CurrentAudioOutput()->freeChannel(c, index);
        return 0;
    case OBJTYPE_VIDEO:
        if (hooks.stopVideo) return hooks.stopVideo(L, c->owner);
        CurrentAudioOutput()->freeChannel(c, index);
        return 0;
    // Passing the index limits the stop to this channel, even if the same sample plays on others.
    case OBJTYPE_SAMPLE: StopSampleChannels(c->sample, index); return 0;
    // Free and finished channels count as success; a finished one is left to the reaping.
    default: return 0;
    }
}

void StopAllChannels(vcState* L) {
    vcAudioEngineState& e = Engine();
    if (!e.audioEngineOpen) return;
    {
        // The inner block gives this lock back before the reaping, which may call the music's
        // finishStream hook.
        ChannelLockScope scope;
        // A channel that fails to stop does not keep the others from being stopped.
        for (int32_t i = 0; i < e.channelCount; ++i) StopAudioChannel(L, i);
    }
    ReapFinishedChannels();
}

void StopSampleChannels(const vcAudioSample* sample, int32_t index) {
    ChannelLockScope scope;
    vcAudioEngineState& e = Engine();
    // With an index the sample is not compared, so whatever occupies that channel is freed; the
    // caller must know what plays there. An index beyond the table does nothing.
    if (index >= 0) {
        if (ChannelAt(index)) FreeSampleChannel(index);
        return;
    }
    // Without sound the engine may never have made its table.
    for (int32_t i = 0; e.channelTable && i < e.channelCount; ++i)
        if (PlaysSample(&e.channelTable[i], sample)) FreeSampleChannel(i);
}

// Takes no lock itself; StopSampleChannels calls it with the channel lock held.
void FreeSampleChannel(int32_t index) {
    if (vcAudioChannel* c = ChannelAt(index)) CurrentAudioOutput()->freeChannel(c, index);
}

int IsAudioSamplePlaying(const vcAudioSample* sample) {
    ChannelLockScope scope;
    vcAudioEngineState& e = Engine();
    for (int32_t i = 0; e.channelTable && i < e.channelCount; ++i)
        if (PlaysSample(&e.channelTable[i], sample)) return 1;
    return 0;
}

int IsEngineSamplePlaying(const vcAudioSample* sample) { return IsAudioSamplePlaying(sample); }

// Example: started at 10.5 s and asked at 12.25 s, the difference is 1 s and 750000 microseconds,
// so *ms becomes 1750. In the third pass playCount is 3 and *loops becomes 2.
void GetSamplePlayPosition(const vcAudioSample* sample, uint32_t* ms, uint32_t* loops) {
    ChannelLockScope scope;
    vcAudioEngineState& e = Engine();
    for (int32_t i = 0; e.channelTable && i < e.channelCount; ++i) {
        vcAudioChannel* c = &e.channelTable[i];
        if (!PlaysSample(c, sample)) continue;
        uint64_t start = c->startTime.load(std::memory_order_acquire);
        uint32_t elapsed = 0;
        // Not started yet, or a pass too short to measure: position 0.
        if (start && c->passTime) {
            vcTimeVal now = AudioNow();
            vcTimeVal begin = UnpackTime(start);
            if (CmpTime(&now, &begin) > 0) {
                SubTime(&now, &begin);
                elapsed = now.seconds * 1000u + now.microseconds / 1000u;
            }
        }
        *ms = elapsed;
        *loops = c->playCount.load(std::memory_order_relaxed) - 1;
        return;
    }
}

void ReapFinishedChannels() {
    vcAudioEngineState& e = Engine();
    // The output is opened after the table exists, so without a table there is nothing to reap.
    if (!e.channelTable) return;
    CurrentAudioOutput()->reap(&e);
}

void FinishChannel(vcAudioChannel* channel, int32_t index) {
    uint32_t s = StateOf(channel);
    // Draining replaces the state with CHANNEL_FINISHED, so previousState has to tell whether a
    // stream played here.
    bool stream = s == CHANNEL_STREAM ||
                  (s == CHANNEL_FINISHED && channel->previousState.load(std::memory_order_acquire) == CHANNEL_STREAM);
    if (stream && Engine().hooks.finishStream) Engine().hooks.finishStream(channel, index);
    // The state is read again because the hook may have freed the channel already. A record that
    // is free but still holds a PCM or adapter channel is released too.
    if (StateOf(channel) != CHANNEL_FREE || channel->pcm || channel->adapterChannel)
        CurrentAudioOutput()->freeChannel(channel, index);
}

// Takes no lock and ignores an index outside the table; the two setters below call it under the
// channel lock.
void ApplyChannelAttributes(int32_t index, int32_t pitch, int32_t volume, int32_t panning) {
    if (vcAudioChannel* c = ChannelAt(index)) CurrentAudioOutput()->applyAttributes(c, pitch, volume, panning);
}

void SetSampleChannelAttributes(const vcAudioSample* sample, int32_t pitch, int32_t volume, int32_t panning,
                                int32_t index) {
    ChannelLockScope scope;
    vcAudioEngineState& e = Engine();
    if (index == -1) {
        for (int32_t i = 0; e.channelTable && i < e.channelCount; ++i)
            if (PlaysSample(&e.channelTable[i], sample)) {
                // Stops after the first match, so a sample playing on several channels changes on
                // one of them.
                ApplyChannelAttributes(i, pitch, volume, panning);
                return;
            }
        return;
    }
    // A given index is used as it is, without checking that the sample plays there.
    ApplyChannelAttributes(index, pitch, volume, panning);
}

void SetMusicChannelVolume(uint32_t musicKind, const void* source, int32_t volume, int32_t index) {
    ChannelLockScope scope;
    vcAudioEngineState& e = Engine();
    if (index == -1) {
        // Setting index ends the loop, so the first match wins.
        for (int32_t i = 0; e.channelTable && i < e.channelCount && index == -1; ++i) {
            vcAudioChannel* c = &e.channelTable[i];
            uint32_t s = StateOf(c);
            // A finished channel may still hold its old stream or module pointer and must not
            // match.
            if (s == CHANNEL_FREE || s == CHANNEL_FINISHED) continue;
            if ((musicKind == 1 && c->stream == source) || (musicKind == 2 && c->module == source)) index = i;
        }
    }
    // Still -1 when no channel plays the source; other negative indexes end here too.
    if (index < 0) return;
    ApplyChannelAttributes(index, -1, volume, -1);
}
