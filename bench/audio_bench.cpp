// The sound output's two copies against memcpy of the same bytes: the
// mixer's write of 96000 stereo 16-bit big-endian frames at volume 32
// (scaled into the work buffer, into a PCM that takes everything), and the
// adapter fill callback handing out 2048 frames of a sample.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "media/audio/audio_adapter.h"
#include "media/audio/audio_channel.h"
#include "media/audio/audio_sample.h"
#include "platform/alsa_pcm.h"
#include "platform/pcm_driver.h"
#include "platform/x11/lib_slots_alsa.h"
#include "platform/x11/runtime_libs.h"

namespace {

// Two pairs of benchmarks, each a sound path and a memcpy that moves the same number of bytes:
// 96000 * 4 = 384000 for a write and 2048 * 4 = 8192 for a fill. All four take their input from
// Noise and report bytes per second, so the rates compare directly.
constexpr uint32_t kWriteFrames = 96000;
constexpr uint32_t kFillFrames = 2048;

// Returning the full count tells the writer that nothing is left over, so no retry or wait enters
// the timing.
snd_pcm_sframes_t TakeAll(snd_pcm_t*, const void* data, snd_pcm_uframes_t frames) {
    benchmark::DoNotOptimize(data);
    return static_cast<snd_pcm_sframes_t>(frames);
}

// The fixed seed gives every run the same bytes. Unsigned overflow wraps by definition, and bits
// 16 to 23 are taken because the low bits of such a generator repeat quickly; the first byte is
// 220.
std::vector<uint8_t> Noise(size_t bytes) {
    std::vector<uint8_t> data(bytes);
    uint32_t x = 12345;
    for (uint8_t& b : data) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    return data;
}

void BM_WritePcmFramesVolume32(benchmark::State& state) {
    vcAlsaFuncs group{};
    group.snd_pcm_writei = TakeAll;
    InstallSlotGroup(VCLIB_ALSA, &group, sizeof group);
    std::vector<uint8_t> data = Noise(size_t(kWriteFrames) * 4), work(MIXER_WORK_BYTES);
    // Only a non-null handle is needed here, since TakeAll ignores it; the work buffer's address
    // serves.
    auto* pcm = reinterpret_cast<_snd_pcm*>(work.data());
    for (auto _ : state) {
        long n = WritePcmFrames(pcm, data.data(), kWriteFrames, 32, SAMPLEFMT_STEREO16,
                                PCMFLAG_BIGENDIAN | PCMFLAG_SIGNED, work.data());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    UnloadRuntimeLibraries();
}
BENCHMARK(BM_WritePcmFramesVolume32);

void BM_MemcpyWriteBytes(benchmark::State& state) {
    std::vector<uint8_t> data = Noise(size_t(kWriteFrames) * 4), work(MIXER_WORK_BYTES);
    for (auto _ : state) {
        // MIXER_WORK_BYTES must be at least the 384000 bytes copied here, so check it before
        // raising kWriteFrames.
        std::memcpy(work.data(), data.data(), data.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_MemcpyWriteBytes);

void BM_AdapterFillChannel2048(benchmark::State& state) {
    std::vector<uint8_t> data = Noise(size_t(48000) * 4), out(size_t(kFillFrames) * 4);
    vcAudioSample sample{data.data(), {16, 4, 2, PCMFLAG_BIGENDIAN | PCMFLAG_SIGNED}, 48000, SAMPLEFMT_STEREO16, 48000};
    // The channel is set up by hand as already playing, and points at the local sample, which must
    // outlive it.
    auto* channel = new vcAudioChannel();
    channel->sample = &sample;
    channel->passTime = 1000;
    channel->lastPassTime = 1000;
    channel->playCount.store(1);
    channel->playsWanted = 0;  // without end
    channel->state.store(CHANNEL_SAMPLE);
    for (auto _ : state) {
        int32_t n = AdapterFillChannel(0, 0, out.data(), kFillFrames, channel);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    delete channel;
}
BENCHMARK(BM_AdapterFillChannel2048);

void BM_MemcpyFillBytes(benchmark::State& state) {
    std::vector<uint8_t> data = Noise(size_t(48000) * 4), out(size_t(kFillFrames) * 4);
    size_t at = 0;
    for (auto _ : state) {
        std::memcpy(out.data(), data.data() + at, out.size());
        // The modulus keeps a whole fill within the data: 180224 + 8192 = 188416 wraps at 183808
        // to 4608.
        at = (at + out.size()) % (data.size() - out.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_MemcpyFillBytes);

}  // namespace
