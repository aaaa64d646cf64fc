// A video's soundtrack on an audio channel. The video player's sound thread
// reads decoded sound into a ring (converting it once to the engine's
// big-endian order) and the output takes it from the front: the built-in
// driver's mixer thread or the adapter's fill callback. The sound thread
// appends when the output has made room; the output is told when data
// arrives in an empty ring. Where the soundtrack ends the ring keeps a mark:
// the output hands nothing past it and tells the player once what it
// handed over has been heard.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/host/mutex.h"
#include "core/host/threads.h"
#include "core/runtime/object_registry.h"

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
    // when the thread is to stop. A reader that has come to the end of the
    // soundtrack lowers `soundBytes` (preset to `length`) to the bytes before
    // the silence it pads with, and numbers that end in `endSerial`.
    int32_t (*readSound)(void* player, uint8_t* destination, uint32_t length, vcThread* thread);
    uint32_t soundBytes;
    uint32_t endSerial;
    void* player;
    // Called from the output's thread (null: not wanted): it took data from
    // the ring, so the sound thread may append; the soundtrack has been heard
    // up to the end the reader numbered `endSerial`.
    void (*roomMade)(void* player);
    void (*soundHeard)(void* player, uint32_t endSerial);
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
    // Under the lock: bytes appended and taken since the start, and the
    // appended total at which the soundtrack ends (none while it goes on),
    // with the reader's number for that end.
    uint64_t appended, taken, soundEnd;
    uint32_t endSerial;
    // Read by the output without the lock: everything up to the end has
    // been taken; the output has told the player it was heard.
    std::atomic<uint32_t> atEnd, heardTold;
};

// Claims a channel (state 7) for the video and, for the built-in driver,
// opens its PCM for big-endian 16-bit samples at the video's rate. 0 or an
// error code (the channel is cleared then).
vcErrorCode OpenVideoSoundChannel(vcVideoSoundLink* link);
// Null when memory or the lock is short.
vcVideoSoundRing* CreateVideoSoundRing(vcVideoSoundLink* link, vcThread* soundThread);
// One step of the sound thread: 0, an error code, or -1 when the thread
// was asked to stop. The first step starts the channel (state 5). It
// never waits for the output: between steps the thread waits until
// VideoSoundWanted (link->roomMade wakes it).
int32_t FeedVideoSound(vcThread* soundThread, vcVideoSoundRing* ring, vcVideoSoundLink* link);
// True when a step would append: the first one, or the output has made
// room (never once halted).
bool VideoSoundWanted(const vcVideoSoundRing* ring);

// For the outputs, under the ring lock: the bytes at the front they may
// take now (whole frames, none past the end); that `bytes` of them went.
uint32_t VideoSoundReady(const vcVideoSoundRing* ring, uint32_t bytesPerFrame);
void TakeVideoSound(vcVideoSoundRing* ring, uint32_t bytes);
// Without the lock, after a take: the sound thread may append.
void TellVideoSoundRoom(vcVideoSoundRing* ring);
// Without the lock: the output has played everything up to the end; the
// player is told once per end.
void TellVideoSoundHeard(vcVideoSoundRing* ring);
// The output stops taking data; the ring stays.
void HaltVideoSoundChannel(vcVideoSoundLink* link);
// Halts (unless halted), clears the channel and frees the ring.
void FreeVideoSoundRing(vcVideoSoundRing* ring);
// On the player's channel (index -1) or channel `index`.
void SetVideoSoundVolume(vcVideoSoundLink* link, uint32_t volume, int32_t index);
