// A stand-in for libasound installed through the binder's slot-group seam:
// PCMs that play in real time, or by the audio engine's clock (a write
// takes what fits into the buffer the PCM was configured with, 100 ms
// unless asked otherwise, as the frames are "heard"), or that take
// everything at once, with failures the test can ask for. No GoogleTest in it: the benchmarks use it too.
#pragma once

#include <atomic>
#include <cstdint>

namespace vctest {

struct FakeAlsaSettings {
    // A device that accepts everything at once, as ALSA's null and file
    // PCMs do: every write takes all its frames, and the PCM reports itself
    // drained (its whole buffer free) at any time.
    std::atomic<bool> instant{false};
    // A PCM never reports that it drained.
    std::atomic<bool> neverDrained{false};
    // Frames are heard by the audio engine's clock (a test's clock) rather
    // than by real time. Set before the PCMs open.
    std::atomic<bool> audioClock{false};
    // The next writes fail with this code (-EPIPE, -ESTRPIPE), one each.
    std::atomic<int> failWrites{0};
    long writeError = 0;
    // What snd_pcm_resume answers.
    int resumeResult = 0;
    // Runs in every write that is not made to fail, on the writing thread,
    // before the frames are taken.
    std::atomic<void (*)()> onWrite{nullptr};
    // Counters.
    std::atomic<int> opens{0}, closes{0}, prepares{0}, resumes{0}, writes{0};
    std::atomic<long> framesWritten{0};
};

// What the fake knows of one of its PCMs. Times are seconds of its clock.
struct FakePcmRecord {
    uint32_t rate = 0;
    long bufferFrames = 0;
    long availMin = 0;      // the wake-up mark the software parameters set (0: none)
    long written = 0;       // frames taken
    int underruns = 0;      // writes that found the device had run dry since the last
    bool wrote = false;
    double opened = 0;
    double firstWrite = 0;  // when the first frames were taken, and so heard
};
// `pcm` is a channel's PCM while the fake is installed (read it under the
// mixer lock).
FakePcmRecord InspectFakePcm(const void* pcm);

// Installs the fake group for the lifetime of the object; the real
// library's group (or none) comes back afterwards.
class FakeAlsa {
public:
    // withAvail false leaves snd_pcm_avail out of the group (the driver then
    // judges the drain by time). withPoll gives each PCM a poll descriptor
    // (a timer) that is ready once its wake-up mark (else a quarter of the
    // buffer) has room.
    explicit FakeAlsa(bool withAvail = true, bool withPoll = false);
    ~FakeAlsa();
    FakeAlsa(const FakeAlsa&) = delete;
    FakeAlsa& operator=(const FakeAlsa&) = delete;
    FakeAlsaSettings& settings;
};

}  // namespace vctest
