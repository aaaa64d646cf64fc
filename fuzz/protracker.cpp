// Initialises a player on arbitrary module bytes and plays one second: a
// copy of the record renders while the original follows by null renders, as
// the output driver runs them; both must stay in step. The module sits in a
// buffer of exactly its size, so any read or write past it is caught. A
// module too short for its order list is refused; it is then played once
// more with its order list folded onto the patterns it holds, so that
// mutated files reach the player and not only the size check.
#include "fuzz_check.h"
#include "media/audio/module_player.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> module(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(module.get(), data, size);
    size_t need = InitModulePlayer(nullptr, module.get(), size, 48000);
    if (need == 0) {
        constexpr size_t kOrders = 952;
        if (size < MODULE_HEADER_SIZE + MODULE_PATTERN_SIZE) return 0;
        size_t fit = std::min<size_t>((size - MODULE_HEADER_SIZE) / MODULE_PATTERN_SIZE, 256);
        for (size_t i = 0; i < MODULE_ORDERS; ++i)
            module[kOrders + i] = static_cast<uint8_t>(module[kOrders + i] % fit);
        need = InitModulePlayer(nullptr, module.get(), size, 48000);
        Check(need != 0);
    }
    Check(need >= sizeof(vcModulePlayer));
    std::unique_ptr<std::max_align_t[]> memory(new std::max_align_t[need / sizeof(std::max_align_t) + 1]);
    auto* song = reinterpret_cast<vcModulePlayer*>(memory.get());
    Check(InitModulePlayer(song, module.get(), size, 48000) == 1);
    vcModulePlayer renderer;
    std::memcpy(&renderer, song, sizeof renderer);

    const uint32_t block = 4800;
    std::vector<uint8_t> out(block * 4);
    for (uint32_t done = 0; done < 48000; done += block) {
        if (done == 24000) {
            int32_t to = size > 951 ? data[951] : 0;
            AccessModulePosition(song, 0, to);
            AccessModulePosition(&renderer, 0, to);
        }
        RenderModuleSamples(&renderer, out.data(), block);
        RenderModuleSamples(song, nullptr, block);
        Check(AccessModulePosition(song, 2, 0) == AccessModulePosition(&renderer, 2, 0));
        Check(AccessModulePosition(song, 1, 0) == AccessModulePosition(&renderer, 1, 0));
        Check(song->tickCounter == renderer.tickCounter);
        Check(std::memcmp(song->channels, renderer.channels, sizeof song->channels) == 0);
    }
    return 0;
}
