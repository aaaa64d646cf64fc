// VCB chunks: the buffered input stream over a caller's reader and the loader
// behind LoadChunk (api.h). All multi-byte scalars of a chunk are in the byte
// order its header announces; the writer (DumpFunction) uses the host's.
#pragma once

#include "core/vm/api.h"

// Header bytes 5..12 in order: sizes of an int, a size field (4 or 8), an
// instruction, the widths of OP, A, B, C, and the size of a number.
constexpr char VCB_SIGNATURE[] = "\x1B" "VCB";
constexpr int VCB_HEADER_SIZE = 21;
constexpr double VCB_TEST_NUMBER = 31415926.535897933;
constexpr int VM_MAX_PROTO_DEPTH = 200;  // nested function records

struct vcInputStream {
    size_t left;             // bytes left in the current block
    const char* pos;         // current position
    vcReaderFn reader;
    void* data;
    const char* name;        // "?" when the caller gave none
    const char* blockStart;
    int ended;               // the reader reported the end; never asked again
};

void InitInputStream(vcInputStream* z, vcReaderFn reader, void* data, const char* name);
// Asks the reader for the next block; its first byte (consumed) or -1 at the end.
int FillInputStream(vcInputStream* z);
// The next byte without consuming it, or -1.
int PeekInputStream(vcInputStream* z);
// Copies n bytes across blocks; the number of bytes that could not be read.
size_t ReadInputStream(vcInputStream* z, void* destination, size_t n);
// Makes the next n bytes contiguous at z->pos, gathering blocks into `buffer`
// when the current one is too short. 0 when the input ends before n bytes.
// Reads no more from the reader than the input actually holds.
int EnsureInputStream(vcState* L, vcInputStream* z, vcByteBuffer* buffer, uint64_t n);

// Reads the header and the main function record; raises the chunk's error
// code. `buffer` receives gathered input and is the caller's to free.
vcProto* UndumpChunk(vcState* L, vcInputStream* z, vcByteBuffer* buffer);
