// A video's soundtrack on an audio channel. The video player's sound thread
// reads decoded sound into a ring (converting it once to the engine's
// big-endian order) and the output takes it from the front: the built-in
// driver's mixer thread or the adapter's fill callback.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "core/host/mutex.h"
#include "core/host/threads.h"

struct vcAudioChannel;
struct vcState;
struct vcVideoSoundRing;

// What the engine needs of a video player; the player keeps one.
struct vcVideoSoundLink {
    vcState* L;
    vcObjectId video;
    int32_t wantedChannel;  // channel index, -1 for any
    uint32_t volume;        // 0..64
    uint32_t channels;      // 1 or 2
    uint32_t rate;
    uint32_t bufferFrames;   // the player's buffer length in sample frames
    uint32_t bytesPerFrame;  // 2 mono, 4 stereo
    // Fills `length` bytes with signed 16-bit samples in host order: 0, or -1
    // when the thread is to stop.
    int32_t (*readSound)(void* player, uint8_t* destination, uint32_t length, vcThread* thread);
    void* player;
    // Written by the engine.
    vcAudioChannel* channel;
    int32_t channelIndex;
    vcVideoSoundRing* ring;
};

struct vcVideoSoundRing {
    uint32_t started;
    std::atomic<uint32_t> halted;
    vcMutex lock;
    vcThread* thread;  // the player's sound thread
    uint8_t* data;     // capacity bytes
    uint8_t* staging;  // capacity bytes: where the thread reads without the lock
    std::atomic<uint32_t> fill;  // bytes; read without the lock to decide on a refill
    uint32_t capacity;  // twice the player's buffer
    vcVideoSoundLink* link;
};

// Claims a channel (state 7) for the video and, for the built-in driver,
// opens its PCM for big-endian 16-bit samples at the video's rate. 0 or an
// error code (the channel is cleared then).
vcErrorCode OpenVideoSoundChannel(vcVideoSoundLink* link);
// Null when memory or the lock is short.
vcVideoSoundRing* CreateVideoSoundRing(vcVideoSoundLink* link, vcThread* soundThread);
// One step of the sound thread: 0, an error code, or -1 when the thread
// was asked to stop. The first step starts the channel (state 5).
int32_t FeedVideoSound(vcThread* soundThread, vcVideoSoundRing* ring, vcVideoSoundLink* link);
// The output stops taking data; the ring stays.
void HaltVideoSoundChannel(vcVideoSoundLink* link);
// Halts (unless halted), clears the channel and frees the ring.
void FreeVideoSoundRing(vcVideoSoundRing* ring);
// On the player's channel (index -1) or channel `index`.
void SetVideoSoundVolume(vcVideoSoundLink* link, uint32_t volume, int32_t index);
