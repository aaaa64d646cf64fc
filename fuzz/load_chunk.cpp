// LoadChunk over arbitrary bytes: any input either loads or fails with a code;
// what loads dumps, reloads and dumps again to the same bytes, and verifies
// under every target register.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/vm/api.h"
#include "core/vm/errors.h"
#include "core/vm/gc.h"
#include "core/vm/state.h"
#include "core/vm/verify.h"
#include "fuzz_check.h"

namespace {

struct Input {
    const char* bytes;
    size_t size;
    size_t block;
    size_t pos;
};

const char* ReadInput(vcState*, void* data, size_t* size) {
    Input* in = static_cast<Input*>(data);
    if (in->pos >= in->size) return nullptr;
    size_t n = in->size - in->pos;
    if (n > in->block) n = in->block;
    const char* p = in->bytes + in->pos;
    in->pos += n;
    *size = n;
    return p;
}

int Append(vcState*, const void* p, size_t n, void* data) {
    static_cast<std::string*>(data)->append(static_cast<const char*>(p), n);
    return 0;
}

vcErrorCode Load(vcState* L, const char* bytes, size_t size, size_t block) {
    Input in{bytes, size, block, 0};
    return LoadChunk(L, ReadInput, &in, "fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetVMErrorState();
    vcState* L = OpenVM();
    if (!L) return 0;
    // The block size varies with the input so gathering across blocks is
    // exercised as well as the usual single block.
    static const size_t BLOCKS[] = {SIZE_MAX, 1, 7, 64};
    size_t block = BLOCKS[size % 4];
    const char* bytes = reinterpret_cast<const char*>(data);
    if (Load(L, bytes, size, block) == 0) {
        const vcProto* p = ToClosure(L->top - 1)->proto;
        for (int reg = 0; reg <= p->maxStackSize; reg++) Check(VerifyCode(p, p->codeCount, reg, nullptr) == 1);
        std::string first;
        Check(DumpFunction(L, -1, Append, &first) == 0);
        Check(Load(L, first.data(), first.size(), SIZE_MAX) == 0);
        std::string second;
        Check(DumpFunction(L, -1, Append, &second) == 0);
        Check(first == second);
    }
    // The collector walks and frees whatever a failed load left behind.
    FullCollect(L);
    CloseVM(L);
    return 0;
}
