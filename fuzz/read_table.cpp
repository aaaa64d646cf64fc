// Stored tables from arbitrary bytes, both forms, from a stream and from
// memory: any input reads or fails with a code, never touches memory outside
// its buffers; what reads writes again and reads back.
#include <cstdint>
#include <cstdlib>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/streams/memory_file.h"
#include "core/vm/api.h"
#include "core/vm/errors.h"
#include "core/vm/gc.h"
#include "core/vm/state.h"
#include "fuzz_check.h"
#include "libs/dos/dos_files.h"
#include "libs/dos/serialise.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    vcErrorCode result;
};

// Writes the table on the top into memory and reads it back.
void RoundTrip(vcState* L) {
    uint64_t size = 0;
    if (WriteTableItems(L, -1, nullptr, nullptr, &size) != 0) return;
    auto* block = static_cast<uint8_t*>(AllocHostMem(static_cast<size_t>(size), 0));
    if (!block) return;
    vcMemCursor out{block, block + size};
    Check(WriteTableItems(L, -1, nullptr, &out, nullptr) == 0);
    Check(out.p == block + size);
    vcMemCursor in{block, block + size};
    Check(ReadTableItems(L, nullptr, &in, 0) == 0);
    Check(in.p == block + size);
    FreeHostMem(block);
}

void ReadFromStream(vcState* L, void* data) {
    auto* input = static_cast<Input*>(data);
    vcMemoryFileSpec spec;
    MakeMemoryFileName(&spec, input->data, input->size);
    vcFileStream* stream = OpenFileStreamNative(spec.text, FILESTREAM_READ, nullptr);
    Check(stream != nullptr);
    input->result = ReadStoredTable(L, stream);
    CloseFileStream(stream);
    if (input->result == 0) RoundTrip(L);
}

void ReadFromMemory(vcState* L, void* data) {
    auto* input = static_cast<Input*>(data);
    vcMemCursor cursor{const_cast<uint8_t*>(input->data), input->data + input->size};
    input->result = ReadTableItems(L, nullptr, &cursor, 0);
    Check(cursor.p <= input->data + input->size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetVMErrorState();
    vcState* L = OpenVM();
    if (!L) return 0;
    Input input{data, size, 0};
    RunProtected(L, ReadFromStream, &input);
    SetStackTop(L, 0);
    RunProtected(L, ReadFromMemory, &input);
    SetStackTop(L, 0);
    FullCollect(L);
    CloseVM(L);
    return 0;
}
