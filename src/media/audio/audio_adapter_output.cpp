// The audio-adapter side of the output seam, and SetAudioAdapter, through
// which a plugin installs itself during the start-up preload.
#include <type_traits>

#include "core/abi/vcplugin.h"
#include "core/applet/applet_version.h"
#include "core/host/foreign.h"
#include "core/runtime/run_state.h"
#include "media/audio/audio_adapter.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_output.h"
#include "media/audio/audio_sample.h"
#include "media/audio/stream_channels.h"
#include "media/audio/video_sound.h"

namespace {

// Frames the adapter buffers when its tags give no length; SetAudioAdapter stores this before it
// reads the tags, so AUDIOTAG_BUFFERLENGTH overrides it.
constexpr uint32_t kDefaultBufferFrames = 2048;
constexpr uint32_t kModuleRate = 48000;

vcAudioEngineState& Engine() { return *GetAudioEngineState(); }

// Calls entry `entry` of the installed adapter; a plugin built for another
// processor goes to the bridge, which answers 0.
template <typename Fn, typename... Args>
auto CallAudioAdapter(int entry, Args... args) {
    using Result = std::invoke_result_t<Fn, Args...>;
    // With no adapter or an empty slot, a void entry is skipped and any other yields a zero
    // Result. A null handle or null channel therefore covers a missing entry, a foreign plugin and
    // a refusal alike, and callers test just for null.
    const vcPluginInfo* info = Engine().audioAdapter;
    void* e = info ? info->audioEntries[entry] : nullptr;
    if constexpr (std::is_void_v<Result>) {
        if (!e) return;
        // The bridge gets the argument count as well, because a raw entry address says nothing
        // about its parameters.
        if (info->kind == PLUGINKIND_FOREIGN) CallForeignPlugin(e, int(sizeof...(args)), args...);
        else reinterpret_cast<Fn>(e)(args...);
    } else {
        if (!e) return Result{};
        if (info->kind == PLUGINKIND_FOREIGN) return (Result)(CallForeignPlugin(e, int(sizeof...(args)), args...));
        return reinterpret_cast<Fn>(e)(args...);
    }
}

// Puts the channel in `state` and hands it to the adapter: 0, or
// ERR_ALLOCCHANNEL with the channel cleared.
vcErrorCode PlayOnAdapter(vcAudioChannel* c, uint32_t state, uint32_t format, uint32_t rate) {
    // The state goes out before the allocation because the adapter may pull from its own thread
    // before AllocAudioChannel has returned. Everything the fill callback reads must be in the
    // record by now; adapterChannel is the one field that can still be null at the first fill.
    c->state.store(state, std::memory_order_release);
    c->adapterChannel = AllocAdapterChannel(c, format, rate);
    if (c->adapterChannel) return 0;
    // Zeroing sets the state back to CHANNEL_FREE, so the slot can be claimed again.
    ClearAudioChannel(c);
    return ERR_ALLOCCHANNEL;
}

vcErrorCode AdapterOpen(vcAudioEngineState* e) {
    // The returned handle goes into every later adapter call. Null makes OpenAudioEngine take its
    // table back and fail.
    e->adapterHandle = CallAudioAdapter<vcOpenAudioFn>(AUDIOENTRY_OPENAUDIO, intptr_t(0), intptr_t(0));
    return e->adapterHandle ? 0 : ERR_OPENAUDIO;
}

void AdapterClose(vcAudioEngineState* e) {
    // The handle is cleared after the call, so closing twice, or after a failed open, calls
    // nothing.
    if (e->adapterHandle) CallAudioAdapter<vcCloseAudioFn>(AUDIOENTRY_CLOSEAUDIO, e->adapterHandle);
    e->adapterHandle = nullptr;
}

// The channel goes straight to CHANNEL_SAMPLE and is audible at once; the reserved state is for
// the built-in driver. The pitch in Hz serves directly as the adapter's rate.
vcErrorCode AdapterStartSample(vcAudioChannel* c, int32_t, uint32_t pitch) {
    return PlayOnAdapter(c, CHANNEL_SAMPLE, c->sample->format, pitch);
}

vcErrorCode AdapterStartModule(vcAudioChannel* c, int32_t) {
    return PlayOnAdapter(c, CHANNEL_MODULE, SAMPLEFMT_STEREO16, kModuleRate);
}

// The adapter channel has to go first: clearing the record wipes adapterChannel, and the adapter
// could then no longer be told to free it.
void AdapterFreeChannel(vcAudioChannel* c, int32_t) {
    FreeAdapterChannel(c);
    ClearAudioChannel(c);
}

void AdapterApplyAttributes(vcAudioChannel* c, int32_t pitch, int32_t volume, int32_t panning) {
    // Three attributes at most plus the terminator. Volume 32, panning -1 and pitch 22050 give {1,
    // 32}, {3, 22050}, {0, 0}, so the adapter never hears of the value left alone.
    vcTagItem tags[4];
    int n = 0;
    if (volume != -1) tags[n++] = {AUDIOATTR_VOLUME, static_cast<uintptr_t>(volume)};
    if (panning != -1) tags[n++] = {AUDIOATTR_PANNING, static_cast<uintptr_t>(panning)};
    if (pitch != -1) tags[n++] = {AUDIOATTR_PITCH, static_cast<uintptr_t>(pitch)};
    if (n == 0) return;
    tags[n] = {0, 0};
    CallAudioAdapter<vcSetChannelAttributesFn>(AUDIOENTRY_SETCHANNELATTRIBUTES, Engine().adapterHandle,
                                               c->adapterChannel, static_cast<vcTagItem*>(tags));
}

// A finished channel keeps its second of grace, so the adapter can play out
// what it has taken.
void AdapterReap(vcAudioEngineState* e) {
    // One reading of the clock serves the whole pass, so all channels are judged against the same
    // moment.
    vcTimeVal now = AudioNow();
    for (int32_t i = 0; i < e->channelCount; ++i) {
        vcAudioChannel* c = &e->channelTable[i];
        // Acquire on this flag comes before the relaxed read of endTime; whoever sets the flag has
        // to store the end time first.
        if (!c->finished.load(std::memory_order_acquire)) continue;
        vcTimeVal end = UnpackTime(c->endTime.load(std::memory_order_relaxed));
        // A channel whose end time equals now waits for a later pass.
        if (CmpTime(&end, &now) < 0) FinishChannel(c, i);
    }
}

// The adapter channel is allocated with the first data (FeedVideoSound).
vcErrorCode AdapterOpenVideoSound(vcAudioChannel*, vcVideoSoundLink*) { return 0; }

vcErrorCode AdapterStartVideoSound(vcAudioChannel* c, vcVideoSoundLink* link) {
    // Any channel count other than 2 is announced as mono.
    uint32_t format = link->channels == 2 ? SAMPLEFMT_STEREO16 : SAMPLEFMT_MONO16;
    // Unlike PlayOnAdapter, this neither sets the state nor clears the record on failure; both
    // stay with the caller.
    c->adapterChannel = AllocAdapterChannel(c, format, link->rate);
    return c->adapterChannel ? 0 : ERR_ALLOCCHANNEL;
}

// The adapter pulls whenever it likes: keep the ring full.
uint32_t AdapterVideoSoundWanted(uint32_t fill, uint32_t capacity) { return fill < capacity ? capacity - fill : 0; }

// The adapter asks for data when it wants it.
void AdapterVideoSoundAdded(vcAudioChannel*) {}

// Gives back the adapter's channel but keeps the record with its state and owner, where
// AdapterFreeChannel would zero it.
void AdapterHaltVideoSound(vcAudioChannel* c, vcVideoSoundLink*) { FreeAdapterChannel(c); }

// The entries are matched by position, so they must keep the member order of vcAudioOutput.
const vcAudioOutput kAdapterOutput = {
    AdapterOpen,         AdapterClose,          AdapterStartSample,     AdapterStartModule,
    AdapterFreeChannel,  AdapterApplyAttributes, AdapterReap,           AdapterOpenVideoSound,
    AdapterStartVideoSound, AdapterVideoSoundWanted, AdapterVideoSoundAdded, AdapterHaltVideoSound,
    StartServerStream,   StopServerStream};

void ApplyAdapterTags(vcPluginInfo* info, const vcTagItem* tags, bool bufferOnly) {
    // A null list counts as empty, unknown tags are skipped, and of a repeated tag the last one
    // wins.
    for (const vcTagItem* t = tags; t && t->tag; ++t) {
        if (t->tag == AUDIOTAG_BUFFERLENGTH) info->audioSetting1 = static_cast<uint32_t>(t->value);
        else if (t->tag == AUDIOTAG_CHANNELS && !bufferOnly) info->audioSetting2 = static_cast<uint32_t>(t->value);
    }
}

}  // namespace

const vcAudioOutput* GetAdapterAudioOutput() { return &kAdapterOutput; }

// The record itself is passed as the callback's channel, so it must stay in place until
// FreeAdapterChannel. Volume is read here and has to be set beforehand; panning is not among the
// arguments and reaches the adapter through AdapterApplyAttributes.
void* AllocAdapterChannel(vcAudioChannel* c, uint32_t format, uint32_t rate) {
    return CallAudioAdapter<vcAllocAudioChannelFn>(AUDIOENTRY_ALLOCAUDIOCHANNEL, Engine().adapterHandle, format,
                                                   rate, c->volume.load(std::memory_order_relaxed),
                                                   &AdapterFillChannel, intptr_t(0), static_cast<void*>(c),
                                                   intptr_t(0));
}

void FreeAdapterChannel(vcAudioChannel* c) {
    // Makes a second call harmless, which matters when a halted video channel is freed afterwards.
    if (!c->adapterChannel) return;
    CallAudioAdapter<vcFreeAudioChannelFn>(AUDIOENTRY_FREEAUDIOCHANNEL, Engine().adapterHandle, c->adapterChannel);
    c->adapterChannel = nullptr;
}


int32_t SetAudioAdapter(vcPluginInfo* info, uint32_t flags, vcTagItem* tags) {
    vcAudioEngineState& e = Engine();
    if (!CheckAppletVersion(6, 0)) return ERR_OLDAPPLET;
    if (!info || !(info->capabilities & PLUGINCAPS_AUDIOADAPTER)) return ERR_WRONGUSAGE;
    // Tested before the start-up check, so an installed adapter can still change its buffer length
    // later on. The same flag from a plugin that is not installed falls through to a full
    // installation.
    if ((flags & AUDIOADAPTER_BUFFERONLY) && e.audioAdapter == info) {
        ApplyAdapterTags(info, tags, true);
        return 0;
    }
    if (!GetPreloadState()->startupPhase) return ERR_SETADAPTER;
    // The flags looked at are those of the adapter already installed, not the ones passed in.
    if (e.audioAdapter && (e.audioAdapter->audioAdapterFlags & AUDIOADAPTER_FIXED)) return ERR_SETADAPTER;
    // Channels already playing belong to the output that opened them.
    if (e.audioEngineOpen) return ERR_SETADAPTER;
    info->audioAdapterFlags = flags;
    info->audioSetting1 = kDefaultBufferFrames;
    // Without a channel tag the adapter inherits the engine's present channel count.
    info->audioSetting2 = static_cast<uint32_t>(e.channelCount);
    ApplyAdapterTags(info, tags, false);
    // A count of 0 removes whichever adapter is installed, and the built-in driver takes over. The
    // caller still gets ERR_SETADAPTER, since its plugin is not in use.
    if (info->audioSetting2 == 0) {
        e.audioAdapter = nullptr;
        return ERR_SETADAPTER;
    }
    // From here on CurrentAudioOutput picks the adapter, and OpenAudioEngine sizes the table from
    // audioSetting2.
    e.audioAdapter = info;
    return 0;
}
