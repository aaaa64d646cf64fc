// The object registry: every command library registers the head of its object
// list, so any code can find an object by type code and id without knowing
// which library owns it. Plugins register further object types (codes from
// 61) with a handler that answers GetAttribute on their objects.
//
// A library's records derive from vcObjectHeader and its list head is a
// `vcObjectHeader*` variable whose address it registers; new records go to
// the tail. This header is the form with the user-data list (not the older
// {type, id, registry reference, next} head).
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/record_index.h"

struct vcState;
struct vcObjectDataEntry;
struct vcObjectList;

// Object type codes, equal to the script constants.
enum vcObjectType : int32_t {
    OBJTYPE_BGPIC = 1,
    OBJTYPE_SAMPLE = 2,
    OBJTYPE_BRUSH = 3,
    OBJTYPE_ANIM = 4,
    OBJTYPE_TEXTOBJECT = 8,
    OBJTYPE_TEXTOUT = 9,
    OBJTYPE_PRINT = 11,
    OBJTYPE_BRUSHPART = 12,
    OBJTYPE_BGPICPART = 13,
    OBJTYPE_DISPLAY = 21,
    OBJTYPE_LAYER = 22,
    OBJTYPE_MASK = 28,
    OBJTYPE_ALPHACHANNEL = 30,
    OBJTYPE_SPRITE = 32,
    OBJTYPE_MUSIC = 33,
    OBJTYPE_CLIPREGION = 35,
    OBJTYPE_POINTER = 36,
    OBJTYPE_ASYNCDRAW = 37,
    OBJTYPE_DOUBLEBUFFER = 38,
    OBJTYPE_MEMORY = 39,
    OBJTYPE_EVENTHANDLER = 40,
    OBJTYPE_INTERVAL = 41,
    OBJTYPE_TIMEOUT = 42,
    OBJTYPE_FONT = 43,
    OBJTYPE_FILE = 44,
    OBJTYPE_DIRECTORY = 45,
    OBJTYPE_VECTORPATH = 49,
    OBJTYPE_VIDEO = 50,
    OBJTYPE_MOVELIST = 51,
    OBJTYPE_ANIMSTREAM = 52,
    OBJTYPE_TIMER = 53,
    OBJTYPE_CLIENT = 54,
    OBJTYPE_SERVER = 55,
    OBJTYPE_UDPOBJECT = 56,
    OBJTYPE_MENU = 57,
    OBJTYPE_ICON = 59,
    OBJTYPE_SERIAL = 60,
    OBJTYPE_FIRSTPLUGIN = 61,  // plugin-registered types count up from here
};

// An object id: a number chosen by the script ({n, null}), or for an automatic
// id the record's own address ({0, record}), which scripts see as a light
// userdata. Two ids are equal when both words are.
struct vcObjectId {
    int32_t number;
    void* pointer;
};
inline bool operator==(const vcObjectId& a, const vcObjectId& b) {
    return a.number == b.number && a.pointer == b.pointer;
}

// The first fields of every script-visible object record.
struct vcObjectHeader {
    uint32_t type;                  // vcObjectType
    int32_t idNumber;               // 0 for an automatic id
    void* idPointer;                // null, or the record itself for an automatic id
    vcObjectDataEntry* dataList;    // SetObjectData entries (FreeObjectDataEntries)
    vcObjectHeader* next;           // next record of the same list
};

// Sets the id of a new record: a script-chosen number, or with automatic set
// the record's own address.
void SetObjectHeaderId(vcObjectHeader* header, uint32_t type, int32_t number, int automatic);
inline vcObjectId GetObjectHeaderId(const vcObjectHeader* h) { return {h->idNumber, h->idPointer}; }

// Answers queries on objects of a plugin type: (state, a, b) -> result.
// GetAttribute passes the attribute code and its result record.
using vcObjectTypeHandler = int (*)(vcState* L, int a, void* b);

// True for a record its library keeps only for holders (freed by the script
// while a layer or display still uses it): it is no longer the script's, so
// lookups and walks for the script pass over it.
using vcKeptRecordTest = bool (*)(const vcObjectHeader* record);

struct vcObjectTypeEntry {
    vcObjectTypeEntry* next;
    char* typeName;               // owned; null for a built-in library's list
    int32_t typeCode;             // plugin types only
    int32_t foreignCall;          // nonzero: call the handler through CallForeignPlugin
    vcObjectTypeHandler handler;  // plugin types only, may be null
    vcObjectHeader** listHead;
    vcObjectList* list;  // an indexed list, or null (listHead alone)
    vcKeptRecordTest kept;  // null when the list keeps no such records
};

struct vcObjectRegistry {
    vcObjectTypeEntry* objectTypeList;  // in registration order
    int32_t nextObjectType;             // starts at OBJTYPE_FIRSTPLUGIN
};

vcObjectRegistry* GetObjectRegistry();
// Frees every entry and starts numbering plugin types at 61 again (shutdown
// and tests). The object records belong to their libraries.
void FreeObjectRegistry();

// Appends an entry. With a name (copied), the entry gets the next plugin type
// code, stored through outCode when given. 0 or ERR_MEM.
vcErrorCode RegisterObjectType(vcObjectHeader** listHead, const char* name,
                               vcObjectTypeHandler handler, int32_t* outCode, int foreignCall);
// A built-in library's list: no name, no handler, no code.
vcErrorCode RegisterObjectList(vcObjectHeader** listHead);
vcErrorCode RegisterObjectList(vcObjectList* list, vcKeptRecordTest kept = nullptr);

// Searches every registered list (a list may hold several types) in
// registration order; null when no record has that type and id. Records
// kept only for holders are passed over: these answer for the script.
vcObjectHeader* FindObject(uint32_t type, vcObjectId id);
// The same, kept records included: for holders that name their record by
// its automatic id (a kept video's end event).
vcObjectHeader* FindObjectOrKept(uint32_t type, vcObjectId id);
int CountObjectsOfType(uint32_t type);
// Type of the record whose id pointer is p; -1 for null or no match.
int GetObjectTypeByPointer(const void* p);
// Whether the script still owns the record: false for one its list keeps
// only for holders.
bool IsScriptObject(const vcObjectTypeEntry* entry, const vcObjectHeader* record);
// Name of a plugin-registered type, else null.
const char* GetObjectTypeName(uint32_t type);
int GetPluginObjectTypeCount();
// The handler of the named type with that code, called with (L, a, b);
// ERR_WRONGUSAGE when there is none.
int CallObjectTypeHandler(vcState* L, uint32_t type, int a, void* b);

// A library's own list of records, new records at the tail, with an index
// by id beside it so that finding, appending and unlinking a record take
// the same time however many the list holds. Records join and leave only
// through the functions below, and change their id only through
// SetListedObjectId. `head` is the list as the registry and plugins see it.
struct vcObjectList {
    vcObjectHeader* head = nullptr;
    vcObjectHeader* tail = nullptr;
    vcRecordIndex byId;   // each entry's link is the record's predecessor
    int32_t sharedIds = 0;  // records whose id another record has too
    // The last id found on one record alone, and that record, until the
    // list changes: layers look the same object up on every draw.
    mutable vcObjectId lastId{};
    mutable vcObjectHeader* lastFound = nullptr;
};

// The record the last lookup of the id found alone, while the list has not
// changed since; else null. Kept inline: a draw asks for it every time.
inline vcObjectHeader* LastFoundWithId(const vcObjectList* list, vcObjectId id) {
    vcObjectHeader* h = list->lastFound;
    return h && !list->byId.broken && list->lastId == id && GetObjectHeaderId(h) == id ? h : nullptr;
}
// The first record with that id in list order, or null.
vcObjectHeader* SearchObjectInList(const vcObjectList* list, vcObjectId id);
inline vcObjectHeader* FindObjectInList(const vcObjectList* list, vcObjectId id) {
    // Commands look up the same record again and again: that one in line.
    if (vcObjectHeader* last = LastFoundWithId(list, id)) return last;
    return SearchObjectInList(list, id);
}
// How many records have the id: 0, 1 (*only is it) or 2 for several or
// when only a walk of the list can tell.
int CountListedObjectsWithId(const vcObjectList* list, vcObjectId id, vcObjectHeader** only);
// The first record with the id, in list order, that accept(record) takes.
template <typename Accept>
vcObjectHeader* FindObjectInListIf(const vcObjectList* list, vcObjectId id, Accept&& accept) {
    vcObjectHeader* only = LastFoundWithId(list, id);
    if (only || CountListedObjectsWithId(list, id, &only) < 2) return only && accept(only) ? only : nullptr;
    for (vcObjectHeader* h = list->head; h; h = h->next)
        if (GetObjectHeaderId(h) == id && accept(h)) return h;
    return nullptr;
}
// The error for an id no record has: ERR_FINDARRAY for an automatic id, else
// numberCode with the number as its message's %d.
vcErrorCode ObjectNotFound(vcObjectId id, vcErrorCode numberCode);
void AppendObjectToList(vcObjectList* list, vcObjectHeader* record);
// Takes the record out of the list; nothing when it is not there.
void UnlinkObjectFromList(vcObjectList* list, vcObjectHeader* record);
// The same on a plain list without an index: the display list, which a
// handful of windows keep short and other threads walk.
void AppendObjectToList(vcObjectHeader** head, vcObjectHeader* record);
void UnlinkObjectFromList(vcObjectHeader** head, vcObjectHeader* record);
// Unlinks and returns the head, or null for an empty list.
vcObjectHeader* TakeFirstObject(vcObjectList* list);
// Gives a listed record a new id (a freed object that lives on under its
// own address, ...).
void SetListedObjectId(vcObjectList* list, vcObjectHeader* record, vcObjectId id);
// Forgets every record without freeing any (the owner frees them).
void ClearObjectList(vcObjectList* list);
