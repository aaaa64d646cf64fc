/*
 * Provides an audio adapter and a clock that move only when a test tells them to. The adapter's
 * constructor fills the plugin's entry table, and Install points the engine at it. The entry
 * functions find their object through currentAudio, so one adapter can exist at a time and it must
 * outlive the engine's use of it. Channels do not play by themselves: Pull calls the fill function
 * that the engine passed when allocating the channel.
 */
#include "support/fake_audio_adapter.h"

#include "media/audio/audio_channel.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/sound_library.h"

namespace vctest {

namespace {

FakeAudioAdapter* currentAudio = nullptr;
// Seconds and microseconds are packed into one atomic value, so a reader on another thread cannot
// see half of an update.
std::atomic<uint64_t> clockNow{PackTime({1000, 0})};
// Only the address is used, as a non-null handle for an opened adapter.
char adapterHandle;

int FakeAudioNow(vcTimeVal* now) {
    *now = UnpackTime(clockNow.load());
    return 0;
}

void* OpenAudio(intptr_t, intptr_t) {
    ++currentAudio->opened;
    return currentAudio->refuseOpen ? nullptr : &adapterHandle;
}

void CloseAudio(void*) { ++currentAudio->closed; }

void* AllocAudioChannel(void*, uint32_t format, uint32_t rate, uint32_t volume, vcAudioFillFn fill, intptr_t,
                        void* channel, intptr_t) {
    if (currentAudio->refuseChannels) return nullptr;
    auto c = std::make_unique<FakeAudioAdapter::Channel>();
    c->format = format;
    c->rate = rate;
    c->volume = volume;
    c->fill = fill;
    c->engineChannel = channel;
    // The lock covers just the list. Each channel is held by pointer, so the address returned
    // stays valid when the list grows.
    std::lock_guard<std::mutex> hold(currentAudio->lock);
    currentAudio->channels.push_back(std::move(c));
    return currentAudio->channels.back().get();
}

// The record is only marked, not deleted, so a test can still look at it afterwards.
void FreeAudioChannel(void*, void* adapterChannel) { static_cast<FakeAudioAdapter::Channel*>(adapterChannel)->freed = true; }

void SetChannelAttributes(void*, void* adapterChannel, vcTagItem* tags) {
    std::vector<std::pair<uint32_t, uintptr_t>> list;
    for (const vcTagItem* t = tags;; ++t) {
        // Stored before the end check, so the closing zero tag is in the list too: two tags give
        // three entries.
        list.emplace_back(t->tag, t->value);
        if (!t->tag) break;
    }
    static_cast<FakeAudioAdapter::Channel*>(adapterChannel)->attributes.push_back(list);
}

}  // namespace

FakeAudioClock::FakeAudioClock() {
    clockNow = PackTime({1000, 0});
    GetAudioEngineState()->getTime = FakeAudioNow;
    // The output's timed waits look at this clock every millisecond.
    GetAudioEngineState()->clockSliceNs = 1000000;
}

FakeAudioClock::~FakeAudioClock() {
    GetAudioEngineState()->getTime = GetSysTime;
    GetAudioEngineState()->clockSliceNs = 0;
}

// Milliseconds are split into seconds and microseconds: 1500 becomes {1, 500000}. Load and store
// are separate steps, so only one thread may advance the clock at a time.
void FakeAudioClock::Advance(uint32_t ms) {
    vcTimeVal now = UnpackTime(clockNow.load());
    vcTimeVal step = {ms / 1000, (ms % 1000) * 1000};
    AddTime(&now, &step);
    clockNow = PackTime(now);
}

vcTimeVal FakeAudioClock::Now() const { return UnpackTime(clockNow.load()); }

FakeAudioAdapter::FakeAudioAdapter() {
    info.capabilities = PLUGINCAPS_AUDIOADAPTER;
    info.name = "fake audio adapter";
    info.audioEntries[AUDIOENTRY_OPENAUDIO] = reinterpret_cast<void*>(OpenAudio);
    info.audioEntries[AUDIOENTRY_CLOSEAUDIO] = reinterpret_cast<void*>(CloseAudio);
    info.audioEntries[AUDIOENTRY_ALLOCAUDIOCHANNEL] = reinterpret_cast<void*>(AllocAudioChannel);
    info.audioEntries[AUDIOENTRY_FREEAUDIOCHANNEL] = reinterpret_cast<void*>(FreeAudioChannel);
    info.audioEntries[AUDIOENTRY_SETCHANNELATTRIBUTES] = reinterpret_cast<void*>(SetChannelAttributes);
    currentAudio = this;
}

// The engine is closed first, while currentAudio is still set, because CloseAudio reaches this
// object through it.
FakeAudioAdapter::~FakeAudioAdapter() {
    CloseAudioEngine();
    // Whoever opened the engine through the sound library (a video does too)
    // finds it closed: the next command opens it again.
    GetSoundLibState()->audioOpen = 0;
    vcAudioEngineState* e = GetAudioEngineState();
    // An adapter that someone else has set in the meantime is left in place.
    if (e->audioAdapter == &info) e->audioAdapter = nullptr;
    e->channelCount = 8;
    currentAudio = nullptr;
}

void FakeAudioAdapter::Install(uint32_t count) {
    info.audioSetting1 = 2048;
    info.audioSetting2 = count;
    GetAudioEngineState()->audioAdapter = &info;
}

int32_t FakeAudioAdapter::Pull(Channel* c, uint32_t frames, std::vector<uint8_t>* out) {
    // The extra byte keeps the buffer non-empty, and its pointer valid, even for zero frames.
    std::vector<uint8_t> buffer(size_t(frames) * GetSampleFrameSize(c->format) + 1);
    int32_t n = c->fill(0, 0, buffer.data(), static_cast<int32_t>(frames), c->engineChannel);
    // A negative result from the fill function leaves out empty and is returned as it is.
    if (out) out->assign(buffer.begin(), buffer.begin() + (n > 0 ? n : 0) * GetSampleFrameSize(c->format));
    return n;
}

}  // namespace vctest
