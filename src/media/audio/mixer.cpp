// The mixer thread of the built-in sound output: one pass over the channel
// table feeds every playing channel's PCM; when no channel took data it
// rests in one poll on its bell and on the PCMs that wait for room, or
// until the clock lets a paced channel write half its buffer again. Loop
// timers report sample loops when they are heard.
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/system_events.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_output.h"
#include "media/audio/audio_sample.h"
#include "media/audio/mixer.h"
#include "media/audio/module_player.h"
#include "media/audio/sound_stream.h"
#include "media/audio/stream_channels.h"
#include "media/audio/video_sound.h"
#include "platform/audio_signal.h"
#include "platform/pcm_pace.h"

struct vcLoopTimer {
    vcLoopTimer* next;
    timer_t timer;
    uint32_t index;
    uint64_t keepUntil;  // monotonic ms: a second past the expiry
};

namespace {

constexpr int32_t kMixerPriority = 25;
// Rest between passes when a playing channel can be waited for by no
// descriptor (a PCM without poll descriptors), the least a draining PCM
// naps, and the longest rest otherwise: loop timers are reaped at that
// pace.
constexpr int64_t kPlayingRestNs = 500000;
constexpr int64_t kLongestRestNs = 1000000000;
// PCM descriptors one rest waits on; with more the rest is the short one.
constexpr int kMaxPcmPollFds = 32;
constexpr uint32_t kModuleRingFrames = MODULE_OUTPUT_RATE;  // one second rendered ahead
constexpr uint32_t kModuleFrameBytes = 4;

vcMixerState driverState;

const vcPcmDriver& Driver() { return *GetAlsaPcmDriver(); }

vcAudioEngineState& Engine() { return *GetAudioEngineState(); }

void PostChannelEvent(uint32_t kind, const vcAudioChannel* c) {
    PostSystemEvent(kind, c->owner, c->passTime, c->playCount.load(std::memory_order_relaxed), c->lastPassTime, 1);
}

void MarkFinished(vcAudioChannel* c, uint32_t previous) {
    c->previousState.store(previous, std::memory_order_relaxed);
    c->state.store(CHANNEL_FINISHED, std::memory_order_release);
}

void TakeStart(vcAudioChannel* c) {
    c->startTime.store(PackTime(AudioNow()), std::memory_order_release);
    c->startPending.store(0, std::memory_order_relaxed);
}

// A channel that has written everything has been heard once its PCM has
// drained and the clock has reached the last frame written: a device that
// takes data faster than real time drains at once, long before.
bool Heard(vcAudioChannel* c) { return PaceLeftNs(&c->pace, AudioNow()) == 0 && IsPcmDrained(c); }

// Paced writes wait until at least this much is due (or all that is left).
uint64_t PaceChunk(const vcAudioChannel* c) { return PcmWakeFrames(c->pcmBufferSize); }

// Writes what the channel's pace lets through of `frames` frames at the
// channel's volume: WritePcmFrames's result, 0 while the pace holds it back.
// A write that goes on from one the same pass made (past the end of a ring,
// a sample or a half) takes whatever room is left.
long WritePaced(vcAudioChannel* c, const uint8_t* data, uint32_t frames, uint32_t format, uint32_t flags,
                uint8_t* work, bool goingOn = false) {
    const uint64_t room = PaceRoom(&c->pace, AudioNow(), c->pcmBufferSize);
    if (room < frames) {
        if (room == 0 || (room < PaceChunk(c) && !goingOn)) return 0;
        frames = uint32_t(room);
    }
    const long n =
        Driver().write(c->pcm, data, frames, c->volume.load(std::memory_order_relaxed), format, flags, work);
    if (n > 0) PaceWritten(&c->pace, uint64_t(n));
    return n;
}

// One write; false when the PCM took nothing.
bool Written(vcAudioChannel* c, long n) {
    if (n > 0) return true;
    if (n != -EAGAIN && n < 0) RecoverPcm(c, n);
    return false;
}

bool MixSample(vcAudioChannel* c, uint32_t index, uint8_t* work) {
    vcAudioEngineState& e = Engine();
    if (c->finished.load(std::memory_order_relaxed)) {
        if (!Heard(c)) return false;
        if (e.sampleEndWanted.load(std::memory_order_relaxed)) PostChannelEvent(SYSEVENT_SAMPLEEND, c);
        MarkFinished(c, CHANNEL_SAMPLE);
        return false;
    }
    const vcAudioSample* s = c->sample;
    bool work_done = false;
    // At most one wrap a pass: a device that takes everything at once (the
    // null device) must not keep the mixer on one endless sample.
    for (int wraps = 0; wraps < 2; ++wraps) {
        if (c->position < s->frames) {
            long n = WritePaced(c, s->data + size_t(c->position) * s->pcm.bytesPerFrame, s->frames - c->position,
                                s->format, s->pcm.flags, work, wraps > 0);
            if (Written(c, n)) {
                c->position += static_cast<uint32_t>(n);
                work_done = true;
            }
        }
        if (c->startPending.load(std::memory_order_relaxed)) {
            TakeStart(c);
            if (e.sampleLoopWanted.load(std::memory_order_relaxed)) PostChannelEvent(SYSEVENT_SAMPLELOOP, c);
        }
        if (c->position < s->frames) break;
        if (c->playCount.load(std::memory_order_relaxed) == c->playsWanted) {
            c->drainStart = AudioNow();
            c->finished.store(1, std::memory_order_release);
            break;
        }
        c->position = 0;
        c->playCount.fetch_add(1, std::memory_order_relaxed);
        if (e.sampleLoopWanted.load(std::memory_order_relaxed)) ArmLoopTimer(c, index);
    }
    return work_done;
}

// The song's own player follows what has been heard: from the PCM's trigger
// stamp, else from the channel's start, never beyond what was written.
void CreditModule(vcAudioChannel* c) {
    vcTimeVal base = UnpackTime(c->startTime.load(std::memory_order_relaxed));
    Driver().startTime(c->pcm, &base);
    uint64_t heard = MicrosecondsBetween(base, AudioNow()) * MODULE_OUTPUT_RATE / 1000000u;
    if (heard > c->moduleWritten) heard = c->moduleWritten;
    while (heard > c->moduleClock) {
        uint64_t step = heard - c->moduleClock;
        if (step > kModuleRingFrames) step = kModuleRingFrames;
        RenderModuleFrames(c->module, nullptr, static_cast<uint32_t>(step));
        c->moduleClock += step;
    }
}

// A jump set on the song's own player moves it and the player that renders
// what is heard at once: taken whole here and nowhere else while the
// channel plays, so no render of the song can take it alone.
void ForwardModuleJump(vcAudioChannel* c) {
    const uint32_t jump = TakeModuleJump(c->module);
    if (!jump) return;
    ApplyModuleJump(c->module, jump);
    ApplyModuleJump(c->renderCopy, jump);
}

bool MixModule(vcAudioChannel* c, uint8_t* work) {
    bool work_done = false;
    ForwardModuleJump(c);
    for (int wraps = 0; wraps < 2; ++wraps) {
        uint8_t* at = c->renderBuffer + size_t(c->position) * kModuleFrameBytes;
        long n = WritePaced(c, at, kModuleRingFrames - c->position, SAMPLEFMT_STEREO16,
                            PCMFLAG_BIGENDIAN | PCMFLAG_SIGNED, work, wraps > 0);
        if (!Written(c, n)) break;
        work_done = true;
        if (c->startPending.load(std::memory_order_relaxed)) TakeStart(c);
        RenderModuleFrames(c->renderCopy, at, static_cast<uint32_t>(n));
        c->position += static_cast<uint32_t>(n);
        c->moduleWritten += static_cast<uint64_t>(n);
        CreditModule(c);
        if (c->position < kModuleRingFrames) break;
        c->position = 0;
    }
    return work_done;
}

bool MixStream(vcAudioChannel* c, uint8_t* work) {
    vcAudioEngineState& e = Engine();
    vcSoundStream* st = c->stream;
    if (c->finished.load(std::memory_order_relaxed)) {
        if (!Heard(c)) return false;
        if (e.musicEndWanted.load(std::memory_order_relaxed)) PostSystemEvent(SYSEVENT_MUSICEND, c->owner, 0, 0, 0, 1);
        MarkFinished(c, CHANNEL_STREAM);
        return false;
    }
    bool work_done = false;
    // At most one switch of halves a pass: the new half goes on from the old.
    for (int halves = 0; halves < 2; ++halves) {
        if (c->position < c->currentFrames) {
            long n = WritePaced(c, c->currentHalf + size_t(c->position) * st->bytesPerFrame,
                                c->currentFrames - c->position, static_cast<uint32_t>(st->format), st->flags, work,
                                halves > 0);
            if (Written(c, n)) {
                c->position += static_cast<uint32_t>(n);
                work_done = true;
            }
        }
        if (c->startPending.load(std::memory_order_relaxed)) {
            st->startTime.store(PackTime(AudioNow()), std::memory_order_release);
            c->startPending.store(0, std::memory_order_relaxed);
        }
        if (c->position < c->currentFrames) return work_done;
        // The other half is played only once the decoder has filled it (the
        // filled mark is read first: it publishes the end state too).
        bool filled = c->halfFilled.load(std::memory_order_acquire);
        uint32_t end = c->endState.load(std::memory_order_acquire);
        if (!filled && end != STREAMEND_LASTPLAYING) return work_done;
        uint8_t* second = c->streamBuffer + size_t(c->halfSize) * st->bytesPerFrame;
        c->currentHalf = c->currentHalf == c->streamBuffer ? second : c->streamBuffer;
        c->currentFrames = c->nextHalfFrames;
        c->position = 0;
        if (end == STREAMEND_LASTPLAYING) {
            c->drainStart = AudioNow();
            c->finished.store(1, std::memory_order_release);
            return work_done;
        }
        if (end == STREAMEND_LASTFILLED) {
            c->endState.store(STREAMEND_LASTPLAYING, std::memory_order_release);
        } else {
            c->halfFilled.store(0, std::memory_order_relaxed);
            while (!SignalStreamDecoder(c)) sched_yield();
        }
    }
    return work_done;
}

bool MixVideo(vcAudioChannel* c, uint8_t* work) {
    vcVideoSoundRing* ring = c->video ? c->video->ring : nullptr;
    if (!ring) return false;
    uint32_t bpf = c->video->bytesPerFrame;
    // The whole soundtrack is written: once it has been heard the player
    // may end. Nothing past its end is written.
    if (ring->atEnd.load(std::memory_order_acquire)) {
        if (!ring->heardTold.load(std::memory_order_acquire) && Heard(c)) TellVideoSoundHeard(ring);
        return false;
    }
    // An empty queue is no work: the mixer rests until the video thread
    // delivers (it rings the bell).
    if (!bpf || ring->fill.load(std::memory_order_acquire) < bpf) return false;
    LockMutex(&ring->lock);
    const uint32_t ready = VideoSoundReady(ring, bpf);
    long n = ready ? WritePaced(c, ring->data, ready / bpf, bpf == 4 ? SAMPLEFMT_STEREO16 : SAMPLEFMT_MONO16,
                                PCMFLAG_BIGENDIAN | PCMFLAG_SIGNED, work)
                   : 0;
    bool work_done = Written(c, n);
    if (work_done) {
        TakeVideoSound(ring, static_cast<uint32_t>(n) * bpf);
        if (ring->atEnd.load(std::memory_order_relaxed)) c->drainStart = AudioNow();
    }
    UnlockMutex(&ring->lock);
    if (work_done) TellVideoSoundRoom(ring);
    return work_done;
}

bool MixChannel(vcAudioChannel* c, uint32_t index, uint8_t* work) {
    uint32_t state = c->state.load(std::memory_order_acquire);
    if (state < CHANNEL_SAMPLE || state > CHANNEL_VIDEO || !c->pcm || ResumePending(c)) return false;
    switch (state) {
    case CHANNEL_SAMPLE: return MixSample(c, index, work);
    case CHANNEL_MODULE: return MixModule(c, work);
    case CHANNEL_STREAM: return MixStream(c, work);
    default: return MixVideo(c, work);
    }
}

void DeleteLoopTimerNode(vcLoopTimer* node) {
    timer_delete(node->timer);
    FreeHostMem(node);
}

int64_t MonotonicNs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

uint64_t MonotonicMs() { return uint64_t(MonotonicNs() / 1000000); }

// Timers that have fired are deleted, a second later: deleting a timer
// whose signal is generated but not yet delivered would lose the signal.
void ReapLoopTimers() {
    uint64_t now = MonotonicMs();
    for (vcLoopTimer** link = &driverState.loopTimers; *link;) {
        vcLoopTimer* node = *link;
        struct itimerspec left = {};
        bool pending = timer_gettime(node->timer, &left) == 0 && (left.it_value.tv_sec || left.it_value.tv_nsec);
        if (pending || now < node->keepUntil) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        DeleteLoopTimerNode(node);
    }
}

vcTimeVal Later(vcTimeVal t, int64_t ns) {
    const uint64_t us = uint64_t(ns + 999) / 1000;
    const vcTimeVal step = {uint32_t(us / 1000000u), uint32_t(us % 1000000u)};
    AddTime(&t, &step);
    return t;
}

// What a playing channel that took nothing waits for.
enum class vcChannelWait { None, Pcm, Resume, Drain };

vcChannelWait WaitOf(const vcAudioChannel* c) {
    const uint32_t state = c->state.load(std::memory_order_acquire);
    if (state < CHANNEL_SAMPLE || state > CHANNEL_VIDEO || !c->pcm) return vcChannelWait::None;
    // Resumes are retried once a second, by the clock.
    if (c->resumeTries) return vcChannelWait::Resume;
    // A PCM that drains is ready for writing all along: its end is looked
    // for when it should have come.
    if (c->finished.load(std::memory_order_relaxed)) return vcChannelWait::Drain;
    switch (state) {
    case CHANNEL_STREAM:
        // Frames left in the half wait for room; otherwise the decoder rings
        // when the next half is filled.
        return c->position < c->currentFrames ? vcChannelWait::Pcm : vcChannelWait::None;
    case CHANNEL_VIDEO: {
        // An empty ring waits for the bell, which the video's sound thread
        // rings when it appends; past the soundtrack's end the PCM drains.
        const vcVideoSoundRing* ring = c->video ? c->video->ring : nullptr;
        const uint32_t bpf = c->video ? c->video->bytesPerFrame : 0;
        if (!ring || !bpf) return vcChannelWait::None;
        if (ring->atEnd.load(std::memory_order_acquire))
            return ring->heardTold.load(std::memory_order_acquire) ? vcChannelWait::None : vcChannelWait::Drain;
        return ring->fill.load(std::memory_order_acquire) >= bpf ? vcChannelWait::Pcm : vcChannelWait::None;
    }
    default: return vcChannelWait::Pcm;  // samples and modules wait for room
    }
}

// The descriptors of one rest: the bell first, then those of the PCMs that
// wait for room.
struct vcMixerRest {
    pollfd fds[1 + kMaxPcmPollFds];
    int count = 0;
    struct Pcm {
        uint32_t index;
        _snd_pcm* pcm;
        int first, count;
    } pcms[kMaxPcmPollFds];
    int pcmCount = 0;
    int64_t napNs = 0;    // the shortest real-time nap a channel no descriptor can wake asks for (0: none)
    int64_t timedNs = 0;  // the nearest time the clock lets a channel go on (0: none waits for it)
};

void AddTimedWait(vcMixerRest* rest, int64_t ns) {
    if (rest->timedNs == 0 || ns < rest->timedNs) rest->timedNs = ns;
}

void AddNap(vcMixerRest* rest, int64_t ns) {
    if (ns < kPlayingRestNs) ns = kPlayingRestNs;
    if (rest->napNs == 0 || ns < rest->napNs) rest->napNs = ns;
}

// Under the mixer lock, after the pass.
void AddChannelWait(vcMixerRest* rest, const vcAudioChannel* c, uint32_t index) {
    const vcChannelWait wait = WaitOf(c);
    if (wait == vcChannelWait::None) return;
    if (wait == vcChannelWait::Resume) {
        const uint64_t us = MicrosecondsBetween(AudioNow(), c->resumeAt);
        AddTimedWait(rest, us ? int64_t(us) * 1000 : 1);
        return;
    }
    if (wait == vcChannelWait::Drain) {
        // The clock first reaches the last frame written, then the PCM
        // may still hold some.
        if (const int64_t ns = PaceLeftNs(&c->pace, AudioNow())) {
            AddTimedWait(rest, ns);
            return;
        }
        if (const int64_t ns = PcmDrainNs(c)) {
            AddNap(rest, ns);
            return;
        }
        // A PCM that cannot tell counts as drained a second after the last
        // write, by the clock.
        if (!Driver().tellsRoom()) {
            const vcTimeVal due = Later(c->drainStart, 1000000000);
            const uint64_t us = MicrosecondsBetween(AudioNow(), due);
            AddTimedWait(rest, us ? int64_t(us) * 1000 : 1);
            return;
        }
        AddNap(rest, kPlayingRestNs);
        return;
    }
    // Held back by its pace: it waits for the clock, not for its PCM.
    if (wait == vcChannelWait::Pcm) {
        const int64_t ns = PaceWaitNs(&c->pace, AudioNow(), c->pcmBufferSize, PaceChunk(c));
        if (ns > 0) {
            AddTimedWait(rest, ns);
            return;
        }
    }
    const int wanted = Driver().pollCount(c->pcm);
    if (wanted <= 0 || rest->count + wanted > 1 + kMaxPcmPollFds) {
        AddNap(rest, kPlayingRestNs);
        return;
    }
    const int got = Driver().pollDescriptors(c->pcm, rest->fds + rest->count, static_cast<unsigned>(wanted));
    if (got <= 0) {
        AddNap(rest, kPlayingRestNs);
        return;
    }
    rest->pcms[rest->pcmCount++] = {index, c->pcm, rest->count, got};
    rest->count += got;
}

// Under the mixer lock, before the next pass: a PCM's plugin may have to
// take note of what woke it (a timer read, a state check), or its
// descriptor would stay ready. PCMs stopped meanwhile are skipped.
// True when a PCM (rather than the bell or the time) ended the rest.
bool TakePcmEvents(vcMixerRest* rest) {
    vcAudioEngineState& e = Engine();
    bool woken = false;
    for (int i = 0; i < rest->pcmCount; ++i) {
        const vcMixerRest::Pcm& p = rest->pcms[i];
        bool any = false;
        for (int f = p.first; f < p.first + p.count; ++f) any = any || rest->fds[f].revents != 0;
        if (!any || !e.channelTable || p.index >= uint32_t(e.channelCount) || e.channelTable[p.index].pcm != p.pcm)
            continue;
        Driver().pollEvents(p.pcm, rest->fds + p.first, static_cast<unsigned>(p.count));
        woken = true;
    }
    rest->pcmCount = 0;
    return woken;
}

struct timespec TimespecOf(int64_t ns) { return {time_t(ns / 1000000000), long(ns % 1000000000)}; }

// With a test's clock, looked at every `slice` of real time: a timed rest
// lasts until that clock passes `end` (null: untimed), any rest at most
// `nap` of real time.
void RestOnTestClock(vcMixerRest* rest, int count, int64_t slice, int64_t nap, const vcTimeVal* end) {
    const int64_t napEnd = MonotonicNs() + nap;
    for (int64_t left = nap; left > 0; left = napEnd - MonotonicNs()) {
        const struct timespec limit = TimespecOf(std::min(slice, left));
        if (ppoll(rest->fds, static_cast<nfds_t>(count), &limit, nullptr) != 0) return;
        const vcTimeVal now = AudioNow();
        if ((end && CmpTime(&now, end) >= 0) || driverState.quit.load(std::memory_order_acquire)) return;
    }
}

// Until the bell rings, a waited-for PCM is ready, or the rest is over: a
// nap of real time (a PCM drains by its own clock), or sooner the time the
// engine's clock lets a channel go on. `pcmsToo` false after a PCM woke a
// pass that then found nothing to do: a descriptor that stays ready must
// not keep the mixer spinning, so this rest is a short nap on the bell
// alone.
void Rest(vcMixerRest* rest, bool pcmsToo) {
    vcMixerState& d = driverState;
    if (!pcmsToo && rest->pcmCount) AddNap(rest, kPlayingRestNs);
    const int count = pcmsToo ? rest->count : 1;
    if (!pcmsToo) rest->pcmCount = 0;  // their results would be stale
    const int64_t nap = rest->napNs ? std::min(rest->napNs, kLongestRestNs) : kLongestRestNs;
    const bool timed = rest->timedNs > 0 && rest->timedNs < nap;
    const int64_t ns = timed ? rest->timedNs : nap;
    const vcTimeVal end = Later(AudioNow(), ns);
    d.restUntil.store(PackTime(end), std::memory_order_release);
    if (const int64_t slice = Engine().clockSliceNs.load(std::memory_order_acquire); slice > 0) {
        RestOnTestClock(rest, count, slice, nap, timed ? &end : nullptr);
    } else {
        const struct timespec limit = TimespecOf(ns);
        ppoll(rest->fds, static_cast<nfds_t>(count), &limit, nullptr);
    }
    d.restUntil.store(0, std::memory_order_release);
    d.wakeUps.fetch_add(1, std::memory_order_acq_rel);
    if (rest->fds[0].revents & POLLIN) {
        uint64_t rings = 0;
        if (read(rest->fds[0].fd, &rings, sizeof rings) < 0) rings = 0;
    }
}

void* MixerThreadMain(void*) {
    vcMixerState& d = driverState;
    vcMixerRest rest;
    while (!d.quit.load(std::memory_order_acquire)) {
        bool work = false;
        LockMutex(d.mixerMutex);
        const bool pcmWoke = TakePcmEvents(&rest);
        rest.fds[0] = {d.bellFd.load(std::memory_order_relaxed), POLLIN, 0};
        rest.count = 1;
        rest.napNs = 0;
        rest.timedNs = 0;
        vcAudioEngineState& e = Engine();
        for (int32_t i = 0; e.channelTable && i < e.channelCount; ++i)
            work = MixChannel(&e.channelTable[i], static_cast<uint32_t>(i), d.workBuffer) || work;
        if (!work)
            for (int32_t i = 0; e.channelTable && i < e.channelCount; ++i)
                AddChannelWait(&rest, &e.channelTable[i], static_cast<uint32_t>(i));
        ReapLoopTimers();
        UnlockMutex(d.mixerMutex);
        // A thread that waits for the lock gets it before the next pass: the
        // mutex is not fair, and a device that always takes data would keep
        // the mixer from ever letting go.
        while (d.lockWaiters.load(std::memory_order_acquire) && !d.quit.load(std::memory_order_acquire))
            sched_yield();
        if (!work && !d.quit.load(std::memory_order_acquire)) Rest(&rest, !pcmWoke);
    }
    return nullptr;
}

}  // namespace

vcMixerState* GetMixerState() { return &driverState; }

vcErrorCode CreateMixerMutex() {
    if (driverState.mixerMutex) return 0;
    driverState.mixerMutex = CreateMutex();
    return driverState.mixerMutex ? 0 : ERR_SEMAPHORE;
}

void FreeMixerMutex() {
    FreeMutex(driverState.mixerMutex);
    driverState.mixerMutex = nullptr;
}

vcMixerLock::vcMixerLock() {
    if (!driverState.mixerMutex) return;
    driverState.lockWaiters.fetch_add(1, std::memory_order_acq_rel);
    LockMutex(driverState.mixerMutex);
    driverState.lockWaiters.fetch_sub(1, std::memory_order_acq_rel);
}

vcMixerLock::~vcMixerLock() {
    if (driverState.mixerMutex) UnlockMutex(driverState.mixerMutex);
}

vcErrorCode StartMixerThread() {
    vcMixerState& d = driverState;
    if (d.running) return 0;
    if (vcErrorCode err = Driver().begin()) return err;
    if (vcErrorCode err = CreateMixerMutex()) {
        Driver().end();
        return err;
    }
    d.workBuffer = static_cast<uint8_t*>(AllocHostMem(MIXER_WORK_BYTES, 0));
    if (!d.workBuffer) {
        Driver().end();
        return ERR_MEM;
    }
    d.quit.store(0, std::memory_order_release);
    // Made once and kept: a thread that rings late must never write into a
    // descriptor number used again for something else.
    if (d.bellFd.load(std::memory_order_acquire) < 0)
        d.bellFd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC), std::memory_order_release);
    d.mixerThread = d.bellFd.load() >= 0 ? StartThread(MixerThreadMain, nullptr, kMixerPriority) : 0;
    if (!d.mixerThread) {
        Driver().end();
        FreeHostMem(d.workBuffer);
        d.workBuffer = nullptr;
        return ERR_THREAD;
    }
    d.running = 1;
    return 0;
}

void WakeMixer() {
    const int fd = driverState.bellFd.load(std::memory_order_acquire);
    const uint64_t ring = 1;
    // A full counter (never in practice) is rung already.
    if (fd >= 0 && write(fd, &ring, sizeof ring) < 0) return;
}

void StopMixerThread() {
    vcMixerState& d = driverState;
    if (!d.mixerThread) return;
    d.quit.store(1, std::memory_order_release);
    WakeMixer();
    pthread_join(d.mixerThread, nullptr);
    d.mixerThread = 0;
    // Rings nobody heard are dropped.
    uint64_t rings = 0;
    if (read(d.bellFd.load(), &rings, sizeof rings) < 0) rings = 0;
    // Cleared so that an engine opened again gets a thread again.
    d.running = 0;
    while (vcLoopTimer* node = d.loopTimers) {
        d.loopTimers = node->next;
        DeleteLoopTimerNode(node);
    }
    Driver().end();
    FreeHostMem(d.workBuffer);
    d.workBuffer = nullptr;
}

void ArmLoopTimer(vcAudioChannel* c, uint32_t index) {
    if (!IsAudioTimerSignalInstalled()) return;
    // The pass starts (count - 1) pass times after the channel's start;
    // what has been played since is already behind us.
    uint64_t elapsedMs =
        MicrosecondsBetween(UnpackTime(c->startTime.load(std::memory_order_relaxed)), AudioNow()) / 1000u;
    uint64_t due = uint64_t(c->playCount.load(std::memory_order_relaxed) - 1) * c->passTime;
    uint64_t delay = due > elapsedMs ? due - elapsedMs : 1;
    if (delay > INT32_MAX) delay = INT32_MAX;
    auto* node = static_cast<vcLoopTimer*>(AllocHostMem(sizeof(vcLoopTimer), 1));
    if (!node) return;
    struct sigevent event = {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGRTMIN + 1;
    event.sigev_value.sival_ptr = MakeLoopTimerToken(index, c->startSerial.load(std::memory_order_relaxed));
    if (timer_create(CLOCK_REALTIME, &event, &node->timer) != 0) {
        FreeHostMem(node);
        return;
    }
    struct itimerspec when = {};
    when.it_value.tv_sec = static_cast<time_t>(delay / 1000);
    when.it_value.tv_nsec = static_cast<long>(delay % 1000) * 1000000L;
    if (timer_settime(node->timer, 0, &when, nullptr) != 0) {
        DeleteLoopTimerNode(node);
        return;
    }
    node->index = index;
    node->keepUntil = MonotonicMs() + delay + 1000;
    node->next = driverState.loopTimers;
    driverState.loopTimers = node;
}

void DeleteLoopTimers(uint32_t index) {
    for (vcLoopTimer** link = &driverState.loopTimers; *link;) {
        vcLoopTimer* node = *link;
        if (node->index != index) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        DeleteLoopTimerNode(node);
    }
}

vcErrorCode StartModuleChannel(int32_t index) {
    vcAudioChannel* c = &Engine().channelTable[index];
    // A plain record copy renders ahead over the same patterns and module data.
    auto* copy = static_cast<vcModulePlayer*>(AllocHostMem(sizeof(vcModulePlayer), 0));
    auto* ring = static_cast<uint8_t*>(AllocHostMem(size_t(kModuleRingFrames) * kModuleFrameBytes, 0));
    if (!copy || !ring) {
        FreeHostMem(copy);
        FreeHostMem(ring);
        return ERR_MEM;
    }
    *copy = *c->module;
    // A jump the song has pending reaches both players on the first pass.
    copy->pendingJump = 0;
    const vcPcmFormat format = {16, kModuleFrameBytes, 2, PCMFLAG_BIGENDIAN | PCMFLAG_SIGNED};
    if (vcErrorCode err = OpenChannelPcm(c, "default", format, MODULE_OUTPUT_RATE, PCM_MUSIC_BUFFER_US)) {
        FreeHostMem(copy);
        FreeHostMem(ring);
        return err;
    }
    RenderModuleFrames(copy, ring, kModuleRingFrames);
    c->renderCopy = copy;
    c->renderBuffer = ring;
    c->renderBufferSize = kModuleRingFrames * kModuleFrameBytes;
    c->position = 0;
    c->startPending.store(1, std::memory_order_relaxed);
    c->state.store(CHANNEL_MODULE, std::memory_order_release);
    WakeMixer();
    return 0;
}

void FreeModuleChannel(int32_t index) {
    vcAudioEngineState& e = Engine();
    if (!e.channelTable || index < 0 || index >= e.channelCount) return;
    vcAudioChannel* c = &e.channelTable[index];
    StopPcmChannel(c);
    FreeHostMem(c->renderBuffer);
    FreeHostMem(c->renderCopy);
    ClearAudioChannel(c);
}

void ReapFinishedStreams() {
    vcAudioEngineState& e = Engine();
    for (int32_t i = 0; e.channelTable && i < e.channelCount; ++i)
        if (e.channelTable[i].state.load(std::memory_order_acquire) == CHANNEL_FINISHED)
            FinishChannel(&e.channelTable[i], i);
}

namespace {

vcErrorCode AlsaOpen(vcAudioEngineState*) { return StartMixerThread(); }
void AlsaClose(vcAudioEngineState*) { StopMixerThread(); }
vcErrorCode AlsaStartSample(vcAudioChannel* c, int32_t index, uint32_t pitch) {
    return OpenPcmChannel(c->sample, index, pitch);
}
vcErrorCode AlsaStartModule(vcAudioChannel*, int32_t index) { return StartModuleChannel(index); }
void AlsaFreeChannel(vcAudioChannel*, int32_t index) { FreeModuleChannel(index); }
void AlsaApplyAttributes(vcAudioChannel* c, int32_t /*pitch*/, int32_t volume, int32_t /*panning*/) {
    // A PCM cannot change its rate or balance while it plays: only the
    // volume the mixer scales by changes.
    if (volume >= 0) c->volume.store(static_cast<uint32_t>(volume), std::memory_order_relaxed);
}
void AlsaReap(vcAudioEngineState*) { ReapFinishedStreams(); }
vcErrorCode AlsaOpenVideoSound(vcAudioChannel* c, vcVideoSoundLink* link) {
    const vcPcmFormat format = {16, link->bytesPerFrame, link->channels, PCMFLAG_BIGENDIAN | PCMFLAG_SIGNED};
    // Pictures wait for the soundtrack's clock, which does not count what
    // the PCM still holds: its buffer stays short.
    return OpenChannelPcm(c, "default", format, link->rate, PCM_BUFFER_US);
}
vcErrorCode AlsaStartVideoSound(vcAudioChannel*, vcVideoSoundLink*) {
    WakeMixer();
    return 0;
}
// The mixer takes whole frames as the PCM accepts them: refill one buffer
// (half the ring) whenever half of it has gone.
uint32_t AlsaVideoSoundWanted(uint32_t fill, uint32_t capacity) { return fill <= capacity / 2 ? capacity / 2 : 0; }
// A mixer that found the ring empty rests until its bell rings.
void AlsaVideoSoundAdded(vcAudioChannel*) { WakeMixer(); }
void AlsaHaltVideoSound(vcAudioChannel* c, vcVideoSoundLink*) { StopPcmChannel(c); }

const vcAudioOutput kAlsaOutput = {
    AlsaOpen,        AlsaClose,           AlsaStartSample, AlsaStartModule,     AlsaFreeChannel,
    AlsaApplyAttributes, AlsaReap,        AlsaOpenVideoSound, AlsaStartVideoSound, AlsaVideoSoundWanted,
    AlsaVideoSoundAdded, AlsaHaltVideoSound, StartDecoderStream, StopDecoderStream};

}  // namespace

const vcAudioOutput* GetAlsaAudioOutput() { return &kAlsaOutput; }
