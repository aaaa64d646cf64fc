// Anims and sprites built from arbitrary bytes as an anim file: the file
// is opened by the anim decoders as LoadAnim opens it, and every frame is
// decoded into a new anim and a new sprite (frames kept as pixels, as
// before the first display), or kept open as a disk anim. Whatever the
// header declares, the frame tables grow with the frames really decoded.
#include <cstdint>
#include <cstdlib>

#include "brush/sprite/sprite.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "core/vm/state.h"
#include "fuzz_files.h"
#include "media/anim/anim_builder.h"
#include "media/anim/anim_decoder.h"
#include "media/anim/anim_list.h"
#include "surface/argb_bitmap.h"

namespace {

vcState* VM() {
    static vcState* L = [] {
        // Frames stay pixels: no display is needed.
        SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 1u, 0u);
        return OpenVM();
    }();
    return L;
}

void Build(vcState* L, const std::string& file, int32_t target, int32_t fromDisk, int32_t loadAlpha) {
    vcAnimDecoder* decoder = nullptr;
    int32_t width = 0, height = 0, frames = 0, alpha = 0;
    intptr_t loaderKind = 0;
    if (OpenAnimDecoder(file.c_str(), "inbuilt", nullptr, 0, 0, &decoder, &width, &height, &frames, &alpha,
                        &loaderKind))
        return;
    vcAnimSource s{};
    s.sourceKind = OBJTYPE_ANIM;
    s.targetKind = target;
    s.id = vcObjectId{1, nullptr};
    s.argumentCount = 3;
    s.transparentColour = NOTRANSPARENCY;
    s.decoder = decoder;
    s.fileName = file.c_str();
    s.fromDisk = fromDisk;
    s.loadAlpha = loadAlpha && alpha;
    s.frames = frames;
    s.width = width;
    s.height = height;
    s.loaderKind = loaderKind;
    int pushed = 0;
    const vcErrorCode err = CreateAnimFromObject(L, &s, &pushed);
    if (err || !AnimKeepsDecoder(&s, 1)) CloseAnimDecoder(decoder);
    FreeAllAnims(L);
    FreeAllSprites(L);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vcState* L = VM();
    if (!L) return 0;
    const std::string file = fuzzfiles::WriteInput(data, size, "anim");
    Build(L, file, ANIMTARGET_ANIM, 0, 1);
    Build(L, file, ANIMTARGET_SPRITE, 0, 0);
    Build(L, file, ANIMTARGET_ANIM, 1, 0);
    return 0;
}
