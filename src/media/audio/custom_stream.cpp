// Custom streams: a music whose frames the script queues from its
// FillMusicBuffer handler, block by block, read by the music's refill
// thread.
#include <cstring>

#include "core/runtime/memory.h"
#include "media/audio/audio_sample.h"
#include "media/audio/sound_stream.h"

namespace {

// Builds a stream whose frames come from a linked queue of blocks. QueueStreamBuffer appends what
// NewStreamBuffer made, and ReadCustomStream copies frames out and marks emptied blocks as used
// up. Those stay linked until a later append or DropStreamQueue frees them. A block without data
// marks the end, while a queue that merely runs dry gives silence. Each walk or change of the
// queue holds the feed's queueLock.
constexpr uint32_t kEndless = 0xFFFFFFFFu;

// Holds the queue lock while it lives.
struct QueueLock {
    vcMutex* lock;
    explicit QueueLock(const vcSoundStream* stream) : lock(stream->feed->queueLock) { LockMutex(lock); }
    ~QueueLock() { UnlockMutex(lock); }
    // A copy would unlock the mutex a second time.
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;
};

// The caller holds the queue lock. A missing neighbour means the block is at an end of the list,
// so head or tail moves instead.
void Unlink(vcCustomFeed* feed, vcStreamBuffer* block) {
    (block->previous ? block->previous->next : feed->head) = block->next;
    (block->next ? block->next->previous : feed->tail) = block->previous;
    FreeHostMem(block);
}

}  // namespace

// Unsigned 8-bit values rest at their midpoint, 128; signed values rest at 0.
uint8_t SilenceByteOf(const vcSoundStream* stream) {
    return stream->bits == 8 && !(stream->flags & PCMFLAG_SIGNED) ? 128 : 0;
}

vcErrorCode CreateCustomStream(vcState* L, uint32_t rate, uint32_t format, uint32_t* musicKind,
                               vcSoundStream** stream) {
    auto* s = static_cast<vcSoundStream*>(AllocHostMem(sizeof(vcSoundStream), 1));
    auto* feed = s ? static_cast<vcCustomFeed*>(AllocHostMem(sizeof(vcCustomFeed), 1)) : nullptr;
    // feed is null when either allocation failed, so one test covers both.
    if (!feed) {
        FreeHostMem(s);
        return ERR_MEM;
    }
    feed->queueLock = CreateMutex();
    if (!feed->queueLock) {
        FreeHostMem(feed);
        FreeHostMem(s);
        return ERR_SEMAPHORE;
    }
    s->kind = SOUNDKIND_CUSTOM;
    s->streaming = 1;
    s->seekable = 0;
    s->subsongs = 1;
    s->frameUnit = 1;
    s->channels = GetSampleChannels(format);
    // This relies on the order of the format codes: those from SAMPLEFMT_MONO16 up are 16-bit.
    s->bits = format >= SAMPLEFMT_MONO16 ? 16 : 8;
    s->flags = s->bits == 16 ? (PCMFLAG_BIGENDIAN | PCMFLAG_SIGNED) : 0;
    s->bytesPerFrame = s->bits / 8 * s->channels;
    s->rate = rate;
    // The length is not known beforehand: the end comes from the end block, not from a frame
    // count.
    s->byteLength = s->frames = s->totalFrames = kEndless;
    s->format = GetPcmFormatCode({s->bits, s->bytesPerFrame, s->channels, s->flags});
    feed->L = L;
    feed->bits = s->bits;
    feed->channels = s->channels;
    feed->bytesPerFrame = s->bytesPerFrame;
    feed->format = static_cast<uint32_t>(s->format);
    feed->rate = rate;
    // Reached only when everything was created, so a failed call leaves *musicKind and *stream
    // untouched.
    s->feed = feed;
    *musicKind = 1;
    *stream = s;
    return 0;
}

// Returns fewer frames than asked only at the end block. If 1000 are asked and 900 are queued, a
// dry queue gives 1000 with 100 of silence, but an end block after them gives 900 and sets *end.
uint32_t ReadCustomStream(vcSoundStream* stream, uint8_t* buffer, uint32_t frames, uint32_t* end) {
    vcCustomFeed* feed = stream->feed;
    uint32_t bpf = stream->bytesPerFrame;
    uint32_t delivered = 0;
    bool ended = false;
    {
        QueueLock hold(stream);
        for (vcStreamBuffer* b = feed->head; b && delivered < frames; b = b->next) {
            if (b->usedUp) continue;
            // The end block is never marked used up, so later reads stop at it again. If the
            // frames before it exactly fill the request, the loop leaves first and the next read
            // reports the end.
            if (!b->data) {
                ended = true;
                break;
            }
            uint32_t n = b->frameCount - b->framesTaken;
            if (n > frames - delivered) n = frames - delivered;
            std::memcpy(buffer + size_t(delivered) * bpf, b->data + size_t(b->framesTaken) * bpf, size_t(n) * bpf);
            b->framesTaken += n;
            delivered += n;
            if (b->framesTaken == b->frameCount) b->usedUp = 1;
        }
    }
    if (ended) {
        if (end) *end = 1;
        return delivered;
    }
    // A dry queue plays silence and goes on.
    std::memset(buffer + size_t(delivered) * bpf, SilenceByteOf(stream), size_t(frames - delivered) * bpf);
    return frames;
}

vcStreamBuffer* NewStreamBuffer(const vcSoundStream* stream, uint32_t frames, bool ending) {
    uint64_t bytes = ending ? 0 : uint64_t(frames) * stream->bytesPerFrame;
    uint64_t total = sizeof(vcStreamBuffer) + bytes;
    // The product is formed in 64 bits so that it cannot wrap: 0x40000000 frames of 4 bytes exceed
    // byteSize and are refused. The second test catches a total too large for size_t.
    if (bytes > UINT32_MAX || total != size_t(total)) return nullptr;
    auto* b = static_cast<vcStreamBuffer*>(AllocHostMem(size_t(total), 1));
    if (!b) return nullptr;
    // The data lies right behind the header in the same allocation, so freeing the block frees
    // both.
    b->data = ending ? nullptr : reinterpret_cast<uint8_t*>(b + 1);
    b->byteSize = static_cast<uint32_t>(bytes);
    b->frameCount = ending ? 0 : frames;
    return b;
}

// The queue takes over the block. Used-up blocks are freed here, from the head to the first one
// still in use, so the reader never frees memory.
void QueueStreamBuffer(vcSoundStream* stream, vcStreamBuffer* block) {
    vcCustomFeed* feed = stream->feed;
    QueueLock hold(stream);
    while (feed->head && feed->head->usedUp) Unlink(feed, feed->head);
    block->next = nullptr;
    block->previous = feed->tail;
    (feed->tail ? feed->tail->next : feed->head) = block;
    feed->tail = block;
}

uint32_t QueuedStreamFrames(vcSoundStream* stream, bool* ended) {
    QueueLock hold(stream);
    uint64_t queued = 0;
    *ended = false;
    for (vcStreamBuffer* b = stream->feed->head; b; b = b->next) {
        // Used-up blocks and the end block add 0, so they need no test.
        queued += b->frameCount - b->framesTaken;
        if (!b->data) *ended = true;
    }
    return queued > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(queued);
}

void DropStreamQueue(vcSoundStream* stream) {
    vcCustomFeed* feed = stream->feed;
    // This drops the end block too, so blocks queued afterwards can be read again.
    QueueLock hold(stream);
    while (feed->head) Unlink(feed, feed->head);
}
