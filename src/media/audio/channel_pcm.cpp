// The engine's channels on PCMs of the driver: opening one for a channel,
// stopping it, recovering after a failed write and telling when it has
// played everything.
#include <cerrno>

#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/mixer.h"

namespace {

// A channel holds one driver PCM: opening stores its handle and restarts the pace record, and
// stopping closes it under the mixer lock. A failed write goes to RecoverPcm, which either
// prepares the PCM at once or arms a retry that ResumePending carries out on later passes. Once
// all frames are written, IsPcmDrained tells whether they have been played and PcmDrainNs
// estimates how long that still takes.
constexpr int64_t kDrainSlackFrames = 25;
constexpr uint32_t kMaxResumeTries = 10;

const vcPcmDriver& Driver() { return *GetAlsaPcmDriver(); }

}  // namespace

vcErrorCode OpenChannelPcm(vcAudioChannel* c, const char* device, const vcPcmFormat& format, uint32_t rate,
                           uint32_t bufferUs) {
    if (vcErrorCode err = Driver().open(device, format, rate, bufferUs, &c->pcm, &c->pcmBufferSize)) return err;
    // The pace starts from zero with each PCM, so frames counted for an earlier one cannot hold
    // back the first write.
    c->pace = vcPcmPace{rate, 0, {0, 0}, 0};
    return 0;
}

vcErrorCode OpenPcmChannel(vcAudioSample* sample, int32_t index, uint32_t rate) {
    return OpenChannelPcm(&GetAudioEngineState()->channelTable[index], nullptr, sample->pcm, rate, PCM_BUFFER_US);
}

void StopPcmChannel(vcAudioChannel* channel) {
    vcMixerLock mixer;
    // The mixer lock is held here, so no pass can be writing to the PCM while it closes.
    if (channel->pcm) {
        Driver().close(channel->pcm);
        channel->pcm = nullptr;
    }
    channel->state.store(CHANNEL_FREE, std::memory_order_release);
}

void RecoverPcm(vcAudioChannel* channel, long error) {
    if (error == -EPIPE) {
        Driver().prepare(channel->pcm);
    } else if (error == -ESTRPIPE) {
        int rc = Driver().resume(channel->pcm);
        if (rc == -EAGAIN) {
            // Waiting here would hold the mixer lock: the mixer tries again
            // once a second (ResumePending), a bounded number of times.
            channel->resumeTries = 1;
            channel->resumeAt = AudioNow();
            channel->resumeAt.seconds += 1;
        } else if (rc < 0) {
            Driver().prepare(channel->pcm);
        }
    }
}

bool ResumePending(vcAudioChannel* channel) {
    if (!channel->resumeTries) return false;
    vcTimeVal now = AudioNow();
    if (CmpTime(&now, &channel->resumeAt) < 0) return true;
    int rc = Driver().resume(channel->pcm);
    // The count starts at 1 in RecoverPcm, so nine retries can raise it to 10; one more -EAGAIN
    // then falls through to prepare and ends the waiting.
    if (rc == -EAGAIN && channel->resumeTries < kMaxResumeTries) {
        ++channel->resumeTries;
        channel->resumeAt = now;
        channel->resumeAt.seconds += 1;
        return true;
    }
    if (rc < 0) Driver().prepare(channel->pcm);
    channel->resumeTries = 0;
    return false;
}

int64_t PcmDrainNs(const vcAudioChannel* channel) {
    // Zero also means that no estimate exists, so it does not prove the PCM has drained.
    if (!Driver().tellsRoom() || !channel->pace.rate) return 0;
    const long avail = Driver().room(channel->pcm);
    // The buffer size less the room is what is still queued. With a buffer of 4410 frames, 2180
    // free and a rate of 44100, 2205 frames are left, or 50 ms.
    const int64_t left = int64_t(channel->pcmBufferSize) - kDrainSlackFrames - (avail < 0 ? 0 : avail);
    if (avail < 0 || left <= 0) return 0;
    return left * 1000000000 / channel->pace.rate;
}

int IsPcmDrained(vcAudioChannel* channel) {
    if (Driver().tellsRoom()) {
        const long avail = Driver().room(channel->pcm);
        // An error counts as drained, or a finished channel whose PCM failed would never end.
        return avail < 0 || avail >= int64_t(channel->pcmBufferSize) - kDrainSlackFrames;
    }
    vcTimeVal now = AudioNow();
    vcTimeVal due = channel->drainStart;
    // Without room to ask for, a full second after drainStart stands for the end, so drainStart
    // must be set at the last write.
    due.seconds += 1;
    return CmpTime(&now, &due) >= 0;
}
