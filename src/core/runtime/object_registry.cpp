/*
 * Keeps one process-wide chain of entries, each pointing at the head of a record list, and walks
 * it to find, count or name objects by type and id. Lists registered as vcObjectList also carry an
 * index by id, predecessor links, a count of shared ids and a one-record lookup cache, which
 * appending, unlinking and id changes must update together. Lookups fall back to walking the next
 * links when the index is broken. Registration order, then list order, decides which of several
 * matching records is returned.
 */
#include "core/runtime/object_registry.h"

#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/foreign.h"
#include "core/runtime/memory.h"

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
    // An automatic id drops the number, and its pointer keeps it distinct from a script's number
    // 0: {0, header} against {0, null}.
    header->idNumber = automatic ? 0 : number;
    header->idPointer = automatic ? header : nullptr;
}

namespace {

// Both words of the id go into the key, but searches by id still compare the record with
// HasObjectId, so an equal key alone is not taken as a match.
uint64_t ObjectIdKey(vcObjectId id) { return MixIndexKey(uint32_t(id.number), uint64_t(uintptr_t(id.pointer))); }

bool HasObjectId(const vcObjectHeader* h, vcObjectId id) { return h->idNumber == id.number && h->idPointer == id.pointer; }

// The first record of the list with the id and, unless UINT32_MAX, the
// type.
vcObjectHeader* FindTypedInIndexedList(const vcObjectList* list, uint32_t type, vcObjectId id) {
    return FindObjectInListIf(list, id, [&](const vcObjectHeader* h) { return type == UINT32_MAX || h->type == type; });
}

// The record before this one, or null at the head.
vcObjectHeader* ListedPredecessor(const vcObjectList* list, const vcObjectHeader* record) {
    if (!list->byId.broken) {
        const vcIndexSlot* s = FindIndexEntry(&list->byId, ObjectIdKey(GetObjectHeaderId(record)), record);
        return s ? static_cast<vcObjectHeader*>(s->link) : nullptr;
    }
    // For a record that is not in the list this walk would end with the tail as the answer, so
    // UnlinkObjectFromList checks IsRecordListed first.
    vcObjectHeader* prev = nullptr;
    for (vcObjectHeader* h = list->head; h && h != record; h = h->next) prev = h;
    return prev;
}

bool IsRecordListed(const vcObjectList* list, const vcObjectHeader* record) {
    if (!list->byId.broken) return FindIndexEntry(&list->byId, ObjectIdKey(GetObjectHeaderId(record)), record);
    for (const vcObjectHeader* h = list->head; h; h = h->next)
        if (h == record) return true;
    return false;
}

// Some record of the list has the id (the index only).
bool IsObjectIdListed(const vcObjectList* list, vcObjectId id) {
    return FindIndexEntryIf(&list->byId, ObjectIdKey(id), [&](const vcIndexSlot* s) {
        return HasObjectId(static_cast<const vcObjectHeader*>(s->record), id);
    });
}

void SetListedPredecessor(vcObjectList* list, vcObjectHeader* record, vcObjectHeader* prev) {
    if (vcIndexSlot* s = FindIndexEntry(&list->byId, ObjectIdKey(GetObjectHeaderId(record)), record)) s->link = prev;
}

}  // namespace

vcErrorCode RegisterObjectType(vcObjectHeader** listHead, const char* name,
                               vcObjectTypeHandler handler, int32_t* outCode, int foreignCall) {
    // Nothing is linked and no type code is used up until both allocations have succeeded, so a
    // failure leaves the registry unchanged. The first named type gets 61, the next 62; an entry
    // without a name takes no code and leaves outCode untouched.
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

vcErrorCode RegisterObjectList(vcObjectList* list, vcKeptRecordTest kept) {
    if (vcErrorCode err = RegisterObjectList(&list->head)) return err;
    // RegisterObjectType appends, so the entry just made is the last one. It already points at
    // list->head, which lets plain walks see the same records as the index.
    vcObjectTypeEntry* e = GetObjectRegistry()->objectTypeList;
    while (e->next) e = e->next;
    e->list = list;
    e->kept = kept;
    return 0;
}

bool IsScriptObject(const vcObjectTypeEntry* entry, const vcObjectHeader* record) {
    return !entry->kept || !entry->kept(record);
}

namespace {

// An indexed list is searched through its index, a plain one by walking from its head. Either way
// the type and kept tests belong to the match itself, so a rejected record does not hide a later
// one with the same id.
vcObjectHeader* FindInEntry(const vcObjectTypeEntry* e, uint32_t type, vcObjectId id, bool keptToo) {
    auto wanted = [&](const vcObjectHeader* h) {
        return (type == UINT32_MAX || h->type == type) && (keptToo || IsScriptObject(e, h));
    };
    if (e->list) return FindObjectInListIf(e->list, id, wanted);
    for (vcObjectHeader* h = *e->listHead; h; h = h->next)
        if (HasObjectId(h, id) && wanted(h)) return h;
    return nullptr;
}

vcObjectHeader* FindInRegistry(uint32_t type, vcObjectId id, bool keptToo) {
    for (vcObjectTypeEntry* e = GetObjectRegistry()->objectTypeList; e; e = e->next)
        if (vcObjectHeader* h = FindInEntry(e, type, id, keptToo)) return h;
    return nullptr;
}

}  // namespace

vcObjectHeader* FindObject(uint32_t type, vcObjectId id) { return FindInRegistry(type, id, false); }

vcObjectHeader* FindObjectOrKept(uint32_t type, vcObjectId id) { return FindInRegistry(type, id, true); }

int CountObjectsOfType(uint32_t type) {
    int count = 0;
    for (vcObjectTypeEntry* e = GetObjectRegistry()->objectTypeList; e; e = e->next) {
        for (vcObjectHeader* h = *e->listHead; h; h = h->next) count += h->type == type && IsScriptObject(e, h);
    }
    return count;
}

int GetObjectTypeByPointer(const void* p) {
    // Without this test a null pointer would search for {0, null}, which is the id of a record
    // numbered 0.
    if (!p) return -1;
    // An automatic id is {0, the record}.
    const vcObjectHeader* h = FindInRegistry(UINT32_MAX, {0, const_cast<void*>(p)}, false);
    return h ? static_cast<int>(h->type) : -1;
}

namespace {

vcObjectTypeEntry* FindNamedType(uint32_t type) {
    for (vcObjectTypeEntry* e = GetObjectRegistry()->objectTypeList; e; e = e->next) {
        // Entries without a name are given no type code, so the name is tested before the code is
        // compared.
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
    // Codes are handed out in sequence and not taken back singly, so the difference is the count:
    // after two registrations 63 - 61 = 2.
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

vcObjectHeader* SearchObjectInList(const vcObjectList* list, vcObjectId id) {
    return FindTypedInIndexedList(list, UINT32_MAX, id);
}

int CountListedObjectsWithId(const vcObjectList* list, vcObjectId id, vcObjectHeader** only) {
    *only = nullptr;
    // Answering 2 makes FindObjectInListIf walk the list, which works without the index.
    if (list->byId.broken) return 2;
    if (vcObjectHeader* last = LastFoundWithId(list, id)) {
        *only = last;
        return 1;
    }
    // While every id is unique the first match is the one.
    const int enough = list->sharedIds ? 2 : 1;
    int count = 0;
    FindIndexEntryIf(&list->byId, ObjectIdKey(id), [&](const vcIndexSlot* s) {
        auto* h = static_cast<vcObjectHeader*>(s->record);
        if (!HasObjectId(h, id)) return false;
        *only = h;
        // At a count of 2, *only is merely the last match the index yielded, not necessarily the
        // first in list order, so callers may use it only when the result is 1.
        return ++count == enough;
    });
    // Only an id found on a single record is cached. The cache fields are mutable so that lookups
    // on a const list can fill them; functions that change the list reset lastFound.
    if (count == 1) list->lastId = id, list->lastFound = *only;
    return count;
}

vcErrorCode ObjectNotFound(vcObjectId id, vcErrorCode numberCode) {
    if (id.pointer) return ERR_FINDARRAY;
    SetErrorArgIndex(id.number);
    return numberCode;
}

void AppendObjectToList(vcObjectList* list, vcObjectHeader* record) {
    list->lastFound = nullptr;
    record->next = nullptr;
    (list->tail ? list->tail->next : list->head) = record;
    // The check has to come before the record's own entry is added, or it would find itself. Each
    // record after the first with an id adds one: three records with id 7 give sharedIds 2.
    if (IsObjectIdListed(list, GetObjectHeaderId(record))) ++list->sharedIds;
    // The old tail is stored as the predecessor, so list->tail may move only after this.
    AddIndexEntry(&list->byId, ObjectIdKey(GetObjectHeaderId(record)), record, list->tail);
    list->tail = record;
}

void UnlinkObjectFromList(vcObjectList* list, vcObjectHeader* record) {
    if (!record || !IsRecordListed(list, record)) return;
    list->lastFound = nullptr;
    vcObjectHeader* prev = ListedPredecessor(list, record);
    vcObjectHeader* next = record->next;
    (prev ? prev->next : list->head) = next;
    // The successor's index entry still names the removed record as its predecessor and must be
    // redirected, or a later unlink would write through a stale pointer.
    if (next) SetListedPredecessor(list, next, prev);
    else list->tail = prev;
    RemoveIndexEntry(&list->byId, ObjectIdKey(GetObjectHeaderId(record)), record);
    // With the record's own entry gone, a hit means another record still has the id, so one share
    // less remains: two records with id 7 go from 1 to 0.
    if (IsObjectIdListed(list, GetObjectHeaderId(record))) --list->sharedIds;
    record->next = nullptr;
    // An empty list starts a whole index again.
    if (!list->head) {
        ClearRecordIndex(&list->byId);
        list->sharedIds = 0;
    }
}

void AppendObjectToList(vcObjectHeader** head, vcObjectHeader* record) {
    while (*head) head = &(*head)->next;
    record->next = nullptr;
    *head = record;
}

void UnlinkObjectFromList(vcObjectHeader** head, vcObjectHeader* record) {
    // Walking the links rather than the records lets the head be removed like any other; a record
    // not found is left untouched.
    for (vcObjectHeader** link = head; *link; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            record->next = nullptr;
            return;
        }
    }
}

vcObjectHeader* TakeFirstObject(vcObjectList* list) {
    vcObjectHeader* first = list->head;
    // On an empty list first is null, which UnlinkObjectFromList ignores.
    UnlinkObjectFromList(list, first);
    return first;
}

void SetListedObjectId(vcObjectList* list, vcObjectHeader* record, vcObjectId id) {
    list->lastFound = nullptr;
    const vcObjectId oldId = GetObjectHeaderId(record);
    // The index entry is filed under the old id, so its key is computed before the header fields
    // are overwritten.
    const uint64_t oldKey = ObjectIdKey(oldId);
    record->idNumber = id.number;
    record->idPointer = id.pointer;
    const vcIndexSlot* s = FindIndexEntry(&list->byId, oldKey, record);
    if (!s) return;
    // The predecessor is copied out because the slot is given up on the next line; the position in
    // the list does not change.
    void* prev = s->link;
    RemoveIndexEntry(&list->byId, oldKey, record);
    // Both checks run while the record has no entry, so they see only other records. Changing one
    // of two records from 7 to an unused 9 takes sharedIds from 1 to 0.
    if (IsObjectIdListed(list, oldId)) --list->sharedIds;
    if (IsObjectIdListed(list, id)) ++list->sharedIds;
    AddIndexEntry(&list->byId, ObjectIdKey(id), record, prev);
}

void ClearObjectList(vcObjectList* list) {
    list->lastFound = nullptr;
    ClearRecordIndex(&list->byId);
    // The records keep their next links, but the list no longer leads to them, so an owner that
    // still has to free them must take the head beforehand.
    list->head = list->tail = nullptr;
    list->sharedIds = 0;
}
