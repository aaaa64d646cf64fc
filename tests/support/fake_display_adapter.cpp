#include "support/fake_display_adapter.h"

#include "display/display.h"

namespace vctest {

namespace {

FakeDisplayAdapter* current = nullptr;

int32_t Record(int entry) {
    current->calls[entry]++;
    return current->results[entry];
}

int32_t HandleEvents(vcState*, uint32_t flags, void*) {
    current->lastFlags = flags;
    return Record(DISPLAYENTRY_HANDLEEVENTS);
}

int32_t WaitEvents(vcState*, uint32_t flags, vcTagItem*) {
    current->lastFlags = flags;
    return Record(DISPLAYENTRY_WAITEVENTS);
}

int32_t ForceEventLoopIteration(void*) { return Record(DISPLAYENTRY_FORCEEVENTLOOPITERATION); }

// Runs the script the way an adapter's own loop would.
int32_t AdapterMainLoop(vcState* L, vcMainChunkFn runMainChunk, vcState* user, void*, void*) {
    Record(DISPLAYENTRY_ADAPTERMAINLOOP);
    return runMainChunk(user ? user : L);
}

}  // namespace

FakeDisplayAdapter::FakeDisplayAdapter() {
    info.capabilities = PLUGINCAPS_DISPLAYADAPTER;
    info.name = "fake display adapter";
    info.displayEntries[DISPLAYENTRY_HANDLEEVENTS] = reinterpret_cast<void*>(HandleEvents);
    info.displayEntries[DISPLAYENTRY_WAITEVENTS] = reinterpret_cast<void*>(WaitEvents);
    info.displayEntries[DISPLAYENTRY_FORCEEVENTLOOPITERATION] = reinterpret_cast<void*>(ForceEventLoopIteration);
    info.displayEntries[DISPLAYENTRY_ADAPTERMAINLOOP] = reinterpret_cast<void*>(AdapterMainLoop);
}

FakeDisplayAdapter::~FakeDisplayAdapter() {
    if (current == this) Remove();
}

void FakeDisplayAdapter::Install() {
    current = this;
    GetDisplayListState()->displayAdapter = &info;
}

void FakeDisplayAdapter::Remove() {
    if (GetDisplayListState()->displayAdapter == &info) GetDisplayListState()->displayAdapter = nullptr;
    current = nullptr;
}

}  // namespace vctest
