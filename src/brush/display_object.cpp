#include "brush/display_object.h"

#include "scene/bgpic.h"
#include "scene/bgpic_snapshot.h"
#include "brush/brush.h"
#include "brush/brush_transform.h"
#include "scene/display_options.h"
#include "scene/double_buffer.h"
#include "scene/output_selection.h"
#include "core/runtime/object_ids.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/plane_blit.h"
#include "scene/special_coords.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "display/graphics/safe_blt.h"
#include "surface/scale_rotate_matrix.h"
#include "display/present/window_output.h"
#include "scene/layer_list.h"
#include "media/anim/anim_list.h"
#include "media/video/video_list.h"
#include "media/video/video_lookup.h"
#include "surface/effects/copy_bitmap.h"
#include "core/runtime/memory.h"

namespace {

// SafeBlt modes of the display routine: into the output, and the same with
// the transform handed to the adapter.
constexpr uint32_t kBlitMode = SAFEBLT_PICTURE | SAFEBLT_LAYERS | SAFEBLT_WINDOW;
constexpr uint32_t kHardwareBlitMode = kBlitMode | SAFEBLT_TRANSFORMED;

// An image triple and whether this call made it (and frees it).
struct vcWorkImage {
    vcBitMap* bitmap = nullptr;
    vcBitMap* mask = nullptr;
    vcBitMap* alpha = nullptr;
    bool owned = false;
    void Release() {
        if (owned) {
            if (bitmap) FreeColorBitMap(bitmap);
            if (mask) FreeMask(mask);
            if (alpha) FreeAlphaChannel(alpha);
        }
        bitmap = mask = alpha = nullptr;
        owned = false;
    }
    void Take(vcBitMap* b, vcBitMap* m, vcBitMap* a) {
        Release();
        bitmap = b;
        mask = m;
        alpha = a;
        owned = true;
    }
    vcWorkImage() = default;
    vcWorkImage(const vcWorkImage&) = delete;
    vcWorkImage& operator=(const vcWorkImage&) = delete;
    ~vcWorkImage() { Release(); }
};

bool IsOffscreenOutput(const vcDisplay* d) {
    return d && (d->outputKind == OUTPUTKIND_BRUSH || d->outputKind == OUTPUTKIND_MASK ||
                 d->outputKind == OUTPUTKIND_ALPHA);
}

// The output draws into this very object (kind and, for anims, frame).
bool OutputIsObject(const vcDisplay* d, uint32_t type, vcObjectId id, int32_t frame) {
    if (!IsOffscreenOutput(d) || !d->selectionBGPic) return false;
    const vcBGPic* pseudo = d->selectionBGPic;
    if (pseudo->selectedType != type || !pseudo->selectedObject) return false;
    if (type == OBJTYPE_ANIM && int32_t(pseudo->selectedFrame) != frame) return false;
    return GetObjectHeaderId(static_cast<const vcObjectHeader*>(pseudo->selectedObject)) == id;
}

// Re-render mode: the layer's base picture through the transform into its
// display placement.
vcErrorCode RerenderLayer(vcState* L, vcLayer* layer, int32_t* area, int32_t srcX, int32_t srcY, int32_t x,
                          int32_t y, int32_t width, int32_t height, const vcDisplayTransform* t, uint32_t flags) {
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t w = 0, h = 0;
    void* extra = nullptr;
    if (vcErrorCode err = GetLayerImage(L, layer, layer->basePlacement, 0, 0, -1, &image, &mask, &alpha, &w, &h,
                                        &extra))
        return err;
    auto* source = static_cast<vcImageSource*>(extra);
    vcLayerPlacement* shown = layer->displayPlacement;
    const double anchors[2] = {layer->anchorX, layer->anchorY};
    vcBitMap *newImage = nullptr, *newMask = nullptr, *newAlpha = nullptr;
    int32_t newX = x, newY = y, newW = width, newH = height;
    if (vcErrorCode err = ApplyMatrixToBitMaps(L, source ? APPLYMATRIX_RERENDER : APPLYMATRIX_RESAMPLE, source,
                                               image, mask, alpha, srcX, srcY, x, y, width, height, anchors,
                                               t->matrix, t->smoothScale, nullptr, &newImage, &newMask, &newAlpha,
                                               &newX, &newY, &newW, &newH))
        return err;
    // The placement keeps its clip region and a running transition's
    // pictures; UpdateLayer drops the cached ones.
    FreePictureTriple(&shown->image, &shown->imageMask, &shown->imageAlpha);
    shown->image = newImage;
    shown->imageMask = newMask;
    shown->imageAlpha = newAlpha;
    // The rendered picture is the whole part: no source offsets.
    static_cast<vcImagePlacement*>(shown)->sourceX = 0;
    static_cast<vcImagePlacement*>(shown)->sourceY = 0;
    // The box turned about the anchor point; UpdateLayer moves it by the
    // anchor as the direct drawing does.
    UpdateLayer(L, layer, area, newX, newY, newW, newH, nullptr, nullptr, nullptr, flags);
    return 0;
}

}  // namespace

vcErrorCode ApplyGlobalAlpha(vcBitMap** alpha, vcBitMap** mask, int32_t width, int32_t height, int32_t level) {
    if (*alpha) {
        CopyAlphaChannelBytes(*alpha, *alpha, height, level);
        return 0;
    }
    vcBitMap* made = AllocAlphaChannel(width, height, 1, nullptr, 0);
    if (!made) return ERR_ALLOCALPHA;
    if (*mask) {
        MaskToAlphaChannel(*mask, 0, 0, made, 0, 0, width, height, uint32_t(level));
        FreeMask(*mask);
        *mask = nullptr;
    } else {
        FillAlphaRect(made, 0, 0, width, height, uint32_t(level));
    }
    *alpha = made;
    return 0;
}

vcErrorCode ApplyLayerOptionEffects(const vcLayerOptions* o, vcBitMap* bitmap, vcBitMap** mask, vcBitMap** alpha,
                                    int32_t width, int32_t height) {
    const vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (!o || (d && d->layersOn)) return 0;
    if (HasLayerFilters(o->filters)) ApplyLayerFilters(o->filters, bitmap, *mask, *alpha, width, height, 0);
    if (o->transparency) return ApplyGlobalAlpha(alpha, mask, width, height, 255 - o->transparency);
    return 0;
}

vcErrorCode CreateImageLayer(vcState* L, int32_t type, const vcObjectId* id, int32_t srcX, int32_t srcY, int32_t x,
                             int32_t y, int32_t width, int32_t height, const vcDisplayTransform* transform,
                             vcLayerOptions* layerOptions, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha,
                             int32_t insertPos, uint32_t flags, vcLayer** outLayer) {
    vcImagePlacement* placement = NewImagePlacement(srcX, srcY, x, y, width, height);
    if (!placement) {
        if (bitmap) FreeColorBitMap(bitmap);
        if (mask) FreeMask(mask);
        if (alpha) FreeAlphaChannel(alpha);
        return ERR_MEM;
    }
    return AddLayer(L, type, id, x, y, width, height, transform, layerOptions, bitmap, mask, alpha, placement,
                    insertPos, flags, outLayer);
}

vcErrorCode DisplayImageObject(vcState* L, vcLayer* layer, int32_t replacePosition, int32_t* area,
                               int32_t objectType, const vcObjectId* objectId, vcBitMap* bitmap, int32_t frame,
                               int32_t srcX, int32_t srcY, int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t snapshot, int optionsIndex, vcDisplayTransform* transform,
                               vcLayerOptions* layerOptions, vcBitMap** outBitmap, int32_t* outCopied,
                               vcLayer** outLayer, uint32_t flags) {
    if (flags & DISPLAYF_RERENDER)
        return RerenderLayer(L, layer, area, srcX, srcY, x, y, width, height, transform, flags);
    if (outCopied) *outCopied = 0;
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    const bool layersOn = display && display->layersOn;
    const uint32_t findFlags = (flags & (LAYERADD_REPLACE | DISPLAYF_DEFERRED)) ? uint32_t(FIND_DEFERRED) : 0u;

    // The object.
    vcWorkImage work;
    int32_t objW = 0, objH = 0;
    vcBrush* brush = nullptr;
    vcBGPic* bgpic = nullptr;
    vcAnim* anim = nullptr;
    int32_t frameDelay = 0;
    int32_t wantW = 0, wantH = 0;  // an anim's own size when its frames differ
    vcObjectId id = objectId ? *objectId : vcObjectId{};
    switch (objectType) {
    case OBJTYPE_BRUSH:
    case OBJTYPE_BRUSHPART: {
        if (OutputIsObject(display, OBJTYPE_BRUSH, id, 0))
            if (vcErrorCode err = EndOutputSelection(L, display, 0)) return err;
        uint32_t brushFlags = findFlags;
        if (display && display->doubleBufferActive && (display->doubleBufferHardware || display->hardwareDoubleBuffer))
            brushFlags |= FIND_HARDWARE;
        if (display && display->outputBitMap && IsAdapterVideoBitMap(display->outputBitMap))
            brushFlags |= FIND_HARDWARE;
        if (vcErrorCode err = FindBrushById(L, id, &brush, brushFlags)) return err;
        if (brush->hardware && brush->display && brush->display != display) return ERR_INCOMPATBRUSH;
        work.bitmap = brush->bitmap;
        work.mask = brush->mask;
        work.alpha = brush->alpha;
        objW = brush->width;
        objH = brush->height;
        if (objectType == OBJTYPE_BRUSH) {
            if (brush->kind == BRUSHKIND_VECTOR && brush->transformed && layersOn) return ERR_TFVBRUSH;
            width = objW;
            height = objH;
        } else if (brush->kind == BRUSHKIND_VECTOR) {
            return ERR_BRUSHTYPE;
        }
        break;
    }
    case OBJTYPE_BGPICPART: {
        if (id.number == -1 && !id.pointer) {
            if (!display || !display->bgpic) return ERR_FINDBGPIC;
            id = GetObjectHeaderId(display->bgpic);
            if (vcErrorCode err = FindBGPicById(L, id, &bgpic, FIND_DEFERRED)) return err;
        } else if (vcErrorCode err = FindBGPicById(L, id, &bgpic, findFlags)) {
            return err;
        }
        objW = bgpic->width;
        objH = bgpic->height;
        break;
    }
    case OBJTYPE_VIDEO: {
        // The frame is handed over whatever happens.
        work.Take(bitmap, nullptr, nullptr);
        vcVideo* video = nullptr;
        if (vcErrorCode err = FindVideoById(id, &video, findFlags)) return err;
        objW = int32_t(video->width);
        objH = int32_t(video->height);
        break;
    }
    case OBJTYPE_ANIM: {
        if (OutputIsObject(display, OBJTYPE_ANIM, id, frame))
            if (vcErrorCode err = EndOutputSelection(L, display, 0)) return err;
        if (vcErrorCode err = FindAnimById(L, id, &anim, findFlags)) return err;
        if (frame < 0 || frame >= anim->frameCount) return ERR_ANIMFRAME;
        vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
        if (vcErrorCode err = GetAnimFrameBitmaps(anim, frame, 0, 0, &b, &m, &a)) return err;
        // Disk frames are decoded into pictures of this call's own.
        if (anim->fromDisk) work.Take(b, m, a);
        else work.bitmap = b, work.mask = m, work.alpha = a;
        frameDelay = GetAnimFrameDelay(anim, frame);
        width = objW = b->width;
        height = objH = b->height;
        wantW = anim->width;
        wantH = anim->height;
        break;
    }
    default: break;
    }
    if (width <= 0 || height <= 0) return ERR_BADDIMENSIONS;
    if (!anim) wantW = width, wantH = height;

    // Options.
    vcDisplayTransform localTransform;
    vcLayerOptions localOptions;
    vcDisplayTransform* t = &localTransform;
    vcLayerOptions* o = &localOptions;
    if (transform) {
        t = transform;
        o = layerOptions;
        if (flags & LAYERADD_REPLACE) ComputeTransformMatrix(t, t->width, t->height, width, height);
    } else if (optionsIndex) {
        if (vcErrorCode err = ParseDisplayOptions(L, optionsIndex, width, height, wantW, wantH, 0, t, o,
                                                  objectType == OBJTYPE_BGPICPART ? DISPOPT_DEFAULTS
                                                                                  : DISPOPT_DEFAULTS |
                                                                                        DISPOPT_NEEDTABLE))
            return err;
    } else {
        InitDisplayTransform(t);
        InitLayerOptions(o);
    }

    // Coordinates.
    x = ResolveSpecialX(x, width, 0, t->anchorX);
    y = ResolveSpecialY(y, height, 0, t->anchorY);
    srcX = ResolveSpecialX(srcX, objW, objW, 0);
    srcY = ResolveSpecialY(srcY, objH, objH, 0);
    if (objectType == OBJTYPE_BGPICPART) {
        if (x == -1) x = srcX;
        if (y == -1) y = srcY;
    }
    if (srcX < 0 || srcY < 0) return ERR_NEGCOORDS;
    if (srcX >= objW || srcY >= objH) return ERR_COORDSRANGE;
    if (int64_t(width) > int64_t(objW) - srcX) width = objW - srcX;
    if (int64_t(height) > int64_t(objH) - srcY) height = objH - srcY;

    vcBGPic* target = GetBGPicState()->currentTarget;
    // A selected object is readied before the first drawing into it.
    if (vcErrorCode err = PrepareOutputForDrawing(L)) return err;

    // A part of a bgpic.
    if (objectType == OBJTYPE_BGPICPART) {
        if (snapshot) {
            vcBitMap* shot = nullptr;
            int mustFree = 0;
            if (vcErrorCode err =
                    GetBGPicSnapshotBitMap(L, bgpic, srcX, srcY, width, height, &shot, &mustFree))
                return err;
            if (mustFree) work.Take(shot, nullptr, nullptr);
            else work.bitmap = shot;
        } else if (!outBitmap) {
            work.bitmap = bgpic->bitmap;
            work.mask = bgpic->mask;
            work.alpha = bgpic->alpha;
        } else if (layersOn) {
            *outBitmap = nullptr;
        } else if (srcX == 0 && srcY == 0 && width == bgpic->width && height == bgpic->height) {
            *outBitmap = bgpic->bitmap;
        } else {
            if (int32_t err = CopyBitMapArea(bgpic->bitmap, nullptr, nullptr, srcX, srcY, width, height, 0, 0,
                                             nullptr, nullptr, outBitmap, nullptr, nullptr))
                return err;
            if (outCopied) *outCopied = 1;
        }
    }
    const int32_t drawnW = width, drawnH = height;
    const bool identity = IsIdentityMatrix(t->matrix);
    const bool hardware = brush && brush->hardware;
    vcHardwareBlitInfo hardwareInfo{nullptr, -1, t->anchorX, t->anchorY};
    bool hardwareTransform = false;
    bool skipDirect = false;
    vcWorkImage faded;  // the alpha channel a transparency makes for a borrowed image

    if (layersOn) {
        const int32_t insertPos = (flags & LAYERADD_REPLACE) ? replacePosition : -1;
        const uint32_t layerFlags = flags | LAYERADD_SCALECOPY;
        vcErrorCode err = 0;
        if (objectType == OBJTYPE_BGPICPART && snapshot) {
            vcBitMap* copy = nullptr;
            err = CopyBitMapArea(work.bitmap, nullptr, nullptr, work.owned ? 0 : srcX, work.owned ? 0 : srcY, width,
                                 height, 0, 0, nullptr, nullptr, &copy, nullptr, nullptr);
            if (err) return ERR_BITMAP;
            work.Release();
            err = CreateImageLayer(L, objectType, &id, srcX, srcY, x, y, width, height, t, o, copy, nullptr,
                                   nullptr, insertPos, layerFlags, outLayer);
        } else if (objectType == OBJTYPE_ANIM) {
            // The layer takes over pictures this call decoded.
            const bool owned = work.owned;
            work.owned = false;
            err = AddAnimLayer(L, &id, x, y, width, height, t, o, owned ? work.bitmap : nullptr,
                               owned ? work.mask : nullptr, owned ? work.alpha : nullptr, frame, anim->frameCount,
                               frameDelay, insertPos, layerFlags, outLayer);
            if (owned) work.bitmap = work.mask = work.alpha = nullptr;
        } else if (objectType == OBJTYPE_VIDEO) {
            // The layer owns the frame from here on, also when it fails.
            work.owned = false;
            work.bitmap = nullptr;
            err = CreateImageLayer(L, objectType, &id, srcX, srcY, x, y, width, height, t, o, bitmap, nullptr,
                                   nullptr, insertPos, layerFlags, outLayer);
        } else {
            err = CreateImageLayer(L, objectType, &id, srcX, srcY, x, y, width, height, t, o, nullptr, nullptr,
                                   nullptr, insertPos, layerFlags, outLayer);
        }
        if (err) return err;
        skipDirect = !identity || (flags & LAYERADD_QUIET) || (o && o->needsFullRedraw);
    } else {
        if (!identity) {
            if (hardware && (DisplayAdapterDrawCaps() & ADAPTERDRAW_TRANSFORM)) {
                int32_t bx = 0, by = 0, bw = 0, bh = 0;
                GetTransformedBounds(x, y, width, height, t->matrix, &bx, &by, nullptr, nullptr, t->anchorX,
                                     t->anchorY);
                GetTransformedSize(t->matrix, width, height, &bw, &bh);
                x = bx;
                y = by;
                width = bw < 1 ? 1 : bw;
                height = bh < 1 ? 1 : bh;
                hardwareInfo.matrix = t->matrix;
                hardwareTransform = true;
            } else {
                const double anchors[2] = {t->anchorX, t->anchorY};
                vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
                int32_t nx = x, ny = y, nw = width, nh = height;
                if (vcErrorCode err = ApplyMatrixToBitMaps(
                        L, brush ? brush->kind : APPLYMATRIX_RESAMPLE, brush ? brush->source : nullptr, work.bitmap,
                        work.mask, work.alpha, srcX, srcY, x, y, width, height, anchors, t->matrix, t->smoothScale,
                        brush ? brush->display : nullptr, &b, &m, &a, &nx, &ny, &nw, &nh))
                    return err;
                work.Take(b, m, a);
                x = nx;
                y = ny;
                width = objW = nw;
                height = objH = nh;
                srcX = srcY = 0;
            }
        }
        if (o && HasLayerFilters(o->filters)) {
            if (hardware) return ERR_HWBRUSHFUNC;
            if (!work.owned) {
                vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
                if (int32_t err = CopyBitMapArea(work.bitmap, work.mask, work.alpha, srcX, srcY, width, height, 0,
                                                 0, nullptr, nullptr, &b, &m, &a))
                    return err;
                work.Take(b, m, a);
                srcX = srcY = 0;
                objW = width;
                objH = height;
            }
            ApplyLayerFilters(o->filters, work.bitmap, work.mask, work.alpha, width, height, 0);
        }
        if (o && o->transparency) {
            const int32_t level = 255 - o->transparency;
            if (hardware) {
                if (!(DisplayAdapterDrawCaps() & ADAPTERDRAW_ALPHA)) return ERR_HWBRUSHFUNC;
                hardwareInfo.alpha = level;
            } else if (work.owned) {
                if (vcErrorCode err = ApplyGlobalAlpha(&work.alpha, &work.mask, objW, objH, level)) return err;
            } else {
                // The object keeps its own planes; the blit goes through a
                // faded copy of its transparency at the object's size.
                if (!(faded.alpha = AllocAlphaChannel(objW, objH, 1, nullptr, 0))) return ERR_ALLOCALPHA;
                faded.owned = true;
                if (work.alpha) BltAlphaChannelRect(work.alpha, 0, 0, faded.alpha, 0, 0, objW, objH, 6, level);
                else if (work.mask) MaskToAlphaChannel(work.mask, 0, 0, faded.alpha, 0, 0, objW, objH, uint32_t(level));
                else FillAlphaRect(faded.alpha, 0, 0, objW, objH, uint32_t(level));
            }
        }
    }

    // Direct drawing.
    if ((flags & (LAYERADD_REPLACE | LAYERADD_HIDDEN)) || skipDirect || outBitmap) return 0;
    // The box an adapter turns into is worked out about the same anchored
    // place as a turned copy, so both land where the anchor says.
    x -= int32_t(drawnW * t->anchorX);
    y -= int32_t(drawnH * t->anchorY);
    if (!display) return 0;
    if (display->outputKind == OUTPUTKIND_BGPIC) {
        // The new layer is drawn when the selection ends.
        if (vcLayer* added = target ? target->layers.tail : nullptr) {
            int32_t ax, ay, aw, ah;
            GetLayerArea(L, added, added->displayPlacement, &ax, &ay, &aw, &ah);
            AddPendingRect(display, ax, ay, aw, ah);
        }
        return 0;
    }
    if (display->outputKind == OUTPUTKIND_DISPLAY && display->layerScale && display->scaleWidth &&
        display->scaleHeight && (display->scaleRatioX != 1.0 || display->scaleRatioY != 1.0))
        return 0;
    AddDoubleBufferRect(display, x, y, width, height);
    vcBitMap* output = display->outputKind == OUTPUTKIND_DISPLAY ? nullptr : display->outputBitMap;
    const int32_t targetW = target ? target->width : 0, targetH = target ? target->height : 0;
    if (hardware && (hardwareTransform || hardwareInfo.alpha != -1))
        SafeBlt(L, work.bitmap, srcX, srcY, output, x, y, width, height, objW, objH, targetW, targetH,
                kHardwareBlitMode, nullptr, work.alpha, target ? target->clipRegion : nullptr, &hardwareInfo);
    else
        SafeBlt(L, work.bitmap, srcX, srcY, output, x, y, width, height, objW, objH, targetW, targetH, kBlitMode,
                faded.alpha ? nullptr : work.mask, faded.alpha ? faded.alpha : work.alpha,
                target ? target->clipRegion : nullptr, nullptr);
    return 0;
}

vcErrorCode DisplayBrushAt(vcState* L, vcObjectId id, int32_t x, int32_t y, int optionsIndex) {
    return DisplayImageObject(L, nullptr, 0, nullptr, OBJTYPE_BRUSH, &id, nullptr, 0, 0, 0, x, y, 0, 0, 0,
                              optionsIndex, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

int CmdDisplayBrush(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t x = ToInt32Saturated(CheckNumber(L, 2));
    const int32_t y = ToInt32Saturated(CheckNumber(L, 3));
    return DisplayBrushAt(L, id, x, y, 4);
}

int CmdDisplayBrushPart(vcState* L) {
    CheckArgCount(L, 7, 8, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    int32_t v[6];
    for (int i = 0; i < 6; ++i) v[i] = ToInt32Saturated(CheckNumber(L, i + 2));
    return DisplayImageObject(L, nullptr, 0, nullptr, OBJTYPE_BRUSHPART, &id, nullptr, 0, v[0], v[1], v[2], v[3],
                              v[4], v[5], 0, 8, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}
