// What other X clients hand over: the URI list of files dropped on a
// window, decoded in UTF-8 and in ISO 8859-1 mode, and clipboard data as
// text in both encodings and as a PNG picture. The first byte picks the
// program's encoding; the rest is the data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/runtime/memory.h"
#include "core/text/encoding.h"
#include "display/x11/x11_clipboard.h"
#include "display/x11/x11_dnd.h"
#include "fuzz_check.h"
#include "surface/bitmap.h"

namespace {

void DropList(const char* data, size_t length) {
    std::vector<char> out(length + 2);
    const size_t written = DecodeDroppedFileList(data, length, out.data());
    Check(written >= 1 && written <= length + 2 && out[written - 1] == 0);
    // Names end in a NUL each, and an empty name ends the list.
    size_t at = 0;
    while (at < written && out[at]) at += std::strlen(out.data() + at) + 1;
    Check(at == written - 1);
}

void Clipboard(const unsigned char* data, size_t length) {
    for (int utf8 = 0; utf8 < 2; ++utf8) {
        vcClipboardData text{};
        if (ConvertClipboardData(CLIPKIND_TEXT, utf8 != 0, data, int64_t(length), &text) == 0) {
            Check(std::strlen(text.text) <= length);
            FreeHostMem(text.text);
        }
    }
    vcClipboardData picture{};
    if (ConvertClipboardData(CLIPKIND_PICTURE, false, data, int64_t(length), &picture) == 0) {
        Check(picture.bitmap != nullptr && picture.width > 0 && picture.height > 0);
        FreeColorBitMap(picture.bitmap);
        if (picture.alpha) FreeAlphaChannel(picture.alpha);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    SetUtf8Mode(data[0] & 1);
    DropList(reinterpret_cast<const char*>(data + 1), size - 1);
    Clipboard(data + 1, size - 1);
    return 0;
}
