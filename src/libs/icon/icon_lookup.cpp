#include "libs/icon/icon_lookup.h"

// Icons are not made yet: every id is unknown.
vcErrorCode FindIconById(vcObjectId id, vcIcon** out) {
    *out = nullptr;
    return ObjectNotFound(id, ERR_FINDICON);
}

vcErrorCode GetIconImage(const vcIcon*, int32_t, vcIconImage* out) {
    *out = {};
    return ERR_ICONENTRY;
}
