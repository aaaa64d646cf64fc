/*
 * Turns a command argument into a bool, testing the boolean type before falling back to the
 * number.
 */
#include "core/vm/switch_arg.h"

#include "core/vm/api.h"

bool ArgIsTrue(vcState* L, int index) {
    if (GetValueType(L, index) == VMT_BOOLEAN) return GetBoolean(L, index) != 0;
    return GetNumber(L, index) != 0;
}
