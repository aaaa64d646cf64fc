// Records of the VM's collectable objects: strings, tables, userdata,
// closures, upvalues and function prototypes (what a loaded chunk holds).
#pragma once

#include "core/vm/value.h"

// String. Its bytes and a terminating NUL follow the record; or, for a
// string that concatenation made (STRING_SHARED), they begin a block that it
// shares with the strings it was appended to, and the block's address
// follows the record. Strings never change; appending to the string written
// last into a block with room writes the new bytes after it in the block, so
// the shorter strings of the block lose their terminator (see StringText).
// Every string but a shared or a loose one is interned: equal bytes are one
// object. Shared and loose strings are in no string table, so making one
// costs no lookup; they equal any string of their bytes (EqualStrings), and
// as a table key the interned string of their bytes stands for them.
struct vcString : vcGCObject {
    uint8_t flags;     // STRING_* bits
    uint32_t hash;     // table keys go by it
    uint32_t length;   // bytes, NULs allowed
    uint32_t key;      // its string table bucket (interned strings)
};
// The key sits in what was padding: a string's counted bytes stay as they were.
static_assert(sizeof(vcString) == 32);
constexpr uint8_t STRING_SHARED = 1;
// Its terminator was handed out (StringText): nothing is written over it.
constexpr uint8_t STRING_PINNED = 2;
// The only string of its length (long strings only): its hash is computed
// when it is first needed, and until then it is in no table bucket.
constexpr uint8_t STRING_UNHASHED = 4;
// A shared or loose string whose hash was computed (for table lookups).
constexpr uint8_t STRING_HASHED = 8;
// A short interned string whose hash is not computed yet: it is found in the
// string table by its key, and hashed when it first becomes a table key
// (until then no table holds it, so lookups with it find nothing either way).
constexpr uint8_t STRING_NOHASH = 16;
// Its record comes from the string records' slabs.
constexpr uint8_t STRING_POOLED = 32;
// Not interned, its bytes after the record: a string that is mostly used
// once and seldom as a key, such as a line a file reader made, so making it
// costs no string table lookup. It lives on the collector's object list.
constexpr uint8_t STRING_LOOSE = 64;
// Either kind of string that is not interned.
constexpr uint8_t STRING_NOT_INTERNED = STRING_SHARED | STRING_LOOSE;
inline bool IsInternedString(const vcString* s) { return !(s->flags & STRING_NOT_INTERNED); }

struct vcStringBlock {
    uint32_t refs;    // strings whose bytes are in this block
    uint32_t used;    // length of the string written last; a NUL follows it
    size_t capacity;  // bytes after the record, the NUL included
};
inline char* BlockBytes(vcStringBlock* b) { return reinterpret_cast<char*>(b + 1); }
inline vcStringBlock* SharedBlock(const vcString* s) { return *reinterpret_cast<vcStringBlock* const*>(s + 1); }

// The bytes of a string: `length` of them, terminated only when
// StringTerminated says so.
inline const char* StringData(const vcString* s) {
    if (s->flags & STRING_SHARED) return BlockBytes(SharedBlock(s));
    return reinterpret_cast<const char*>(s + 1);
}
inline bool StringTerminated(const vcString* s) {
    return !(s->flags & STRING_SHARED) || SharedBlock(s)->used == s->length;
}

// Interned strings are equal only when they are one object; a shared or
// loose string equals any string of the same bytes.
bool EqualSharedStrings(const vcString* a, const vcString* b);
inline bool EqualStrings(const vcString* a, const vcString* b) {
    return a == b || (((a->flags | b->flags) & STRING_NOT_INTERNED) && EqualSharedStrings(a, b));
}

struct vcNode {
    vcValue key;
    vcValue value;
    vcNode* next;
};

struct vcTable : vcGCObject {
    uint8_t flags;      // bit e: metamethod event e known to be absent
    uint8_t log2Nodes;  // hash part holds 2^log2Nodes nodes (0: the dummy node)
    vcTable* metatable; // never null: the default metatable stands for none
    vcValue* array;
    vcNode* node;
    vcNode* lastFree;
    vcGCObject* gcList;
    int32_t arraySize;
};
inline int32_t NodeCount(const vcTable* t) { return int32_t(1) << t->log2Nodes; }

// Full userdata; the caller's data block of `length` bytes follows.
struct alignas(16) vcUserData : vcGCObject {
    vcTable* metatable;
    uint32_t length;
};
inline void* UserDataBlock(vcUserData* u) { return u + 1; }

struct vcProto;
struct vcUpVal;

// Native closure: `function` and `upvalues[0..n-1]`; script closure: `proto`,
// `globals` and `upvals[0..n-1]`. The arrays live in the same allocation.
struct vcClosure : vcGCObject {
    uint8_t isNative;
    uint8_t upvalueCount;
    vcGCObject* gcList;
    vcCommandFn function;
    vcValue* upvalues;
    vcProto* proto;
    vcValue globals;
    vcUpVal** upvals;
};

// Open while `v` points into a stack (then on its thread's open list, mark 1,
// on no collection list); closed once `v` points at `value`.
struct vcUpVal : vcGCObject {
    vcValue* v;
    vcValue value;
};

struct vcLocVar {
    vcString* name;
    int32_t startPc;  // active for startPc <= pc < endPc
    int32_t endPc;
};

struct vcProto : vcGCObject {
    vcValue* constants;
    uint32_t* code;
    vcProto** protos;        // nested prototypes
    int32_t* lineInfo;       // one source line per instruction, or none
    vcLocVar* locVars;
    vcString** upvalueNames;
    vcString* source;        // null: none
    int32_t upvalueNameCount;
    int32_t constantCount;
    int32_t codeCount;
    int32_t lineInfoCount;
    int32_t protoCount;
    int32_t locVarCount;
    int32_t lineDefined;     // 0 for a main function
    vcGCObject* gcList;
    uint8_t upvalueCount;
    uint8_t paramCount;
    uint8_t isVararg;
    uint8_t maxStackSize;
};

// Call-record state flags.
constexpr int CIST_NATIVE = 1;
constexpr int CIST_RUNNING = 2;     // frame running in the interpreter
constexpr int CIST_INLINECALL = 4;  // calling a script function from the same activation
constexpr int CIST_SAVEDPC = 8;
constexpr int CIST_SUSPENDED = 16;

struct vcCallInfo {
    vcValue* base;               // first argument slot; the function is at base - 1
    vcValue* top;                // push limit (native) or base + maxStackSize (script)
    int state;                   // CIST_* bits
    const uint32_t* savedPc;
    const uint32_t** livePc;     // the interpreter's pc variable while running
    int tailCalls;
    const uint32_t* hookPc;      // pc of the last line event (line hook)
};

inline vcString* ToString(const vcValue* o) { return static_cast<vcString*>(o->v.gc); }
inline vcTable* ToTable(const vcValue* o) { return static_cast<vcTable*>(o->v.gc); }
inline vcClosure* ToClosure(const vcValue* o) { return static_cast<vcClosure*>(o->v.gc); }
inline vcUserData* ToUserData(const vcValue* o) { return static_cast<vcUserData*>(o->v.gc); }
