#include "core/runtime/object_registry.h"

#include <cstring>

#include "core/errors/error_state.h"
#include "platform/foreign.h"
#include "platform/memory.h"

vcObjectRegistry* GetObjectRegistry() {
    static vcObjectRegistry registry = {nullptr, OBJTYPE_FIRSTPLUGIN};
    return &registry;
}

void FreeObjectRegistry() {
    vcObjectRegistry* r = GetObjectRegistry();
    for (vcObjectTypeEntry* e = r->objectTypeList; e;) {
        vcObjectTypeEntry* next = e->next;
        FreeHostMem(e->typeName);
        FreeHostMem(e);
        e = next;
    }
    r->objectTypeList = nullptr;
    r->nextObjectType = OBJTYPE_FIRSTPLUGIN;
}

void SetObjectHeaderId(vcObjectHeader* header, uint32_t type, int32_t number, int automatic) {
    header->type = type;
    header->idNumber = automatic ? 0 : number;
    header->idPointer = automatic ? header : nullptr;
}

vcErrorCode RegisterObjectType(vcObjectHeader** listHead, const char* name,
                               vcObjectTypeHandler handler, int32_t* outCode, int foreignCall) {
    auto* entry = static_cast<vcObjectTypeEntry*>(AllocHostMem(sizeof(vcObjectTypeEntry), 1));
    if (!entry) return ERR_MEM;
    vcObjectRegistry* r = GetObjectRegistry();
    if (name) {
        size_t length = std::strlen(name);
        entry->typeName = static_cast<char*>(AllocHostMem(length + 1, 0));
        if (!entry->typeName) {
            FreeHostMem(entry);
            return ERR_MEM;
        }
        std::memcpy(entry->typeName, name, length + 1);
        entry->typeCode = r->nextObjectType++;
        if (outCode) *outCode = entry->typeCode;
    }
    entry->foreignCall = foreignCall;
    entry->handler = handler;
    entry->listHead = listHead;
    vcObjectTypeEntry** tail = &r->objectTypeList;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
    return 0;
}

vcErrorCode RegisterObjectList(vcObjectHeader** listHead) {
    return RegisterObjectType(listHead, nullptr, nullptr, nullptr, 0);
}

vcObjectHeader* FindObject(uint32_t type, vcObjectId id) {
    for (vcObjectTypeEntry* e = GetObjectRegistry()->objectTypeList; e; e = e->next) {
        for (vcObjectHeader* h = *e->listHead; h; h = h->next) {
            if (h->type == type && h->idNumber == id.number && h->idPointer == id.pointer) return h;
        }
    }
    return nullptr;
}

int CountObjectsOfType(uint32_t type) {
    int count = 0;
    for (vcObjectTypeEntry* e = GetObjectRegistry()->objectTypeList; e; e = e->next) {
        for (vcObjectHeader* h = *e->listHead; h; h = h->next) count += h->type == type;
    }
    return count;
}

int GetObjectTypeByPointer(const void* p) {
    if (!p) return -1;
    for (vcObjectTypeEntry* e = GetObjectRegistry()->objectTypeList; e; e = e->next) {
        for (vcObjectHeader* h = *e->listHead; h; h = h->next) {
            if (h->idPointer == p) return static_cast<int>(h->type);
        }
    }
    return -1;
}

namespace {

vcObjectTypeEntry* FindNamedType(uint32_t type) {
    for (vcObjectTypeEntry* e = GetObjectRegistry()->objectTypeList; e; e = e->next) {
        if (e->typeName && static_cast<uint32_t>(e->typeCode) == type) return e;
    }
    return nullptr;
}

}  // namespace

const char* GetObjectTypeName(uint32_t type) {
    vcObjectTypeEntry* e = FindNamedType(type);
    return e ? e->typeName : nullptr;
}

int GetPluginObjectTypeCount() {
    return GetObjectRegistry()->nextObjectType - OBJTYPE_FIRSTPLUGIN;
}

int CallObjectTypeHandler(vcState* L, uint32_t type, int a, void* b) {
    for (vcObjectTypeEntry* e = GetObjectRegistry()->objectTypeList; e; e = e->next) {
        if (!e->typeName || static_cast<uint32_t>(e->typeCode) != type || !e->handler) continue;
        if (e->foreignCall) {
            return static_cast<int>(
                CallForeignPlugin(reinterpret_cast<void*>(e->handler), 3, L, a, b));
        }
        return e->handler(L, a, b);
    }
    return ERR_WRONGUSAGE;
}

vcObjectHeader* FindObjectInList(vcObjectHeader* head, vcObjectId id) {
    for (vcObjectHeader* h = head; h; h = h->next) {
        if (GetObjectHeaderId(h) == id) return h;
    }
    return nullptr;
}

vcErrorCode ObjectNotFound(vcObjectId id, vcErrorCode numberCode) {
    if (id.pointer) return ERR_FINDARRAY;
    SetErrorArgIndex(id.number);
    return numberCode;
}

void AppendObjectToList(vcObjectHeader** head, vcObjectHeader* record) {
    while (*head) head = &(*head)->next;
    record->next = nullptr;
    *head = record;
}

void UnlinkObjectFromList(vcObjectHeader** head, vcObjectHeader* record) {
    for (vcObjectHeader** link = head; *link; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            record->next = nullptr;
            return;
        }
    }
}
