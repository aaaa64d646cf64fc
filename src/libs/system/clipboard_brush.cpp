// Pictures between the clipboard and brushes.
#include "brush/brush.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "display/x11/x11_clipboard.h"
#include "libs/system/system_commands.h"
#include "surface/bitmap.h"

namespace {

constexpr int32_t CLIPBOARD_IMAGE = 2;

}  // namespace

// Takes over the pixels in data. AddBrush receives the bitmap and alpha channel; only when it
// fails are they freed here, so the caller must not free them in either case.
int PushClipboardBrush(vcState* L, vcClipboardData* data) {
    vcObjectId id{0, reinterpret_cast<void*>(1)};  // an automatic id
    if (vcErrorCode err = AddBrush(&id, BRUSHKIND_BITMAP, data->width, data->height, data->width, 0, nullptr,
                                   data->bitmap, 0xFFFFFFFFu, nullptr, data->alpha, nullptr, nullptr)) {
        FreeColorBitMap(data->bitmap);
        if (data->alpha) FreeAlphaChannel(data->alpha);
        return err;
    }
    // The format number goes below the brush id, because CmdGetClipboard returns these two results
    // unchanged.
    PushNumber(L, CLIPBOARD_IMAGE);
    PushObjectId(L, id);
    return 2;
}

vcErrorCode ReadClipboardBrush(vcState* L, int index, vcClipboardData* data) {
    vcBrush* brush = nullptr;
    if (vcErrorCode err = FindBrushById(L, CheckObjectId(L, index), &brush, FIND_NOVECTOR)) return err;
    // A brush whose pixels are still pending has none to offer yet.
    if (!brush->bitmap) return ERR_BRUSHTYPE;
    // These are the brush's own pointers, not copies: data only borrows them, and its user must
    // not free them.
    data->bitmap = brush->bitmap;
    data->mask = brush->mask;
    data->alpha = brush->alpha;
    data->width = brush->width;
    data->height = brush->height;
    return 0;
}
