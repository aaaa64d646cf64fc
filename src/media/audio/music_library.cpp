// Music objects: the list, playing, pausing, resuming and stopping by the
// state rules, the one-music rule, the shared interval that keeps the event
// loop awake for custom musics, and what the engine asks of musics.
#include <algorithm>
#include <cstring>

#include "core/applet/applet_version.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/system_events.h"
#include "core/runtime/system_switches.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/value.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_output.h"
#include "media/audio/mixer.h"
#include "media/audio/module_player.h"
#include "media/audio/music.h"
#include "media/audio/sound_library.h"
#include "media/audio/sound_stream.h"
#include "media/audio/stream_channels.h"
#include "platform/timers.h"

namespace {

constexpr uint32_t kFullVolume = 64;
constexpr uint32_t kMusicIntervalUser = 0;

vcSoundLibState& Lib() { return *GetSoundLibState(); }

vcMusic* Next(vcMusic* m) { return static_cast<vcMusic*>(m->next); }
vcMusic* First() { return static_cast<vcMusic*>(Lib().musicList.head); }

bool OtherCustomPlaying(const vcMusic* music) {
    for (vcMusic* m = First(); m; m = Next(m))
        if (m != music && m->custom && m->state == MUSICSTATE_PLAYING) return true;
    return false;
}

// Holds the channel lock while it lives.
struct ChannelLock {
    vcMutex* lock = GetAudioEngineState()->channelLock;
    ChannelLock() {
        if (lock) LockMutex(lock);
    }
    ~ChannelLock() {
        if (lock) UnlockMutex(lock);
    }
};

// The channel that plays the source, -1 for none. One that has played it
// out and waits to be reaped still points at the source: a stop lets go
// of it there and then, so nothing reads the source after a close.
int32_t ChannelOfSource(uint32_t kind, const void* source) {
    vcAudioEngineState* e = GetAudioEngineState();
    for (int32_t i = 0; e->channelTable && i < e->channelCount; ++i) {
        const vcAudioChannel* c = &e->channelTable[i];
        if (c->state.load(std::memory_order_acquire) == CHANNEL_FREE) continue;
        if ((kind == MUSICKIND_STREAM && c->stream == source) || (kind == MUSICKIND_MODULE && c->module == source))
            return i;
    }
    return -1;
}

// What a full stop leaves behind, also after a stream played out.
void MarkStopped(vcState* L, vcMusic* m) {
    bool wasPlaying = m->state == MUSICSTATE_PLAYING;
    m->pausedPosition = 0;
    m->channel = 0;
    m->playCount = 1;
    m->state = MUSICSTATE_STOPPED;
    if (Lib().currentMusic == m) Lib().currentMusic = nullptr;
    if (Lib().pausedMusic == m) Lib().pausedMusic = nullptr;
    if (m->custom && wasPlaying && !OtherCustomPlaying(m)) RemoveIntervalUser(L, kMusicIntervalUser);
}

// The stop itself, without the handler check (the engine and shutdown stop
// musics from anywhere).
void StopMusicNow(vcState* L, vcMusic* m, uint32_t pause) {
    uint32_t count = m->playCount, position = m->pausedPosition;
    StopMusicPlayback(m->kind, m->source, pause, &count, &position);
    if (!pause) {
        MarkStopped(L, m);
        return;
    }
    bool wasPlaying = m->state == MUSICSTATE_PLAYING;
    m->playCount = count;
    m->pausedPosition = position;
    m->state = MUSICSTATE_PAUSED;
    if (Lib().currentMusic == m) Lib().currentMusic = nullptr;
    Lib().pausedMusic = m;
    if (m->custom && wasPlaying && !OtherCustomPlaying(m)) RemoveIntervalUser(L, kMusicIntervalUser);
}

// What closing does before the record goes: nothing plays it and nothing
// points at it.
void ReleaseMusic(vcState* L, vcMusic* m) {
    // A channel that has played it out and waits to be reaped still points
    // at its source: it ends as usual first.
    if (m->state == MUSICSTATE_PLAYING) ReapFinishedChannels();
    if (m->state == MUSICSTATE_PLAYING) StopMusicNow(L, m, 0);
    if (Lib().currentMusic == m) Lib().currentMusic = nullptr;
    if (Lib().pausedMusic == m) Lib().pausedMusic = nullptr;
}

void FreeMusicRecord(vcState* L, vcMusic* m) {
    ReleaseMusic(L, m);
    CloseMusicSource(m->kind, m->source);
    FreeObjectDataEntries(L, m->dataList);
    FreeHostMem(m->fileName);
    FreeHostMem(m);
}

// An unlinked music: freed now, or by its holder when a command holds it
// across script code.
void DiscardMusic(vcState* L, vcMusic* m) {
    const vcObjectId id = GetObjectHeaderId(m);
    if (DeferWhilePinned(&m->pin)) ReleaseMusic(L, m);
    else FreeMusicRecord(L, m);
    // Nothing plays it any more, so nothing posts for it: its end never
    // reaches the script, nor a music given its id later.
    DropSystemEvents(SystemEventBit(SYSEVENT_MUSICEND), id);
}

uint32_t ClampVolume(double v) { return !(v > 0) ? 0 : v >= kFullVolume ? kFullVolume : static_cast<uint32_t>(v); }

uint32_t TimesOf(double v) { return !(v > 0) ? 0 : v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

}  // namespace

vcMusicHold::vcMusicHold(vcState* state, vcMusic* m) : L(state), music(m) { PinObject(&music->pin); }

vcMusicHold::~vcMusicHold() {
    if (UnpinObject(&music->pin)) FreeMusicRecord(L, music);
}

bool InScriptHandler() { return GetRuntimeAttrState()->callbackDepth != 0; }

namespace {

// A channel still plays the music: one that has played out (its end on the
// way to the script) only waits for the reaper to mark the music stopped.
bool StillSounds(const vcMusic* m) {
    if (m->state != MUSICSTATE_PLAYING) return false;
    ChannelLock scope;
    vcAudioEngineState* e = GetAudioEngineState();
    for (int32_t i = 0; e->channelTable && i < e->channelCount; ++i) {
        const vcAudioChannel* c = &e->channelTable[i];
        const uint32_t state = c->state.load(std::memory_order_acquire);
        if (state == CHANNEL_FREE || state == CHANNEL_FINISHED) continue;
        if (!(m->kind == MUSICKIND_STREAM && c->stream == m->source) &&
            !(m->kind == MUSICKIND_MODULE && c->module == m->source))
            continue;
        if (!(c->adapterChannel && c->finished.load(std::memory_order_acquire))) return true;
    }
    return false;
}

// While a handler runs, a music that plays (its close or replacement would
// stop it, which a handler may not) and a custom music that plays or whose
// FillMusicBuffer handler runs now (called by CreateMusic or PlayMusic,
// which hold it) stay whole.
vcErrorCode RefuseWhileFed(const vcMusic* m) {
    if (!InScriptHandler()) return 0;
    if (m->custom && (m->state == MUSICSTATE_PLAYING || m->pin.count != 0)) return ERR_NOCALLBACK;
    return StillSounds(m) ? ERR_NOCALLBACK : 0;
}

}  // namespace

vcErrorCode FindMusicById(vcObjectId id, vcMusic** out) {
    *out = static_cast<vcMusic*>(FindObjectInList(&Lib().musicList, id));
    return *out ? 0 : ObjectNotFound(id, ERR_FINDMUSIC);
}

vcMusic* GetCurrentMusic() { return Lib().currentMusic; }
vcMusic* GetPausedMusic() { return Lib().pausedMusic; }

void StopMusicPlayback(uint32_t kind, void* source, uint32_t pause, uint32_t* playCount, uint32_t* position) {
    ChannelLock scope;
    int32_t index = ChannelOfSource(kind, source);
    if (index < 0) return;
    if (kind == MUSICKIND_STREAM) {
        auto* stream = static_cast<vcSoundStream*>(source);
        StopStreamChannel(stream, index, pause, playCount, position);
        if (!pause && stream->feed) {
            stream->feed->framesFed = 0;
            stream->feed->restart = 1;
        }
        return;
    }
    vcAudioEngineState* e = GetAudioEngineState();
    CurrentAudioOutput()->freeChannel(&e->channelTable[index], index);
    // A pause keeps the song position and row for the resume.
    if (!pause) {
        auto* player = static_cast<vcModulePlayer*>(source);
        InitModulePlayer(player, player->moduleData, player->moduleSize, MODULE_OUTPUT_RATE);
    }
}

vcErrorCode StopMusicObject(vcState* L, vcMusic* music, uint32_t pause) {
    if (InScriptHandler()) return ERR_NOCALLBACK;
    StopMusicNow(L, music, pause);
    return 0;
}

vcErrorCode StopMusicForEngine(vcState* L, vcObjectId id) {
    vcMusic* m = nullptr;
    if (vcErrorCode err = FindMusicById(id, &m)) return err;
    StopMusicNow(L, m, 0);
    return 0;
}

void FinishMusicStream(vcAudioChannel* channel, int32_t index) {
    auto* m = static_cast<vcMusic*>(channel->music);
    vcSoundStream* stream = channel->stream;
    StopStreamChannel(stream, index, 0, nullptr, nullptr);
    if (!m) return;
    vcState* L = stream->feed ? stream->feed->L : nullptr;
    if (stream->feed) {
        stream->feed->framesFed = 0;
        stream->feed->restart = 1;
    }
    // Played out is stopped: the next play starts from the beginning.
    MarkStopped(L, m);
}

vcErrorCode StartMusicObject(vcState* L, vcMusic* m) {
    if (InScriptHandler()) return ERR_NOCALLBACK;
    // A custom music's start calls its handler, which may close the music.
    vcMusicHold hold(L, m);
    if (vcErrorCode err = StartMusicChannel(L, m->kind, m->source, GetObjectHeaderId(m), m->times, m->playCount,
                                            m->volume, int32_t(m->channel) - 1, m))
        return PlaybackStartResult(err);
    if (hold.Closed()) return 0;
    Lib().currentMusic = m;
    Lib().pausedMusic = nullptr;
    vcErrorCode err = 0;
    if (m->custom && !OtherCustomPlaying(m)) err = AddIntervalUser(L, kMusicIntervalUser);
    m->state = MUSICSTATE_PLAYING;
    return err;
}

vcErrorCode PlayMusicWithOptions(vcState* L, vcMusic* m, int optionsIndex) {
    vcMusic* current = Lib().currentMusic;
    bool oneAtATime = !(CheckAppletVersion(6, 0) && !GetSystemLibState()->singleMusicMode);
    if (oneAtATime && current && current != m)
        if (vcErrorCode err = StopMusicObject(L, current, 0)) return err;
    if (m->state == MUSICSTATE_PLAYING) return ERR_MUSPLAYING;
    if (m->state == MUSICSTATE_PAUSED) return ERR_MUSPAUSED;
    m->times = 1;
    if (GetStackTop(L) == optionsIndex) {
        if (GetValueType(L, optionsIndex) == VMT_TABLE) {
            double v = 0;
            int present = 0;
            // Kept within 0..64 as SetMusicVolume keeps it: the outputs scale by volume / 64.
            if (GetTableFieldNumber(L, optionsIndex, "volume", &v, &present)) m->volume = ClampVolume(v);
            if (GetTableFieldNumber(L, optionsIndex, "times", &v, &present)) m->times = TimesOf(v);
            if (GetTableFieldNumber(L, optionsIndex, "channel", &v, &present))
                m->channel = v >= 1 && v <= INT32_MAX ? static_cast<uint32_t>(v) : 0;
        } else if (GetValueType(L, optionsIndex) != VMT_NIL) {
            m->times = TimesOf(CheckNumber(L, optionsIndex));
        }
    }
    return StartMusicObject(L, m);
}

vcErrorCode FreeMusicById(vcState* L, vcObjectId id) {
    vcMusic* m = nullptr;
    if (vcErrorCode err = FindMusicById(id, &m)) return err;
    if (vcErrorCode err = RefuseWhileFed(m)) return err;
    UnlinkObjectFromList(&Lib().musicList, m);
    DiscardMusic(L, m);
    return 0;
}

void FreeAllMusics(vcState* L) {
    while (vcObjectHeader* h = TakeFirstObject(&Lib().musicList)) FreeMusicRecord(L, static_cast<vcMusic*>(h));
}

vcErrorCode CheckMusicReplaceable(int32_t number) {
    vcMusic* m = static_cast<vcMusic*>(FindObjectInList(&Lib().musicList, {number, nullptr}));
    return m ? RefuseWhileFed(m) : 0;
}

void AddMusic(vcState* L, vcMusic* m, int32_t number, int automatic) {
    SetObjectHeaderId(m, OBJTYPE_MUSIC, number, automatic);
    m->volume = kFullVolume;
    m->times = 1;
    m->playCount = 1;
    m->currentSubsong = 1;
    if (!m->subsongs) m->subsongs = 1;
    vcMusic* old = nullptr;
    if (!automatic && !FindMusicById({number, nullptr}, &old)) {
        UnlinkObjectFromList(&Lib().musicList, old);
        DiscardMusic(L, old);
    }
    AppendObjectToList(&Lib().musicList, m);
}

uint32_t GetMusicBufferSpace(vcObjectId* id, uint32_t* framesFed, const vcObjectId* skip, int skipCount) {
    for (vcMusic* m = First(); m; m = Next(m)) {
        if (m->state != MUSICSTATE_PLAYING || !m->custom) continue;
        if (std::find(skip, skip + skipCount, GetObjectHeaderId(m)) != skip + skipCount) continue;
        auto* stream = static_cast<vcSoundStream*>(m->source);
        bool ended = false;
        uint32_t queued = QueuedStreamFrames(stream, &ended);
        // After its end block a stream wants nothing more.
        if (ended || queued >= stream->rate) continue;
        *id = GetObjectHeaderId(m);
        *framesFed = stream->feed->framesFed;
        return stream->rate - queued;
    }
    return 0;
}
