// A video with its soundtrack against the same pictures without one: ten
// seconds of a small CDXL clip (64 x 48, 16 colours, 12.5 frames a second,
// 22050 Hz of sound) played through the built-in driver into ALSA's null
// device, fed at the rate it plays. Timed by the processor time of the
// whole process (the player's threads, the mixer) while the playback is
// waited for, beside the module's row: the soundtrack wakes its thread when
// the output has made room rather than every millisecond, so it costs
// little beside the pictures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/host/mutex.h"
#include "core/runtime/memory.h"
#include "display/present/video_frames.h"
#include "media/video/video_player.h"
#include "null_audio_output.h"
#include "support/cdxl_writer.h"
#include "surface/display.h"

namespace {

constexpr double kClipSeconds = 10.0;

// 125 frames of 12288 bytes (12.5 a second), each with 1764 sound bytes
// (22050 Hz) or none.
const std::string& ClipFile(bool sound) {
    static std::string paths[2];
    std::string& path = paths[sound ? 1 : 0];
    if (!path.empty()) return path;
    vctest::CdxlSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.depth = 4;
    spec.frameSize = 12288;
    for (int n = 0; n < 125; ++n) {
        vctest::CdxlFrame f;
        for (int c = 0; c < 16; ++c) f.palette.push_back(uint16_t((c * 0x111 + n) & 0xFFF));
        for (int i = 0; i < 64 * 48; ++i) f.pixels.push_back(uint8_t((i / 64 + i % 64 + n) & 15));
        if (sound)
            for (int i = 0; i < 1764; ++i) f.sound.push_back(int8_t((i * 7 + n * 13) % 200 - 100));
        spec.frames.push_back(f);
    }
    const std::string bytes = vctest::CdxlFile(spec);
    path = nullaudio::TempPath(sound ? "_sound.cdxl" : "_pictures.cdxl");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) path.clear();
    if (f) std::fclose(f);
    return path;
}

// The player draws into a bare display record; its pictures wait there for
// a main thread that never takes them, and go after each run.
void PlayClip(benchmark::State& state, bool sound) {
    const std::string& path = ClipFile(sound);
    if (path.empty() || !nullaudio::OpenNullOutput()) {
        state.SkipWithError("no clip or no ALSA null device");
        return;
    }
    auto* display = static_cast<vcDisplay*>(AllocHostMem(sizeof(vcDisplay), 1));
    display->width = 64;
    display->height = 48;
    display->displayLock = CreateMutex();
    nullaudio::PlaybackTotals totals;
    uint64_t soundRounds = 0;
    for (auto _ : state) {
        vcVideoHandle* handle = nullptr;
        uint32_t w, h, duration, seekable;
        intptr_t kind;
        if (OpenVideoPlayer(path.c_str(), nullptr, nullptr, nullptr, 0, &handle, &w, &h, &duration, &seekable,
                            &kind)) {
            state.SkipWithError("open failed");
            break;
        }
        nullaudio::PlaybackTimer timer;
        if (StartVideoPlayer(nullptr, handle, {1, nullptr}, display, 0, 0, w, h, 64, 0, -1, nullptr)) {
            CloseVideoPlayer(handle);
            state.SkipWithError("start failed");
            break;
        }
        nullaudio::SleepThrough(kClipSeconds);
        StopVideoPlayer(handle, display, 1);
        timer.Stop(state, &totals);
        soundRounds += GetVideoPlayerRecord(handle)->soundWakeUps.load();
        CloseVideoPlayer(handle);
        FreePendingVideoFrames(display);
    }
    nullaudio::ReportPlayback(state, totals);
    // How often the soundtrack's thread woke.
    state.counters["sound_wakeups_per_s"] = benchmark::Counter(totals.wall > 0 ? double(soundRounds) / totals.wall : 0);
    FreeMutex(display->displayLock);
    FreeHostMem(display);
}

void BM_VideoThroughMixer10s(benchmark::State& state) { PlayClip(state, true); }
BENCHMARK(BM_VideoThroughMixer10s)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The peer: the same pictures without a soundtrack.
void BM_VideoPicturesOnly10s(benchmark::State& state) { PlayClip(state, false); }
BENCHMARK(BM_VideoPicturesOnly10s)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
