// Playback rows: the built-in driver writing into ALSA's null device, fed
// at the rate it plays, so a row of a minute of sound takes a minute. Such
// rows are timed by the processor time of the whole process (the mixer and
// decoder threads do the work) and report the share of a core it was.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/audio/audio_engine.h"
#include "media/audio/mixer.h"
#include "platform/x11/runtime_libs.h"

namespace nullaudio {

inline double Seconds(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline std::string TempPath(const char* suffix) {
    return "/tmp/vc_audio_bench_" + std::to_string(getpid()) + suffix;
}

// ALSA's whole configuration for the run: the default PCM is the null
// device. The engine is opened (again, after a row that closed it).
inline bool OpenNullOutput() {
    static const bool configured = [] {
        const std::string conf = TempPath(".conf");
        const char text[] = "pcm.!default { type null }\nctl.!default { type hw card 0 }\n";
        FILE* f = std::fopen(conf.c_str(), "wb");
        if (!f) return false;
        const bool written = std::fwrite(text, 1, sizeof text - 1, f) == sizeof text - 1;
        std::fclose(f);
        return written && setenv("ALSA_CONFIG_PATH", conf.c_str(), 1) == 0;
    }();
    // Asked each time: a row that closes a VM closes the engine with it, and
    // a whole player run unloads ALSA as it ends.
    if (!IsRuntimeLibraryBound(VCLIB_ALSA)) LoadRuntimeLibraries();
    return configured && OpenAudioEngine(nullptr, nullptr) == 0;
}

// Sleeps through `seconds` of playback in one go: every wake-up of the
// waiting thread would count as the playback's.
inline void SleepThrough(double seconds) {
    const double end = Seconds(CLOCK_MONOTONIC) + seconds;
    for (double left = seconds; left > 0; left = end - Seconds(CLOCK_MONOTONIC)) {
        struct timespec nap = {time_t(left), long((left - double(time_t(left))) * 1e9)};
        nanosleep(&nap, nullptr);
    }
}

// What a row's iterations took: processor and wall time, and the mixer's
// wake-ups.
struct PlaybackTotals {
    double cpu = 0, wall = 0;
    uint64_t wakeUps = 0;
};

// The iteration's processor time is the row's time.
struct PlaybackTimer {
    double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
    uint64_t wakeUps0 = GetMixerState()->wakeUps.load();
    void Stop(benchmark::State& state, PlaybackTotals* totals) const {
        const double c = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        totals->cpu += c;
        totals->wall += Seconds(CLOCK_MONOTONIC) - wall0;
        totals->wakeUps += GetMixerState()->wakeUps.load() - wakeUps0;
        state.SetIterationTime(c);
    }
};

// The share of a core beside the wall time, and the mixer's wake-ups a second.
inline void ReportPlayback(benchmark::State& state, const PlaybackTotals& t) {
    const double n = double(state.iterations());
    state.counters["wall_ms"] = benchmark::Counter(t.wall * 1000.0 / n);
    state.counters["core_percent"] = benchmark::Counter(t.wall > 0 ? t.cpu * 100.0 / t.wall : 0);
    state.counters["wakeups_per_s"] = benchmark::Counter(t.wall > 0 ? double(t.wakeUps) / t.wall : 0);
}

}  // namespace nullaudio
