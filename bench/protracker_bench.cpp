// The module player against real time: 60 s of a song that keeps all four
// channels busy (a note and an effect on every row), filter off and on, and
// one second followed by null renders (what the output driver does to keep
// the song's own player in step) against one second rendered. A minute of
// the same song played through the built-in driver into ALSA's null device
// should cost at most three times its rendering and 0.3 % of a core.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "media/audio/audio_engine.h"
#include "media/audio/mixer.h"
#include "media/audio/module_player.h"
#include "media/audio/music.h"
#include "media/audio/stream_channels.h"
#include "modwriter/module_builder.h"
#include "null_audio_output.h"

namespace {

constexpr uint32_t kRate = 48000;

std::vector<uint8_t> BusySong(bool filter) {
    ModuleSpec spec;
    for (int s = 0; s < 4; ++s) {
        std::vector<int8_t> wave(size_t(1024 << s));
        for (size_t i = 0; i < wave.size(); ++i) wave[i] = int8_t((i * (5 + s)) & 0xFF);
        spec.samples.push_back(MakeSample(wave, 64, s, 0, int(wave.size() / 2)));
    }
    spec.orders = {0, 1, 2, 3};
    const int periods[] = {856, 640, 428, 320, 214, 160, 113};
    const int effects[][2] = {{0x0, 0x37}, {0x4, 0x46}, {0xA, 0x01}, {0x3, 0x08},
                              {0x1, 0x02}, {0x7, 0x34}, {0x0, 0x00}, {0xC, 0x30}};
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 4; ++c) {
                int k = p * 64 + r + 3 * c;
                const int* e = effects[k % 8];
                spec.notes.push_back({p, r, c, periods[k % 7], 1 + (k % 4), e[0], e[1]});
            }
    if (filter) spec.notes[0] = {0, 0, 0, 428, 1, 0xE, 0x00};
    return BuildModule(spec);
}

struct Player {
    std::vector<uint8_t> module;
    std::unique_ptr<std::max_align_t[]> memory;
    vcModulePlayer* player;
    explicit Player(bool filter) : module(BusySong(filter)) {
        size_t need = InitModulePlayer(nullptr, module.data(), module.size(), kRate);
        memory.reset(new std::max_align_t[need / sizeof(std::max_align_t) + 1]);
        player = reinterpret_cast<vcModulePlayer*>(memory.get());
        InitModulePlayer(player, module.data(), module.size(), kRate);
    }
};

void RenderSeconds(benchmark::State& state, bool filter, int seconds, bool null) {
    Player p(filter);
    std::vector<uint8_t> buffer(kRate * 4);
    for (auto _ : state) {
        for (int s = 0; s < seconds; ++s)
            RenderModuleSamples(p.player, null ? nullptr : buffer.data(), kRate);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    // Seconds of sound per second of work.
    state.counters["realtime"] =
        benchmark::Counter(double(seconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ProtrackerRender60s(benchmark::State& state) { RenderSeconds(state, state.range(0), 60, false); }
BENCHMARK(BM_ProtrackerRender60s)->Arg(0)->Arg(1)->ArgName("filter")->Unit(benchmark::kMillisecond);

void BM_ProtrackerRender1s(benchmark::State& state) { RenderSeconds(state, false, 1, false); }
BENCHMARK(BM_ProtrackerRender1s)->Unit(benchmark::kMicrosecond);

void BM_ProtrackerNullRender1s(benchmark::State& state) { RenderSeconds(state, false, 1, true); }
BENCHMARK(BM_ProtrackerNullRender1s)->Unit(benchmark::kMicrosecond);

// A minute of the song as a playing module: rendered ahead into the
// channel's ring, the song's own player kept in step with what is heard,
// the mixer waking as the paced output takes it.
void BM_ModuleThroughMixer60s(benchmark::State& state) {
    if (!nullaudio::OpenNullOutput()) {
        state.SkipWithError("no ALSA null device");
        return;
    }
    Player p(false);
    nullaudio::PlaybackTotals totals;
    for (auto _ : state) {
        InitModulePlayer(p.player, p.module.data(), p.module.size(), MODULE_OUTPUT_RATE);
        nullaudio::PlaybackTimer timer;
        if (StartMusicChannel(nullptr, MUSICKIND_MODULE, p.player, {1, nullptr}, 1, 1, 64, 0, nullptr)) {
            state.SkipWithError("start failed");
            break;
        }
        nullaudio::SleepThrough(60);
        FreeModuleChannel(0);
        timer.Stop(state, &totals);
    }
    nullaudio::ReportPlayback(state, totals);
}
BENCHMARK(BM_ModuleThroughMixer60s)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
