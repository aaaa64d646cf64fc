#include "display/graphics/image_save.h"

#include "core/errors/error_state.h"
#include "media/codecs/png_codec.h"

vcErrorCode SavePNGFromARGB(const char* path, const uint32_t* argb, int32_t width, int32_t height, int hasAlpha) {
    // Sides the writer takes; a negative size would wrap.
    if (width <= 0 || height <= 0) {
        SetErrorString(path);
        return ERR_MEM;
    }
    vcPngSaveParams params = {path, argb, uint32_t(width) * 4, uint32_t(width), uint32_t(height),
                              uint32_t(hasAlpha ? 1 : 0), 0};
    SavePngImage(&params);
    if (params.result) SetErrorString(path);
    return params.result;
}
