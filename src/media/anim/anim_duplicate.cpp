#include "media/anim/anim_duplicate.h"

#include <cstring>

#include "core/runtime/object_data.h"
#include "display/bitmap/bitmap.h"
#include "media/anim/anim_decoder.h"
#include "media/anim/anim_list.h"
#include "pixel/effects/copy_bitmap.h"
#include "platform/memory.h"
#include "plugins/loader_lists.h"

namespace {

// What a copy is made of until AllocAnim takes it over.
struct AnimCopy {
    int32_t n = 0;
    vcBitMap** bitmaps = nullptr;
    vcBitMap** masks = nullptr;
    vcBitMap** alphas = nullptr;
    uint32_t** pending = nullptr;
    int32_t* delays = nullptr;
    vcObjectDataEntry* data = nullptr;
    vcAnimDecoder* decoder = nullptr;
    char* fileName = nullptr;
    vcState* L = nullptr;

    ~AnimCopy() {
        FreeFrameSet(n, bitmaps, masks, alphas, pending);
        FreeHostMem(delays);
        if (data) FreeObjectDataEntries(L, data);
        CloseAnimDecoder(decoder);
        FreeHostMem(fileName);
    }
};

void* AllocEntries(int32_t n, size_t size) { return AllocHostMem(size * size_t(n > 0 ? n : 1), 1); }

vcErrorCode CopyFrames(const vcAnim* a, AnimCopy* c) {
    c->n = a->frameCount;
    c->bitmaps = static_cast<vcBitMap**>(AllocEntries(c->n, sizeof(vcBitMap*)));
    c->masks = static_cast<vcBitMap**>(AllocEntries(c->n, sizeof(vcBitMap*)));
    c->alphas = static_cast<vcBitMap**>(AllocEntries(c->n, sizeof(vcBitMap*)));
    c->pending = static_cast<uint32_t**>(AllocEntries(c->n, sizeof(uint32_t*)));
    if (!c->bitmaps || !c->masks || !c->alphas || !c->pending) return ERR_MEM;
    for (int32_t i = 0; i < c->n; ++i) {
        // A frame still waiting for the first display is copied as pixels.
        if (a->pendingFrames && a->pendingFrames[i]) {
            const size_t bytes = sizeof(uint32_t) * size_t(a->storedWidth) * size_t(a->storedHeight);
            c->pending[i] = static_cast<uint32_t*>(AllocHostMem(bytes, 0));
            if (!c->pending[i]) return ERR_MEM;
            std::memcpy(c->pending[i], a->pendingFrames[i], bytes);
        }
        vcBitMap* bitmap = a->bitmaps ? a->bitmaps[i] : nullptr;
        if (!bitmap) continue;
        if (int32_t err = CopyBitMapArea(bitmap, a->masks ? a->masks[i] : nullptr, a->alphas ? a->alphas[i] : nullptr,
                                         0, 0, a->width, a->height, 0, 0, nullptr, nullptr, &c->bitmaps[i],
                                         &c->masks[i], &c->alphas[i]))
            return err;
    }
    return 0;
}

}  // namespace

vcErrorCode DuplicateAnim(vcState* L, vcAnim* a, vcObjectId* newId, vcAnim** out) {
    if (out) *out = nullptr;
    AnimCopy c;
    c.L = L;
    vcAnimDecoder* decoder = nullptr;
    char* fileName = nullptr;
    if (a->fromDisk) {
        // A disk anim opens its file again with the same loader and options.
        int32_t w = 0, h = 0, frames = 0, alpha = 0;
        const char* name = a->fileName ? a->fileName : "";
        if (vcErrorCode err = OpenAnimDecoder(name, GetLoaderName(intptr_t(a->loaderKind)), a->adapter,
                                              a->deinterlace, a->loadTransparency, &decoder, &w, &h, &frames, &alpha,
                                              nullptr))
            return err;
        c.decoder = decoder;
        if (!(fileName = CopyHostText(name, std::strlen(name)))) return ERR_MEM;
        c.fileName = fileName;
    } else if (vcErrorCode err = CopyFrames(a, &c)) {
        return err;
    }
    if (a->delays) {
        c.delays = static_cast<int32_t*>(AllocEntries(a->frameCount, sizeof(int32_t)));
        if (!c.delays) return ERR_MEM;
        std::memcpy(c.delays, a->delays, sizeof(int32_t) * size_t(a->frameCount));
    }
    if (vcErrorCode err = CopyObjectDataEntries(L, a->dataList, &c.data)) return err;
    vcAnim* made = nullptr;
    if (vcErrorCode err = AllocAnim(newId, a->width, a->height, c.pending, c.bitmaps, c.masks, c.alphas, a->frameCount,
                                    a->transparentColour, a->loadAlpha, a->fromDisk, a->deinterlace, &made))
        return err;
    made->delays = c.delays;
    made->dataList = c.data;
    made->loaderKind = a->loaderKind;
    if (a->fromDisk) {
        made->fileName = fileName;
        made->decoder = decoder;
        made->loadTransparency = a->loadTransparency;
        std::memcpy(made->adapter, a->adapter, sizeof made->adapter);
        made->storedWidth = a->storedWidth;
        made->storedHeight = a->storedHeight;
        made->smoothScale = a->smoothScale;
        c.decoder = nullptr;
        c.fileName = nullptr;
    }
    c.bitmaps = c.masks = c.alphas = nullptr;
    c.pending = nullptr;
    c.delays = nullptr;
    c.data = nullptr;
    if (out) *out = made;
    return 0;
}

vcErrorCode DuplicateAnimForLayers(vcState* L, void* anim, vcObjectId* newId, void** copy) {
    vcAnim* made = nullptr;
    const vcErrorCode err = DuplicateAnim(L, static_cast<vcAnim*>(anim), newId, &made);
    *copy = made;
    return err;
}
