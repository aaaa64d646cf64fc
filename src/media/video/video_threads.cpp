// The four threads of a playing video and the packet queues between them.
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/system_events.h"
#include "media/audio/audio_engine.h"
#include "media/video/video_clock.h"
#include "media/video/video_list.h"
#include "media/video/video_output.h"
#include "media/video/video_player.h"

namespace {

// Limits in bytes: 81920 for sound and 1310720 for pictures. The reader tests before it reads, so
// a queue can pass its limit by one packet.
constexpr uint64_t kSoundQueueLimit = 0x14000;
constexpr uint64_t kVideoQueueLimit = 0x140000;

// Two bytes per sample: 44100 Hz with 2 channels gives 176400 bytes per second.
double BytesPerSecond(const vcVideoPlayer* p) { return double(p->rate) * p->channels * 2.0; }

// Waits for the next node; null when the thread is to stop, or (with
// endStops) when the queue is at its end and empty.
// busy (when given) is set under the lock as the node is taken, so that
// an empty queue and a clear busy word mean nothing is on its way.
vcPacketNode* PopPacket(vcPacketQueue* q, vcThread* thread, bool endStops, std::atomic<uint32_t>* busy = nullptr) {
    // The caller takes over the node and its packet and frees both. Null can mean a stop as well
    // as the end, so a caller using endStops has to ask IsThreadStopRequested to tell them apart.
    LockMutex(q->mutex);
    vcPacketNode* node = nullptr;
    while (!IsThreadStopRequested(thread)) {
        node = q->head;
        if (node) {
            q->head = node->next;
            if (!q->head) q->tail = nullptr;
            q->bytes -= node->size;
            if (busy) busy->store(1, std::memory_order_release);
            break;
        }
        // Looked at only once the queue is empty, so packets still waiting at the end of the file
        // are all handed out first.
        if (endStops && q->end.load(std::memory_order_acquire)) break;
        WaitSignalFlag(q->signal, q->mutex, 0);
    }
    UnlockMutex(q->mutex);
    return node;
}

bool QueueEmpty(vcPacketQueue* q) {
    // A queue without a mutex was never set up, as may be the case for the sound of a video
    // without soundtrack, and counts as empty.
    if (!q->mutex) return true;
    LockMutex(q->mutex);
    bool empty = q->head == nullptr;
    UnlockMutex(q->mutex);
    return empty;
}

// ---- Packet reader ----

void* ReaderMain(void* argument) {
    vcThread* thread = GetThreadHandle(argument);
    auto* p = static_cast<vcVideoPlayer*>(GetThreadUserData(thread));
    ReportThreadReady(thread);
    while (!IsThreadStopRequested(thread)) {
        const bool paused = p->paused.load(std::memory_order_acquire);
        if (p->seekRequest.load(std::memory_order_acquire) && !paused) {
            // The order matters: seek, empty the queues, push the null marker. Whatever a consumer
            // takes after the marker then comes from the new position.
            DecoderSeekVideo(&p->decoder, p->seekTarget.load(), p->seekByPosition);
            if (!p->noSoundtrack) {
                FlushPacketQueue(p, &p->soundQueue);
                PushPacket(&p->soundQueue, nullptr, 0, 0.0);
            }
            FlushPacketQueue(p, &p->videoQueue);
            PushPacket(&p->videoQueue, nullptr, 0, 0.0);
            // Clearing the end of file lets reading resume after a seek from the end. The request
            // is cleared last, when the markers are already queued.
            p->endOfFile.store(0, std::memory_order_release);
            p->seekRequest.store(0, std::memory_order_release);
        }
        const bool eof = p->endOfFile.load(std::memory_order_acquire);
        LockMutex(p->videoQueue.mutex);
        const bool roomVideo = p->videoQueue.bytes <= kVideoQueueLimit;
        UnlockMutex(p->videoQueue.mutex);
        bool roomSound = true;
        if (!p->noSoundtrack) {
            LockMutex(p->soundQueue.mutex);
            roomSound = p->soundQueue.bytes <= kSoundQueueLimit;
            UnlockMutex(p->soundQueue.mutex);
        }
        // Sound and pictures come out of one stream, so one full queue halts reading for both.
        if (roomVideo && roomSound && !eof && !paused) {
            vcVideoPacketInfo info{};
            const int32_t rc = DecoderNextPacket(&p->decoder, &info);
            if (rc == -1) {
                p->endOfFile.store(1, std::memory_order_release);
            } else if (rc == 0 && info.packet) {
                // PushPacket takes the packet over only when it succeeds. In the other cases it
                // still belongs to the reader, which frees it.
                vcPacketQueue* q = info.audio ? &p->soundQueue : &p->videoQueue;
                // A sound packet of a video without soundtrack has no consumer.
                if ((info.audio && p->noSoundtrack) || PushPacket(q, info.packet, info.size, info.timestamp) != 0)
                    DecoderFreePacket(&p->decoder, info.packet);
            }
            continue;
        }
        // With nothing to read, the consumers are woken so that they look at their stop and end
        // conditions again. The end is set under the queue's mutex, so PopPacket cannot miss it
        // between its test and its wait.
        for (vcPacketQueue* q : {&p->videoQueue, &p->soundQueue}) {
            if (q == &p->soundQueue && p->noSoundtrack) continue;
            LockMutex(q->mutex);
            if (eof) q->end.store(1, std::memory_order_release);
            if (q->signal) SetSignalFlag(q->signal);
            UnlockMutex(q->mutex);
        }
        // Given after a round in which nothing was read, so whoever sees it knows the reader saw
        // the pause.
        if (paused) p->readerPauseAck.store(1, std::memory_order_release);
        VideoSleepMs(10);
    }
    WaitThreadRelease(thread);
    ReportThreadResult(thread, 0);
    return nullptr;
}

// ---- Frame decoder ----

// The frame step: the decoder eases it towards 1, the refresh thread
// raises it when pictures come late. Under frameQueueMutex.
double FrameStep(vcVideoPlayer* p) {
    LockMutex(p->frameQueueMutex);
    const double step = p->frameStep;
    UnlockMutex(p->frameQueueMutex);
    return step;
}

// After a seek: the queued frames go, the timing starts anew.
void TakeSeekMarker(vcVideoPlayer* p, vcThread* thread) {
    DecoderFlushVideo(&p->decoder);
    LockMutex(p->frameQueueMutex);
    // A due time of 0 makes the frames still queued due at once, so the refresh thread clears them
    // quickly and the wait below stays short.
    p->slots[0].due = p->slots[1].due = 0.0;
    UnlockMutex(p->frameQueueMutex);
    while (p->framesQueued.load(std::memory_order_acquire) > 0 && !IsThreadStopRequested(thread)) VideoSleepMs(1);
    p->streamPosition.store(-1);
    p->lastDelay = 0.0;
    // Far enough back that the first difference is out of range: a timestamp of 5.0 gives 10005,
    // which QueueDecodedFrame replaces with lastDelay, here 0. The first picture after a seek is
    // thus due immediately.
    p->lastTimestamp = -10000.0;
    p->skipAccumulator = 0.0;
    LockMutex(p->frameQueueMutex);
    p->frameStep = 1.0;
    UnlockMutex(p->frameQueueMutex);
    // A seek goes from requested to marker here, to queued when the first new picture enters the
    // queue, and to idle when the refresh thread takes that picture up.
    p->seekState.store(SEEKSTATE_MARKER, std::memory_order_release);
    LockMutex(p->frameMutex);
    p->frameTimer = VideoNow();
    UnlockMutex(p->frameMutex);
}

// With a soundtrack the delay bends towards the sound's clock.
double SyncDelay(vcVideoPlayer* p, double delay) {
    if (p->noSoundtrack) return delay;
    const double videoClock = p->paused.load() ? p->pausedVideoClock.load() : p->videoClockOffset.load() + VideoNow();
    const double diff = videoClock - GetMasterClock(p);
    // Clocks ten seconds or more apart are not treated as drift, and the delay stays as it is.
    if (std::fabs(diff) >= 10.0) return delay;
    // With a delay of 0.04 s, a video 0.1 s behind the sound gets 0, one 0.1 s ahead gets 0.08,
    // and one only 0.02 s off keeps 0.04. The floor of 0.01 stops very short delays from reacting
    // to tiny differences.
    const double threshold = delay > 0.01 ? delay : 0.01;
    if (diff <= -threshold) return 0.0;
    if (diff >= threshold) return 2 * delay;
    return delay;
}

// False when the thread is to stop (the mutexes released).
bool QueueDecodedFrame(vcVideoPlayer* p, vcThread* thread, const vcVideoFrameInfo& fi, double timestamp) {
    // Room in the queue comes first, without the frame mutex: a geometry
    // change takes that mutex and would otherwise wait for the refresh
    // thread's next due time. Only this thread adds frames, so the room
    // is still there once the frame mutex is held.
    LockMutex(p->frameQueueMutex);
    // A full queue with no picture being shown means the decoder is ahead, so fewer pictures need
    // dropping. A step of 1.05 falls to 0.9975, and the lower bound is 0.95.
    if (p->framesQueued.load() > 1 && !p->displaying.load()) p->frameStep = std::max(p->frameStep * 0.95, 0.95);
    while (p->framesQueued.load() > 1) {
        if (IsThreadStopRequested(thread)) {
            UnlockMutex(p->frameQueueMutex);
            return false;
        }
        WaitSignalFlag(p->frameQueueSignal, p->frameQueueMutex, 0);
    }
    UnlockMutex(p->frameQueueMutex);
    LockMutex(p->frameMutex);
    // Zero stands for a picture without a timestamp, which gets the time predicted from the one
    // before.
    if (timestamp == 0.0)
        timestamp = p->predictedTimestamp.load(std::memory_order_relaxed);
    // A repeat count adds half a period each: at 0.04 s per frame and a count of 1, the next
    // picture is expected 0.06 s later.
    p->predictedTimestamp.store(timestamp + p->framePeriod + fi.repeatCount * p->framePeriod * 0.5,
                                std::memory_order_relaxed);
    // The snapshot is taken before the slot may trade buffers with the
    // decoder. The request publishes the snapshot buffer.
    uint32_t expected = 1;
    // The exchange consumes the request, so one request yields one snapshot. The paused flag is
    // stored with release order after the pixels and sizes, so a thread that sees the pause also
    // sees a complete snapshot.
    if (p->snapshotRequest.compare_exchange_strong(expected, 0, std::memory_order_acquire) && p->snapshot) {
        CopyCurrentFrame(p, p->snapshot, &p->snapshotRowLength);
        p->snapshotWidth = p->sourceWidth;
        p->snapshotHeight = p->sourceHeight;
        p->paused.store(1, std::memory_order_release);
    }
    vcVideoFrameSlot* slot = &p->slots[p->writeIndex];
    if (slot->pixels) ConvertFrameIntoSlot(slot, p, 1);
    slot->timestamp = timestamp;
    slot->position = fi.position;
    // Steps backwards, repeated times and jumps of ten seconds or more would upset the schedule,
    // so the last good delay is used instead.
    double delay = timestamp - p->lastTimestamp;
    if (delay <= 0.0 || delay >= 10.0)
        delay = p->lastDelay;
    else
        p->lastDelay = delay;
    p->lastTimestamp = timestamp;
    delay = SyncDelay(p, delay);
    // Due times build on each other and not on the current time: timestamps 1.00 and 1.04 put the
    // second picture 0.04 s after the first one's due time, however long decoding took.
    p->frameTimer += delay;
    // Due time, index and count change together, so the refresh thread never counts a frame whose
    // due time is not set, and a flush cannot fall between them.
    LockMutex(p->frameQueueMutex);
    slot->due = p->frameTimer;
    p->writeIndex = (p->writeIndex + 1) % 2;
    p->framesQueued.fetch_add(1);
    UnlockMutex(p->frameQueueMutex);
    uint32_t marker = SEEKSTATE_MARKER;
    // Moves on only from the marker state. If a newer seek has already stored its request, that
    // state must stay.
    p->seekState.compare_exchange_strong(marker, SEEKSTATE_QUEUED);
    UnlockMutex(p->frameMutex);
    return true;
}

void* DecoderMain(void* argument) {
    vcThread* thread = GetThreadHandle(argument);
    auto* p = static_cast<vcVideoPlayer*>(GetThreadUserData(thread));
    // The thread makes the signals it waits on and frees them on its way out. Other threads may
    // therefore find them null and test for that under the matching mutex.
    p->videoQueue.signal = CreateSignal();
    p->frameQueueSignal = CreateSignal();
    if (!p->videoQueue.signal || !p->frameQueueSignal) {
        FreeSignal(p->videoQueue.signal);
        FreeSignal(p->frameQueueSignal);
        p->videoQueue.signal = p->frameQueueSignal = nullptr;
        ReportThreadResult(thread, 1);
        return nullptr;
    }
    ReportThreadReady(thread);
    for (;;) {
        while (p->paused.load(std::memory_order_acquire) && !IsThreadStopRequested(thread)) {
            // Repeated every round while paused. The refresh thread passes it on as its own
            // acknowledgement once no frames are left.
            p->decoderPauseAck.store(1, std::memory_order_release);
            VideoSleepMs(10);
        }
        p->resumeRequest.store(0, std::memory_order_release);
        if (IsThreadStopRequested(thread)) break;
        // The end of the file does not stop the decoder (endStops is false): it keeps waiting,
        // because a seek can still bring more packets.
        vcPacketNode* node = PopPacket(&p->videoQueue, thread, false, &p->decoderBusy);
        if (!node) break;
        void* packet = node->packet;
        FreeHostMem(node);
        // A null packet is the seek marker and not a picture.
        if (!packet) {
            TakeSeekMarker(p, thread);
            p->decoderBusy.store(0, std::memory_order_release);
            continue;
        }
        PrepareFramePlanes(p, p->rgbBuffer);
        vcVideoFrameInfo fi{};
        fi.planes = p->planes;
        fi.pitches = p->pitches;
        // -1.0 means that no time was given. The preferred timestamp wins over the plain one, and
        // if both are missing 0.0 is passed on, which asks for the predicted time.
        fi.timestamp = fi.preferredTimestamp = -1.0;
        bool keep = DecoderDecodeVideoFrame(&p->decoder, packet, &fi) == 0 && DecodedFrameFits(p);
        double timestamp = fi.preferredTimestamp;
        if (timestamp == -1.0) timestamp = fi.timestamp;
        if (timestamp == -1.0) timestamp = 0.0;
        if (keep) {
            // With a frame step s above 1 one picture in s is kept.
            const double step = FrameStep(p);
            p->skipAccumulator += 1.0;
            if (p->skipAccumulator < step)
                keep = false;
            else
                p->skipAccumulator -= std::max(step, 1.0);
        }
        const bool running = !keep || QueueDecodedFrame(p, thread, fi, timestamp);
        if (keep) sched_yield();
        // The packet is held until the picture has been converted into its slot. The busy word is
        // cleared only after the frame was counted, so the end test in RefreshMain sees no gap
        // between the two.
        DecoderFreePacket(&p->decoder, packet);
        p->decoderBusy.store(0, std::memory_order_release);
        if (!running) break;
    }
    WaitThreadRelease(thread);
    // Freed and nulled under the mutex the other threads hold when they ring the signal, so none
    // of them can ring a freed one.
    LockMutex(p->videoQueue.mutex);
    FreeSignal(p->videoQueue.signal);
    p->videoQueue.signal = nullptr;
    UnlockMutex(p->videoQueue.mutex);
    LockMutex(p->frameQueueMutex);
    FreeSignal(p->frameQueueSignal);
    p->frameQueueSignal = nullptr;
    UnlockMutex(p->frameQueueMutex);
    ReportThreadResult(thread, 0);
    return nullptr;
}

// ---- Refresh thread ----

void ReleaseReadSlot(vcVideoPlayer* p) {
    // Only the refresh thread moves readIndex. The drop in the count is what allows the decoder to
    // write into this slot again, so the caller must be finished with its pixels.
    p->readIndex = (p->readIndex + 1) % 2;
    LockMutex(p->frameQueueMutex);
    p->framesQueued.fetch_sub(1);
    if (p->frameQueueSignal) SetSignalFlag(p->frameQueueSignal);
    UnlockMutex(p->frameQueueMutex);
}

void FlushFrameQueue(vcVideoPlayer* p) {
    LockMutex(p->frameQueueMutex);
    // With the count at zero both indexes go back to slot 0, so reader and writer agree again. The
    // decoder is woken because there is room now.
    p->framesQueued.store(0);
    p->readIndex = p->writeIndex = 0;
    if (p->frameQueueSignal) SetSignalFlag(p->frameQueueSignal);
    UnlockMutex(p->frameQueueMutex);
    // Reported last: a waiting geometry change may free the slots as soon as it sees this flag.
    LockMutex(p->flushDoneMutex);
    SetSignalFlag(p->flushDoneSignal);
    UnlockMutex(p->flushDoneMutex);
}

void PresentReadSlot(vcVideoPlayer* p) {
    vcVideoFrameSlot* slot = &p->slots[p->readIndex];
    const double now = VideoNow();
    p->pausedVideoClock.store(slot->timestamp);
    p->displaying.store(1, std::memory_order_release);
    p->streamPosition.store(int32_t(slot->position));
    // The offset turns the current time into a video clock. A picture with timestamp 5.0 shown at
    // 100.0 stores -95, and half a second later the clock reads 5.5.
    p->videoClockOffset.store(slot->timestamp - now);
    uint32_t queued = SEEKSTATE_QUEUED;
    p->seekState.compare_exchange_strong(queued, SEEKSTATE_IDLE);
    // With a second frame queued its due time is known. Otherwise it is estimated as this
    // picture's due time plus the distance to the predicted next timestamp, such as 10.00 + (2.04
    // - 2.00) = 10.04.
    const double nextDue = p->framesQueued.load() < 2
                               ? slot->due + p->predictedTimestamp.load(std::memory_order_relaxed) - slot->timestamp
                               : p->slots[1 - p->readIndex].due;
    // If the next picture is already late, the step grows by 5 percent, so the decoder starts
    // dropping some.
    if (nextDue < now) {
        LockMutex(p->frameQueueMutex);
        p->frameStep *= 1.05;
        UnlockMutex(p->frameQueueMutex);
        // This picture is skipped when its successor is ready or more than half a second late. It
        // is shown all the same if nothing has been shown for a second, so a slow machine still
        // gets some movement.
        if ((p->framesQueued.load() == 2 || now - nextDue > 0.5) && now - p->lastShown < 1.0) {
            ReleaseReadSlot(p);
            p->displaying.store(0, std::memory_order_release);
            return;
        }
    }
    p->lastShown = now;
    // Keeps place, size and display steady while the picture is handed over.
    // SetVideoPlayerGeometry changes the geometry under the same mutex.
    LockMutex(p->drawMutex);
    if (p->display) PresentVideoFrame(p->display, slot, p, 1);
    UnlockMutex(p->drawMutex);
    // Must be noted before ReleaseReadSlot moves readIndex to the other slot.
    p->lastDisplayedSlot = p->readIndex;
    ReleaseReadSlot(p);
    p->displaying.store(0, std::memory_order_release);
}

// The end event follows the ended state (see the refresh loop): a handler
// that asks finds the video no longer playing. Under the video list lock,
// with the id the video has now.
void PostVideoEnd(void* player) {
    auto* p = static_cast<vcVideoPlayer*>(player);
    if (GetAudioEngineState()->videoEndWanted.load(std::memory_order_acquire))
        PostSystemEvent(SYSEVENT_VIDEOEND, p->owner, 0, 1, 0, 1);
}

// Wakes the sound thread where it waits (for room, for a packet).
void WakeSoundThread(vcVideoPlayer* p) {
    if (p->noSoundtrack || !p->soundQueue.mutex) return;
    LockMutex(p->soundQueue.mutex);
    if (p->soundQueue.signal) SetSignalFlag(p->soundQueue.signal);
    UnlockMutex(p->soundQueue.mutex);
}

void ReportEnd(vcVideoPlayer* p) {
    // The clock counts seconds and the position milliseconds: 12.345 becomes 12345. It is stored
    // before the ended flag, whose release order makes it visible to threads that see the end.
    p->endPosition = uint32_t(int64_t(GetMasterClock(p) * 1000.0));
    p->ended.store(1, std::memory_order_release);
    // Only marks the change of state as due; RefreshMain carries it out and repeats the attempt
    // until it succeeds.
    p->endStatePending = 1;
    // Its channel stops now.
    WakeSoundThread(p);
}

// The whole soundtrack has reached the output and been heard (a video
// without one has nothing to wait for).
bool SoundtrackHeard(const vcVideoPlayer* p) {
    if (p->noSoundtrack) return true;
    // Comparing numbers keeps an older end from counting. If the sound ended once, was sought back
    // and ended again, the end serial is 2, and a heard serial of 1 is not enough.
    return p->soundAtEnd.load(std::memory_order_acquire) &&
           p->soundHeardSerial.load(std::memory_order_acquire) == p->soundEndSerial.load(std::memory_order_acquire);
}

void* RefreshMain(void* argument) {
    vcThread* thread = GetThreadHandle(argument);
    auto* p = static_cast<vcVideoPlayer*>(GetThreadUserData(thread));
    p->refreshSignal = CreateSignal();
    if (!p->refreshSignal) {
        ReportThreadResult(thread, 1);
        return nullptr;
    }
    p->refreshSignalReady.store(1, std::memory_order_release);
    p->lastShown = VideoNow();
    GetSysTime(&p->lastShownTime);
    ReportThreadReady(thread);
    for (;;) {
        int32_t waitMs;
        if (p->framesQueued.load(std::memory_order_acquire) > 0) {
            const double now = VideoNow();
            const double due = p->slots[p->readIndex].due;
            if (now >= due) {
                PresentReadSlot(p);
                // This path skips the timed wait, which otherwise notices a stop, so it has to ask
                // for itself.
                if (IsThreadStopRequested(thread)) break;
                continue;
            }
            // At least 1 ms: 0.0004 s would round down to 0 and make the loop spin.
            waitMs = std::max<int32_t>(int32_t((due - now) * 1000.0), 1);
        } else {
            // In this order: a picture on its way is in the queue, with
            // the decoder (busy), or queued as a frame.
            if (p->endOfFile.load(std::memory_order_acquire) && !p->ended.load() && QueueEmpty(&p->videoQueue) &&
                !p->decoderBusy.load(std::memory_order_acquire) && p->framesQueued.load() == 0 &&
                QueueEmpty(&p->soundQueue) && SoundtrackHeard(p))
                ReportEnd(p);
            // Tried again every round while the list lock is busy or the
            // video is paused; a stop ends the round's wait.
            if (p->endStatePending && TryEndVideoByPlayer(p->handle, PostVideoEnd, p)) p->endStatePending = 0;
            // Reached only with no frames queued, so the acknowledgement also says that the
            // pictures decoded before the pause have left the queue.
            if (p->decoderPauseAck.load(std::memory_order_acquire))
                p->refreshPauseAck.store(1, std::memory_order_release);
            waitMs = 1;
        }
        const int r = TimedSignalWait(waitMs, p->refreshSignal, p->refreshMutex, thread);
        if (p->refreshWaits.load() < 10) p->refreshWaits.fetch_add(1);
        // 1 means stop and 2 means that someone rang the signal, which here is a request to flush.
        // A plain timeout just starts the next round.
        if (r == 1) break;
        if (r == 2) FlushFrameQueue(p);
    }
    WaitThreadRelease(thread);
    LockMutex(p->refreshMutex);
    FreeSignal(p->refreshSignal);
    p->refreshSignal = nullptr;
    p->refreshSignalReady.store(0);
    UnlockMutex(p->refreshMutex);
    ReportThreadResult(thread, 0);
    return nullptr;
}

// ---- Sound thread ----

void* SoundMain(void* argument) {
    vcThread* thread = GetThreadHandle(argument);
    auto* p = static_cast<vcVideoPlayer*>(GetThreadUserData(thread));
    p->soundQueue.signal = CreateSignal();
    // The ring is tried only if the signal exists, so one test below covers both failures.
    vcVideoSoundRing* ring = p->soundQueue.signal ? CreateVideoSoundRing(&p->sound, thread) : nullptr;
    if (!ring) {
        FreeSignal(p->soundQueue.signal);
        p->soundQueue.signal = nullptr;
        ReportThreadResult(thread, 1);
        return nullptr;
    }
    ReportThreadReady(thread);
    for (;;) {
        p->soundWakeUps.fetch_add(1, std::memory_order_relaxed);
        const int32_t rc = FeedVideoSound(thread, ring, &p->sound);
        // soundStopped makes sure the channel is halted once for an end and not again on each
        // wake-up.
        if (p->ended.load(std::memory_order_acquire) && !p->soundStopped.load()) {
            HaltVideoSoundChannel(&p->sound);
            p->soundStopped.store(1);
        }
        if (rc != 0) break;
        // Until the output has made room (or a stop, or the end to halt
        // at): the output's take and the refresh thread's end ring here.
        LockMutex(p->soundQueue.mutex);
        // The conditions are tested under the mutex that WakeSoundThread takes, so a wake-up
        // cannot slip in before the wait. New packets ring the same signal, hence the loop.
        while (!IsThreadStopRequested(thread) && !VideoSoundWanted(ring) &&
               !(p->ended.load(std::memory_order_acquire) && !p->soundStopped.load()))
            WaitSignalFlag(p->soundQueue.signal, p->soundQueue.mutex, 0);
        UnlockMutex(p->soundQueue.mutex);
    }
    // A soundtrack that cannot go on keeps the pictures from waiting for it.
    if (!IsThreadStopRequested(thread)) {
        // Marks the soundtrack as ended and heard. Otherwise SoundtrackHeard would stay false and
        // the video could not report its end.
        p->soundAtEnd.store(1, std::memory_order_release);
        p->soundHeardSerial.store(p->soundEndSerial.load());
    }
    WaitThreadRelease(thread);
    // A packet may be left half decoded when the thread stops, and this thread still owns it.
    if (p->soundPacket) DecoderFreePacket(&p->decoder, p->soundPacket);
    p->soundPacket = nullptr;
    LockMutex(p->soundQueue.mutex);
    FreeSignal(p->soundQueue.signal);
    p->soundQueue.signal = nullptr;
    UnlockMutex(p->soundQueue.mutex);
    FreeVideoSoundRing(ring);
    ReportThreadResult(thread, 0);
    return nullptr;
}

void FillSilence(vcVideoPlayer* p, uint32_t remaining) {
    // Limited to the buffer size; the loop in FillVideoSoundBuffer asks again for the rest.
    // Silence is flagged so that GetMasterClock does not count it as sound still to come.
    const uint32_t n = remaining > VIDEO_SOUNDBUFFER_SIZE ? VIDEO_SOUNDBUFFER_SIZE : remaining;
    std::memset(p->soundBuffer, 0, n);
    p->soundIsSilence.store(1);
    p->soundReadOffset.store(0);
    p->soundFill.store(n);
}

}  // namespace

// ---- Shared parts ----

vcErrorCode InitPacketQueue(vcPacketQueue* q) {
    // An existing mutex is kept, so a queue can be set up again. Nodes are forgotten, not freed,
    // so the queue has to be empty by then. The signal is left to the consuming thread.
    if (!q->mutex && !(q->mutex = CreateMutex())) return ERR_SEMAPHORE;
    q->head = q->tail = nullptr;
    q->bytes = 0;
    q->end.store(0);
    return 0;
}

vcErrorCode PushPacket(vcPacketQueue* q, void* packet, uint32_t size, double timestamp) {
    auto* node = static_cast<vcPacketNode*>(AllocHostMem(sizeof(vcPacketNode), 1));
    // On failure nothing was queued and the packet still belongs to the caller.
    if (!node) return ERR_MEM;
    node->packet = packet;
    node->size = size;
    node->timestamp = timestamp;
    LockMutex(q->mutex);
    if (q->tail)
        q->tail->next = node;
    else
        q->head = node;
    q->tail = node;
    q->bytes += size;
    if (q->signal) SetSignalFlag(q->signal);
    UnlockMutex(q->mutex);
    return 0;
}

void FlushPacketQueue(vcVideoPlayer* p, vcPacketQueue* q) {
    if (!q->mutex) return;
    LockMutex(q->mutex);
    vcPacketNode* node = q->head;
    // The list is detached under the lock and freed outside it, so the consumer is not held up by
    // the decoder calls.
    q->head = q->tail = nullptr;
    q->bytes = 0;
    q->end.store(0);
    UnlockMutex(q->mutex);
    while (node) {
        vcPacketNode* next = node->next;
        // Seek markers have no packet to free.
        if (node->packet) DecoderFreePacket(&p->decoder, node->packet);
        FreeHostMem(node);
        node = next;
    }
}

double GetMasterClock(vcVideoPlayer* p) {
    if (!p->noSoundtrack) {
        // soundClock stands for the end of the decoded buffer, so the part not yet read is taken
        // off. With 17640 bytes left at 176400 bytes per second, a clock of 5.0 reads 4.9.
        const uint32_t pending = p->soundIsSilence.load() ? 0 : p->soundFill.load() - p->soundReadOffset.load();
        return p->soundClock.load() - pending / BytesPerSecond(p);
    }
    if (p->paused.load()) return p->pausedVideoClock.load();
    return p->videoClockOffset.load() + VideoNow();
}

// Each round does one step: hand out buffered bytes, else make silence while paused, else decode
// the current packet, else fetch the next. It returns 0 only when the whole length is filled, and
// -1 on a stop.
int32_t FillVideoSoundBuffer(void* player, uint8_t* destination, uint32_t length, vcThread* thread) {
    auto* p = static_cast<vcVideoPlayer*>(player);
    uint32_t done = 0;
    while (done < length) {
        if (IsThreadStopRequested(thread)) return -1;
        const uint32_t offset = p->soundReadOffset.load(), fill = p->soundFill.load();
        if (offset < fill) {
            // Silence past the end is no part of the soundtrack.
            if (p->soundIsSilence.load() && p->soundAtEnd.load() && p->sound.soundBytes > done)
                p->sound.soundBytes = done;
            const uint32_t n = std::min(fill - offset, length - done);
            std::memcpy(destination + done, p->soundBuffer + offset, n);
            done += n;
            p->soundReadOffset.store(offset + n);
            uint32_t marker = SEEKSTATE_MARKER;
            // The first bytes handed out after the marker finish the sound's part of the seek,
            // which SeekVideoPlayer may be waiting for.
            p->soundSeekState.compare_exchange_strong(marker, SEEKSTATE_IDLE);
            continue;
        }
        if (p->paused.load(std::memory_order_acquire)) {
            FillSilence(p, length - done);
            continue;
        }
        if (p->soundPacket) {
            vcVideoAudioInfo audio{p->soundBuffer, VIDEO_SOUNDBUFFER_SIZE, 0, 0};
            const int32_t rc = DecoderDecodeAudioFrame(&p->decoder, p->soundPacket, &audio);
            // A failed or empty decode drops the packet.
            if (audio.consumed || rc != 0 || audio.produced == 0) {
                DecoderFreePacket(&p->decoder, p->soundPacket);
                p->soundPacket = nullptr;
            }
            // Cut to an even count, since a sample takes two bytes, and to what the buffer can
            // hold.
            const uint32_t n = rc == 0 ? std::min(audio.produced, VIDEO_SOUNDBUFFER_SIZE) & ~1u : 0;
            if (n) {
                p->soundIsSilence.store(0);
                p->soundAtEnd.store(0, std::memory_order_release);
                p->soundReadOffset.store(0);
                p->soundFill.store(n);
                // The clock moves ahead by the time the new bytes last, which also carries it
                // across packets without a timestamp.
                p->soundClock.store(p->soundClock.load() + n / BytesPerSecond(p));
            }
            continue;
        }
        vcPacketNode* node = PopPacket(&p->soundQueue, thread, true);
        if (!node) {
            if (IsThreadStopRequested(thread)) return -1;
            // The soundtrack is over: a new end, numbered for the output.
            if (!p->soundAtEnd.load()) {
                // Each end gets a new number, stored before soundAtEnd. A thread that sees the
                // flag then compares against the right serial.
                p->sound.endSerial = p->soundEndSerial.load() + 1;
                p->soundEndSerial.store(p->sound.endSerial, std::memory_order_release);
                p->soundAtEnd.store(1, std::memory_order_release);
            }
            FillSilence(p, length - done);
            continue;
        }
        void* packet = node->packet;
        const double timestamp = node->timestamp;
        FreeHostMem(node);
        if (!packet) {
            // Discards decoder state from before the seek, so that the next packet starts fresh.
            DecoderFlushAudio(&p->decoder);
            p->soundSeekState.store(SEEKSTATE_MARKER);
            p->soundAtEnd.store(0, std::memory_order_release);
            continue;
        }
        // A packet without a timestamp (-1.0) leaves the clock running on from the bytes decoded
        // so far.
        if (timestamp != -1.0) p->soundClock.store(timestamp);
        p->soundPacket = packet;
    }
    return 0;
}

void VideoSoundRoomMade(void* player) { WakeSoundThread(static_cast<vcVideoPlayer*>(player)); }

// The output hands back the serial of the end it has played, and the refresh thread compares it in
// SoundtrackHeard.
void VideoSoundHeard(void* player, uint32_t endSerial) {
    static_cast<vcVideoPlayer*>(player)->soundHeardSerial.store(endSerial, std::memory_order_release);
}

vcErrorCode StartVideoThreads(vcVideoPlayer* p) {
    // The threads that take packets are created before the one that reads them. If a later thread
    // fails, those already started keep running and stay recorded in the player, so the caller has
    // to shut them down.
    p->decoderThread = CreateThread("Vellacort video server", DecoderMain, p, 0, 0, 0);
    if (!p->decoderThread) return ERR_THREAD;
    if (!p->noSoundtrack) {
        p->soundThread = CreateThread("Vellacort audio server", SoundMain, p, 0, 0, 100);
        if (!p->soundThread) return ERR_THREAD;
    }
    p->readerThread = CreateThread("Vellacort video decoder", ReaderMain, p, 0, 0, 0);
    if (!p->readerThread) return ERR_THREAD;
    p->refreshThread = CreateThread("Vellacort video refresh", RefreshMain, p, 0, 0, 0);
    if (!p->refreshThread) return ERR_THREAD;
    return 0;
}
