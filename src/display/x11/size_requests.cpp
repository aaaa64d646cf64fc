#include "display/x11/size_requests.h"

#include <algorithm>

namespace {

void DropFront(vcSizeRequests* r, uint32_t n) {
    std::copy(r->list + n, r->list + r->count, r->list);
    r->count -= n;
}

}  // namespace

void NoteSizeRequest(vcSizeRequests* r, unsigned long serial, int32_t width, int32_t height) {
    r->lastSerial = serial;
    r->count = uint32_t(std::remove_if(r->list, r->list + r->count, [](const vcSizeRequest& q) { return q.answered; }) -
                        r->list);
    // The same size again: a server without a window manager may send no
    // notice for it, so one entry stands for both.
    if (r->count && r->list[r->count - 1].width == width && r->list[r->count - 1].height == height) {
        r->list[r->count - 1].serial = serial;
        return;
    }
    if (r->count == SIZE_REQUESTS_KEPT) DropFront(r, 1);
    r->list[r->count++] = {serial, width, height, 0};
}

vcConfigureOrigin ClassifyConfigure(vcSizeRequests* r, unsigned long serial, int32_t width, int32_t height) {
    // Serials only grow (Xlib widens the protocol's 16 bits); the
    // difference keeps the order should they ever wrap.
    if (r->lastSerial && static_cast<long>(serial - r->lastSerial) < 0) return CONFIGURE_SUPERSEDED;
    if (!r->count) return CONFIGURE_FOREIGN;
    auto sized = [&](const vcSizeRequest& q) { return q.width == width && q.height == height; };
    // Without a window manager the server answers a request at once, with
    // its serial. A window manager answers in order, so the oldest
    // request of the size is the one answered.
    const vcSizeRequest& newest = r->list[r->count - 1];
    uint32_t i = r->count - 1;
    if (newest.serial != serial || !sized(newest)) {
        i = uint32_t(std::find_if(r->list, r->list + r->count, sized) - r->list);
        if (i == r->count) return CONFIGURE_FOREIGN;
    }
    DropFront(r, i);
    r->list[0].answered = 1;
    return r->count == 1 ? CONFIGURE_OWN : CONFIGURE_SUPERSEDED;
}
