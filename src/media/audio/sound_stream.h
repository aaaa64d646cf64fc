// An open source of PCM frames: a sound file read by a sound-loader
// plugin or by one of the built-in readers (IFF 8SVX, IFF 16SV, RIFF WAVE),
// read whole into a sample or played by a music on a channel through a
// double buffer. Decoded data is in the engine's form: 8-bit data unsigned
// (plugins may deliver signed data), 16-bit data signed big-endian (plugins
// may deliver little-endian data, flags bit 0 clear).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

#include "core/host/mutex.h"

struct vcFileStream;
struct vcPluginInfo;
struct vcState;

// Who reads the stream.
enum : uint32_t {
    SOUNDKIND_NONE = 0,
    SOUNDKIND_8SVX = 1,
    SOUNDKIND_16SV = 2,
    SOUNDKIND_WAVE = 3,
    SOUNDKIND_NATIVE = 4,
    SOUNDKIND_PLUGIN = 5,
    SOUNDKIND_CUSTOM = 6,
    SOUNDKIND_MODULE = 8,
};

// One block a FillMusicBuffer call queued; null data ends the stream.
// The data follow the record.
struct vcStreamBuffer {
    vcStreamBuffer* next;
    vcStreamBuffer* previous;
    uint8_t* data;
    uint32_t byteSize;
    uint32_t framesTaken;
    uint32_t frameCount;
    uint32_t usedUp;
};

// What a custom stream (kind 6) is fed with. The queue is guarded by the
// queue lock: the main thread appends and frees used-up blocks, the thread
// that reads the stream takes frames.
struct vcCustomFeed {
    vcState* L;
    vcMutex* queueLock;
    vcStreamBuffer* head;
    vcStreamBuffer* tail;
    uint32_t bits;
    uint32_t channels;
    uint32_t bytesPerFrame;
    uint32_t format;
    uint32_t rate;
    uint32_t framesFed;  // since the last full stop
    uint32_t restart;    // a full stop happened: the next start empties the queue
};

struct vcSoundStream {
    void* handle;  // the reader's vcFileStream, or the plugin's handle
    uint32_t bits;
    uint32_t bytesPerFrame;
    uint32_t channels;
    uint32_t flags;  // PCMFLAG_*
    uint32_t rate;
    uint32_t frames;
    uint32_t totalFrames;
    uint32_t position;  // the next frame to be read
    int32_t format;     // 0..5, -1 for a bit count other than 8 or 16
    // When the output began playing the stream (a packed vcTimeVal), 0 while
    // it does not play. Set by the output's thread.
    std::atomic<uint64_t> startTime;

    uint32_t kind;        // SOUNDKIND_*
    uint32_t readerWord;  // 8SVX/16SV: the compression byte
    uint32_t byteLength;  // frames x bytes per frame
    uint64_t dataOffset;  // file offset of the first frame
    uint32_t frameUnit;   // always 1
    uint32_t lastReadBytes;
    uint32_t lastReadFrames;
    uint8_t* scratch;  // the stereo IFF readers' buffer
    uint32_t scratchSize;
    // Into the current pass. The main thread's: the threads that read a
    // playing stream never write them.
    uint32_t positionSeconds;
    uint32_t positionMicros;
    uint32_t startOffset;  // ms
    uint32_t streaming;    // opened for playback
    uint32_t seekable;
    uint32_t subsongs;
    vcPluginInfo* plugin;  // SOUNDKIND_PLUGIN
    vcCustomFeed* feed;    // SOUNDKIND_CUSTOM
    uint32_t startPlayCount;  // the pass the last start began with
};

// A stream's frames of silence: 128 for unsigned 8-bit data, else 0.
uint8_t SilenceByteOf(const vcSoundStream* stream);

// Loader word of OpenSoundStream: the plugin that took the file, or one of
// these.
constexpr intptr_t SOUNDLOADER_INBUILT = 0;
constexpr intptr_t SOUNDLOADER_NATIVE = 1;

// Opens a sound file: the sound-loader plugins the loader list allows, then
// the built-in readers ("inbuilt"), then the native back end ("native").
// 0 with *stream and *loader set, ERR_MEM, ERR_READFILE (the file cannot be
// opened) or ERR_OPENSOUND2 (no loader takes it), the name in the message
// buffer. A Protracker module is recognised (kind 8) but not read.
vcErrorCode OpenSoundStream(const char* name, const char* loaders, const char* adapters, uint32_t subsong,
                            uint32_t streaming, vcSoundStream** stream, intptr_t* loader);
// Frames delivered into buffer (at most `frames`); *end (when given) is set
// when the stream has no more after them.
uint32_t ReadSoundStream(vcSoundStream* stream, void* buffer, uint32_t frames, uint32_t* end);
// The reader goes to the frame; the time into the pass and the start time
// stay (a loop wrap on the thread that reads a playing stream).
void MoveSoundStream(vcSoundStream* stream, uint32_t frame);
// MoveSoundStream, and the time into the pass is the frame's, not started.
// Only while the stream does not play.
void SeekSoundStream(vcSoundStream* stream, uint32_t frame);
void CloseSoundStream(vcSoundStream* stream);
// "IFF 8SVX", "IFF 16SV", "RIFF WAVE", the plugin's name for its format,
// "Custom stream", "Protracker"; null for the native back end.
const char* GetSoundStreamFormatName(const vcSoundStream* stream);
// 1 when the file opens as a sound that can be read whole.
int IsSoundFile(const char* name, const char* loaders, const char* adapters);
// 1 and the format name when the file opens as a stream, else 0 and
// "Unknown", copied into format (size bytes, terminated).
int GetSoundFileFormat(const char* name, const char* loaders, const char* adapters, char* format, size_t size);

// The built-in readers over an open file; the stream's handle is the file.
// open: 1 with the stream's fields set, 0 after closing the file.
struct vcSoundReader {
    const char* name;
    int (*open)(vcSoundStream* stream);
    uint32_t (*read)(vcSoundStream* stream, uint8_t* buffer, uint32_t frames, uint32_t* end);
    void (*seek)(vcSoundStream* stream, uint32_t frame);
    void (*close)(vcSoundStream* stream);
};
// The reader of kinds 1..3, else null.
const vcSoundReader* GetSoundReader(uint32_t kind);
const vcSoundReader* GetIffSoundReader(uint32_t kind);
const vcSoundReader* GetWaveSoundReader();
// Closes the file and frees the scratch buffer (every reader's close).
void CloseSoundReaderFile(vcSoundStream* stream);
// Once a reader found the data (bits and channels set): the data's offset
// and size (cut to the file) give frames, byte length, flags and the rest.
void SetSoundReaderData(vcSoundStream* stream, uint64_t offset, uint64_t size);
// What a chunk of `size` data bytes takes in a RIFF or IFF file: both pad
// an odd size with one byte.
inline uint64_t PaddedChunkSize(uint32_t size) { return uint64_t(size) + (size & 1u); }
// The part of a read that fits: min(frames, frames left); *end when fewer
// than asked remain.
uint32_t ClampSoundRead(const vcSoundStream* stream, uint32_t frames, uint32_t* end);

// ---- Custom streams ----------------------------------------------------------

// A stream of format 2..5 (mono 8, stereo 8, mono 16, stereo 16 bits) at
// `rate`, fed from the script's FillMusicBuffer handler: 0, ERR_MEM or
// ERR_SEMAPHORE.
vcErrorCode CreateCustomStream(vcState* L, uint32_t rate, uint32_t format, uint32_t* musicKind,
                               vcSoundStream** stream);
// Frames from the queued blocks; a dry queue gives silence for the rest
// (all delivered, no end); an end block ends the stream.
uint32_t ReadCustomStream(vcSoundStream* stream, uint8_t* buffer, uint32_t frames, uint32_t* end);
// A block of `frames` frames of the stream's format (its data not yet
// written), or with `ending` the end block. Null when the size is more than
// memory gives.
vcStreamBuffer* NewStreamBuffer(const vcSoundStream* stream, uint32_t frames, bool ending);
// Frees the used-up blocks at the head and appends the block.
void QueueStreamBuffer(vcSoundStream* stream, vcStreamBuffer* block);
// Frames queued and not yet taken; *ended when an end block is queued.
uint32_t QueuedStreamFrames(vcSoundStream* stream, bool* ended);
// Every queued block freed.
void DropStreamQueue(vcSoundStream* stream);
