// Starting a music on a channel and stopping it again: what both outputs'
// stream paths share (reading a half with its loops, the start offset, and
// where a pause leaves the stream).
#include "media/audio/stream_channels.h"

#include <cstring>

#include "display/events/event_message.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_output.h"
#include "media/audio/music.h"
#include "media/audio/sound_stream.h"

namespace {

// A totalFrames of this value means a stream without a known end, so FillStreamHalf does not
// compare the position with it.
constexpr uint32_t kEndless = 0xFFFFFFFFu;

// Null before the table exists and for an index outside it, which turns StopStreamChannel into a
// no-op.
vcAudioChannel* ChannelAt(int32_t index) {
    vcAudioEngineState* e = GetAudioEngineState();
    if (!e->channelTable || index < 0 || index >= e->channelCount) return nullptr;
    return &e->channelTable[index];
}

uint64_t MsOf(uint32_t seconds, uint32_t micros) { return uint64_t(seconds) * 1000u + micros / 1000u; }

// Splits whole milliseconds: 1234 ms becomes 1 second and 234000 microseconds.
void SetPositionTime(vcSoundStream* s, uint64_t ms) {
    s->positionSeconds = static_cast<uint32_t>(ms / 1000u);
    s->positionMicros = static_cast<uint32_t>(ms % 1000u) * 1000u;
}

vcErrorCode StartModule(vcState* L, vcModulePlayer* player, vcObjectId owner, uint32_t volume, int32_t index,
                        vcMusic* music) {
    vcAudioChannel* c = nullptr;
    // The index goes in by address because -1 asks for any channel, and the output below needs the
    // real one.
    if (vcErrorCode err = ClaimAudioChannel(L, CHANNEL_MUSICSETUP, owner, &index, &c)) return err;
    c->volume.store(volume, std::memory_order_relaxed);
    c->module = player;
    c->music = music;
    if (vcErrorCode err = CurrentAudioOutput()->startModule(c, index)) {
        // Only the channel is given back; the player and the music stay with the caller.
        ClearAudioChannel(c);
        return err;
    }
    return 0;
}

}  // namespace

// Has to run before the first half is read, as reading advances the position. Frame 22050 at 44100
// Hz gives 500 ms.
void NoteStreamStart(vcSoundStream* s) {
    s->startOffset = s->rate ? static_cast<uint32_t>(uint64_t(s->position) * 1000u / s->rate) : 0;
}

// With 250 frames wanted from a stream of 100, on pass 1 of 3, two reads give 100 each and raise
// the count to 3. The third gives 50 and fills the half, so *ended stays false.
uint32_t FillStreamHalf(vcAudioChannel* c, uint8_t* half, uint32_t want, bool* ended) {
    vcSoundStream* s = c->stream;
    uint32_t bpf = s->bytesPerFrame;
    uint32_t got = 0;
    // True at first, so a stream that resumes at its very end may still go back once; after that
    // each pass must bring a frame.
    bool passHadData = true;
    *ended = false;
    while (got < want) {
        uint32_t end = 0;
        uint32_t asked = want - got;
        uint32_t n = ReadSoundStream(s, half + size_t(got) * bpf, asked, &end);
        got += n;
        passHadData = passHadData || n > 0;
        // A plugin may not know its length (0).
        bool known = s->totalFrames != kEndless && s->totalFrames != 0;
        // The position test catches a pass that ends exactly with the half, where the read was not
        // short.
        bool exhausted = n < asked || end || (known && s->position >= s->totalFrames);
        if (!exhausted) break;
        uint32_t count = c->playCount.load(std::memory_order_relaxed);
        // A custom stream cannot go back; a pass without a frame would loop
        // for ever.
        if (count == c->playsWanted || s->kind == SOUNDKIND_CUSTOM || !passHadData) {
            *ended = true;
            break;
        }
        MoveSoundStream(s, 0);
        c->playCount.store(count + 1, std::memory_order_relaxed);
        passHadData = false;
    }
    return got;
}

vcErrorCode StartMusicChannel(vcState* L, uint32_t kind, void* source, vcObjectId owner, uint32_t playsWanted,
                              uint32_t playCount, uint32_t volume, int32_t index, vcMusic* music) {
    if (kind == MUSICKIND_MODULE)
        return StartModule(L, static_cast<vcModulePlayer*>(source), owner, volume, index, music);
    auto* s = static_cast<vcSoundStream*>(source);
    // This runs before the channel is claimed, so an error or a closed music leaves no channel to
    // clear.
    if (s->feed && s->feed->restart) {
        DropStreamQueue(s);
        s->feed->restart = 0;
        // At 44100 Hz the handler is asked for 88200 frames; the sum is made in 64 bits and capped
        // to fit its signed argument.
        uint64_t frames = 2ull * s->rate;
        int32_t wanted = frames > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frames);
        if (vcErrorCode err = CallFillMusicBufferHandler(L, nullptr, owner, wanted, 0, 1)) return err;
        // The handler closed its music: nothing is left to start.
        if (music && music->pin.closed) return 0;
    }
    vcAudioChannel* c = nullptr;
    if (vcErrorCode err = ClaimAudioChannel(L, CHANNEL_MUSICSETUP, owner, &index, &c)) return err;
    c->volume.store(volume, std::memory_order_relaxed);
    c->playsWanted = playsWanted;
    c->playCount.store(playCount, std::memory_order_relaxed);
    c->music = music;
    c->stream = s;
    c->startPending.store(1, std::memory_order_relaxed);
    // StopStreamChannel adds the passes played since the start to this number.
    s->startPlayCount = playCount;
    if (vcErrorCode err = CurrentAudioOutput()->startStream(c, index)) {
        ClearAudioChannel(c);
        return err;
    }
    return 0;
}

uint32_t StreamPassTime(const vcSoundStream* s) {
    return s->rate ? static_cast<uint32_t>(uint64_t(s->frames) * 1000u / s->rate) : 0;
}

void StopStreamChannel(vcSoundStream* s, int32_t index, uint32_t keep, uint32_t* playCount, uint32_t* position) {
    vcAudioChannel* c = ChannelAt(index);
    if (!c) return;
    // This is the reader's count, which may be ahead of what was heard; a pause replaces it below
    // when the start time is known.
    if (playCount) *playCount = c->playCount.load(std::memory_order_relaxed);
    // The refill thread ends here, before the position is rewritten; a read still running would
    // move it again.
    CurrentAudioOutput()->stopStream(c, index);
    uint64_t start = s->startTime.load(std::memory_order_acquire);
    uint64_t pass = StreamPassTime(s);
    if (start && keep) {
        vcTimeVal now = AudioNow();
        vcTimeVal begin = UnpackTime(start);
        uint64_t elapsed = 0;
        // If the clock is not past the start time, nothing counts as played.
        if (CmpTime(&now, &begin) > 0) {
            SubTime(&now, &begin);
            elapsed = MsOf(now.seconds, now.microseconds);
        }
        // With a start offset of 500 ms, 2200 ms elapsed and a pass of 1000 ms, the offset becomes
        // 2700 and the count rises by 2.
        uint64_t offset = s->startOffset + elapsed;
        s->startOffset = offset > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(offset);
        // A pass shorter than a millisecond has no place to be in: position 0.
        if (playCount && pass) *playCount = s->startPlayCount + static_cast<uint32_t>(offset / pass);
        SetPositionTime(s, pass ? (elapsed + MsOf(s->positionSeconds, s->positionMicros)) % pass : 0);
    }
    if (!keep) {
        SetPositionTime(s, 0);
        // The reader itself is not moved; both outputs move it to this position at the next start.
        s->position = 0;
    } else {
        // Taken from the time heard, not from the reader, which runs ahead by the buffered halves:
        // 1.5 seconds at 44100 Hz is frame 66150.
        uint64_t frame = (uint64_t(s->positionSeconds) * 1000000u + s->positionMicros) * s->rate / 1000000u;
        s->position = frame > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(frame);
        if (position) *position = s->position;
    }
    s->startTime.store(0, std::memory_order_relaxed);
    ClearAudioChannel(c);
}
