// Records the display refreshes that run while it lives (the callers are
// tested, not the refresh).
#pragma once

#include <atomic>

#include "display/present/refresh.h"

namespace vctest {

class RefreshWatch {
public:
    RefreshWatch() {
        calls = 0;
        lastDisplay = nullptr;
        lastFlags = 0;
        GetRefreshState()->spy = Record;
    }
    ~RefreshWatch() { GetRefreshState()->spy = nullptr; }
    RefreshWatch(const RefreshWatch&) = delete;
    RefreshWatch& operator=(const RefreshWatch&) = delete;

    static inline std::atomic<int> calls{0};
    static inline vcDisplay* lastDisplay = nullptr;
    static inline int32_t lastFlags = 0;

private:
    static void Record(vcDisplay* display, int32_t flags) {
        lastDisplay = display;
        lastFlags = flags;
        ++calls;
    }
};

}  // namespace vctest
