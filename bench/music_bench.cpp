// A 60 s 44.1 kHz stereo 16-bit WAVE streamed as music: the decoder thread
// reads it eight seconds at a time and the built-in driver's mixer writes
// the halves into ALSA's null device, paced to the playing rate (so a run
// takes a minute), against the reader alone taking the same file a second
// at a time, and against reading it into memory. Playback is timed by the
// processor time of the whole process (null_audio_output.h); a minute of it
// should cost at most three times the decoding and 0.3 % of a core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "media/audio/audio_engine.h"
#include "media/audio/music.h"
#include "media/audio/sound_stream.h"
#include "media/audio/stream_channels.h"
#include "media/audio/wave_sound.h"
#include "null_audio_output.h"

namespace {

using nullaudio::Seconds;
using nullaudio::TempPath;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 60;

void WriteFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

const std::string& WaveFile() {
    static std::string path = [] {
        std::string p = TempPath(".wav");
        uint32_t bytes = kRate * kSeconds * 4;
        std::vector<uint8_t> file(44 + size_t(bytes));
        MakeWaveHeader(5, kRate, bytes, file.data());
        uint32_t x = 1;
        for (size_t i = 44; i < file.size(); ++i) file[i] = uint8_t((x = x * 1103515245u + 12345u) >> 16);
        WriteFile(p, file.data(), file.size());
        std::atexit([] { std::remove(WaveFile().c_str()); });
        return p;
    }();
    return path;
}

void BM_StreamWaveThroughDecoder60s(benchmark::State& state) {
    const std::string& path = WaveFile();
    if (!nullaudio::OpenNullOutput()) {
        state.SkipWithError("no ALSA null device");
        return;
    }
    vcAudioEngineState* e = GetAudioEngineState();
    nullaudio::PlaybackTotals totals;
    for (auto _ : state) {
        nullaudio::PlaybackTimer timer;
        vcSoundStream* stream = nullptr;
        intptr_t loader = 0;
        if (OpenSoundStream(path.c_str(), nullptr, nullptr, 0, 1, &stream, &loader)) {
            state.SkipWithError("open failed");
            break;
        }
        if (StartMusicChannel(nullptr, MUSICKIND_STREAM, stream, {1, nullptr}, 1, 1, 64, 0, nullptr)) {
            CloseSoundStream(stream);
            state.SkipWithError("start failed");
            break;
        }
        // Played out when the mixer has written the last half and the PCM
        // drained.
        nullaudio::SleepThrough(kSeconds);
        while (e->channelTable[0].state.load(std::memory_order_acquire) != CHANNEL_FINISHED)
            nullaudio::SleepThrough(0.2);
        StopStreamChannel(stream, 0, 0, nullptr, nullptr);
        CloseSoundStream(stream);
        timer.Stop(state, &totals);
    }
    nullaudio::ReportPlayback(state, totals);
    state.SetBytesProcessed(int64_t(state.iterations()) * kRate * kSeconds * 4);
}
BENCHMARK(BM_StreamWaveThroughDecoder60s)->Unit(benchmark::kMillisecond)->UseManualTime();

// The peer: the whole file into a new block, nothing else.
void BM_ReadStreamWaveIntoMemory60s(benchmark::State& state) {
    const std::string& path = WaveFile();
    for (auto _ : state) {
        double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        void* block = nullptr;
        int64_t size = 0;
        if (LoadFileIntoMemory(path.c_str(), nullptr, nullptr, &block, &size, 0, 0)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(block);
        FreeHostMem(block);
        state.SetIterationTime(Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRate * kSeconds * 4);
}
BENCHMARK(BM_ReadStreamWaveIntoMemory60s)->Unit(benchmark::kMillisecond)->UseManualTime();

// What the decoder thread does alone: the reader a second at a time.
void BM_ReadWaveBySeconds60s(benchmark::State& state) {
    const std::string& path = WaveFile();
    std::vector<uint8_t> half(size_t(kRate) * 4);
    for (auto _ : state) {
        double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        vcSoundStream* stream = nullptr;
        intptr_t loader = 0;
        if (OpenSoundStream(path.c_str(), nullptr, nullptr, 0, 1, &stream, &loader)) break;
        while (ReadSoundStream(stream, half.data(), kRate, nullptr) == kRate) benchmark::ClobberMemory();
        CloseSoundStream(stream);
        state.SetIterationTime(Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0);
    }
}
BENCHMARK(BM_ReadWaveBySeconds60s)->Unit(benchmark::kMillisecond)->UseManualTime();
}  // namespace
