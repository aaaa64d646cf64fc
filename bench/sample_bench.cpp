// DecodeSoundFile of a 10 s 44.1 kHz stereo 16-bit WAVE against reading the
// same file into memory: the decoder reads the file once and swaps the
// values to big-endian, so it should stay within twice the plain read.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "media/audio/audio_sample.h"
#include "media/audio/wave_sound.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 10;

const std::string& WaveFile() {
    static std::string path = [] {
        std::string p = "/tmp/vc_sample_bench_" + std::to_string(getpid()) + ".wav";
        uint32_t frames = kRate * kSeconds, bytes = frames * 4;
        std::vector<uint8_t> file(44 + size_t(bytes));
        MakeWaveHeader(SAMPLEFMT_STEREO16, kRate, bytes, file.data());
        uint32_t x = 1;
        for (size_t i = 44; i < file.size(); ++i) file[i] = uint8_t((x = x * 1103515245u + 12345u) >> 16);
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        std::atexit([] { std::remove(WaveFile().c_str()); });
        return p;
    }();
    return path;
}

void BM_DecodeSoundFileWave10s(benchmark::State& state) {
    const std::string& path = WaveFile();
    for (auto _ : state) {
        vcAudioSample* sample = nullptr;
        uint32_t bytes = 0, rate = 0, format = 0;
        intptr_t loader = 0;
        if (DecodeSoundFile(path.c_str(), nullptr, nullptr, &sample, &bytes, &rate, &format, &loader)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(sample->data);
        FreeAudioSample(sample);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRate * kSeconds * 4);
}
BENCHMARK(BM_DecodeSoundFileWave10s)->Unit(benchmark::kMillisecond);

// The peer: the whole file into a new block, nothing else.
void BM_ReadWaveIntoMemory10s(benchmark::State& state) {
    const std::string& path = WaveFile();
    for (auto _ : state) {
        void* block = nullptr;
        int64_t size = 0;
        if (LoadFileIntoMemory(path.c_str(), nullptr, nullptr, &block, &size, 0, 0)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(block);
        FreeHostMem(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRate * kSeconds * 4);
}
BENCHMARK(BM_ReadWaveIntoMemory10s)->Unit(benchmark::kMillisecond);

}  // namespace
