/*
 * Carries a video's soundtrack from its decoder to an audio channel through a byte ring. The sound
 * thread calls FeedVideoSound, which reads into a staging area without the lock and appends under
 * it; the output asks how much is ready, takes it and reports when the end was heard. Running
 * totals of appended and taken bytes place the soundtrack's end, so silence added behind it is not
 * counted as sound. The link ties player, channel and ring together, and halting comes before
 * freeing.
 */
#include "media/audio/video_sound.h"

#include <cstring>

#include "core/host/time.h"
#include "core/runtime/memory.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_output.h"

namespace {

// Stands for no end marked; a running byte total does not get this far.
constexpr uint64_t kNoEnd = UINT64_MAX;

// Decoders deliver host-order samples; everything the engine hands to an
// output is big-endian.
void ToBigEndian16(uint8_t* data, size_t bytes) {
    // The loop swaps whole pairs only, so an odd last byte stays as it is.
    if (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) return;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        uint8_t low = data[i];
        data[i] = data[i + 1];
        data[i + 1] = low;
    }
}

// Must run after each change to the end or to the bytes taken, since atEnd is worked out from
// both.
void UpdateAtEnd(vcVideoSoundRing* ring) {
    ring->atEnd.store(ring->soundEnd != kNoEnd && ring->taken >= ring->soundEnd ? 1 : 0, std::memory_order_release);
}

// Under the lock: `bytes` were appended, of which the first `sound` belong
// to the soundtrack. Data that goes on lifts an end marked before (a seek
// brought more); the first silence past the end marks it.
void MarkSoundEnd(vcVideoSoundRing* ring, uint32_t bytes, uint32_t sound, uint32_t endSerial) {
    // The end is a running total, not a place in the buffer, so it stays right when data moves.
    // With 1000 bytes appended before and 100 of 400 new ones being sound, it lies at 1100. A
    // later block of pure silence leaves it there.
    const uint64_t before = ring->appended;
    ring->appended += bytes;
    if (sound >= bytes) {
        if (ring->soundEnd == kNoEnd) return;
        ring->soundEnd = kNoEnd;
    } else if (sound > 0 || ring->soundEnd == kNoEnd) {
        ring->soundEnd = before + sound;
        ring->endSerial = endSerial;
    } else {
        return;
    }
    // A moved or lifted end has not been reported yet, so TellVideoSoundHeard may tell again.
    ring->heardTold.store(0, std::memory_order_release);
    UpdateAtEnd(ring);
}

// Reads `bytes` into the staging area without the ring lock (the reader may
// wait for the decoder, and the output must not), then appends them. An
// output waiting on an empty ring is told.
int32_t AppendSound(vcVideoSoundRing* ring, vcVideoSoundLink* link, vcThread* thread, uint32_t bytes) {
    // Set to the full size first, so a reader that does not lower it delivers nothing but
    // soundtrack.
    link->soundBytes = bytes;
    if (int32_t rc = link->readSound(link->player, ring->staging, bytes, thread)) return rc;
    ToBigEndian16(ring->staging, bytes);
    LockMutex(&ring->lock);
    uint32_t fill = ring->fill.load(std::memory_order_relaxed);
    // Less than one frame counts as empty, because the output cannot play a part of a frame.
    const bool wasEmpty = fill < link->bytesPerFrame;
    // The room is measured only now, under the lock, as the fill may have changed while the reader
    // waited.
    if (bytes > ring->capacity - fill) bytes = ring->capacity - fill;
    std::memcpy(ring->data + fill, ring->staging, bytes);
    ring->fill.store(fill + bytes, std::memory_order_release);
    MarkSoundEnd(ring, bytes, link->soundBytes < bytes ? link->soundBytes : bytes, link->endSerial);
    UnlockMutex(&ring->lock);
    // Told after the unlock, and only once started: the first block is followed by startVideoSound
    // instead.
    if (wasEmpty && link->channel && ring->started) CurrentAudioOutput()->videoSoundAdded(link->channel);
    return 0;
}

// How many bytes the output wants appended to a started ring: none once
// it is halted.
uint32_t WantedBytes(const vcAudioOutput* output, const vcVideoSoundRing* ring) {
    if (ring->halted.load(std::memory_order_acquire)) return 0;
    return output->videoSoundWanted(ring->fill.load(std::memory_order_acquire), ring->capacity);
}

}  // namespace

vcErrorCode OpenVideoSoundChannel(vcVideoSoundLink* link) {
    int32_t index = link->wantedChannel;
    vcAudioChannel* c = nullptr;
    if (vcErrorCode err = ClaimAudioChannel(link->L, CHANNEL_VIDEORESERVED, link->video, &index, &c)) return err;
    link->channel = c;
    link->channelIndex = index;
    c->volume.store(link->volume, std::memory_order_relaxed);
    // The back pointer marks the channel as this link's; halting and freeing compare it before
    // they touch the channel.
    c->video = link;
    if (vcErrorCode err = CurrentAudioOutput()->openVideoSound(c, link)) {
        ClearAudioChannel(c);
        link->channel = nullptr;
        return err;
    }
    return 0;
}

vcVideoSoundRing* CreateVideoSoundRing(vcVideoSoundLink* link, vcThread* soundThread) {
    // Room for two buffers: 4096 frames of 4 bytes make 32768 bytes, of which FeedVideoSound loads
    // half before the output starts. A size of 0 or one beyond 32 bits is refused.
    uint64_t capacity = uint64_t(link->bufferFrames) * link->bytesPerFrame * 2;
    if (capacity == 0 || capacity > UINT32_MAX) return nullptr;
    auto* ring = static_cast<vcVideoSoundRing*>(AllocHostMem(sizeof(vcVideoSoundRing), 1));
    if (!ring) return nullptr;
    ring->data = static_cast<uint8_t*>(AllocHostMem(capacity, 0));
    ring->staging = static_cast<uint8_t*>(AllocHostMem(capacity, 0));
    // One test covers all three steps, and the link is set only at the end, so a failure leaves no
    // pointer to a freed ring.
    if (!ring->data || !ring->staging || InitRecursiveMutex(&ring->lock) != 0) {
        FreeHostMem(ring->data);
        FreeHostMem(ring->staging);
        FreeHostMem(ring);
        return nullptr;
    }
    ring->capacity = static_cast<uint32_t>(capacity);
    ring->soundEnd = kNoEnd;
    ring->thread = soundThread;
    ring->link = link;
    link->ring = ring;
    return ring;
}

int32_t FeedVideoSound(vcThread* soundThread, vcVideoSoundRing* ring, vcVideoSoundLink* link) {
    const vcAudioOutput* output = CurrentAudioOutput();
    vcAudioChannel* c = link->channel;
    int32_t rc = 0;
    if (!ring->started) {
        // A start that failed earlier may have left data behind, so each attempt begins with an
        // empty ring.
        ring->fill.store(0, std::memory_order_relaxed);
        rc = AppendSound(ring, link, soundThread, ring->capacity / 2);
        if (rc == 0 && c) {
            // The channel's state is set before the output starts, and started only after it
            // succeeded, so a failed start is tried afresh by the next call.
            c->state.store(CHANNEL_VIDEO, std::memory_order_release);
            if (vcErrorCode err = output->startVideoSound(c, link)) return err;
            ring->started = 1;
        }
    } else if (uint32_t wanted = WantedBytes(output, ring)) {
        rc = AppendSound(ring, link, soundThread, wanted);
    }
    // A stop request wins over the result of the read, even over an error.
    return IsThreadStopRequested(soundThread) ? -1 : rc;
}

bool VideoSoundWanted(const vcVideoSoundRing* ring) {
    return !ring->started || WantedBytes(CurrentAudioOutput(), ring) != 0;
}

uint32_t VideoSoundReady(const vcVideoSoundRing* ring, uint32_t bytesPerFrame) {
    uint64_t ready = ring->fill.load(std::memory_order_relaxed);
    // Silence behind the end is held back: with 402 bytes left before it and 4 bytes a frame, at
    // most 400 are ready.
    if (ring->soundEnd != kNoEnd) {
        const uint64_t left = ring->soundEnd > ring->taken ? ring->soundEnd - ring->taken : 0;
        if (left < ready) ready = left;
    }
    return bytesPerFrame ? uint32_t(ready - ready % bytesPerFrame) : 0;
}

// Takes no lock itself, though it moves the data that AppendSound extends under the ring's lock,
// so the caller has to hold it. The rest slides to the front, which keeps the oldest byte at the
// start of the data.
void TakeVideoSound(vcVideoSoundRing* ring, uint32_t bytes) {
    const uint32_t fill = ring->fill.load(std::memory_order_relaxed);
    if (bytes > fill) bytes = fill;
    std::memmove(ring->data, ring->data + bytes, fill - bytes);
    ring->fill.store(fill - bytes, std::memory_order_release);
    ring->taken += bytes;
    UpdateAtEnd(ring);
}

void TellVideoSoundRoom(vcVideoSoundRing* ring) {
    if (ring->link->roomMade) ring->link->roomMade(ring->link->player);
}

void TellVideoSoundHeard(vcVideoSoundRing* ring) {
    // Only the end still marked: more data may have lifted the one the
    // output judged.
    LockMutex(&ring->lock);
    const bool tell = ring->atEnd.load(std::memory_order_relaxed) && !ring->heardTold.load(std::memory_order_relaxed);
    // Marked under the lock, so each end is told once; the player is called after the unlock with
    // a copy of the serial.
    if (tell) ring->heardTold.store(1, std::memory_order_release);
    const uint32_t serial = ring->endSerial;
    UnlockMutex(&ring->lock);
    if (tell && ring->link->soundHeard) ring->link->soundHeard(ring->link->player, serial);
}

void HaltVideoSoundChannel(vcVideoSoundLink* link) {
    // A channel that a later claim gave to someone else is no longer ours.
    if (link->channel && link->channel->video == link) CurrentAudioOutput()->haltVideoSound(link->channel, link);
    // From here on WantedBytes asks for nothing, and FreeVideoSoundRing does not halt a second
    // time.
    if (link->ring) link->ring->halted.store(1, std::memory_order_release);
}

void FreeVideoSoundRing(vcVideoSoundRing* ring) {
    if (!ring) return;
    vcVideoSoundLink* link = ring->link;
    if (!ring->halted.load(std::memory_order_acquire)) HaltVideoSoundChannel(link);
    // Cleared only after the halt, and only while the channel is still this link's. The sound
    // thread must be done with the ring by now, as its lock and memory go next.
    if (link->channel && link->channel->video == link) ClearAudioChannel(link->channel);
    link->channel = nullptr;
    link->ring = nullptr;
    pthread_mutex_destroy(&ring->lock);
    FreeHostMem(ring->data);
    FreeHostMem(ring->staging);
    FreeHostMem(ring);
}

void SetVideoSoundVolume(vcVideoSoundLink* link, uint32_t volume, int32_t index) {
    // Kept even without a channel, because OpenVideoSoundChannel gives this volume to the channel
    // it claims.
    link->volume = volume;
    if (index == -1) index = link->channel ? link->channelIndex : -1;
    if (index >= 0) ApplyChannelAttributes(index, -1, static_cast<int32_t>(volume), -1);
}
