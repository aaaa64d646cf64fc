// A module loaded into a player for the replayer's tests: the module in a
// buffer of exactly its size (so reads past it are caught), the player in
// the room InitModulePlayer asks for.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "media/audio/module_player.h"
#include "modwriter/module_builder.h"

struct LoadedModule {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    std::unique_ptr<std::max_align_t[]> memory;
    vcModulePlayer* player = nullptr;

    explicit LoadedModule(const std::vector<uint8_t>& bytes, uint32_t rate = 48000)
        : data(new uint8_t[bytes.size()]), size(bytes.size()) {
        std::memcpy(data.get(), bytes.data(), size);
        size_t need = InitModulePlayer(nullptr, data.get(), size, rate);
        if (need == 0) return;
        memory.reset(new std::max_align_t[need / sizeof(std::max_align_t) + 1]);
        player = reinterpret_cast<vcModulePlayer*>(memory.get());
        if (InitModulePlayer(player, data.get(), size, rate) != 1) player = nullptr;
    }
    explicit LoadedModule(const ModuleSpec& spec) : LoadedModule(BuildModule(spec)) {}

    vcModuleChannel& channel(int c) { return player->channels[c]; }
};

// Advances by null renders until `ticks` more ticks have been processed.
inline void AdvanceTicks(vcModulePlayer* player, int ticks) {
    for (int i = 0; i < ticks; ++i) {
        uint32_t samples = player->tickLength - player->tickCounter + 1;
        RenderModuleSamples(player, nullptr, (samples + 1) / 2);
    }
}

struct Frame {
    int left;
    int right;
};

// Renders `frames` frames and decodes them from big-endian.
inline std::vector<Frame> RenderFrames(vcModulePlayer* player, uint32_t frames) {
    std::vector<uint8_t> buffer(size_t(frames) * 4);
    RenderModuleSamples(player, buffer.data(), frames);
    std::vector<Frame> out(frames);
    for (uint32_t f = 0; f < frames; ++f) {
        const uint8_t* p = &buffer[size_t(f) * 4];
        out[f].left = int16_t(p[0] << 8 | p[1]);
        out[f].right = int16_t(p[2] << 8 | p[3]);
    }
    return out;
}

// Sample 1: `length` bytes of `value`, no loop, volume 64.
inline ModuleSpec OneSampleSong(std::vector<ModuleNoteSpec> notes, int length = 1000,
                                int8_t value = 100) {
    ModuleSpec spec;
    spec.samples.push_back(MakeSample(FlatSampleData(length, value)));
    spec.orders = {0};
    spec.notes = std::move(notes);
    return spec;
}
