// Stored functions from arbitrary bytes, both forms: any input loads or
// fails with a code.
#include <cstdint>
#include <cstdlib>

#include "core/streams/file_stream.h"
#include "core/streams/memory_file.h"
#include "core/vm/api.h"
#include "core/vm/errors.h"
#include "core/vm/gc.h"
#include "core/vm/state.h"
#include "libs/dos/serialise.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
};

void Read(vcState* L, void* data) {
    auto* input = static_cast<Input*>(data);
    vcMemoryFileSpec spec;
    MakeMemoryFileName(&spec, input->data, input->size);
    vcFileStream* stream = OpenFileStreamNative(spec.text, FILESTREAM_READ, nullptr);
    if (!stream) std::abort();
    // Code 0 promises a function on top of the stack, so another type there aborts; a nonzero code
    // is an accepted outcome.
    if (ReadStoredFunction(L, stream) == 0 && GetValueType(L, -1) != VMT_FUNCTION) std::abort();
    CloseFileStream(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetVMErrorState();
    vcState* L = OpenVM();
    if (!L) return 0;
    Input input{data, size};
    // The result is dropped, since arbitrary bytes may end in an error as well as in a load.
    RunProtected(L, Read, &input);
    // Emptied before the collection, so that the stack no longer keeps a loaded function alive
    // when the collector runs.
    SetStackTop(L, 0);
    FullCollect(L);
    CloseVM(L);
    return 0;
}
