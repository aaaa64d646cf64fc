// Tables: an array part for keys 1..arraySize and a power-of-two hash part
// whose collision chains live inside the node array. Sizes follow a fixed
// rehash rule that scripts can observe (traversal order, memory use).
#pragma once

#include "core/vm/state.h"

constexpr int VM_MAXLOG2NODES = 24;

vcTable* NewTableObject(vcState* L, int arraySize, int log2Nodes);
void FreeTable(vcState* L, vcTable* t);
void SetNodeVector(vcState* L, vcTable* t, int log2Nodes);

// Reads return the shared nil object when the key is absent.
const vcValue* TableGet(vcTable* t, const vcValue* key);
const vcValue* TableGetInt(vcTable* t, int key);
inline const vcValue* TableGetString(vcTable* t, vcString* key);
// Writable slot for the key, created when needed (nil key: the number 0;
// NaN raises ERR_TABLEINDEX). TableSet clears the flags byte, TableSetInt not.
vcValue* TableSet(vcState* L, vcTable* t, const vcValue* key);
vcValue* TableSetInt(vcState* L, vcTable* t, int key);
// Fills keySlot and keySlot + 1 with the entry after *keySlot; 0 at the end.
int TableNext(vcState* L, vcTable* t, vcValue* keySlot);

// The metamethod or null; caches absence of events 0..7 in the flags byte.
const vcValue* GetMetaMethodCached(vcTable* metatable, int event, vcString* name);
// Metamethod of a table or full userdata (no cache), else the nil object.
const vcValue* GetMetaMethodOf(vcState* L, const vcValue* o, int event);
inline bool MetaMethodAbsent(const vcTable* mt, int event) {
    return event < 8 && (mt->flags & (1u << event));
}
void InitMetaMethodNames(vcState* L);

extern const vcValue vcNilObject;

// TableGet of a number key; the array part without a call.
inline const vcValue* TableGetNumber(vcTable* t, double key) {
    if (key >= 1.0 && key <= double(t->arraySize)) {
        int k = int(key);
        if (double(k) == key) return &t->array[k - 1];
    }
    vcValue v;
    SetNumber(&v, key);
    return TableGet(t, &v);
}

// A string that is not interned (shared or loose) as the key: the interned
// string of its bytes, found by comparing bytes.
const vcValue* TableGetSharedString(vcTable* t, vcString* key);

inline const vcValue* TableGetString(vcTable* t, vcString* key) {
    if (__builtin_expect(!IsInternedString(key), 0)) return TableGetSharedString(t, key);
    for (vcNode* n = t->node + (key->hash & uint32_t(NodeCount(t) - 1)); n; n = n->next)
        if (n->key.type == VMT_STRING && n->key.v.gc == key) return &n->value;
    return &vcNilObject;
}
