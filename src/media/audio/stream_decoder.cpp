// A stream on the built-in driver: its own PCM, two halves (of
// STREAM_HALF_SECONDS for a file, one second for a custom stream), and a
// decoder thread that reads the next half whenever the mixer has switched
// to the other one. A stream whose rest fits one half plays from that half
// alone, without a thread.
#include <sched.h>

#include <cstring>

#include "core/runtime/memory.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/mixer.h"
#include "media/audio/sound_stream.h"
#include "media/audio/stream_channels.h"

namespace {

constexpr int32_t kDecoderPriority = 100;

uint8_t* HalfAt(vcAudioChannel* c, uint32_t half) {
    return c->streamBuffer + size_t(half) * c->halfSize * c->stream->bytesPerFrame;
}

// Reads the half the mixer does not play; the last one marks the end.
void FillNextHalf(vcAudioChannel* c) {
    uint8_t* half = HalfAt(c, c->decoderHalf == 0 ? 1 : 0);
    bool ended = false;
    uint32_t got = FillStreamHalf(c, half, c->halfSize, &ended);
    c->nextHalfFrames = got;
    c->decoderHalf ^= 1;
    if (ended) c->endState.store(STREAMEND_LASTFILLED, std::memory_order_release);
    c->halfFilled.store(1, std::memory_order_release);
    // The mixer may be resting with the other half played out.
    WakeMixer();
}

void* DecoderThreadMain(void* argument) {
    auto* c = static_cast<vcAudioChannel*>(argument);
    pthread_mutex_lock(&c->decoderMutex);
    for (;;) {
        while (!c->refillRequest.load(std::memory_order_acquire) && !c->quitRequest.load(std::memory_order_acquire))
            pthread_cond_wait(&c->decoderCondition, &c->decoderMutex);
        if (c->quitRequest.load(std::memory_order_acquire)) break;
        c->refillRequest.store(0, std::memory_order_relaxed);
        pthread_mutex_unlock(&c->decoderMutex);
        // Once the last half is filled there is nothing more to read.
        if (c->endState.load(std::memory_order_acquire) == STREAMEND_RUNNING) FillNextHalf(c);
        pthread_mutex_lock(&c->decoderMutex);
    }
    pthread_mutex_unlock(&c->decoderMutex);
    return nullptr;
}

vcErrorCode StartDecoderThread(vcAudioChannel* c) {
    if (pthread_mutex_init(&c->decoderMutex, nullptr) != 0) return ERR_THREAD;
    if (pthread_cond_init(&c->decoderCondition, nullptr) != 0) {
        pthread_mutex_destroy(&c->decoderMutex);
        return ERR_THREAD;
    }
    c->decoderThread = StartThread(DecoderThreadMain, c, kDecoderPriority);
    if (c->decoderThread) return 0;
    pthread_cond_destroy(&c->decoderCondition);
    pthread_mutex_destroy(&c->decoderMutex);
    return ERR_THREAD;
}

void StopDecoderThread(vcAudioChannel* c) {
    if (!c->decoderThread) return;
    pthread_mutex_lock(&c->decoderMutex);
    c->refillRequest.store(1, std::memory_order_relaxed);
    c->quitRequest.store(1, std::memory_order_release);
    pthread_cond_signal(&c->decoderCondition);
    pthread_mutex_unlock(&c->decoderMutex);
    pthread_join(c->decoderThread, nullptr);
    pthread_cond_destroy(&c->decoderCondition);
    pthread_mutex_destroy(&c->decoderMutex);
    c->decoderThread = 0;
}

void FreeHalves(vcAudioChannel* c) {
    FreeHostMem(c->streamBuffer);
    c->streamBuffer = nullptr;
}

}  // namespace

vcErrorCode StartDecoderStream(vcAudioChannel* c, int32_t) {
    vcSoundStream* s = c->stream;
    const vcPcmFormat format = {s->bits, s->bytesPerFrame, s->channels, s->flags};
    const uint32_t bufferUs = s->kind == SOUNDKIND_CUSTOM ? PCM_MUSIC_BUFFER_US : PCM_FILE_MUSIC_BUFFER_US;
    if (vcErrorCode err = OpenChannelPcm(c, "default", format, s->rate, bufferUs)) return err;
    NoteStreamStart(s);
    const uint32_t second = s->rate / (s->frameUnit ? s->frameUnit : 1);
    const uint64_t half = uint64_t(second) * (s->kind == SOUNDKIND_CUSTOM ? 1u : STREAM_HALF_SECONDS);
    c->halfSize = half > UINT32_MAX ? second : uint32_t(half);
    uint32_t left = s->totalFrames > s->position ? s->totalFrames - s->position : 0;
    bool single = c->halfSize >= left && c->playCount.load(std::memory_order_relaxed) == c->playsWanted;
    uint64_t bytes = 2ull * c->halfSize * s->bytesPerFrame;
    c->streamBuffer = bytes == size_t(bytes) ? static_cast<uint8_t*>(AllocHostMem(size_t(bytes), 0)) : nullptr;
    if (!c->streamBuffer) {
        StopPcmChannel(c);
        return ERR_MEM;
    }
    MoveSoundStream(s, s->position);
    bool ended = false;
    uint32_t got = FillStreamHalf(c, c->streamBuffer, c->halfSize, &ended);
    c->nextHalfFrames = got;
    c->decoderHalf = 0;
    if (single || ended) {
        c->singleBuffer = 1;
        c->endState.store(STREAMEND_LASTPLAYING, std::memory_order_relaxed);
    } else if (vcErrorCode err = StartDecoderThread(c)) {
        FreeHalves(c);
        StopPcmChannel(c);
        return err;
    }
    c->currentHalf = c->streamBuffer;
    c->currentFrames = got;
    c->position = 0;
    c->state.store(CHANNEL_STREAM, std::memory_order_release);
    WakeMixer();
    if (c->decoderThread)
        while (!SignalStreamDecoder(c)) sched_yield();
    return 0;
}

void StopDecoderStream(vcAudioChannel* c, int32_t) {
    StopPcmChannel(c);
    StopDecoderThread(c);
    FreeHalves(c);
}
