// The one in-process display adapter of the tests: a vcPluginInfo filled
// here and installed directly as the current adapter (no plugin loading).
// Every entry records its calls and answers what the test sets; an entry
// can be left out.
#pragma once

#include <atomic>
#include <cstdint>

#include "display/display_adapter.h"
#include "plugins/plugin_info.h"

namespace vctest {

class FakeDisplayAdapter {
public:
    FakeDisplayAdapter();
    ~FakeDisplayAdapter();  // removes itself when installed
    FakeDisplayAdapter(const FakeDisplayAdapter&) = delete;
    FakeDisplayAdapter& operator=(const FakeDisplayAdapter&) = delete;

    void Install();
    void Remove();
    // The entry is missing from the record (null slot).
    void Omit(int entry) { info.displayEntries[entry] = nullptr; }

    int Calls(int entry) const { return calls[entry].load(); }

    vcPluginInfo info{};
    // What each entry answers.
    int32_t results[DISPLAYENTRY_COUNT] = {};
    std::atomic<int> calls[DISPLAYENTRY_COUNT] = {};
    // Arguments of the latest calls.
    uint32_t lastFlags = 0;
};

}  // namespace vctest
