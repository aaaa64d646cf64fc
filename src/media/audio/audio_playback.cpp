// Starting samples on channels, and the fill callback through which an
// audio adapter pulls every channel's data.
#include <climits>
#include <cstring>

#include "core/runtime/system_events.h"
#include "media/audio/audio_adapter.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_output.h"
#include "media/audio/audio_sample.h"
#include "media/audio/mixer.h"
#include "media/audio/module_player.h"
#include "media/audio/sound_stream.h"
#include "media/audio/video_sound.h"
#include "pixel/kernels/copy_bytes.h"

namespace {

vcAudioEngineState& Engine() { return *GetAudioEngineState(); }

// Gives the current time plus one second in packed form. EndAdapterChannel uses it as a grace
// period: the fill callback runs ahead of what is heard, so the last data it handed out may still
// be waiting to be played.
uint64_t OneSecondFromNow() {
    vcTimeVal t = AudioNow();
    t.seconds += 1;
    return PackTime(t);
}

// The play count is read when the event is posted, so callers must store the new count first. For
// three passes the loop events carry 1, 2 and 3, and the end event carries 3 again.
void PostChannelEvent(uint32_t kind, const vcAudioChannel* c) {
    PostSystemEvent(kind, c->owner, c->passTime, c->playCount.load(std::memory_order_relaxed), c->lastPassTime, 1);
}

// The end time is stored before the release store to finished, so a thread that sees finished set
// with an acquire load also sees a valid end time. The channel itself is not freed here; it stays
// claimed until it is reaped.
void EndAdapterChannel(vcAudioChannel* c) {
    c->endTime.store(OneSecondFromNow(), std::memory_order_relaxed);
    c->finished.store(1, std::memory_order_release);
}

// Copies from the current position and wraps to the start of the sample as often as the request
// needs. A result below `frames` means that the last pass has ended. With 100 frames, two passes
// wanted and a request for 250, it copies 100, raises the count to 2, copies 100 more, ends the
// channel and returns 200.
int32_t FillSample(vcAudioChannel* c, uint8_t* out, uint32_t frames) {
    vcAudioEngineState& e = Engine();
    const vcAudioSample* s = c->sample;
    uint32_t bpf = s->pcm.bytesPerFrame;
    // The start is taken before any data goes out, so the first pass
    // reports count 1 even when this request already wraps.
    if (c->startPending.load(std::memory_order_relaxed)) {
        c->startTime.store(PackTime(AudioNow()), std::memory_order_release);
        if (e.sampleLoopWanted.load(std::memory_order_relaxed)) PostChannelEvent(SYSEVENT_SAMPLELOOP, c);
        c->startPending.store(0, std::memory_order_relaxed);
    }
    uint32_t delivered = 0;
    while (delivered < frames) {
        uint32_t n = s->frames - c->position;
        if (n > frames - delivered) n = frames - delivered;
        CopyBytes(out + size_t(delivered) * bpf, s->data + size_t(c->position) * bpf, size_t(n) * bpf);
        c->position += n;
        delivered += n;
        // Stopping short of the sample's end means that the request is full, so the pass goes on
        // at this position in the next call.
        if (c->position < s->frames) break;
        uint32_t count = c->playCount.load(std::memory_order_relaxed);
        // playCount numbers the pass in progress and starts at 1, so the test holds once the last
        // wanted pass has played out. With playsWanted 0 it cannot match before the 32-bit counter
        // wraps, so the sample keeps repeating.
        if (count == c->playsWanted) {
            if (e.sampleEndWanted.load(std::memory_order_relaxed)) PostChannelEvent(SYSEVENT_SAMPLEEND, c);
            EndAdapterChannel(c);
            break;
        }
        c->position = 0;
        c->playCount.store(count + 1, std::memory_order_relaxed);
        if (e.sampleLoopWanted.load(std::memory_order_relaxed)) PostChannelEvent(SYSEVENT_SAMPLELOOP, c);
    }
    return static_cast<int32_t>(delivered);
}

// Hands out the two one-second halves that the adapter server thread fills.
int32_t FillStream(vcAudioChannel* c, uint8_t* out, uint32_t frames) {
    vcSoundStream* st = c->stream;
    uint32_t bpf = st->bytesPerFrame;
    uint32_t rate = st->rate;
    if (c->startPending.load(std::memory_order_relaxed)) {
        st->startTime.store(PackTime(AudioNow()), std::memory_order_release);
        c->startPending.store(0, std::memory_order_relaxed);
    }
    uint32_t delivered = 0;
    while (delivered < frames) {
        if (c->framesLeft == 0) {
            // This test must come before the one for a filled half: no half follows the last one,
            // so the channel would otherwise deliver silence for ever instead of ending.
            if (c->lastHalf.load(std::memory_order_acquire)) {
                if (Engine().musicEndWanted.load(std::memory_order_relaxed))
                    PostSystemEvent(SYSEVENT_MUSICEND, c->owner, 0, 0, 0, 1);
                EndAdapterChannel(c);
                break;
            }
            // A half the server has not filled yet is never played: silence
            // until it is there.
            if (!c->halfFilled.load(std::memory_order_acquire)) {
                // The rest of the request becomes silence and counts as delivered, so the adapter
                // does not take it for the end. framesLeft stays 0, so the next call looks for the
                // half again and plays it from its first frame. The fill byte depends on the
                // format, since unsigned 8-bit silence is 128, not 0.
                std::memset(out + size_t(delivered) * bpf, SilenceByteOf(st), size_t(frames - delivered) * bpf);
                return static_cast<int32_t>(frames);
            }
            // The flag is cleared before the server is signalled below. Clearing it afterwards
            // could wipe out the mark of a half filled in the meantime.
            c->halfFilled.store(0, std::memory_order_relaxed);
            c->halfPlaying ^= 1;
            // A nonzero count marks the half now starting as the last and gives its length; 0
            // means a full half of `rate` frames.
            uint32_t last = c->lastHalfFrames.load(std::memory_order_acquire);
            if (last) {
                c->framesLeft = last;
                c->lastHalf.store(1, std::memory_order_release);
            } else {
                c->framesLeft = rate;
                // The half just played can be filled again.
                if (c->bufferLock && c->serverSignal) {
                    LockMutex(c->bufferLock);
                    SetSignalFlag(c->serverSignal);
                    UnlockMutex(c->bufferLock);
                }
            }
            if (!c->framesLeft) continue;
        }
        uint32_t halfFrames = c->lastHalf.load(std::memory_order_relaxed) ? c->lastHalfFrames.load() : rate;
        // framesLeft counts down, so the read offset is the half's length less what is left. In a
        // last half of 12000 frames with 8000 left, reading goes on at frame 4000.
        uint32_t at = halfFrames - c->framesLeft;
        uint32_t n = c->framesLeft < frames - delivered ? c->framesLeft : frames - delivered;
        // The second half starts `rate` frames into the buffer even when the last half is shorter.
        const uint8_t* half = c->adapterBuffer + size_t(c->halfPlaying) * rate * bpf;
        CopyBytes(out + size_t(delivered) * bpf, half + size_t(at) * bpf, size_t(n) * bpf);
        c->framesLeft -= n;
        delivered += n;
    }
    return static_cast<int32_t>(delivered);
}

// What the ring holds, up to the soundtrack's end, then silence. The
// adapter plays what it took: the soundtrack counts as heard once all of
// it is taken.
int32_t FillVideo(vcAudioChannel* c, uint8_t* out, uint32_t frames) {
    vcVideoSoundRing* ring = c->video ? c->video->ring : nullptr;
    uint32_t bpf = c->video ? c->video->bytesPerFrame : 0;
    size_t bytes = size_t(frames) * bpf;
    if (!ring || ring->fill.load(std::memory_order_acquire) == 0 || ring->atEnd.load(std::memory_order_acquire)) {
        std::memset(out, 0, bytes);
        if (ring && ring->atEnd.load(std::memory_order_acquire)) TellVideoSoundHeard(ring);
        return static_cast<int32_t>(frames);
    }
    LockMutex(&ring->lock);
    const uint32_t ready = VideoSoundReady(ring, bpf);
    size_t taken = ready < bytes ? ready : bytes;
    CopyBytes(out, ring->data, taken);
    std::memset(out + taken, 0, bytes - taken);
    TakeVideoSound(ring, static_cast<uint32_t>(taken));
    // The end flag is read under the lock but acted on after the unlock, so neither Tell call runs
    // with the ring's lock held.
    const bool atEnd = ring->atEnd.load(std::memory_order_relaxed);
    UnlockMutex(&ring->lock);
    if (taken) TellVideoSoundRoom(ring);
    if (atEnd) TellVideoSoundHeard(ring);
    return static_cast<int32_t>(frames);
}

}  // namespace

// Claims the channel in the reserved state and fills in its record; ReleaseStartedChannels later
// moves it on, which lets several samples begin together. The claim may change `index`, so only
// the value after it is valid. The record must be complete before startSample, as an adapter may
// ask for data at once.
vcErrorCode StartSampleChannel(vcState* L, vcAudioSample* sample, vcObjectId owner, uint32_t pitch,
                               uint32_t volume, int32_t /*panning*/, int32_t playTime, uint32_t times,
                               int32_t index, int32_t* claimed) {
    vcAudioChannel* c = nullptr;
    if (vcErrorCode err = ClaimAudioChannel(L, CHANNEL_SAMPLERESERVED, owner, &index, &c)) return err;
    // One pass in milliseconds: 44100 frames at 22050 Hz give 2000. The limit is tested on the
    // double because casting a value too large for 32 bits is undefined.
    double ms = pitch ? sample->frames * 1000.0 / pitch : 0.0;
    uint32_t passTime = ms >= double(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(ms);
    c->playCount.store(1, std::memory_order_relaxed);
    c->sample = sample;
    c->passTime = passTime;
    c->volume.store(volume, std::memory_order_relaxed);
    c->startPending.store(1, std::memory_order_relaxed);
    if (passTime == 0) {
        // A pass too short to measure cannot be divided into: one pass.
        c->lastPassTime = 0;
        c->playsWanted = 1;
    } else if (playTime < 0) {
        c->lastPassTime = passTime;
        c->playsWanted = times;
    } else {
        // Every pass plays whole; the play time only decides how many.
        c->lastPassTime = static_cast<uint32_t>(playTime) % passTime;
        // A play time of 2500 with passes of 1000 gives 2 + 1 = 3 whole passes and a lastPassTime
        // of 500.
        c->playsWanted = static_cast<uint32_t>(playTime) / passTime + 1;
    }
    if (vcErrorCode err = CurrentAudioOutput()->startSample(c, index, pitch)) {
        ClearAudioChannel(c);
        return err;
    }
    if (claimed) *claimed = index;
    return 0;
}

// Moves every channel still reserved to the playing state, then wakes the mixer once. The release
// order publishes the record that StartSampleChannel wrote to a thread that loads the state with
// acquire.
void ReleaseStartedChannels() {
    vcAudioEngineState& e = Engine();
    bool started = false;
    for (int32_t i = 0; e.channelTable && i < e.channelCount; ++i) {
        // Set anew for each channel, because a failed exchange overwrites it with the state it
        // found.
        uint32_t reserved = CHANNEL_SAMPLERESERVED;
        // The exchange stands left of the || so that it still runs for the later channels once
        // `started` is true.
        started = e.channelTable[i].state.compare_exchange_strong(reserved, CHANNEL_SAMPLE, std::memory_order_release,
                                                                  std::memory_order_relaxed) ||
                  started;
    }
    if (started) WakeMixer();
}

// Never blocks: if the mutex is taken it returns 0 and no request is left, so the caller has to
// try again. The request is stored under the mutex, so a decoder that tests it and waits under the
// same mutex cannot miss the wake-up.
int SignalStreamDecoder(vcAudioChannel* channel) {
    if (pthread_mutex_trylock(&channel->decoderMutex) != 0) return 0;
    channel->refillRequest.store(1, std::memory_order_relaxed);
    pthread_cond_signal(&channel->decoderCondition);
    pthread_mutex_unlock(&channel->decoderMutex);
    return 1;
}

// Picks the fill routine by the channel's state, which is loaded once so that the whole call works
// on one value. Samples and streams may return fewer frames at their end; modules and video
// soundtracks report the full count.
int32_t AdapterFillChannel(intptr_t, intptr_t, void* buffer, int32_t frames, void* channel) {
    auto* c = static_cast<vcAudioChannel*>(channel);
    auto* out = static_cast<uint8_t*>(buffer);
    if (frames <= 0) return 0;
    uint32_t n = static_cast<uint32_t>(frames);
    uint32_t state = c->state.load(std::memory_order_acquire);
    // A channel that has handed out everything delivers nothing more (and
    // posts no second end) while it waits to be freed.
    if ((state == CHANNEL_SAMPLE || state == CHANNEL_STREAM) && c->finished.load(std::memory_order_acquire)) return 0;
    switch (state) {
    case CHANNEL_MODULE: RenderModuleSamples(c->module, out, n); return frames;
    case CHANNEL_SAMPLE: return FillSample(c, out, n);
    case CHANNEL_STREAM: return FillStream(c, out, n);
    case CHANNEL_VIDEO: return FillVideo(c, out, n);
    default: return frames;
    }
}
