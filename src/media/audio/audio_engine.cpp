/*
 * Owns the one engine state that the channel code, the outputs and the loop timers share, and
 * brings it up and down. InitAudioGlobals makes the locks, then OpenAudioEngine sizes and
 * allocates the channel table and opens the output on it. CloseAudioEngine undoes the table and
 * output, and FreeAudioGlobals comes last because freeing channels still needs the locks. Loop
 * timers come back through PostSampleLoopEvent, which checks their token against the table before
 * it posts anything.
 */
#include "media/audio/audio_engine.h"

#include <cstring>

#include "core/abi/vcplugin.h"
#include "core/runtime/memory.h"
#include "core/runtime/startup.h"
#include "core/runtime/system_events.h"
#include "media/audio/audio_output.h"
#include "media/audio/mixer.h"

namespace {

vcAudioEngineState engineState;

// Channel index and start serial share one pointer-sized word, the value a
// loop timer's signal carries.
constexpr int kSerialShift = 32;

}  // namespace

vcAudioEngineState* GetAudioEngineState() { return &engineState; }

vcTimeVal AudioNow() {
    vcTimeVal now = {0, 0};
    // The clock is loaded at each call, so an exchanged one takes effect with the next reading.
    engineState.getTime.load(std::memory_order_acquire)(&now);
    return now;
}

const vcAudioOutput* CurrentAudioOutput() {
    // Chosen anew at each call. This stays consistent while channels play because SetAudioAdapter
    // refuses to install or remove an adapter once the engine is open.
    return engineState.audioAdapter ? GetAdapterAudioOutput() : GetAlsaAudioOutput();
}

vcErrorCode InitAudioGlobals() {
    vcAudioEngineState& e = engineState;
    if (e.globalsReady) return 0;
    e.channelLock = CreateMutex();
    if (!e.channelLock) return ERR_SEMAPHORE;
    if (vcErrorCode err = CreateMixerMutex()) {
        // Both locks or neither: after a failure here the next call starts again from nothing.
        FreeMutex(e.channelLock);
        e.channelLock = nullptr;
        return err;
    }
    e.globalsReady = e.channelLock;
    return 0;
}

vcErrorCode OpenAudioEngine(vcState*, const vcStartup* startup) {
    vcAudioEngineState& e = engineState;
    if (e.audioEngineOpen) return 0;
    if (vcErrorCode err = InitAudioGlobals()) return err;
    // The adapter's count beats the start-up record: with 16 from the adapter and 4 from the
    // record the table gets 16 channels. With neither, the count already in the state stands.
    if (e.audioAdapter) e.channelCount = static_cast<int32_t>(e.audioAdapter->audioSetting2);
    else if (startup && startup->numChannels) e.channelCount = static_cast<int32_t>(startup->numChannels);
    if (e.channelCount < 0) return ERR_OPENAUDIO;
    size_t count = static_cast<size_t>(e.channelCount);
    // A table of no channels still asks for one byte, so a null result means out of memory and not
    // an empty table.
    auto* table = static_cast<vcAudioChannel*>(AllocHostMem(count ? count * sizeof(vcAudioChannel) : 1, 1));
    if (!table) return ERR_MEM;
    e.channelTable = table;
    // The table is in place before the output opens. If that fails it is withdrawn, so the
    // functions that test channelTable see a closed engine.
    if (vcErrorCode err = CurrentAudioOutput()->open(&e)) {
        e.channelTable = nullptr;
        FreeHostMem(table);
        return err;
    }
    e.audioEngineOpen = 1;
    return 0;
}

void CloseAudioEngine() {
    vcAudioEngineState& e = engineState;
    if (!e.channelTable) return;
    const vcAudioOutput* output = CurrentAudioOutput();
    // Whatever still plays gives its PCM or adapter channel back first.
    for (int32_t i = 0; i < e.channelCount; ++i)
        if (e.channelTable[i].state.load(std::memory_order_acquire) != CHANNEL_FREE)
            output->freeChannel(&e.channelTable[i], i);
    // Must follow the loop: freeing an adapter channel needs the adapter handle, which closing the
    // output clears.
    output->close(&e);
    FreeHostMem(e.channelTable);
    e.channelTable = nullptr;
    e.audioEngineOpen = 0;
}

void FreeAudioGlobals() {
    vcAudioEngineState& e = engineState;
    FreeSystemEvents();
    FreeMixerMutex();
    FreeMutex(e.channelLock);
    e.channelLock = nullptr;
    // Clearing the mark lets InitAudioGlobals create the locks again.
    e.globalsReady = nullptr;
}

void SetSoundHandlerFlag(const char* name, uint32_t flag) {
    struct Row {
        const char* name;
        std::atomic<uint32_t>* word;
    };
    const Row rows[] = {{"onsampleloop", &engineState.sampleLoopWanted},
                        {"onsampleend", &engineState.sampleEndWanted},
                        {"onmusicend", &engineState.musicEndWanted},
                        {"onvideoend", &engineState.videoEndWanted}};
    // A null or unknown name changes nothing.
    for (const Row& r : rows)
        if (name && std::strcmp(name, r.name) == 0) r.word->store(flag, std::memory_order_relaxed);
}

void* MakeLoopTimerToken(uint32_t index, uint32_t serial) {
    // Needs 64-bit pointers. Serial 5 on channel 2 gives 0x500000002, which PostSampleLoopEvent
    // splits again into its upper and lower 32 bits.
    return reinterpret_cast<void*>(uintptr_t(serial) << kSerialShift | index);
}

void PostSampleLoopEvent(void* token) {
    vcAudioEngineState& e = engineState;
    uintptr_t word = reinterpret_cast<uintptr_t>(token);
    uint32_t index = static_cast<uint32_t>(word & 0xFFFFFFFFu);
    uint32_t serial = static_cast<uint32_t>(word >> kSerialShift);
    // A timer's message can be read after the table is gone, so the index is checked before it is
    // used.
    if (!e.channelTable || index >= static_cast<uint32_t>(e.channelCount)) return;
    vcAudioChannel* c = &e.channelTable[index];
    // The slot may have been claimed again since the timer was armed; the new start has another
    // serial and the old timer is ignored.
    if (c->startSerial.load(std::memory_order_acquire) != serial) return;
    // A matching serial is not enough: a sample that has meanwhile finished posts no further loop.
    if (c->state.load(std::memory_order_acquire) != CHANNEL_SAMPLE) return;
    if (!e.sampleLoopWanted.load(std::memory_order_relaxed)) return;
    PostSystemEvent(SYSEVENT_SAMPLELOOP, c->owner, c->passTime, c->playCount.load(std::memory_order_relaxed),
                    c->lastPassTime, 1);
}
