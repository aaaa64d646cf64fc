// The video player: one decoder, two packet queues, a queue of two decoded
// frames, the A/V clock and four threads per playing video (packet reader,
// frame decoder, refresh, sound). Its threads never call the VM, Xlib or an
// adapter: finished frames reach the main thread as draw requests on the
// display's pending list, and the end of a video as a system event.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/host/mutex.h"
#include "core/host/threads.h"
#include "core/host/time.h"
#include "core/runtime/object_registry.h"
#include "media/audio/video_sound.h"
#include "media/video/video_decoder.h"

struct vcDisplay;
struct vcLayer;
struct vcScreenEntry;
struct vcState;

// Kinds of a video handle.
enum : intptr_t { VIDEOKIND_BUILTIN = 0, VIDEOKIND_NATIVE = 1 };

struct vcVideoHandle {
    void* player;  // vcVideoPlayer, or the native back end's handle
    intptr_t kind;  // VIDEOKIND_*, else the vcPluginInfo of the decoding plugin
};

struct vcPacketNode {
    vcPacketNode* next;
    void* packet;  // null: the marker pushed after a seek
    uint32_t size;
    uint32_t reserved;
    double timestamp;
};

struct vcPacketQueue {
    vcPacketNode* head;
    vcPacketNode* tail;
    uint64_t bytes;
    vcMutex* mutex;
    vcSignal* signal;  // made and freed by the consuming thread
    std::atomic<uint32_t> end;
};

// One decoded picture at output size, 32-bit 0xAARRGGBB words.
struct vcVideoFrameSlot {
    uint32_t* pixels;    // output height rows of rowLength pixels (at least output width + 64 allocated)
    void* unused[3];
    uint32_t rowLength;  // pixels
    double due;          // wall-clock seconds
    double timestamp;
    uint32_t position;
};

// Seek states.
enum : uint32_t { SEEKSTATE_IDLE = 0, SEEKSTATE_REQUESTED = 1, SEEKSTATE_MARKER = 2, SEEKSTATE_QUEUED = 3 };

constexpr uint32_t VIDEO_SOUNDBUFFER_SIZE = 262144;

struct vcVideoPlayer {
    vcVideoDecoderRef decoder;
    int32_t x, y;
    uint32_t sourceWidth, sourceHeight;
    uint32_t width, height;  // output
    uint32_t duration;       // ms
    uint32_t channels, rate;
    uint8_t* planes[4];
    int32_t pitches[4];
    vcPacketQueue soundQueue;
    vcPacketQueue videoQueue;
    double framePeriod;
    double frameTimer;  // due time of the newest frame; under frameMutex
    double lastTimestamp;
    double lastDelay;
    // The decoder's guess at its next frame's timestamp, which the refresh
    // thread reads as a hint: relaxed.
    std::atomic<double> predictedTimestamp;
    std::atomic<double> soundClock;
    std::atomic<double> pausedVideoClock;
    std::atomic<double> videoClockOffset;
    std::atomic<int32_t> streamPosition;
    vcVideoFrameSlot slots[2];
    std::atomic<int32_t> framesQueued;
    int32_t readIndex, writeIndex;
    vcMutex* frameQueueMutex;
    vcSignal* frameQueueSignal;
    vcSignal* refreshSignal;
    vcSignal* flushDoneSignal;
    uint32_t* rgbBuffer;  // direct-RGB streams: source height x (source width + 64)
    vcThread* readerThread;
    vcThread* decoderThread;
    vcThread* refreshThread;
    vcThread* soundThread;
    std::atomic<uint32_t> refreshWaits;  // 0..10
    std::atomic<uint32_t> refreshSignalReady;
    // Soundtrack.
    vcVideoSoundLink sound;
    std::atomic<uint32_t> soundStopped;
    uint32_t bufferFrames;
    uint32_t bytesPerFrame;
    void* soundPacket;
    std::atomic<uint32_t> soundReadOffset;
    std::atomic<uint32_t> soundFill;
    std::atomic<uint32_t> soundIsSilence;  // the buffered bytes are silence, not decoded sound
    // The reader has come to the soundtrack's end (it pads with silence),
    // its number for that end, and the number of the end the output has
    // played out. The video ends once its soundtrack has been heard.
    std::atomic<uint32_t> soundAtEnd, soundEndSerial, soundHeardSerial;
    std::atomic<uint64_t> soundWakeUps;  // rounds of the sound thread since the start
    uint8_t* soundBuffer;
    double frameStep;  // under frameQueueMutex
    double skipAccumulator;
    vcDisplay* display;
    vcMutex* frameMutex;
    std::atomic<uint32_t> paused;
    std::atomic<uint32_t> snapshotRequest;
    uint32_t* snapshot;
    uint32_t snapshotWidth, snapshotHeight, snapshotRowLength;
    uint32_t snapshotSize;  // pixels allocated
    std::atomic<uint32_t> decoderPauseAck, refreshPauseAck, readerPauseAck;
    std::atomic<uint32_t> resumeRequest;
    uint32_t* endFrame;
    uint32_t endFrameWidth, endFrameHeight, endFrameRowLength;
    int64_t pendingStart;  // ms, -1 none
    std::atomic<uint32_t> seekTarget;
    std::atomic<uint32_t> seekRequest;
    std::atomic<uint32_t> seekState;
    std::atomic<uint32_t> soundSeekState;
    uint32_t* grabBuffer;
    std::atomic<uint32_t> displaying;
    std::atomic<uint32_t> endOfFile;
    std::atomic<uint32_t> ended;
    uint32_t endStatePending;  // refresh thread: the video's state 4 is still to be set
    std::atomic<uint32_t> decoderBusy;  // the frame decoder holds a packet
    uint32_t endPosition;
    vcObjectId owner;
    uint64_t fileSize;  // all ones when not known
    vcMutex* drawMutex;
    std::atomic<uint32_t> hidden;
    uint32_t pausedPositionValid;
    uint32_t pausedPosition;
    uint32_t stopPosition;
    uint32_t volume;
    uint32_t started;
    uint32_t grabCount;
    uint32_t rewindNeeded;
    vcTimeVal lastShownTime;
    double lastShown;  // clock seconds of the last presented frame
    uint32_t seekByPosition;
    int32_t positionsPerSecond;
    uint32_t directRGB;
    uint32_t noSoundtrack;  // this play goes without sound: the file has none, or sound is off
    uint32_t outputMode;
    uint32_t seekable;
    uint32_t smooth;
    int32_t scaleCapacityX, scaleCapacityY;
    int64_t* scaleTableX;
    int64_t* scaleTableY;
    uint32_t* yuvTemp;  // source-size picture before smooth scaling
    vcMutex* refreshMutex;
    vcMutex* flushDoneMutex;
    vcLayer* layer;
    vcState* L;
    vcVideoHandle* handle;
    vcScreenEntry* screenEntry;
    int32_t lastDisplayedSlot;
};

// ---- Interface of the video library ------------------------------------

// tempName receives a temporary copy's name (empty when none was made).
// Outputs the handle, source size, duration (ms), seekable bit and kind.
vcErrorCode OpenVideoPlayer(const char* name, const char* loaders, const char* adapters, char* tempName,
                            size_t tempNameSize, vcVideoHandle** handle, uint32_t* width, uint32_t* height,
                            uint32_t* duration, uint32_t* seekable, intptr_t* kind);
// The player must be stopped.
void CloseVideoPlayer(vcVideoHandle* handle);
int IsVideoFileSupported(const char* name, const char* loaders, const char* adapters);
vcErrorCode StartVideoPlayer(vcState* L, vcVideoHandle* handle, vcObjectId video, vcDisplay* display, int32_t x,
                             int32_t y, uint32_t width, uint32_t height, uint32_t volume, uint32_t smooth,
                             int32_t channel, vcLayer* layer);
void StopVideoPlayer(vcVideoHandle* handle, vcDisplay* display, int clearLayer);
// 1 while the player's threads run (from its start to its stop).
int IsVideoPlayerRunning(const vcVideoHandle* handle);
void PauseVideoPlayer(vcVideoHandle* handle);
void ResumeVideoPlayer(vcVideoHandle* handle);
vcErrorCode SeekVideoPlayer(vcVideoHandle* handle, uint32_t ms);
uint32_t GetVideoPosition(vcVideoHandle* handle);
int32_t GetVideoFrameCount(vcVideoHandle* handle, int32_t flag);
const char* GetVideoFormatName(vcVideoHandle* handle, int32_t flag);
void SetVideoPlayerLayer(vcVideoHandle* handle, vcLayer* layer);
void SetVideoPlayerScreenEntry(vcVideoHandle* handle, vcScreenEntry* entry);
// The id the player's end event names from now on (its video's id
// changed). Under the video list lock, which the refresh thread holds
// while it posts that event.
void SetVideoPlayerOwner(vcVideoHandle* handle, vcObjectId owner);
void SetVideoPlayerVolume(vcVideoHandle* handle, uint32_t volume, int32_t channel);
vcVideoPlayer* GetVideoPlayerRecord(vcVideoHandle* handle);

// ---- Inside the player ---------------------------------------------------

// Seconds: the soundtrack's position when there is one, else the video clock.
double GetMasterClock(vcVideoPlayer* p);
// The decoder back at the start: SeekVideo 0, both flushes.
void RewindVideoDecoder(vcVideoPlayer* p);
// Milliseconds as a seek target of the decoder.
uint32_t ConvertSeekPosition(vcVideoPlayer* p, uint32_t ms);
// Asks the refresh thread to drop its queued frames; it raises the
// flush-done signal when it has.
void AskFrameFlush(vcVideoPlayer* p);
void ShutdownVideoPlayer(vcVideoPlayer* p, vcDisplay* display, int clearLayer);
// Starts the threads in their order; ERR_THREAD when one cannot start.
vcErrorCode StartVideoThreads(vcVideoPlayer* p);
// Packet queues. Init makes the mutex (ERR_SEMAPHORE) once.
vcErrorCode InitPacketQueue(vcPacketQueue* q);
void FlushPacketQueue(vcVideoPlayer* p, vcPacketQueue* q);
// 0 appended, ERR_MEM.
vcErrorCode PushPacket(vcPacketQueue* q, void* packet, uint32_t size, double timestamp);
// Fills the sound buffer's bytes for the engine: 0, or -1 to stop. Past
// the soundtrack's end it pads with silence and says where that begins.
int32_t FillVideoSoundBuffer(void* player, uint8_t* destination, uint32_t length, vcThread* thread);
// The engine's calls from the output's thread: the soundtrack's ring has
// room (the sound thread wakes), and the soundtrack has been heard up to
// the end numbered `endSerial`.
void VideoSoundRoomMade(void* player);
void VideoSoundHeard(void* player, uint32_t endSerial);
