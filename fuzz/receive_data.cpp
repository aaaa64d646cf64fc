// ReceiveData's engine over arbitrary bytes from a peer that then hangs
// up: the first bytes pick a sequence of receives (a line into a small
// fixed buffer, a line kept whole, a count of bytes, or everything), the
// rest is what the peer sends. Every receive hands over no more than it
// may, and the receives together never more than was sent.
#include <cstdint>
#include <cstdlib>

#include "fuzz_check.h"
#include "fuzz_peer.h"
#include "libs/network/transfer.h"

namespace {

constexpr size_t kPlan = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kPlan) return 0;
    vcState* L = fuzzpeer::VM();
    fuzzpeer::Peer peer(data + kPlan, size - kPlan);
    if (!L || !peer.get()) return 0;
    int64_t total = 0;
    for (size_t step = 0; step < 64; ++step) {
        const uint8_t how = data[step % kPlan] ^ uint8_t(step);
        vcReceiveTarget target;
        char fixed[16];
        char* grown = nullptr;
        size_t grownSize = 0;
        int32_t mode = RECEIVEMODE_LINE;
        int64_t count = 0;
        switch (how & 3) {
        case 0:
            target.fixed = fixed;
            target.fixedSize = 1 + (how >> 2) % sizeof fixed;
            break;
        case 1:
            target.growing = &grown;
            target.growingSize = &grownSize;
            break;
        case 2:
            mode = RECEIVEMODE_BYTES;
            count = how >> 2;
            break;
        default: mode = RECEIVEMODE_ALL; break;
        }
        char* text = nullptr;
        vcReceiveResult r;
        const vcErrorCode err = ReceiveBuffered(L, peer.get(), mode, count, 1, target, &text, &r);
        std::free(text);
        std::free(grown);
        Check(r.delivered >= 0);
        if (target.fixed) Check(size_t(r.delivered) <= target.fixedSize);
        if (mode == RECEIVEMODE_BYTES) Check(r.delivered <= count);
        total += r.delivered;
        Check(uint64_t(total) <= size - kPlan);
        if (err && err != ERR_MEM) break;
    }
    return 0;
}
