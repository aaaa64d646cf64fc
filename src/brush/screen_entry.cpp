#include "brush/screen_entry.h"

#include "brush/bgpic.h"

int IsRectUnderSprite(const vcBGPic* bgpic, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!bgpic) return 0;
    // 64-bit corners: a rectangle at the end of the range cannot wrap.
    const int64_t right = int64_t(x) + w - 1, bottom = int64_t(y) + h - 1;
    for (const vcScreenEntry* e = bgpic->screenEntries; e; e = e->next) {
        const int64_t eRight = int64_t(e->x) + e->width - 1, eBottom = int64_t(e->y) + e->height - 1;
        if (!(e->x > right || eRight < x || e->y > bottom || eBottom < y)) return 1;
    }
    return 0;
}
