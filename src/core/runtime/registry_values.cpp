/*
 * Reads and writes named entries of the VM registry by way of the VM stack. Setters push the value
 * and let SetRegistryTop add the name and store the pair; getters fetch through PushRegistryValue,
 * read the top and pop it, so the stack height is the same after each call.
 */
#include "core/runtime/registry_values.h"

#include "core/vm/api.h"

namespace {

void SetRegistryTop(vcState* L, const char* name) {
    PushString(L, name);
    // SetTable wants the key below the value, so value, name becomes name, value.
    InsertValue(L, -2);
    SetTable(L, VM_REGISTRYINDEX);
}

void PushRegistryValue(vcState* L, const char* name) {
    PushString(L, name);
    GetTable(L, VM_REGISTRYINDEX);
}

}  // namespace

void SetRegistryNumber(vcState* L, const char* name, double value) {
    PushNumber(L, value);
    SetRegistryTop(L, name);
}

void SetRegistryString(vcState* L, const char* name, const char* value) {
    PushString(L, value);
    SetRegistryTop(L, name);
}

void SetRegistryPointer(vcState* L, const char* name, void* value) {
    PushLightUserData(L, value);
    SetRegistryTop(L, name);
}

double GetRegistryNumber(vcState* L, const char* name) {
    PushRegistryValue(L, name);
    double value = GetNumber(L, -1);
    SetStackTop(L, -2);
    return value;
}

const char* GetRegistryString(vcState* L, const char* name) {
    PushRegistryValue(L, name);
    const char* s = nullptr;
    int type = GetValueType(L, -1);
    if (type == VMT_STRING) {
        s = GetString(L, -1);
    } else if (type == VMT_NUMBER) {
        // A converted string would be unreferenced once popped.
        s = GetString(L, -1);
        PushString(L, name);
        // The converted string now lies under the name, at -2; its copy is stored and the original
        // is popped below.
        PushValue(L, -2);
        SetTable(L, VM_REGISTRYINDEX);
    }
    SetStackTop(L, -2);
    return s;
}

void* GetRegistryUserData(vcState* L, const char* name) {
    PushRegistryValue(L, name);
    void* p = GetUserData(L, -1);
    SetStackTop(L, -2);
    return p;
}
