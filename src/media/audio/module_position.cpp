// The song position as the sound library reads and sets it.
#include <atomic>

#include "media/audio/module_player.h"

int32_t AccessModulePosition(vcModulePlayer* player, int32_t what, int32_t value) {
    // The renderer may run on another thread: the jump goes as one word,
    // the position and row are read whole.
    switch (what) {
    case 0: {
        const uint32_t position = value >= 0 && value < player->songLength ? static_cast<uint32_t>(value) : 0;
        std::atomic_ref<uint32_t>(player->pendingJump).store(MODULE_JUMP | position << 8, std::memory_order_release);
        return 0;
    }
    case 1: return std::atomic_ref<uint8_t>(player->row).load(std::memory_order_relaxed);
    case 2: return std::atomic_ref<uint8_t>(player->songPosition).load(std::memory_order_relaxed);
    default: return -1;
    }
}

int IsModuleMusic(uint32_t musicKind) { return musicKind == 2; }
