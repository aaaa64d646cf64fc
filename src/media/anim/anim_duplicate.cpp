/*
 * Builds a second anim that shares no frames, decoder or delays with the first. DuplicateAnim
 * gathers the parts in an AnimCopy, which frees them on an early return, then passes them to
 * AllocAnim and fills in the remaining fields. A memory anim goes through CopyFrames, while a disk
 * anim gets a newly opened decoder and no frame arrays. Once AllocAnim has succeeded, ownership
 * moves over and the AnimCopy has to let go of every part.
 */
#include "media/anim/anim_duplicate.h"

#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/streams/loader_lists.h"
#include "media/anim/anim_decoder.h"
#include "media/anim/anim_frame_set.h"
#include "media/anim/anim_list.h"
#include "surface/bitmap.h"
#include "surface/effects/copy_bitmap.h"

namespace {

// What a copy is made of until AllocAnim takes it over.
struct AnimCopy {
    // Frees its arrays in its own destructor, so ~AnimCopy deals with the other parts alone. L is
    // kept because freeing object data needs it.
    vcAnimFrameSet frames;
    vcObjectDataEntry* data = nullptr;
    vcAnimDecoder* decoder = nullptr;
    char* fileName = nullptr;
    vcState* L = nullptr;

    ~AnimCopy() {
        if (data) FreeObjectDataEntries(L, data);
        CloseAnimDecoder(decoder);
        FreeHostMem(fileName);
    }
};

vcErrorCode CopyFrames(const vcAnim* a, vcAnimFrameSet* f) {
    // Delays are left out here since DuplicateAnim adds them for both kinds of anim. Alloc sets n
    // before any frame is copied, so a failure halfway still frees the entries already made.
    if (vcErrorCode err = f->Alloc(a->frameCount, false)) return err;
    for (int32_t i = 0; i < f->n; ++i) {
        // A frame still waiting for the first display is copied as pixels.
        if (a->pendingFrames && a->pendingFrames[i]) {
            // Pending pixels have the stored size, which can differ from the width and height used
            // for the bitmaps below.
            const size_t bytes = sizeof(uint32_t) * size_t(a->storedWidth) * size_t(a->storedHeight);
            f->pending[i] = static_cast<uint32_t*>(AllocHostMem(bytes, 0));
            if (!f->pending[i]) return ERR_MEM;
            std::memcpy(f->pending[i], a->pendingFrames[i], bytes);
        }
        if (vcErrorCode err = f->CopyFrame(i, a->bitmaps ? a->bitmaps[i] : nullptr, a->masks ? a->masks[i] : nullptr,
                                           a->alphas ? a->alphas[i] : nullptr, 0, 0, a->width, a->height))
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
        // The reported size and frame count are dropped; the copy takes these from the source
        // anim.
        if (vcErrorCode err = OpenAnimDecoder(name, GetLoaderName(intptr_t(a->loaderKind)), a->adapter,
                                              a->deinterlace, a->loadTransparency, &decoder, &w, &h, &frames, &alpha,
                                              nullptr))
            return err;
        c.decoder = decoder;
        if (!(fileName = CopyHostText(name, std::strlen(name)))) return ERR_MEM;
        c.fileName = fileName;
    } else if (vcErrorCode err = CopyFrames(a, &c.frames)) {
        return err;
    }
    int32_t* delays = nullptr;
    if (a->delays) {
        const size_t entries = size_t(a->frameCount > 0 ? a->frameCount : 1);
        delays = static_cast<int32_t*>(AllocHostMem(sizeof(int32_t) * entries, 0));
        // Stored in c.frames at once so that a later error frees the array; the local pointer is
        // for the new anim.
        if (!(c.frames.delays = delays)) return ERR_MEM;
        std::memcpy(delays, a->delays, sizeof(int32_t) * size_t(a->frameCount));
    }
    if (vcErrorCode err = CopyObjectDataEntries(L, a->dataList, &c.data)) return err;
    vcAnim* made = nullptr;
    if (vcErrorCode err = AllocAnim(newId, a->width, a->height, c.frames.pending, c.frames.bitmaps, c.frames.masks,
                                    c.frames.alphas, a->frameCount, a->transparentColour, a->loadAlpha, a->fromDisk,
                                    a->deinterlace, &made))
        return err;
    // From here to Release no step may return early: the new anim and c both point to the same
    // parts, and c would free what the anim uses.
    made->delays = delays;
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
    c.frames.Release();
    c.data = nullptr;
    if (out) *out = made;
    return 0;
}

// *copy is null after an error, because DuplicateAnim sets made just on success.
vcErrorCode DuplicateAnimForLayers(vcState* L, void* anim, vcObjectId* newId, void** copy) {
    vcAnim* made = nullptr;
    const vcErrorCode err = DuplicateAnim(L, static_cast<vcAnim*>(anim), newId, &made);
    *copy = made;
    return err;
}
