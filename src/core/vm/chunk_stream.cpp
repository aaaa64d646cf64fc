/*
 * Turns the blocks handed out by a reader callback into one continuous run of bytes. The stream's
 * pos and left describe the unread part of the current block, and each function here moves both
 * together. Bytes can be peeked at, copied out across blocks, or gathered into a buffer so that a
 * wanted number lies in one piece. Once the reader has delivered nothing, ended stays set and the
 * reader is not called again.
 */
#include <cstring>

#include "core/vm/chunk.h"
#include "core/vm/errors.h"
#include "core/vm/ops.h"

const char* ReadWholeBuffer(vcState*, void* data, size_t* size) {
    auto* source = static_cast<vcChunkSource*>(data);
    if (source->delivered) {
        *size = 0;
        return nullptr;
    }
    source->delivered = 1;
    *size = source->size;
    return source->data;
}

void InitInputStream(vcInputStream* z, vcReaderFn reader, void* data, const char* name) {
    z->left = 0;
    z->pos = nullptr;
    z->reader = reader;
    z->data = data;
    z->name = name ? name : "?";
    z->blockStart = nullptr;
    z->ended = 0;
}

// Fetches the next block and consumes its first byte, which is returned; -1 means the end.
// PeekInputStream undoes that consumption.
int FillInputStream(vcInputStream* z) {
    size_t size = 0;
    const char* block = z->ended ? nullptr : z->reader(nullptr, z->data, &size);
    if (!block || size == 0) {
        z->ended = 1;
        z->left = 0;
        return -1;
    }
    z->blockStart = block;
    z->pos = block + 1;
    z->left = size - 1;
    return static_cast<unsigned char>(block[0]);
}

int PeekInputStream(vcInputStream* z) {
    if (z->left == 0) {
        if (FillInputStream(z) < 0) return -1;
        z->left++;  // give the byte back
        z->pos--;
    }
    return static_cast<unsigned char>(*z->pos);
}

// Returns how many bytes are still missing: 0 when all n were copied, more when the input ended
// early.
size_t ReadInputStream(vcInputStream* z, void* destination, size_t n) {
    char* out = static_cast<char*>(destination);
    while (n > 0) {
        if (PeekInputStream(z) < 0) return n;
        size_t m = n < z->left ? n : z->left;
        std::memcpy(out, z->pos, m);
        z->pos += m;
        z->left -= m;
        out += m;
        n -= m;
    }
    return 0;
}

// Makes n bytes readable in one piece at pos without consuming them. A later call may move or
// overwrite the gathered bytes, so pointers into them must be used before it.
int EnsureInputStream(vcState* L, vcInputStream* z, vcByteBuffer* buffer, uint64_t n) {
    if (z->left >= n) return 1;
    if (z->ended) return 0;
    // Move what is left of the current block to the front of the buffer.
    size_t have = z->left;
    if (have > 0) {
        // After an earlier gathering the current block is the buffer itself.
        if (buffer->data && z->blockStart == buffer->data) {
            // Source and target can overlap inside the one buffer, which memcpy does not allow.
            std::memmove(buffer->data, z->pos, have);
        } else {
            OpenBufferSpace(L, buffer, have);
            std::memcpy(buffer->data, z->pos, have);
        }
    }
    // Blocks are appended whole, so more than n bytes may gather: with 3 left, n = 8 and blocks of
    // 4, have goes 3, 7, 11, and left becomes 11.
    while (have < n) {
        size_t size = 0;
        const char* block = z->reader(nullptr, z->data, &size);
        if (!block || size == 0) {
            z->ended = 1;
            break;
        }
        if (size > SIZE_MAX - have) Throw(L, ERR_MEM);
        size_t need = have + size;
        if (need > buffer->size) {
            // Doubling keeps gathering many small blocks linear.
            size_t grown = buffer->size <= SIZE_MAX / 2 ? buffer->size * 2 : SIZE_MAX;
            OpenBufferSpace(L, buffer, need > grown ? need : grown);
        }
        std::memcpy(buffer->data + have, block, size);
        have += size;
    }
    z->blockStart = z->pos = buffer->data;
    z->left = have;
    return have >= n;
}
