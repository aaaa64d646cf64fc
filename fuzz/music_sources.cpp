// Music sources over arbitrary bytes: OpenMusicStream opens them as a file
// (through the loader chain, as a script's name would go); a stream is read half by half as a channel reads
// it, passes looping, until it ends; a module renders and jumps; the source
// is closed again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "media/audio/audio_channel.h"
#include "media/audio/module_player.h"
#include "media/audio/music.h"
#include "media/audio/sound_stream.h"
#include "media/audio/stream_channels.h"

namespace {

constexpr uint32_t kMostFrames = 4096;  // a half of at most this many frames

void ReadHalves(vcSoundStream* s) {
    Check(s->rate > 0 && s->bytesPerFrame >= 1 && s->bytesPerFrame <= 4);
    auto channel = std::make_unique<vcAudioChannel>();
    channel->stream = s;
    channel->playsWanted = 2;
    channel->playCount.store(1);
    uint32_t want = s->rate < kMostFrames ? s->rate : kMostFrames;
    std::unique_ptr<uint8_t[]> half(new uint8_t[size_t(want) * s->bytesPerFrame]);
    bool ended = false;
    for (int guard = 0; guard < 256 && !ended; ++guard) Check(FillStreamHalf(channel.get(), half.get(), want, &ended) <= want);
    Check(channel->playCount.load() <= 2);
}

void PlayModule(vcModulePlayer* player) {
    std::unique_ptr<uint8_t[]> frames(new uint8_t[1000 * 4]);
    RenderModuleSamples(player, frames.get(), 1000);
    AccessModulePosition(player, 0, 1);
    RenderModuleSamples(player, nullptr, 3000);
    Check(AccessModulePosition(player, 1, 0) < 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzzfiles::WriteInput(data, size, "music");
    uint32_t kind = 0, seekable = 0, subsongs = 0;
    void* source = nullptr;
    intptr_t loader = 0;
    if (OpenMusicStream(file.c_str(), "inbuilt", nullptr, 0, &kind, &source, &seekable,
                        &subsongs, &loader))
        return 0;
    if (kind == MUSICKIND_STREAM) ReadHalves(static_cast<vcSoundStream*>(source));
    else PlayModule(static_cast<vcModulePlayer*>(source));
    CloseMusicSource(kind, source);
    return 0;
}
