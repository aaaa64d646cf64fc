#include "core/applet/identity_block.h"

#include "core/bits.h"
#include "core/runtime/memory.h"

// Volatile and externally visible so the compiler neither folds the offset
// into the code nor drops the block: the tool patches the file, not the code.
extern "C" {
volatile unsigned char vcIdentityBlockData[VC_IDENTITY_BLOCK_SIZE] = {
    'V', 'e', 'l', 'l', 'a', 'c', 'o', 'r', 't', ' ', 'P', 'l', 'a', 'y', 'e', 'r',
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0xDE, 0xAD, 0xC0, 0xDE,  // big-endian offset of the appended data
};
}

int64_t ReadLinkedDataOffset() {
    unsigned char copy[VC_IDENTITY_BLOCK_SIZE];
    for (int i = 0; i < VC_IDENTITY_BLOCK_SIZE; ++i) copy[i] = vcIdentityBlockData[i];
    auto* block = static_cast<unsigned char*>(CopyIdentityBlock(copy));
    if (!block) return 0;
    uint32_t offset = (uint32_t(block[32]) << 24) | (uint32_t(block[33]) << 16) | (uint32_t(block[34]) << 8) |
                      uint32_t(block[35]);
    FreeHostMem(block);
    return offset == IDENTITY_NOTHING_APPENDED ? 0 : offset;
}
