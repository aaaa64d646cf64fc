/*
 * Stores keys 1..arraySize in a plain array and the rest in a node array whose collision chains
 * run through the nodes themselves. A read walks one chain from the key's main position and
 * answers the address of vcNilObject on absence; the writers compare with that address and call
 * NewKey. When NewKey takes the last free node, Rehash counts the keys and picks both sizes, and
 * ResizeTable reinserts the entries, so slot pointers taken earlier become invalid. Tables without
 * a hash part share the dummy node of the global state.
 */
#include "core/vm/table.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/vm/errors.h"
#include "core/vm/string.h"

const vcValue vcNilObject = {VMT_NIL, {0}};

namespace {

constexpr int VM_MAXINTKEYBITS = 24;

// First node of the chain a key belongs to. Strings and booleans mask with n - 1; the other types
// take the remainder by an odd number, which is 15 for 16 nodes and 1 for a single node. The
// string case must stay equal to the start node in TableGetString and TableGetSharedString, or
// stored strings are no longer found.
vcNode* MainPosition(const vcTable* t, const vcValue* key) {
    uint32_t n = uint32_t(NodeCount(t));
    uint32_t odd = (n - 1) | 1;
    switch (key->type) {
        case VMT_NUMBER: {
            double d = key->v.n + 1.0;  // makes -0 and +0 hash alike
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            uint32_t sum = uint32_t(bits) + uint32_t(bits >> 32);
            return t->node + sum % odd;
        }
        case VMT_STRING: return t->node + (ToString(key)->hash & (n - 1));
        case VMT_BOOLEAN: return t->node + (uint32_t(key->v.b) & (n - 1));
        case VMT_LIGHTUSERDATA: return t->node + uintptr_t(key->v.p) % odd;
        default: return t->node + uintptr_t(key->v.gc) % odd;
    }
}

// The integer value of a number key, when it has one that fits 32 bits.
bool NumberToIntKey(double d, int* out) {
    // The range test comes before the cast, which is undefined for values outside int; written as
    // a negation, it also turns NaN away.
    if (!(d >= -2147483648.0 && d < 2147483648.0)) return false;
    int k = int(d);
    if (double(k) != d) return false;
    *out = k;
    return true;
}

// Slice of an integer key: 0 for 1, s for 2^(s-1) < k <= 2^s.
int KeySlice(uint32_t k) { return k == 1 ? 0 : Log2(k - 1) + 1; }

void CountIntKey(const vcValue* key, int nums[], int* narray) {
    if (key->type != VMT_NUMBER) return;
    double d = key->v.n;
    // The upper bound 2^24 falls into slice 24, the last element of nums.
    if (!(d >= 1.0 && d <= double(1 << VM_MAXINTKEYBITS))) return;
    uint32_t k = uint32_t(d);
    if (double(k) != d) return;
    nums[KeySlice(k)]++;
    (*narray)++;
}

// Gives both parts new sizes and reinserts what no longer has a place. The new node vector must
// have room to spare for these entries, so that NewKey does not start another rehash from in here.
void ResizeTable(vcState* L, vcTable* t, int newArray, int newLog2) {
    vcGlobalState* g = L->g;
    int oldArray = t->arraySize;
    int oldCount = NodeCount(t);
    vcNode* oldNode = t->node;
    vcNode dummyCopy;
    bool wasDummy = oldNode == &g->dummyNode;
    // NewKey may have just put its key into the shared dummy. The entry moves to a local copy and
    // the dummy is emptied before the first allocation, so no other table sees the key even when
    // that allocation raises.
    if (wasDummy) {
        dummyCopy = g->dummyNode;
        oldNode = &dummyCopy;
        SetNil(&g->dummyNode.key);
        SetNil(&g->dummyNode.value);
        g->dummyNode.next = nullptr;
    }
    if (newArray > oldArray) {
        size_t bytes = CheckedVMSize(L, size_t(newArray), sizeof(vcValue));
        t->array = static_cast<vcValue*>(ReallocVM(L, t->array, size_t(oldArray) * sizeof(vcValue), bytes));
        for (int i = oldArray; i < newArray; i++) SetNil(t->array + i);
        t->arraySize = newArray;
    }
    SetNodeVector(L, t, newLog2);
    if (newArray < oldArray) {
        // Lowered before the loop so that TableSetInt misses the array and makes hash entries; the
        // old block is still intact for reading and shrinks only afterwards.
        t->arraySize = newArray;
        for (int i = newArray; i < oldArray; i++)
            if (!IsNil(t->array + i)) *TableSetInt(L, t, i + 1) = t->array[i];
        t->array = static_cast<vcValue*>(
            ReallocVM(L, t->array, size_t(oldArray) * sizeof(vcValue), size_t(newArray) * sizeof(vcValue)));
    }
    // Goes from the last node down; the order decides where colliding keys land and so what order
    // TableNext reports. Entries with a nil value are dropped here, and integer keys that fit the
    // grown array move into it.
    for (int i = oldCount - 1; i >= 0; i--)
        if (!IsNil(&oldNode[i].value)) *TableSet(L, t, &oldNode[i].key) = oldNode[i].value;
    if (!wasDummy) ReallocVM(L, oldNode, size_t(oldCount) * sizeof(vcNode), 0);
}

// Picks the largest power of two for the array that integer keys fill at least half, and sends the
// others to the hash part. Keys 1, 2, 3 and 9 give an array of 4 with three slots in use, and 9
// goes to the hash part.
void Rehash(vcState* L, vcTable* t) {
    int nums[VM_MAXINTKEYBITS + 1] = {0};
    int narray = 0;
    int total = 0;
    for (int i = 0; i < t->arraySize; i++) {
        if (IsNil(t->array + i)) continue;
        total++;
        vcValue k;
        SetNumber(&k, double(i) + 1);
        CountIntKey(&k, nums, &narray);
    }
    for (int i = 0, n = NodeCount(t); i < n; i++) {
        if (IsNil(&t->node[i].value)) continue;
        total++;
        CountIntKey(&t->node[i].key, nums, &narray);
    }
    int a = nums[0];
    int na = a;
    // -1 stands for no array at all, since exponent 0 already means one element.
    int best = a == 0 ? -1 : 0;
    for (int s = 1; s <= VM_MAXINTKEYBITS && a < narray && narray >= (1 << (s - 1)); s++) {
        // An empty slice would only add unused slots, so it never raises the size.
        if (nums[s] == 0) continue;
        a += nums[s];
        if (a >= (1 << (s - 1))) {
            best = s;
            na = a;
        }
    }
    int rest = total - na;
    // The node count always exceeds rest (3 gives 4 nodes, 4 gives 8), because NewKey rehashes as
    // soon as no free node is left.
    ResizeTable(L, t, best < 0 ? 0 : 1 << best, rest == 0 ? 0 : Log2(uint32_t(rest)) + 1);
}

// Inserts a key that the caller has found to be absent and returns its slot, which reads nil until
// the caller stores a value. On entry lastFree points to a node with a nil key, and no node above
// it is free.
vcValue* NewKey(vcState* L, vcTable* t, const vcValue* key) {
    vcValue interned;
    if (key->type == VMT_STRING) {
        vcString* s = ToString(key);
        if (!IsInternedString(s)) {
            // Keys are interned strings: the one of these bytes stands in.
            s = InternString(L, StringData(s), s->length);
            SetString(&interned, s);
            key = &interned;
        }
        // A string without a hash is in no table yet; as a key it needs one.
        EnsureStringHash(L, s);
    }
    vcNode* mp = MainPosition(t, key);
    if (!IsNil(&mp->value)) {
        vcNode* other = MainPosition(t, &mp->key);
        vcNode* n = t->lastFree;
        if (other != mp) {
            // The colliding node is not in its main position: move it out.
            while (other->next != mp) other = other->next;
            other->next = n;
            *n = *mp;
            mp->next = nullptr;
            SetNil(&mp->value);
        } else {
            // Both keys share this main position, so the new one is linked in right behind the
            // head.
            n->next = mp->next;
            mp->next = n;
            mp = n;
        }
    }
    // The next link stays as it is: a node whose value was cleared can still be a link in a chain,
    // and cutting it would lose the nodes behind it.
    mp->key = *key;
    for (;;) {
        // The key is tested, not the value, since a cleared entry keeps its key and its place in a
        // chain until the next rehash.
        if (IsNil(&t->lastFree->key)) return &mp->value;
        if (t->lastFree == t->node) break;
        t->lastFree--;
    }
    // No free node left: count the new key, rehash, and find it again.
    SetBoolean(&mp->value, 0);
    // The false stored above makes the entry count as live, so it is carried over. The old nodes
    // are released on the way, which leaves mp dangling and makes the new lookup necessary.
    Rehash(L, t);
    vcValue* v = const_cast<vcValue*>(TableGet(t, key));
    SetNil(v);
    return v;
}

}  // namespace

void SetNodeVector(vcState* L, vcTable* t, int log2Nodes) {
    if (log2Nodes > VM_MAXLOG2NODES) RaiseError(L, ERR_TABLEOVERFLOW);
    // An empty hash part points to the dummy, so lookups need no null test and find one node with
    // a nil key.
    if (log2Nodes <= 0) {
        t->node = &L->g->dummyNode;
        t->log2Nodes = 0;
        t->lastFree = t->node;
        return;
    }
    int n = 1 << log2Nodes;
    vcNode* node = static_cast<vcNode*>(ReallocVM(L, nullptr, 0, size_t(n) * sizeof(vcNode)));
    for (int i = 0; i < n; i++) {
        SetNil(&node[i].key);
        SetNil(&node[i].value);
        node[i].next = nullptr;
    }
    t->node = node;
    t->log2Nodes = uint8_t(log2Nodes);
    t->lastFree = node + n - 1;
}

// Creates a table with nil slots and links it into the collector's object list.
vcTable* NewTableObject(vcState* L, int arraySize, int log2Nodes) {
    vcGlobalState* g = L->g;
    if (arraySize < 0) RaiseError(L, ERR_MEM);
    if (log2Nodes > VM_MAXLOG2NODES) RaiseError(L, ERR_TABLEOVERFLOW);
    vcTable* t = static_cast<vcTable*>(ReallocVM(L, nullptr, 0, sizeof(vcTable)));
    t->type = VMT_TABLE;
    t->mark = 0;
    // Set bits mean that events 0..7 are absent, which is true of an empty table; TableSet clears
    // them on a write.
    t->flags = 0xFF;
    // Without a default metatable the table becomes its own, so GetMetaMethodOf can read the field
    // without a null test.
    t->metatable = g->defaultMetatable.type == VMT_TABLE ? ToTable(&g->defaultMetatable) : t;
    t->array = nullptr;
    t->arraySize = 0;
    t->gcList = nullptr;
    t->node = &g->dummyNode;
    t->log2Nodes = 0;
    t->lastFree = t->node;
    // Linked first, so a failing allocation below leaves a valid table to the collector.
    t->next = g->objects;
    g->objects = t;
    if (arraySize > 0) {
        size_t bytes = CheckedVMSize(L, size_t(arraySize), sizeof(vcValue));
        t->array = static_cast<vcValue*>(ReallocVM(L, nullptr, 0, bytes));
        for (int i = 0; i < arraySize; i++) SetNil(t->array + i);
        // Set only after the slots are nil, so arraySize never covers uninitialised memory.
        t->arraySize = arraySize;
    }
    SetNodeVector(L, t, log2Nodes);
    return t;
}

// Releases the memory only; taking the table off the object list is left to the caller. The dummy
// is shared and must not be freed.
void FreeTable(vcState* L, vcTable* t) {
    if (t->node != &L->g->dummyNode) ReallocVM(L, t->node, size_t(NodeCount(t)) * sizeof(vcNode), 0);
    ReallocVM(L, t->array, size_t(t->arraySize) * sizeof(vcValue), 0);
    ReallocVM(L, t, sizeof(vcTable), 0);
}

const vcValue* TableGetInt(vcTable* t, int key) {
    // One unsigned comparison covers both ends: key 0 wraps to the largest value and negative keys
    // stay huge, so both fail.
    if (uint32_t(key) - 1u < uint32_t(t->arraySize)) return &t->array[key - 1];
    vcValue k;
    SetNumber(&k, key);
    for (vcNode* n = MainPosition(t, &k); n; n = n->next)
        if (n->key.type == VMT_NUMBER && n->key.v.n == k.v.n) return &n->value;
    return &vcNilObject;
}

const vcValue* TableGetSharedString(vcTable* t, vcString* key) {
    const uint32_t h = SharedStringHash(key);
    for (vcNode* n = t->node + (h & uint32_t(NodeCount(t) - 1)); n; n = n->next) {
        if (n->key.type != VMT_STRING) continue;
        const vcString* k = ToString(&n->key);
        // Stored string keys are interned, so a pointer comparison would miss this key; the hash
        // check spares most byte comparisons.
        if (k->hash == h && EqualSharedStrings(k, key)) return &n->value;
    }
    return &vcNilObject;
}

const vcValue* TableGet(vcTable* t, const vcValue* key) {
    switch (key->type) {
        case VMT_STRING: return TableGetString(t, ToString(key));
        case VMT_NIL: return TableGetInt(t, 0);  // a nil key is the number 0
        case VMT_NUMBER: {
            int k;
            // Whole numbers take the integer path, with -0 becoming 0; fractions, NaN and values
            // beyond 32 bits go to the chain walk below.
            if (NumberToIntKey(key->v.n, &k)) return TableGetInt(t, k);
            break;
        }
        default: break;
    }
    for (vcNode* n = MainPosition(t, key); n; n = n->next)
        if (RawEqualValues(&n->key, key)) return &n->value;
    return &vcNilObject;
}

vcValue* TableSet(vcState* L, vcTable* t, const vcValue* key) {
    t->flags = 0;
    const vcValue* p = TableGet(t, key);
    // The address tells an absent key from a present slot that holds nil, which is reused.
    if (p != &vcNilObject) return const_cast<vcValue*>(p);
    vcValue k = *key;
    if (k.type == VMT_NIL) SetNumber(&k, 0);
    else if (k.type == VMT_NUMBER && std::isnan(k.v.n)) RaiseError(L, ERR_TABLEINDEX);
    return NewKey(L, t, &k);
}

// Leaves the flags byte alone, since an integer key cannot be a metamethod name.
vcValue* TableSetInt(vcState* L, vcTable* t, int key) {
    const vcValue* p = TableGetInt(t, key);
    if (p != &vcNilObject) return const_cast<vcValue*>(p);
    vcValue k;
    SetNumber(&k, key);
    return NewKey(L, t, &k);
}

// Numbers the array slots first and the nodes after them, and scans from the position behind the
// current key. Adding a key between calls may rehash and change these positions.
int TableNext(vcState* L, vcTable* t, vcValue* keySlot) {
    int64_t i;
    int k;
    if (IsNil(keySlot)) {
        i = 0;
    } else if (keySlot->type == VMT_NUMBER && NumberToIntKey(keySlot->v.n, &k) && k >= 1 &&
               k <= (1 << VM_MAXINTKEYBITS) && k <= t->arraySize) {
        i = k;
    } else {
        const vcValue* v = TableGet(t, keySlot);
        if (v == &vcNilObject) RaiseError(L, ERR_INVNEXTKEY);
        // Steps back from the value to its node to get the index. With 4 array slots, a key in
        // node 2 continues at 4 + 2 + 1 = 7, which is node 3.
        const vcNode* node = reinterpret_cast<const vcNode*>(reinterpret_cast<const char*>(v) - offsetof(vcNode, value));
        i = int64_t(t->arraySize) + (node - t->node) + 1;
    }
    for (; i < t->arraySize; i++) {
        if (IsNil(t->array + i)) continue;
        SetNumber(keySlot, double(i + 1));
        keySlot[1] = t->array[i];
        return 1;
    }
    for (i -= t->arraySize; i < NodeCount(t); i++) {
        if (IsNil(&t->node[i].value)) continue;
        keySlot[0] = t->node[i].key;
        keySlot[1] = t->node[i].value;
        return 1;
    }
    return 0;
}

const vcValue* GetMetaMethodCached(vcTable* metatable, int event, vcString* name) {
    const vcValue* v = TableGetString(metatable, name);
    if (IsNil(v)) {
        // The flags byte has room for eight events; a later event is looked up again on each call.
        if (event < 8) metatable->flags |= uint8_t(1u << event);
        return nullptr;
    }
    return v;
}

const vcValue* GetMetaMethodOf(vcState* L, const vcValue* o, int event) {
    vcTable* mt;
    if (o->type == VMT_TABLE) mt = ToTable(o)->metatable;
    else if (o->type == VMT_USERDATA) mt = ToUserData(o)->metatable;
    else return &vcNilObject;
    return TableGetString(mt, L->g->tmNames[event]);
}

void InitMetaMethodNames(vcState* L) {
    // The position is the event number used with tmNames, so the order must match the TM_ codes;
    // __index to __mul are the eight whose absence can be cached.
    static const char* const names[TM_COUNT] = {
        "__index", "__newindex", "__gc", "__mode", "__eq", "__add", "__sub", "__mul",
        "__div", "__divint", "__mod", "__lsh", "__rsh", "__or", "__and", "__xor",
        "__pow", "__unm", "__not", "__lt", "__le", "__concat", "__call"};
    for (int i = 0; i < TM_COUNT; i++) {
        L->g->tmNames[i] = InternCString(L, names[i]);
        L->g->tmNames[i]->mark |= VMMARK_FIXED;
    }
}
