/*
 * Switches a display's layers off and on, builds new brush and anim layers, and prints the layer
 * list. CmdCreateLayer gathers the arguments and the option table into a request, and
 * CreateLayerCore sends it to the brush or the anim path by its frame count. Both paths make the
 * object, display it as a layer, and only then mark it for deferred deletion; until that point a
 * failure has to free everything made so far. CmdDumpLayers only reads the list.
 */
#include "layers/layer_mode_commands.h"

#include <unistd.h>

#include "brush/brush.h"
#include "brush/display_object.h"
#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "layers/layer_command_guard.h"
#include "media/anim/anim_list.h"
#include "media/layer_media.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/layer_lookup.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"

namespace {

// Type names of the dump, by type code.
const char* const kTypeNames[] = {
    "X",          "BGPIC",        "SAMPLE",      "BRUSH",       "ANIM",       "SNDMODULE",  "KEYDOWN",
    "NOOBJECT",   "TEXTOBJECT",   "TEXTOUT",     "UNDO",        "PRINT",      "BRUSHPART",  "BGPICPART",
    "BOX",        "CIRCLE",       "ELLIPSE",     "LINE",        "PLOT",       "MAINWINDOW", "ANIMDISK",
    "DISPLAY",    "LAYER",        "HIDEBRUSH",   "INSERTBRUSH", "HIDELAYER",  "REMOVELAYER", "POLYGON",
    "MASK",       "NEXTFRAME",    "ALPHACHANNEL", "ARC",        "SPRITE",     "MUSIC",      "NEXTFRAME2",
    "CLIPREGION", "POINTER",      "ASYNCDRAW",   "DOUBLEBUFFER", "MEMORY",    "EVENTHANDLER", "INTERVAL",
    "TIMEOUT",    "FONT",         "FILE",        "DIRECTORY",   "X",          "X",          "X",
    "VECTORPATH", "VIDEO",        "MOVELIST",    "ANIMSTREAM",  "TIMER",      "CLIENT",     "SERVER",
    "UDPOBJECT",  "MENU",         "X",           "ICON",
};

// Codes outside the table share the name "X" with its unused slots, so a layer of an unknown type
// can still be printed.
const char* TypeName(int32_t type) {
    constexpr int32_t count = int32_t(sizeof kTypeNames / sizeof kTypeNames[0]);
    return type >= 0 && type < count ? kTypeNames[type] : "X";
}

// The bytes of `frames` frames with their planes, or -1 beyond 2^62.
int64_t AnimBytes(int64_t frames, int64_t width, int64_t height, bool mask, bool alpha) {
    // Four bytes per colour pixel, one per alpha pixel, and for a mask one bit per pixel plus a
    // byte for each row, which covers rows that do not fill their last byte. Two masked frames of
    // 100 x 80 give 8000 x 4 + 1000 + 80 = 33080 bytes each, 66160 in all. The callers' sizes are
    // 32-bit, so the 128-bit products cannot wrap.
    if (frames < 0 || width < 0 || height < 0) return -1;
    const unsigned __int128 pixels = static_cast<unsigned __int128>(width) * uint64_t(height);
    const unsigned __int128 frame = pixels * 4 + (mask ? pixels / 8 + uint64_t(height) : 0) + (alpha ? pixels : 0);
    const unsigned __int128 total = frame * uint64_t(frames);
    return total > (static_cast<unsigned __int128>(1) << 62) ? -1 : int64_t(total);
}

// More than this host could ever hold.
bool BeyondMemory(int64_t bytes) {
    // A negative count is AnimBytes saying "too large" or "bad size" and is refused in either
    // case. If the system does not report its memory, that is the only test left.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return bytes < 0;
    return bytes < 0 || bytes > int64_t(pages) * pageSize;
}

void FreeFrames(vcBitMap** bitmaps, vcBitMap** masks, vcBitMap** alphas, int32_t frames) {
    // Null arrays and null slots are skipped, so a set that is only partly built can be passed.
    // With frames 0 the loop does not run and just the three arrays are released.
    for (int32_t i = 0; i < frames; ++i) {
        if (bitmaps && bitmaps[i]) FreeColorBitMap(bitmaps[i]);
        if (masks && masks[i]) FreeMask(masks[i]);
        if (alphas && alphas[i]) FreeAlphaChannel(alphas[i]);
    }
    FreeHostMem(bitmaps);
    FreeHostMem(masks);
    FreeHostMem(alphas);
}

vcErrorCode CreateBrushLayer(vcState* L, const vcCreateLayerRequest& r) {
    // The id is passed by address, and the display and delete calls below use what it holds after
    // the creation.
    vcObjectId id{0, reinterpret_cast<void*>(1)};
    vcBrush* brush = nullptr;
    if (vcErrorCode err = CreateBrushBitMaps(&id, r.width, r.height, r.color, r.mask, r.alpha, r.clear, 0, 0, 0,
                                             nullptr, &brush))
        return err;
    if (vcErrorCode err = DisplayBrushAt(L, id, r.x, r.y, r.optionsIndex)) {
        // No layer has taken the brush over at this point, so it is deleted at once rather than
        // left to the deferred path.
        DeleteBrush(L, id, 0);
        return err;
    }
    // It lives as long as layers show it.
    brush->deferredDelete = 1;
    return 0;
}

vcErrorCode CreateAnimLayer(vcState* L, const vcCreateLayerRequest& r) {
    const int32_t n = r.frames;
    // Checked before anything is made: frames x width x height must not
    // wrap, and must fit the host at all.
    if (BeyondMemory(AnimBytes(n, r.width, r.height, r.mask, r.alpha))) return ERR_BITMAP;
    // The loop below tests masks[i] and alphas[i] even for planes it did not ask for, so these
    // arrays must start out filled with nulls.
    auto** bitmaps = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * size_t(n), 1));
    auto** masks = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * size_t(n), 1));
    auto** alphas = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * size_t(n), 1));
    if (!bitmaps || !masks || !alphas) {
        // The frame count is 0 because no bitmap exists yet; only the arrays that were obtained
        // need to go.
        FreeFrames(bitmaps, masks, alphas, 0);
        return ERR_BITMAP;
    }
    for (int32_t i = 0; i < n; ++i) {
        vcErrorCode err = 0;
        // A colour bitmap comes first because AllocMask takes it as an argument. A failure in any
        // of the three allocations sets err, and the cleanup below serves them all.
        if (!(bitmaps[i] = AllocColorBitMap(r.width, r.height, 0, nullptr))) {
            err = ERR_BITMAP;
        } else {
            RectFillBitMap(bitmaps[i], 0, 0, r.width, r.height, r.color & 0xFFFFFF);
            if (r.mask && !(masks[i] = AllocMask(bitmaps[i], r.width, r.height, 1, nullptr, 0))) err = ERR_ALLOCMASK;
            else if (r.alpha && !(alphas[i] = AllocAlphaChannel(r.width, r.height, 1, nullptr, 0)))
                err = ERR_ALLOCALPHA;
        }
        if (err) {
            // The count i + 1 includes the frame that failed: if the mask of frame 2 cannot be
            // made, frames 0 to 2 are freed, the last with its bitmap but no mask.
            FreeFrames(bitmaps, masks, alphas, i + 1);
            return err;
        }
        // Cleared planes hide the frame; else it shows whole.
        if (masks[i] && !r.clear) FillMaskRect(masks[i], 0, 0, r.width, r.height, 0);
        if (alphas[i] && !r.clear) FillAlphaRect(alphas[i], 0, 0, r.width, r.height, 255);
    }
    vcObjectId id{0, reinterpret_cast<void*>(1)};
    vcAnim* anim = nullptr;
    // Until this call succeeds the bitmaps and arrays belong to this function, so its failure
    // frees them frame by frame. Afterwards they belong to the anim and are released through
    // FreeAnimContents; calling FreeFrames as well would free them twice.
    if (vcErrorCode err = AllocAnim(&id, r.width, r.height, nullptr, bitmaps, masks, alphas, n,
                                    r.mask ? 0xAFC0DE : 0xFFFFFFFF, r.alpha, 0, 0, &anim)) {
        FreeFrames(bitmaps, masks, alphas, n);
        return err;
    }
    if (vcErrorCode err = DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = id, .x = r.x, .y = r.y,
                                                 .optionsIndex = r.optionsIndex})) {
        // The anim leaves the global list before its memory goes, so the list does not keep a
        // pointer to a freed record.
        UnlinkObjectFromList(&GetAnimState()->animList, anim);
        FreeAnimContents(L, anim);
        FreeHostMem(anim);
        return err;
    }
    // Set only once a layer shows the anim, since from here on its life depends on the layers that
    // use it.
    anim->deferredFree = 1;
    return 0;
}

}  // namespace

int CmdEnableLayers(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    if (!display) return ERR_FINDDISPLAY;
    return CheckLayerModeSwitch(display);
}

int CmdDisableLayers(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    if (!display) return ERR_FINDDISPLAY;
    // The refusals come before any change: a pending asynchronous draw, output selected to
    // something other than the display, or layer scaling each leave the layers as they were.
    if (HasAsyncDrawOnDisplay(display)) return ERR_LAYERSWITCH;
    if (display->outputKind != OUTPUTKIND_DISPLAY) return ERR_LAYERSON;
    if (display->layerScale) return ERR_NODISLAYERS;
    // Videos shown by layers are stopped while the layers are still on; the flag is cleared last.
    if (vcBGPic* target = GetBGPicState()->currentTarget)
        for (vcLayer* l = target->layers.head; l; l = l->next)
            if (l->objectType == OBJTYPE_VIDEO) GetLayerMediaService()->stopLayerVideo(L, l);
    display->layersOn = 0;
    return 0;
}

vcErrorCode CreateLayerCore(vcState* L, const vcCreateLayerRequest& r) {
    // A mask and an alpha channel exclude each other. No frames means a brush, while frames = 1
    // already makes an anim, one with a single frame.
    if (r.frames < 0 || (r.mask && r.alpha)) return ERR_WRONGUSAGE;
    return r.frames == 0 ? CreateBrushLayer(L, r) : CreateAnimLayer(L, r);
}

int CmdCreateLayer(vcState* L) {
    CheckArgCount(L, 4, 5, 0, 0);
    // The request starts out zeroed, so an option missing from the table means black, no mask, no
    // alpha channel and a brush instead of an anim.
    vcCreateLayerRequest r{};
    r.x = ToInt32Saturated(CheckNumber(L, 1));
    r.y = ToInt32Saturated(CheckNumber(L, 2));
    r.width = ToInt32Saturated(CheckNumber(L, 3));
    r.height = ToInt32Saturated(CheckNumber(L, 4));
    // The four numbers are read before the layer check, so a wrong argument type is reported even
    // when layers are off.
    if (vcErrorCode err = CheckLayerCommand(nullptr, nullptr)) return err;
    if (GetStackTop(L) >= 5 && GetValueType(L, 5) == VMT_TABLE) {
        GetTableFieldInt(L, 5, "alphachannel", &r.alpha, nullptr);
        GetTableFieldInt(L, 5, "mask", &r.mask, nullptr);
        GetTableFieldInt(L, 5, "clear", &r.clear, nullptr);
        GetTableFieldUInt(L, 5, "color", &r.color, nullptr);
        GetTableFieldInt(L, 5, "frames", &r.frames, nullptr);
    }
    r.optionsIndex = 5;
    return CreateLayerCore(L, r);
}

int CmdDumpLayers(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    const int32_t which = GetStackTop(L) >= 1 ? ToInt32Saturated(CheckNumber(L, 1)) : 0;
    vcBGPic* target = nullptr;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    PrintToConsole("LAYER SYSTEM INFO - BGPIC: %d (%p)\nsizeof(vcLayer): %d\nLayers: %d\n", int(target->idNumber),
                   target->idPointer, int(sizeof(vcLayer)), CountLayers(target));
    int position = 1;
    for (const vcLayer* l = target->layers.head; l; l = l->next, ++position) {
        // Any value other than 1 or 2 prints the base placement.
        const vcLayerPlacement* p = which == 1 ? l->renderedPlacement
                                    : which == 2 ? l->displayPlacement
                                                 : l->basePlacement;
        // In each pair the first number is the placement's own value and the one in brackets its
        // screen value. Positions count from the head of the list, starting at 1, and match those
        // that scripts pass.
        PrintToConsole("(%d) %s #%d (%p / \"%s\") - X: %d (%d) - Y: %d (%d) - Width: %d (%d) - Height: %d (%d) - "
                       "Visible: %d\n",
                       position, TypeName(l->objectType), int(l->objectId.number), l->objectId.pointer,
                       l->name ? l->name : "", p->x, p->screenX, p->y, p->screenY, p->width, p->screenWidth,
                       p->height, p->screenHeight, l->hidden ? 0 : 1);
    }
    return 0;
}
