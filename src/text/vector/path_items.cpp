/*
 * Finds an item's length from its type word, so that a reader can step from one item to the next
 * without overrunning the buffer.
 */
#include "text/vector/path_items.h"

size_t PathItemSize(const uint8_t* item, size_t available) {
    if (available < 4) return 0;
    size_t size;
    switch (ReadPathU32(item)) {
    case PATHITEM_MOVETO:
    case PATHITEM_LINETO: size = PATH_POINT_ITEM_SIZE; break;
    case PATHITEM_CURVETO: size = PATH_CURVE_ITEM_SIZE; break;
    case PATHITEM_ARC: size = PATH_ARC_ITEM_SIZE; break;
    case PATHITEM_BOX: size = PATH_BOX_ITEM_SIZE; break;
    case PATHITEM_TEXT: {
        if (available <= PATH_TEXT_HEAD_SIZE) return 0;
        const char* text = reinterpret_cast<const char*>(item + PATH_TEXT_HEAD_SIZE);
        size_t length = strnlen(text, available - PATH_TEXT_HEAD_SIZE);
        // Reaching the limit means no NUL was found, so the text is cut off.
        if (length == available - PATH_TEXT_HEAD_SIZE) return 0;
        // Padding keeps items 4-byte sized: length 2 takes 4 bytes, length 3 takes 8.
        size = PATH_TEXT_HEAD_SIZE + PaddedPathTextSize(length);
        break;
    }
    default: size = PATH_MARK_ITEM_SIZE; break;
    }
    return size <= available ? size : 0;
}
