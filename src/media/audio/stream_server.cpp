// A stream through an audio adapter: two halves of one second that the
// adapter's callback hands out, and the "audio adapter server" thread that
// reads the half just played again whenever the callback wakes it.
#include <cstring>

#include "core/host/threads.h"
#include "core/runtime/memory.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_output.h"
#include "media/audio/sound_stream.h"
#include "media/audio/stream_channels.h"

namespace {

constexpr uint32_t kServerStackSize = 100000;
constexpr int32_t kServerPriority = 100;

uint8_t* HalfAt(vcAudioChannel* c, uint32_t half) {
    return c->adapterBuffer + size_t(half) * c->stream->rate * c->stream->bytesPerFrame;
}

// The last half must hold a frame: a count of 0 means "the stream goes on".
uint32_t LastHalfFrames(vcAudioChannel* c, uint8_t* half, uint32_t got) {
    if (got) return got;
    std::memset(half, SilenceByteOf(c->stream), c->stream->bytesPerFrame);
    return 1;
}

void FillServerHalf(vcAudioChannel* c) {
    if (c->lastHalfFrames.load(std::memory_order_acquire)) return;
    uint8_t* half = HalfAt(c, c->halfToFill);
    bool ended = false;
    uint32_t got = FillStreamHalf(c, half, c->stream->rate, &ended);
    if (ended) c->lastHalfFrames.store(LastHalfFrames(c, half, got), std::memory_order_release);
    c->halfToFill ^= 1;
    c->halfFilled.store(1, std::memory_order_release);
}

void* ServerThreadMain(void* argument) {
    vcThread* handle = GetThreadHandle(argument);
    auto* c = static_cast<vcAudioChannel*>(GetThreadUserData(handle));
    c->serverSignal = CreateSignal();
    if (!c->serverSignal) {
        ReportThreadResult(handle, 1);
        return nullptr;
    }
    ReportThreadReady(handle);
    LockMutex(c->bufferLock);
    for (;;) {
        WaitSignalFlag(c->serverSignal, c->bufferLock, 0);
        if (IsThreadStopRequested(handle)) break;
        // The callback only sets the signal under the lock: the read runs
        // without it, so the adapter's thread never waits for a file.
        UnlockMutex(c->bufferLock);
        FillServerHalf(c);
        LockMutex(c->bufferLock);
    }
    UnlockMutex(c->bufferLock);
    WaitThreadRelease(handle);
    FreeSignal(c->serverSignal);
    c->serverSignal = nullptr;
    ReportThreadResult(handle, 0);
    return nullptr;
}

void WakeServer(vcAudioChannel* c) {
    LockMutex(c->bufferLock);
    SetSignalFlag(c->serverSignal);
    UnlockMutex(c->bufferLock);
}

void StopServer(vcAudioChannel* c) {
    if (c->serverThread) {
        RequestThreadStop(c->serverThread);
        WakeServer(c);
        JoinThread(c->serverThread);
        c->serverThread = nullptr;
    }
    FreeMutex(c->bufferLock);
    c->bufferLock = nullptr;
    FreeHostMem(c->adapterBuffer);
    c->adapterBuffer = nullptr;
}

}  // namespace

vcErrorCode StartServerStream(vcAudioChannel* c, int32_t) {
    vcSoundStream* s = c->stream;
    NoteStreamStart(s);
    uint64_t bytes = 2ull * s->rate * s->bytesPerFrame;
    c->adapterBuffer = bytes == size_t(bytes) ? static_cast<uint8_t*>(AllocHostMem(size_t(bytes), 0)) : nullptr;
    if (!c->adapterBuffer) return ERR_MEM;
    MoveSoundStream(s, s->position);
    bool ended = false;
    uint32_t got = FillStreamHalf(c, c->adapterBuffer, s->rate, &ended);
    c->framesLeft = s->rate;
    c->halfPlaying = 0;
    c->halfToFill = 1;
    if (ended) {
        // The whole rest is in the first half: it is the last.
        c->framesLeft = LastHalfFrames(c, c->adapterBuffer, got);
        c->lastHalfFrames.store(c->framesLeft, std::memory_order_relaxed);
        c->lastHalf.store(1, std::memory_order_relaxed);
    }
    c->bufferLock = CreateMutex();
    if (!c->bufferLock) {
        StopServer(c);
        return ERR_SEMAPHORE;
    }
    c->serverThread = CreateThread("Vellacort audio adapter server", ServerThreadMain, c, 0, kServerStackSize,
                                   kServerPriority);
    if (!c->serverThread) {
        StopServer(c);
        return ERR_THREAD;
    }
    c->state.store(CHANNEL_STREAM, std::memory_order_release);
    c->adapterChannel = AllocAdapterChannel(c, static_cast<uint32_t>(s->format), s->rate);
    if (!c->adapterChannel) {
        c->state.store(CHANNEL_MUSICSETUP, std::memory_order_release);
        StopServer(c);
        return ERR_ALLOCCHANNEL;
    }
    if (!ended) WakeServer(c);
    return 0;
}

void StopServerStream(vcAudioChannel* c, int32_t) {
    FreeAdapterChannel(c);
    StopServer(c);
}
