// A stand-in for libasound installed through the binder's slot-group seam:
// PCMs that play in real time (a write takes what fits into a 100 ms
// buffer as the frames are "heard"), with failures the test can ask for.
// No GoogleTest in it: the benchmarks use it too.
#pragma once

#include <atomic>
#include <cstdint>

namespace vctest {

struct FakeAlsaSettings {
    // Every write takes all frames at once (a device that never fills).
    std::atomic<bool> instant{false};
    // A PCM never reports that it drained.
    std::atomic<bool> neverDrained{false};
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

// Installs the fake group for the lifetime of the object; the real
// library's group (or none) comes back afterwards.
class FakeAlsa {
public:
    // withAvail false leaves snd_pcm_avail out of the group (the driver then
    // judges the drain by time). withPoll gives each PCM a poll descriptor
    // (a timer) that is ready once a quarter of the buffer has room.
    explicit FakeAlsa(bool withAvail = true, bool withPoll = false);
    ~FakeAlsa();
    FakeAlsa(const FakeAlsa&) = delete;
    FakeAlsa& operator=(const FakeAlsa&) = delete;
    FakeAlsaSettings& settings;
};

}  // namespace vctest
