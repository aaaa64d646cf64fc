/*
 * Forwards pump, wait and interval calls through one atomically published table of function
 * pointers, and answers 0 while none is set.
 */
#include "platform/event_loop_hooks.h"

#include <atomic>

namespace {

// Holds only the pointer, so the table must outlive its use here.
std::atomic<const vcEventLoopHooks*> installed{nullptr};

}  // namespace

void SetEventLoopHooks(const vcEventLoopHooks* hooks) { installed.store(hooks, std::memory_order_release); }

int PumpEventLoop(vcState* L, uint32_t flags, vcErrorCode* result) {
    *result = 0;
    // Pairs with the release store in SetEventLoopHooks, so the table's fields are seen filled in.
    const vcEventLoopHooks* h = installed.load(std::memory_order_acquire);
    return h ? h->pump(L, flags, nullptr, result) : 0;
}

vcErrorCode WaitEventLoop(vcState* L, uint32_t flags) {
    const vcEventLoopHooks* h = installed.load(std::memory_order_acquire);
    return h ? h->wait(L, flags, 0, nullptr) : 0;
}

vcErrorCode AddLoopInterval(vcState* L, vcObjectId* id, int32_t ms) {
    const vcEventLoopHooks* h = installed.load(std::memory_order_acquire);
    // Without hooks *id stays unwritten, although the result is 0.
    return h ? h->addInterval(L, id, ms, 1) : 0;
}

vcErrorCode RemoveLoopInterval(vcState* L, vcObjectId id) {
    const vcEventLoopHooks* h = installed.load(std::memory_order_acquire);
    return h ? h->removeInterval(L, id) : 0;
}
