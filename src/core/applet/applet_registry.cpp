/*
 * Keeps two record pointers in the VM registry under fixed string keys and hands them back. Only
 * the bare pointers are stored, so the records must outlive their use through the state. Without a
 * state, the applet lookup falls back on the pointer the version check holds.
 */
#include "core/applet/applet_registry.h"

#include "core/applet/applet_version.h"
#include "core/vm/api.h"

namespace {

void SetRegistryLightUserData(vcState* L, const char* name, void* value) {
    PushString(L, name);
    PushLightUserData(L, value);
    SetTableRaw(L, VM_REGISTRYINDEX);
}

void* GetRegistryLightUserData(vcState* L, const char* name) {
    PushString(L, name);
    GetTableRaw(L, VM_REGISTRYINDEX);
    void* value = GetUserData(L, -1);
    // Pops the fetched value, so a lookup leaves the stack as it was.
    SetStackTop(L, -2);
    return value;
}

}  // namespace

void PublishAppletRecords(vcState* L, vcApplet* applet, vcStartup* startup) {
    SetRegistryLightUserData(L, "applet", applet);
    SetRegistryLightUserData(L, "clargs", startup);
}

vcApplet* GetAppletDescriptor(vcState* L) {
    if (!L) return const_cast<vcApplet*>(GetAppletVersionState()->applet);
    return static_cast<vcApplet*>(GetRegistryLightUserData(L, "applet"));
}

vcStartup* GetCommandLineRecord(vcState* L) {
    if (!L) return nullptr;
    return static_cast<vcStartup*>(GetRegistryLightUserData(L, "clargs"));
}
