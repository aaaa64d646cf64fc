// Pictures between the clipboard and brushes.
#include "core/vm/api.h"
#include "display/bitmap/bitmap.h"
#include "libs/system/system_commands.h"
#include "platform/x11/x11_clipboard.h"

int PushClipboardBrush(vcState*, vcClipboardData* data) {
    // Brushes are not built yet: the picture is dropped.
    if (data->bitmap) FreeColorBitMap(data->bitmap);
    if (data->alpha) FreeAlphaChannel(data->alpha);
    return ERR_UNSUPPORTEDFEAT;
}

vcErrorCode ReadClipboardBrush(vcState*, int, vcClipboardData*) { return ERR_UNSUPPORTEDFEAT; }
