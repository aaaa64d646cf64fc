// Tagged values of the script VM and the header shared by every collectable
// object. Values are copied by copying the type word and the payload.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;
struct vcDebugInfo;

// Internal type codes; codes above VMT_NUMBER are collectable objects.
enum vcValueType : int32_t {
    VMT_NONE = -1,  // invalid stack index; also a dead key in a table node
    VMT_NIL = 0,
    VMT_BOOLEAN = 1,
    VMT_LIGHTUSERDATA = 2,
    VMT_NUMBER = 3,
    VMT_STRING = 4,
    VMT_TABLE = 5,
    VMT_FUNCTION = 6,
    VMT_USERDATA = 7,
    VMT_THREAD = 8,
    VMT_PROTO = 9,   // never stored in a stack slot or table
    VMT_UPVAL = 10,  // never stored in a stack slot or table
};

// Common head of every collectable object. This is the collector's header,
// not the object registry's vcObjectHeader of script-visible library objects.
struct vcGCObject {
    vcGCObject* next;  // next object of the same list (or string-table chain)
    uint8_t type;      // vcValueType
    uint8_t mark;      // VMMARK_* bits
};

// Mark byte bits.
constexpr uint8_t VMMARK_REACHED = 1;
constexpr uint8_t VMMARK_FINALIZE = 2;    // userdata: "__gc" not yet run
constexpr uint8_t VMMARK_WEAKKEYS = 2;    // table
constexpr uint8_t VMMARK_WEAKVALUES = 4;  // table
constexpr uint8_t VMMARK_FIXED = 16;

struct vcValue {
    vcValueType type;
    union {
        double n;
        void* p;          // light userdata
        vcGCObject* gc;   // collectable object
        int b;            // boolean 0/1
    } v;
};

// A command function: 0..999 results pushed, 1000 and up an error code,
// -1/-2 subroutine requests.
using vcCommandFn = int (*)(vcState* L);
// A hook stores 0 or an error code into *error; its result is ignored.
using vcHookFn = int (*)(vcState* L, vcDebugInfo* ar, vcErrorCode* error);

inline bool IsCollectable(const vcValue* o) { return o->type >= VMT_STRING; }
inline bool IsNil(const vcValue* o) { return o->type == VMT_NIL; }
inline void SetNil(vcValue* o) { o->type = VMT_NIL; o->v.gc = nullptr; }
inline void SetNumber(vcValue* o, double n) { o->type = VMT_NUMBER; o->v.n = n; }
inline void SetBoolean(vcValue* o, int b) { o->type = VMT_BOOLEAN; o->v.gc = nullptr; o->v.b = b != 0; }
inline void SetLightUserData(vcValue* o, void* p) { o->type = VMT_LIGHTUSERDATA; o->v.p = p; }
inline void SetObject(vcValue* o, vcGCObject* gc) { o->type = static_cast<vcValueType>(gc->type); o->v.gc = gc; }
