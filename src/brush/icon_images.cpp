/*
 * Keeps one finder callback in a function-local static and sends icon lookups through it once it
 * is set.
 */
#include "brush/icon_images.h"

namespace {

vcIconImageFn& Finder() {
    static vcIconImageFn find = nullptr;
    return find;
}

}  // namespace

void SetIconImageFinder(vcIconImageFn find) { Finder() = find; }

vcErrorCode FindIconImage(vcObjectId id, int32_t n, vcIconImage* out) {
    *out = {};
    return Finder() ? Finder()(id, n, out) : ObjectNotFound(id, ERR_FINDICON);
}
