/*
 * Simulates PCM playback by arithmetic on a clock; no sound is produced. Each FakePcm notes when
 * it opened and how many frames it took, Heard derives the frames played from the time elapsed,
 * and Queued is the difference. Writei, Avail and PollDescriptors answer from these. The FakeAlsa
 * constructor resets the settings and installs the function table, and its destructor unloads the
 * libraries. Settings are shared by all PCMs, so only one FakeAlsa should live at a time.
 */
#include "support/fake_alsa.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "media/audio/audio_engine.h"
#include "platform/x11/lib_slots_alsa.h"
#include "platform/x11/runtime_libs.h"

namespace vctest {

namespace {

FakeAlsaSettings currentAlsa;
// GetBufferSize receives only the parameter block and no PCM, so it answers from these. PCMs must
// therefore be configured one after the other, not interleaved.
uint32_t lastRate = 48000;         // of the PCM being configured
long lastBufferFrames = 48000 / 10;

struct FakePcm {
    FakePcmRecord record;
    int timer = -1;  // the poll descriptor, when the group has one
};

// The clock is chosen anew on each call. Switching audioClock while a PCM is open would measure
// its opening time against a different clock.
double Seconds() {
    if (currentAlsa.audioClock) {
        const vcTimeVal now = AudioNow();
        return now.seconds + now.microseconds / 1e6;
    }
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The handle given to the driver is the FakePcm's own address; snd_pcm_t is opaque, so it is only
// ever cast back.
FakePcm* Pcm(snd_pcm_t* pcm) { return reinterpret_cast<FakePcm*>(pcm); }

long BufferFrames(const FakePcm* p) { return p->record.bufferFrames; }

// Frames queued and not heard yet.
long Heard(const FakePcm* p) { return static_cast<long>((Seconds() - p->record.opened) * p->record.rate); }

// Heard keeps growing after the last frame was played, hence the clamp to zero. With 4800 frames
// written at 48000 Hz, 2400 are still queued after 50 ms.
long Queued(const FakePcm* p) {
    long queued = p->record.written - Heard(p);
    return queued > 0 ? queued : 0;
}

int Open(snd_pcm_t** pcm, const char*, snd_pcm_stream_t, int) {
    auto* p = new FakePcm;
    p->record.rate = 48000;
    p->record.bufferFrames = 48000 / 10;
    p->record.opened = Seconds();
    *pcm = reinterpret_cast<snd_pcm_t*>(p);
    ++currentAlsa.opens;
    return 0;
}

int Close(snd_pcm_t* pcm) {
    if (Pcm(pcm)->timer >= 0) close(Pcm(pcm)->timer);
    delete Pcm(pcm);
    ++currentAlsa.closes;
    return 0;
}

int Prepare(snd_pcm_t*) {
    ++currentAlsa.prepares;
    return 0;
}

int Drop(snd_pcm_t*) { return 0; }

// Takes as many frames as fit and returns that number, which may be less than asked for; a full
// buffer gives -EAGAIN, as from a non-blocking PCM.
snd_pcm_sframes_t Writei(snd_pcm_t* pcm, const void*, snd_pcm_uframes_t frames) {
    // A write made to fail returns before the write counter and the hook, so neither sees it.
    if (currentAlsa.failWrites.load() > 0) {
        --currentAlsa.failWrites;
        return currentAlsa.writeError;
    }
    ++currentAlsa.writes;
    if (void (*hook)() = currentAlsa.onWrite.load()) hook();
    FakePcm* p = Pcm(pcm);
    FakePcmRecord& r = p->record;
    long room = currentAlsa.instant ? static_cast<long>(frames) : BufferFrames(p) - Queued(p);
    if (room <= 0) return -EAGAIN;
    long n = static_cast<long>(frames) < room ? static_cast<long>(frames) : room;
    // This has to run before written changes below. The first write is exempt, since the time from
    // opening to it is not an underrun.
    if (r.wrote && Heard(p) > r.written) ++r.underruns;
    if (!r.wrote) r.firstWrite = Seconds();
    r.wrote = true;
    // A device that had nothing to play starts again from now.
    if (Queued(p) == 0) r.written = Heard(p);
    // After a dry spell the count starts from the frames heard: with 4800 written and 6000 heard,
    // taking 1000 more gives 7000, so exactly 1000 are queued.
    r.written += n;
    currentAlsa.framesWritten += n;
    return n;
}

snd_pcm_sframes_t Avail(snd_pcm_t* pcm) {
    // Tested first, so neverDrained wins over instant.
    if (currentAlsa.neverDrained) return 0;
    FakePcm* p = Pcm(pcm);
    // What it took is gone at once: it has drained.
    if (currentAlsa.instant) return BufferFrames(p);
    return BufferFrames(p) - Queued(p);
}

int PollCount(snd_pcm_t*) { return 1; }

// The timer is armed for the moment a quarter of the buffer has room (at
// once when it has).
int PollDescriptors(snd_pcm_t* pcm, struct pollfd* fds, unsigned int space) {
    FakePcm* p = Pcm(pcm);
    if (space < 1) return 0;
    // Created on the first request and reused afterwards; Close closes it.
    if (p->timer < 0) p->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    const long mark = p->record.availMin ? p->record.availMin : BufferFrames(p) / 4;
    // The frames that must still play before the mark is free. With a buffer of 4800, a mark of
    // 1200 and a full queue, that is 4800 - 3600 = 1200 frames, or 25 ms at 48000 Hz.
    const long waitFrames = currentAlsa.instant ? 0 : Queued(p) - (BufferFrames(p) - mark);
    const double wait = waitFrames > 0 ? double(waitFrames) / p->record.rate : 0;
    struct itimerspec when = {};
    when.it_value.tv_sec = time_t(wait);
    // The extra nanosecond matters when there is nothing to wait for: an all-zero it_value would
    // disarm the timer instead of firing it at once.
    when.it_value.tv_nsec = long((wait - double(time_t(wait))) * 1e9) + 1;
    timerfd_settime(p->timer, 0, &when, nullptr);
    fds[0] = {p->timer, POLLIN, 0};
    return 1;
}

int PollRevents(snd_pcm_t* pcm, struct pollfd* fds, unsigned int count, unsigned short* revents) {
    uint64_t expired = 0;
    // Reading uses up the expiration, so the descriptor stays quiet until PollDescriptors arms it
    // again. The timer signals POLLIN, but the caller is told POLLOUT, as a playback PCM would
    // report.
    if (count >= 1 && (fds[0].revents & POLLIN) && read(Pcm(pcm)->timer, &expired, sizeof expired) < 0) expired = 0;
    *revents = count >= 1 && (fds[0].revents & POLLIN) ? POLLOUT : 0;
    return 0;
}

int Resume(snd_pcm_t*) {
    ++currentAlsa.resumes;
    return currentAlsa.resumeResult;
}

// The fake keeps nothing in these blocks. They only provide non-null, aligned addresses for the
// opaque ALSA types, which is why the matching free functions are empty.
alignas(16) unsigned char paramsBlock[64];
alignas(16) unsigned char statusBlock[64];

int HwParamsMalloc(snd_pcm_hw_params_t** params) {
    *params = reinterpret_cast<snd_pcm_hw_params_t*>(paramsBlock);
    return 0;
}
void HwParamsFree(snd_pcm_hw_params_t*) {}
int HwParamsAny(snd_pcm_t*, snd_pcm_hw_params_t*) { return 0; }
int HwParams(snd_pcm_t*, snd_pcm_hw_params_t*) { return 0; }
int SetAccess(snd_pcm_t*, snd_pcm_hw_params_t*, snd_pcm_access_t) { return 0; }
int SetFormat(snd_pcm_t*, snd_pcm_hw_params_t*, snd_pcm_format_t) { return 0; }
// A rate of 0 becomes 1 because PollDescriptors divides by it. This also resets the buffer to a
// tenth of a second, so a buffer time has to be set after the rate.
int SetRateNear(snd_pcm_t* pcm, snd_pcm_hw_params_t*, unsigned int* rate, int*) {
    FakePcmRecord& r = Pcm(pcm)->record;
    r.rate = lastRate = *rate ? *rate : 1;
    r.bufferFrames = lastBufferFrames = lastRate / 10;
    return 0;
}
int SetChannels(snd_pcm_t*, snd_pcm_hw_params_t*, unsigned int) { return 0; }
int SetBufferTimeNear(snd_pcm_t* pcm, snd_pcm_hw_params_t*, unsigned int* time, int*) {
    FakePcmRecord& r = Pcm(pcm)->record;
    // Microseconds to frames, in 64 bits so that the product does not overflow: 48000 Hz and 20000
    // us give 960 frames.
    const long frames = static_cast<long>(uint64_t(r.rate) * *time / 1000000u);
    r.bufferFrames = lastBufferFrames = frames > 0 ? frames : 1;
    return 0;
}
int GetBufferSize(const snd_pcm_hw_params_t*, snd_pcm_uframes_t* frames) {
    *frames = static_cast<snd_pcm_uframes_t>(lastBufferFrames);
    return 0;
}
alignas(16) unsigned char swParamsBlock[64];
int SwParamsMalloc(snd_pcm_sw_params_t** params) {
    *params = reinterpret_cast<snd_pcm_sw_params_t*>(swParamsBlock);
    return 0;
}
void SwParamsFree(snd_pcm_sw_params_t*) {}
int SwParamsCurrent(snd_pcm_t*, snd_pcm_sw_params_t*) { return 0; }
int SwParamsSetAvailMin(snd_pcm_t* pcm, snd_pcm_sw_params_t*, snd_pcm_uframes_t frames) {
    Pcm(pcm)->record.availMin = static_cast<long>(frames);
    return 0;
}
int SwParams(snd_pcm_t*, snd_pcm_sw_params_t*) { return 0; }
int StatusMalloc(snd_pcm_status_t** status) {
    *status = reinterpret_cast<snd_pcm_status_t*>(statusBlock);
    return 0;
}
void StatusFree(snd_pcm_status_t*) {}
int PcmStatus(snd_pcm_t*, snd_pcm_status_t*) { return 0; }
void TriggerStamp(const snd_pcm_status_t*, snd_timestamp_t* stamp) { *stamp = {}; }

}  // namespace

// Returns a copy, so the caller's record does not change as the PCM plays on.
FakePcmRecord InspectFakePcm(const void* pcm) {
    return pcm ? reinterpret_cast<const FakePcm*>(pcm)->record : FakePcmRecord{};
}

// currentAlsa outlives each object, so settings and counters left by an earlier test are cleared
// here. Functions not assigned to the group stay null, which is how the driver sees that avail or
// polling is absent.
FakeAlsa::FakeAlsa(bool withAvail, bool withPoll) : settings(currentAlsa) {
    currentAlsa.instant = false;
    currentAlsa.neverDrained = false;
    currentAlsa.audioClock = false;
    currentAlsa.failWrites = 0;
    currentAlsa.writeError = 0;
    currentAlsa.resumeResult = 0;
    currentAlsa.onWrite = nullptr;
    currentAlsa.opens = currentAlsa.closes = currentAlsa.prepares = currentAlsa.resumes = currentAlsa.writes = 0;
    currentAlsa.framesWritten = 0;
    vcAlsaFuncs f{};
    f.snd_pcm_open = Open;
    f.snd_pcm_close = Close;
    f.snd_pcm_prepare = Prepare;
    f.snd_pcm_drop = Drop;
    f.snd_pcm_writei = Writei;
    f.snd_pcm_avail = withAvail ? Avail : nullptr;
    f.snd_pcm_resume = Resume;
    if (withPoll) {
        f.snd_pcm_poll_descriptors_count = PollCount;
        f.snd_pcm_poll_descriptors = PollDescriptors;
        f.snd_pcm_poll_descriptors_revents = PollRevents;
    }
    f.snd_pcm_hw_params_malloc = HwParamsMalloc;
    f.snd_pcm_hw_params_free = HwParamsFree;
    f.snd_pcm_hw_params_any = HwParamsAny;
    f.snd_pcm_hw_params = HwParams;
    f.snd_pcm_hw_params_set_access = SetAccess;
    f.snd_pcm_hw_params_set_format = SetFormat;
    f.snd_pcm_hw_params_set_rate_near = SetRateNear;
    f.snd_pcm_hw_params_set_channels = SetChannels;
    f.snd_pcm_hw_params_set_buffer_time_near = SetBufferTimeNear;
    f.snd_pcm_hw_params_get_buffer_size = GetBufferSize;
    f.snd_pcm_sw_params_malloc = SwParamsMalloc;
    f.snd_pcm_sw_params_free = SwParamsFree;
    f.snd_pcm_sw_params_current = SwParamsCurrent;
    f.snd_pcm_sw_params_set_avail_min = SwParamsSetAvailMin;
    f.snd_pcm_sw_params = SwParams;
    f.snd_pcm_status_malloc = StatusMalloc;
    f.snd_pcm_status_free = StatusFree;
    f.snd_pcm_status = PcmStatus;
    f.snd_pcm_status_get_trigger_tstamp = TriggerStamp;
    InstallSlotGroup(VCLIB_ALSA, &f, sizeof f);
}

FakeAlsa::~FakeAlsa() { UnloadRuntimeLibraries(); }

}  // namespace vctest
