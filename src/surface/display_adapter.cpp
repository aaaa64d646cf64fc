/*
 * Looks up the installed display adapter's record in the display list state and reads its entries,
 * flag words and pixel format. The record is fetched afresh on each call, so nothing here holds on
 * to an old adapter. The event calls take their entry from the table first and then choose between
 * a direct call and the foreign bridge.
 */
#include "surface/display_adapter.h"

#include "core/abi/vcplugin.h"
#include "core/host/foreign.h"
#include "core/vm/api.h"
#include "surface/display.h"

namespace {

vcPluginInfo* Adapter() { return GetDisplayListState()->displayAdapter; }

bool IsForeign(const vcPluginInfo* info) { return info->kind == PLUGINKIND_FOREIGN; }

}  // namespace

void* GetDisplayAdapterEntry(int entry) {
    vcPluginInfo* info = Adapter();
    if (!info || entry < 0 || entry >= DISPLAYENTRY_COUNT) return nullptr;
    return info->displayEntries[entry];
}

uint32_t DisplayAdapterFlags() {
    vcPluginInfo* info = Adapter();
    return info ? info->displayAdapterFlags : 0;
}

uint32_t DisplayAdapterDrawCaps() {
    vcPluginInfo* info = Adapter();
    return info ? info->adapterDrawCaps : 0;
}

vcPixelFormat DisplayAdapterPixelFormat() {
    vcPluginInfo* info = Adapter();
    return info ? info->adapterPixelFormat : PIXFMT_ARGB32;
}

int IsForeignDisplayAdapter() {
    vcPluginInfo* info = Adapter();
    return info && IsForeign(info);
}

int32_t AdapterHandleEvents(vcState* L, uint32_t flags) {
    void* entry = GetDisplayAdapterEntry(DISPLAYENTRY_HANDLEEVENTS);
    if (!entry) return 0;
    // A non-null entry proves that an adapter is installed, so this second lookup needs no null
    // check.
    if (IsForeign(Adapter())) return static_cast<int32_t>(CallForeignPlugin(entry, 3, L, flags, nullptr));
    return reinterpret_cast<vcAdapterHandleEventsFn>(entry)(L, flags, nullptr);
}

int32_t AdapterWaitEvents(vcState* L, uint32_t flags) {
    void* entry = GetDisplayAdapterEntry(DISPLAYENTRY_WAITEVENTS);
    if (!entry) return 0;
    // The plugin gets an empty list, one zeroed terminating item, instead of a null pointer.
    vcTagItem noTags[1] = {};
    if (IsForeign(Adapter())) return static_cast<int32_t>(CallForeignPlugin(entry, 3, L, flags, noTags));
    return reinterpret_cast<vcAdapterWaitEventsFn>(entry)(L, flags, noTags);
}

int WakeEventLoop() {
    vcPluginInfo* info = Adapter();
    if (!info) return 0;
    void* entry = GetDisplayAdapterEntry(DISPLAYENTRY_FORCEEVENTLOOPITERATION);
    // An adapter without this entry still answers 1; 0 is kept for no adapter at all.
    if (!entry) return 1;
    if (IsForeign(info)) CallForeignPlugin(entry, 1, nullptr);
    else reinterpret_cast<vcAdapterForceEventLoopIterationFn>(entry)(nullptr);
    return 1;
}
