/*
 * Implements the script commands that load, create, copy, free, convert and display background
 * pictures and that make textured ones. Commands read their arguments from the VM stack, and those
 * that make an object first delete the one with the same number; an id with a pointer asks for an
 * automatic id and skips that. Bitmaps made here are handed to AddBGPic or AddBrush, and if that
 * call fails they still belong to the command, which frees them. A command returns an error code
 * or the result of its last call, often PushNewObjectId.
 */
#include "brush/bgpic_commands.h"

#include "brush/bgpic_create.h"
#include "brush/brush.h"
#include "brush/brush_load.h"
#include "brush/display_object.h"
#include "brush/gradient_options.h"
#include "brush/object_args.h"
#include "core/applet/linked_files.h"
#include "core/errors/error_state.h"
#include "core/errors/message_text.h"
#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/table_fields.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/graphics/tile_gradient.h"
#include "media/codecs/image_source.h"
#include "scene/bgpic.h"
#include "scene/bgpic_bitmaps.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/effects/copy_bitmap.h"

namespace {

constexpr int32_t MSG_LOADINGBGPIC = 100;  // "Loading background picture %s"

// Cleans up after a failed add or load, when some of the three may not have been made.
void FreeTriple(vcBitMap* b, vcBitMap* m, vcBitMap* a) {
    if (b) FreeColorBitMap(b);
    if (m) FreeMask(m);
    if (a) FreeAlphaChannel(a);
}

// The initial values stand for no key colour, no fill and no scaling, and they serve as they are
// when the command gets no options. The palette is allocated by ReadPalette and belongs to this
// struct until LoadBGPicCore frees it.
struct BGPicLoadOptions {
    uint32_t key = NOTRANSPARENCY;
    int32_t loadAlpha = 0, loadTransparency = 0;
    vcBGPicFill fill{};
    int32_t scaleWidth = 0, scaleHeight = 0, smooth = 0;
    char loader[256] = "";
    char adapter[256] = "";
    uint32_t* palette = nullptr;
};

vcErrorCode ReadBGPicOptions(vcState* L, int t, BGPicLoadOptions* o) {
    GetTableFieldUInt(L, t, "transparency", &o->key, nullptr);
    GetTableFieldInt(L, t, "loadalpha", &o->loadAlpha, nullptr);
    GetTableFieldInt(L, t, "loadtransparency", &o->loadTransparency, nullptr);
    // Read into a local first, so that fill.type is set only after the switch has accepted the
    // style and read the fields belonging to it.
    int32_t style = FILLNONE;
    GetTableFieldInt(L, t, "fillstyle", &style, nullptr);
    switch (style) {
    case FILLNONE: break;
    case FILLCOLOR: GetTableFieldUInt(L, t, "fillcolor", &o->fill.color, nullptr); break;
    case FILLGRADIENT:
        if (vcErrorCode err = ReadGradientOptions(L, t, &o->fill.gradient, 0, 1)) return err;
        break;
    case FILLTEXTURE:
        GetTableFieldObjectId(L, t, "texturebrush", &o->fill.textureBrush, nullptr);
        GetTableFieldInt(L, t, "texturex", &o->fill.textureX, nullptr);
        GetTableFieldInt(L, t, "texturey", &o->fill.textureY, nullptr);
        break;
    default: return ERR_WRONGUSAGE;
    }
    o->fill.type = uint32_t(style);
    GetTableFieldPercent(L, t, "scalewidth", 1, &o->scaleWidth, nullptr);
    GetTableFieldPercent(L, t, "scaleheight", 1, &o->scaleHeight, nullptr);
    GetTableFieldInt(L, t, "smoothscale", &o->smooth, nullptr);
    GetTableFieldString(L, t, "loader", o->loader, sizeof o->loader, nullptr);
    GetTableFieldString(L, t, "adapter", o->adapter, sizeof o->adapter, nullptr);
    return 0;
}

// The palette table: entries from index 0 until -1 or 256 of them.
vcErrorCode ReadPalette(vcState* L, int t, uint32_t** out) {
    auto* palette = static_cast<uint32_t*>(AllocHostMem(256 * sizeof(uint32_t), 1));
    if (!palette) return ERR_MEM;
    for (int i = 0; i < 256; ++i) {
        PushNumber(L, i);
        GetTable(L, t);
        if (GetValueType(L, -1) != VMT_NUMBER) {
            // The type has to be taken before the next line drops the value. Nil ends the palette
            // like -1 does; any other value that is not a number is an error, and *out is then
            // left unset.
            const bool absent = GetValueType(L, -1) == VMT_NIL;
            SetStackTop(L, -2);
            if (absent) break;
            FreeHostMem(palette);
            SetErrorString("palette");
            return ERR_NUMTABLEARG;
        }
        const double v = GetNumber(L, -1);
        SetStackTop(L, -2);
        // Compared as a double, before the conversion, because an unsigned entry cannot hold -1.
        if (v == -1) break;
        palette[i] = ToUInt32Saturated(v);
    }
    *out = palette;
    return 0;
}

// Opens the picture, builds its bitmaps unless resources are preloading, and adds the record. The
// early returns leave o.palette to the caller, while after OpenImageSource it is already freed and
// null.
vcErrorCode LoadBGPicCore(vcObjectId* id, const char* file, BGPicLoadOptions& o, vcState* L, vcBGPic** out) {
    // Alpha channel, stored transparency and key colour exclude one another, so at most one of
    // them may be asked for.
    if (o.loadAlpha && o.loadTransparency) return ERR_WRONGUSAGE;
    if (o.loadTransparency && o.key != NOTRANSPARENCY) return ERR_WRONGUSAGE;
    if (o.loadAlpha && o.key != NOTRANSPARENCY) return ERR_MASKNALPHA;
    vcImageOpenRequest request{};
    InitPictureRequest(&request, file, o.loader, o.adapter, o.loadAlpha, o.loadTransparency, o.scaleWidth,
                       o.scaleHeight, o.smooth);
    request.palette = o.palette;
    request.wantPalette = 1;
    vcImageOpenResult r{};
    vcErrorCode err = OpenImageSource(&request, &r);
    // The request is done with the palette whether or not it succeeded. Clearing the pointer keeps
    // CmdLoadBGPic from freeing it a second time.
    FreeHostMem(o.palette);
    o.palette = nullptr;
    if (err) return err;
    // A scalable picture gets no key colour. For the others a transparent colour reported by the
    // loader wins over the script's: with o.key 0x000000 and transparentColour 0xFF00FF the key is
    // 0xFF00FF.
    uint32_t key = r.scalable ? NOTRANSPARENCY : o.key;
    if (!r.scalable && r.transparentColour >= 0) key = uint32_t(r.transparentColour);
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = r.alpha;
    // Captures by reference, so it frees what is held at the moment of the failure. This is why
    // r.source is cleared once it has been released, and why MakeBGPicBitMaps may take alpha away.
    auto fail = [&](vcErrorCode e) {
        FreeTriple(bitmap, mask, alpha);
        FreeHostMem(r.palette);
        if (r.source) ReleaseImageSource(r.source);
        return e;
    };
    uint32_t preload = 0;
    GetRuntimeAttrs(nullptr, RTATTR_PRELOAD, &preload, 0u);
    // While resources preload, the record is added with its source and without bitmaps;
    // ReloadBGPics builds them later from the stored key, fill and sizes.
    if (!preload) {
        if ((err = MakeBGPicBitMaps(L, GetImageSourcePixels(r.source), &o.fill, key, r.width, r.height, r.rowLength,
                                    &bitmap, &mask, &alpha)))
            return fail(err);
        // A raster picture is complete once its pixels are in bitmaps, so its source goes. A
        // scalable one keeps its source in the record.
        if (!r.scalable) {
            ReleaseImageSource(r.source);
            r.source = nullptr;
        }
    }
    vcBGPic* b = nullptr;
    // From a successful add on, the record holds the bitmaps, the palette and any remaining
    // source, so fail must not be called after this point.
    if ((err = AddBGPic(*id, r.scalable ? BGPICKIND_VECTOR : BGPICKIND_RASTER, r.width, r.height, r.rowLength,
                        r.source, bitmap, r.palette, key, mask, alpha, &o.fill, &b)))
        return fail(err);
    // Without bitmaps yet, the picture's own alpha channel waits for them.
    b->loader = reinterpret_cast<void*>(r.loader);
    *id = GetObjectHeaderId(b);
    *out = b;
    return 0;
}

}  // namespace

// The old picture of that number is deleted before the file is opened, so a failed load leaves the
// number without a picture.
int CmdLoadBGPic(vcState* L) {
    CheckArgCount(L, 2, 4, 0, 0);
    vcObjectId id = CheckNewObjectId(L, 1);
    const char* file = CheckFileNameArg(L, 2, 0, nullptr);
    if (!id.pointer)
        if (vcErrorCode err = DeleteBGPic(L, id, 0)) return err;
    PrintFileMessage(GetMessageText(MSG_LOADINGBGPIC), file, 1);
    BGPicLoadOptions o;
    const int top = GetStackTop(L);
    // Errors from here on are gathered in err instead of being returned at once, so that the
    // progress message is closed by PrintProgressFailed or PrintProgressDone.
    vcErrorCode err = 0;
    // With four arguments the palette table is the fourth. With three, the third is either an
    // options table or directly the transparent colour.
    if (top == 4) {
        if (GetValueType(L, 4) != VMT_TABLE) err = ERR_TABEXPECTED;
        else err = ReadPalette(L, 4, &o.palette);
    } else if (top == 3 && GetValueType(L, 3) == VMT_TABLE) {
        err = ReadBGPicOptions(L, 3, &o);
    } else if (top == 3) {
        o.key = ToUInt32Saturated(CheckNumber(L, 3));
    }
    vcBGPic* b = nullptr;
    if (!err) err = LoadBGPicCore(&id, file, o, L, &b);
    // Still set only if loading stopped before the picture was opened, for example on conflicting
    // options.
    FreeHostMem(o.palette);
    if (err) {
        PrintProgressFailed();
        return err;
    }
    PrintProgressDone();
    return PushNewObjectId(L, b);
}

int CmdCreateBGPic(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    vcObjectId id = CheckNewObjectId(L, 1);
    const int32_t width = ToInt32Saturated(CheckNumber(L, 2));
    const int32_t height = ToInt32Saturated(CheckNumber(L, 3));
    const uint32_t color = GetStackTop(L) >= 4 ? ToUInt32Saturated(CheckNumber(L, 4)) : 0u;
    // Checked before the delete, so a bad size leaves an existing picture with this number in
    // place.
    if (width < 1 || height < 1) return ERR_WRONGUSAGE;
    if (!id.pointer)
        if (vcErrorCode err = DeleteBGPic(L, id, 0)) return err;
    vcBGPic* b = nullptr;
    if (vcErrorCode err = CreateBGPic(L, id, width, height, color, &b)) return err;
    return PushNewObjectId(L, b);
}

int CmdFreeBGPic(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return FreeBGPic(L, CheckObjectId(L, 1));
}

int CmdCopyBGPic(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId source = CheckObjectId(L, 1);
    vcObjectId dest = CheckNewObjectId(L, 2);
    vcBGPic* b = nullptr;
    // The source is looked up before anything is deleted, so a wrong source number does not cost
    // the script its destination picture.
    if (vcErrorCode err = FindBGPicById(L, source, &b, 0)) return err;
    if (!dest.pointer) {
        // Deleting the destination would otherwise free the very picture that is to be copied.
        if (dest == source) return ERR_WRONGUSAGE;
        if (vcErrorCode err = DeleteBGPic(L, dest, 0)) return err;
    }
    vcBGPic* made = nullptr;
    if (vcErrorCode err = DuplicateBGPic(L, b, &dest, &made)) return err;
    return PushNewObjectId(L, made);
}

int CmdBrushToBGPic(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId brushId = CheckObjectId(L, 1);
    vcObjectId id = CheckNewObjectId(L, 2);
    vcBrush* brush = nullptr;
    if (vcErrorCode err = FindBrushById(L, brushId, &brush, 0)) return err;
    // Refused before the delete, so the picture that holds the destination number survives.
    if (brush->kind == BRUSHKIND_VECTOR && brush->transformed) return ERR_TFVBRUSHBGPIC;
    if (!id.pointer)
        if (vcErrorCode err = DeleteBGPic(L, id, 0)) return err;
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    if (int32_t err = CopyBitMapArea(brush->bitmap, brush->mask, brush->alpha, 0, 0, brush->width, brush->height, 0,
                                     0, nullptr, nullptr, &bitmap, &mask, &alpha))
        return err;
    // Without a source, a vector brush is copied as a raster picture.
    const bool vector = brush->kind == BRUSHKIND_VECTOR && brush->source;
    vcBGPic* b = nullptr;
    if (vcErrorCode err = AddBGPic(id, vector ? BGPICKIND_VECTOR : BGPICKIND_RASTER, brush->width, brush->height,
                                   brush->width, vector ? brush->source : nullptr, bitmap, nullptr, brush->keyColor,
                                   mask, alpha, nullptr, &b)) {
        // AddBGPic took nothing over, so the fresh copies are freed here. The brush keeps its own
        // bitmaps throughout.
        FreeTriple(bitmap, mask, alpha);
        return err;
    }
    // Brush and bgpic now share one source, so the new record needs a reference of its own. Taking
    // it only after the add has succeeded means that the error path has nothing to give back.
    if (vector) RetainImageSource(brush->source);
    return PushNewObjectId(L, b);
}

// The counterpart of CmdBrushToBGPic. It copies the scaled triple, so a raster picture of 640 by
// 480 scaled to 320 by 240 becomes a brush of 320 by 240.
int CmdBGPicToBrush(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId bgpicId = CheckObjectId(L, 1);
    vcObjectId id = CheckNewObjectId(L, 2);
    vcBGPic* b = nullptr;
    if (vcErrorCode err = FindBGPicById(L, bgpicId, &b, 0)) return err;
    // A vector brush would get the scaled size together with the unscaled source, so a scaled
    // vector picture is refused.
    if (b->kind == BGPICKIND_VECTOR && (b->scaledWidth != b->baseWidth || b->scaledHeight != b->baseHeight))
        return ERR_TFVBGPICBRUSH;
    if (!id.pointer)
        if (vcErrorCode err = DeleteBrush(L, id, 0)) return err;
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    if (int32_t err = CopyBitMapArea(b->scaledBitMap, b->scaledMask, b->scaledAlpha, 0, 0, b->scaledWidth,
                                     b->scaledHeight, 0, 0, nullptr, nullptr, &bitmap, &mask, &alpha))
        return err;
    // Pictures made by AddFillPicture are of the vector kind but have no source; they become
    // bitmap brushes here.
    const bool vector = b->kind == BGPICKIND_VECTOR && b->source;
    vcBrush* brush = nullptr;
    if (vcErrorCode err = AddBrush(&id, vector ? BRUSHKIND_VECTOR : BRUSHKIND_BITMAP, b->scaledWidth,
                                   b->scaledHeight, b->scaledWidth, 0, vector ? b->source : nullptr, bitmap,
                                   b->keyColor, mask, alpha, nullptr, &brush)) {
        FreeTriple(bitmap, mask, alpha);
        return err;
    }
    if (vector) RetainImageSource(b->source);
    return PushNewObjectId(L, brush);
}

// Takes over bitmap in every case: the new object holds it, or it is freed on failure. A texture
// bitmap inside fill is not freed on failure and stays with the caller. fill may be null only for
// a brush, where it is not read.
int AddFillPicture(vcState* L, vcObjectId id, bool brushResult, int32_t width, int32_t height, vcBitMap* bitmap,
                   const vcBGPicFill* fill) {
    if (brushResult) {
        vcBrush* made = nullptr;
        if (vcErrorCode err = AddBrush(&id, BRUSHKIND_BITMAP, width, height, width, 0, nullptr, bitmap,
                                       NOTRANSPARENCY, nullptr, nullptr, nullptr, &made)) {
            FreeColorBitMap(bitmap);
            return err;
        }
        return PushNewObjectId(L, made);
    }
    // The caller's fill is const, so the pureFill mark goes into a copy, which AddBGPic copies
    // again into the record.
    vcBGPicFill pure = *fill;
    pure.pureFill = 1;
    vcBGPic* made = nullptr;
    if (vcErrorCode err = AddBGPic(id, BGPICKIND_VECTOR, width, height, width, nullptr, bitmap, nullptr,
                                   NOTRANSPARENCY, nullptr, nullptr, &pure, &made)) {
        FreeColorBitMap(bitmap);
        return err;
    }
    return PushNewObjectId(L, made);
}

namespace {

// CreateTexturedBGPic and CreateTexturedBrush.
int MakeTextured(vcState* L, bool brushResult) {
    vcObjectId id = CheckNewObjectId(L, 1);
    const vcObjectId textureId = CheckObjectId(L, 2);
    const vcBGPic* target = GetBGPicState()->currentTarget;
    const int top = GetStackTop(L);
    const int32_t width = top >= 3 ? ToInt32Saturated(CheckNumber(L, 3)) : (target ? target->scaledWidth : 0);
    const int32_t height = top >= 4 ? ToInt32Saturated(CheckNumber(L, 4)) : (target ? target->scaledHeight : 0);
    const int32_t ox = top >= 5 ? ToInt32Saturated(CheckNumber(L, 5)) : 0;
    const int32_t oy = top >= 6 ? ToInt32Saturated(CheckNumber(L, 6)) : 0;
    if (width < 1 || height < 1) return ERR_BADDIMENSIONS;
    if (!id.pointer) {
        // Deleting the brush with this number would destroy the texture before it is used. A bgpic
        // may share the number, since bgpics and brushes are found separately.
        if (brushResult && id == textureId) return ERR_WRONGUSAGE;
        if (vcErrorCode err = brushResult ? DeleteBrush(L, id, 0) : DeleteBGPic(L, id, 0)) return err;
    }
    vcBrush* texture = nullptr;
    if (vcErrorCode err = FindBrushById(L, textureId, &texture, 0)) return err;
    vcBitMap* bitmap = AllocColorBitMap(width, height, 0, nullptr);
    if (!bitmap) return ERR_BITMAP;
    // Only the colour bitmap of the texture is tiled; its mask and alpha channel play no part.
    TileBitMap(bitmap, 0, 0, width, height, texture->bitmap, ox, oy, texture->width, texture->height, 0, 0);
    if (brushResult) return AddFillPicture(L, id, true, width, height, bitmap, nullptr);
    vcBGPicFill fill{};
    fill.type = FILLTEXTURE;
    fill.textureX = ox;
    fill.textureY = oy;
    fill.textureWidth = texture->width;
    fill.textureHeight = texture->height;
    // The fill gets its own copy of the texture, so the bgpic does not depend on the brush staying
    // alive. FreeBGPicContents frees it along with the picture.
    vcBitMap *copy = nullptr, *unusedMask = nullptr, *unusedAlpha = nullptr;
    if (int32_t err = CopyBitMapArea(texture->bitmap, nullptr, nullptr, 0, 0, texture->width, texture->height, 0, 0,
                                     nullptr, nullptr, &copy, &unusedMask, &unusedAlpha)) {
        FreeColorBitMap(bitmap);
        return err;
    }
    fill.textureBitMap = copy;
    const int result = AddFillPicture(L, id, false, width, height, bitmap, &fill);
    // AddFillPicture returns error codes and script results through the same int, and values from
    // ERR_MEM up are taken as errors. It has then freed bitmap already, which leaves only the
    // texture copy.
    if (result >= ERR_MEM) FreeColorBitMap(copy);
    return result;
}

}  // namespace

int CmdCreateTexturedBGPic(vcState* L) {
    CheckArgCount(L, 2, 6, 0, 0);
    return MakeTextured(L, false);
}

int CmdCreateTexturedBrush(vcState* L) {
    // At least four arguments are required, so unlike the bgpic command this one never takes its
    // size from the current target.
    CheckArgCount(L, 4, 6, 0, 0);
    return MakeTextured(L, true);
}

// Arguments 2 to 5 are the source position and the size, 6 and 7 the destination. Left out, the
// destination equals the source position: 10, 20, 100, 50 shows that area of 100 by 50 at 10, 20.
int CmdDisplayBGPicPart(vcState* L) {
    CheckArgCount(L, 5, 8, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    int32_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = ToInt32Saturated(CheckNumber(L, i + 2));
    const int top = GetStackTop(L);
    const int32_t dx = top >= 6 ? ToInt32Saturated(CheckNumber(L, 6)) : v[0];
    const int32_t dy = top >= 7 ? ToInt32Saturated(CheckNumber(L, 7)) : v[1];
    int32_t layers = 0;
    int optionsIndex = 0;
    if (top == 8) {
        // The last argument is either an options table, whose stack index is passed on so that
        // further fields can be read from it, or just the layers value, in which case optionsIndex
        // stays 0.
        if (GetValueType(L, 8) == VMT_TABLE) {
            GetTableFieldInt(L, 8, "layers", &layers, nullptr);
            optionsIndex = 8;
        } else {
            layers = ToInt32Saturated(CheckNumber(L, 8));
        }
    }
    return DisplayImageObject(L, {.objectType = OBJTYPE_BGPICPART, .objectId = id, .srcX = v[0], .srcY = v[1], .x = dx,
                                  .y = dy, .width = v[2], .height = v[3], .snapshot = layers,
                                  .optionsIndex = optionsIndex});
}
