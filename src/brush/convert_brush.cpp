/*
 * Makes a new brush from the picture of another object: a background picture, brush, anim frame,
 * text object, layer, sprite frame, icon or set of vector paths. ConvertObjectToBrush first
 * deletes the brush under the destination number, then lets one of the From functions fill either
 * a SourcePicture, which is copied, or a NewBrush directly. Both holders free what they own when
 * they go out of scope, so each early return cleans up after itself. Once AddBrush has succeeded,
 * NewBrush::Release gives up ownership. Both commands end in this function and differ in argument
 * order and in the selected flag.
 */
#include "brush/convert_brush.h"

#include "brush/brush.h"
#include "brush/icon_images.h"
#include "brush/object_args.h"
#include "brush/sprite/sprite.h"
#include "brush/vector_brush.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "media/anim/anim_list.h"
#include "media/codecs/image_source.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/layer_lookup.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/effects/copy_bitmap.h"
#include "text/text_object_find.h"

namespace {

// The key colour of brushes made from masked layer pictures.
constexpr uint32_t LAYERKEY_MASKED = 0x123456;

// A picture to copy from: borrowed, or owned (temporary frames) when
// owned is set.
struct SourcePicture {
    vcBitMap* bitmap = nullptr;
    vcBitMap* mask = nullptr;
    vcBitMap* alpha = nullptr;
    // The rectangle to copy out of the bitmap. x and y stay 0 except for layers that show a part
    // of a picture.
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t keyColor = NOTRANSPARENCY;
    bool owned = false;
    // Runs after the copy has been made. The From functions fill the struct through a pointer; a
    // copy by value would free owned planes twice.
    ~SourcePicture() {
        if (!owned) return;
        if (bitmap) FreeColorBitMap(bitmap);
        if (mask) FreeMask(mask);
        if (alpha) FreeAlphaChannel(alpha);
    }
};

// What the new brush gets.
struct NewBrush {
    vcBitMap* bitmap = nullptr;
    vcBitMap* mask = nullptr;
    vcBitMap* alpha = nullptr;
    vcVectorBrushPart* parts = nullptr;
    vcImageSource* source = nullptr;  // owns the parts once made
    int32_t width = 0, height = 0;
    uint32_t keyColor = NOTRANSPARENCY;
    ~NewBrush() {
        if (bitmap) FreeColorBitMap(bitmap);
        if (mask) FreeMask(mask);
        if (alpha) FreeAlphaChannel(alpha);
        // Once a source exists it frees the parts itself, so they are freed directly only while
        // there is none, as when ComposeVectorBrushParts fails.
        if (source) ReleaseImageSource(source);
        else FreeVectorBrushParts(parts);
    }
    // Forgets everything without freeing it, for use once the brush owns the planes and the
    // source.
    void Release() {
        bitmap = mask = alpha = nullptr;
        parts = nullptr;
        source = nullptr;
    }
};

// Takes the scaled planes, so the brush gets the size the picture is scaled to. They are borrowed
// and stay with the background picture.
vcErrorCode FromBGPic(vcState* L, vcObjectId id, SourcePicture* p) {
    vcBGPic* b = nullptr;
    if (vcErrorCode err = FindBGPicById(L, id, &b, 0)) return err;
    p->bitmap = b->scaledBitMap, p->mask = b->scaledMask, p->alpha = b->scaledAlpha;
    p->width = b->scaledWidth, p->height = b->scaledHeight;
    p->keyColor = b->keyColor;
    return 0;
}

// A vector brush is copied as pixels as well; the result is a bitmap brush without an image
// source.
vcErrorCode FromBrush(vcState* L, vcObjectId id, SourcePicture* p) {
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushById(L, id, &b, 0)) return err;
    p->bitmap = b->bitmap, p->mask = b->mask, p->alpha = b->alpha;
    p->width = b->width, p->height = b->height;
    p->keyColor = b->keyColor;
    return 0;
}

vcErrorCode FromAnim(vcState* L, vcObjectId id, int32_t frame, SourcePicture* p) {
    vcAnim* a = nullptr;
    if (vcErrorCode err = FindAnimById(L, id, &a, 0)) return err;
    // Scripts count frames from 1 and the decoder from 0: with 10 frames, 1 to 10 are accepted and
    // passed on as 0 to 9.
    if (frame < 1 || frame > a->frameCount) return ERR_ANIMFRAME;
    // A disk anim decodes the frame for us; it is ours to free.
    p->owned = a->fromDisk != 0;
    // Ownership is already set at this point, so planes handed out before an error are still freed
    // by the destructor.
    if (vcErrorCode err = GetAnimFrameBitmaps(a, frame - 1, 0, 0, &p->bitmap, &p->mask, &p->alpha)) return err;
    p->width = a->width, p->height = a->height;
    p->keyColor = a->transparentColour;
    return 0;
}

// Text objects have no key colour to pass on, so the default NOTRANSPARENCY stays.
vcErrorCode FromTextObject(vcState* L, vcObjectId id, SourcePicture* p) {
    vcTextObject* o = nullptr;
    if (vcErrorCode err = FindTextObjectById(L, id, &o)) return err;
    p->bitmap = o->bitmap, p->mask = o->mask, p->alpha = o->alpha;
    p->width = o->width, p->height = o->height;
    return 0;
}

vcErrorCode FromLayer(vcState* L, int32_t position, int32_t frame, SourcePicture* p) {
    vcBGPic* target = GetCurrentLayerTarget();
    if (!target) return ERR_NOLAYERS;
    vcLayer* layer = GetLayerByIndex(target, position);
    if (!layer) return ERR_LAYERRANGE;
    // The display placement takes precedence over the base one when the layer has both.
    vcLayerPlacement* placement = layer->displayPlacement ? layer->displayPlacement : layer->basePlacement;
    if (!placement) return ERR_WRONGUSAGE;
    // Stays -1 for layers that do not show an anim; for an anim, frame 3 of the script becomes 2.
    int32_t layerFrame = -1;
    if (layer->objectType == OBJTYPE_ANIM) {
        vcAnim* a = nullptr;
        if (vcErrorCode err = FindAnimById(L, layer->objectId, &a, FIND_DEFERRED)) return err;
        if (frame < 1 || frame > a->frameCount) return ERR_ANIMFRAME;
        layerFrame = frame - 1;
        // Frames of a disk anim are decoded for the caller.
        p->owned = a->fromDisk && !placement->image && !placement->filteredImage;
    }
    // When the placement keeps an image or filtered image of its own, that picture belongs to the
    // layer. Ownership is therefore left off, even for a disk anim.
    if (vcErrorCode err = GetLayerImage(L, layer, placement, 1, 0, layerFrame, &p->bitmap, &p->mask, &p->alpha,
                                        &p->width, &p->height, nullptr))
        return err;
    if (!p->bitmap) return ERR_WRONGUSAGE;
    const int32_t type = layer->objectType;
    // Without an image of its own, a part layer yields the whole picture, so the rectangle is
    // narrowed to the part: one of 16 x 16 at (32, 0) sets x = 32 and width = 16. An image kept by
    // the placement is used from its origin at its full size.
    if ((type == OBJTYPE_BRUSHPART || type == OBJTYPE_BGPICPART) && !placement->image && !placement->filteredImage) {
        const auto* part = static_cast<const vcImagePlacement*>(placement);
        p->x = part->sourceX, p->y = part->sourceY;
        p->width = part->width, p->height = part->height;
    }
    // The layer's planes carry no key colour, so a masked picture gets a fixed one.
    p->keyColor = p->mask ? LAYERKEY_MASKED : NOTRANSPARENCY;
    return 0;
}

vcErrorCode FromSprite(vcState* L, vcObjectId id, int32_t frame, SourcePicture* p) {
    vcSprite* s = nullptr;
    if (vcErrorCode err = FindSpriteById(L, id, &s, 0)) return err;
    if (frame < 1 || frame > s->frameCount) return ERR_ANIMFRAME;
    // The planes stay with the sprite; owned is left false so that only the copy goes to the
    // brush.
    GetSpriteFrame(s, frame - 1, &p->bitmap, &p->mask, &p->alpha);
    p->width = s->width, p->height = s->height;
    p->keyColor = s->keyColor;
    return 0;
}

// Icon images are pixels: the bitmaps are made from them, no copy step.
vcErrorCode FromIcon(vcObjectId id, int32_t frame, int32_t selected, NewBrush* out) {
    vcIconImage image{};
    if (vcErrorCode err = FindIconImage(id, frame, &image)) return err;
    // The selected image can be missing while the normal one exists; that is an error, with no
    // fallback to the normal image.
    const uint32_t* pixels = selected ? image.selected : image.normal;
    if (!pixels) return ERR_WRONGUSAGE;
    out->width = image.width, out->height = image.height;
    // An alpha channel is requested only when the icon has one; otherwise the new brush has no
    // alpha.
    return CreateBitMapsFromARGB(pixels, NOTRANSPARENCY, image.width, image.height, image.width, 0, 8, nullptr,
                                 &out->bitmap, nullptr, image.hasAlpha ? &out->alpha : nullptr);
}

// The parts are stored in the NewBrush as soon as they are read, so a failure while composing
// still frees them. The source comes last because it needs the composed size and takes over the
// parts.
vcErrorCode FromVectorPaths(vcState* L, int tableIndex, NewBrush* out) {
    if (vcErrorCode err = ReadVectorBrushParts(L, tableIndex, &out->parts)) return err;
    static const double kIdentity[4] = {1, 0, 0, 1};
    if (vcErrorCode err =
            ComposeVectorBrushParts(L, out->parts, kIdentity, &out->bitmap, &out->alpha, &out->width, &out->height))
        return err;
    out->source = CreateVectorBrushSource(out->parts, out->width, out->height);
    return out->source ? 0 : ERR_MEM;
}

}  // namespace

vcErrorCode ConvertObjectToBrush(vcState* L, int32_t type, vcObjectId source, vcObjectId dest, int32_t frame,
                                 int32_t selected, int* pushed) {
    *pushed = 0;
    // A brush cannot be converted onto its own number, because the destination is deleted before
    // the source is read.
    if (type == OBJTYPE_BRUSH && !dest.pointer && !source.pointer && dest.number == source.number)
        return ERR_WRONGUSAGE;
    // Deletion comes before the conversion, so if a later step fails the number is left without a
    // brush. A destination with a pointer id has no numbered brush to replace.
    if (!dest.pointer)
        if (vcErrorCode err = DeleteBrush(L, dest, 0)) return err;
    SourcePicture picture;
    NewBrush made;
    vcErrorCode err = 0;
    switch (type) {
    case OBJTYPE_BGPIC: err = FromBGPic(L, source, &picture); break;
    case OBJTYPE_BRUSH: err = FromBrush(L, source, &picture); break;
    case OBJTYPE_ANIM: err = FromAnim(L, source, frame, &picture); break;
    case OBJTYPE_TEXTOBJECT: err = FromTextObject(L, source, &picture); break;
    // For layers the source number is a position, already resolved by SourceArg.
    case OBJTYPE_LAYER: err = FromLayer(L, source.number, frame, &picture); break;
    case OBJTYPE_SPRITE: err = FromSprite(L, source, frame, &picture); break;
    // Here frame is not a frame but the index of the argument that holds the path table.
    case OBJTYPE_VECTORPATH: err = FromVectorPaths(L, frame, &made); break;
    case OBJTYPE_ICON: err = FromIcon(source, frame, selected, &made); break;
    default: return ERR_WRONGUSAGE;
    }
    if (err) return err;
    if (type != OBJTYPE_VECTORPATH && type != OBJTYPE_ICON) {
        // Pending pictures (loaded before any display) have nothing to copy yet.
        if (!picture.bitmap) return ERR_WRONGUSAGE;
        // The brush gets planes of its own, so the source object can change or be deleted
        // afterwards.
        if (int32_t copyErr = CopyBitMapArea(picture.bitmap, picture.mask, picture.alpha, picture.x, picture.y,
                                             picture.width, picture.height, 0, 0, nullptr, nullptr, &made.bitmap,
                                             &made.mask, &made.alpha))
            return copyErr;
        made.width = picture.width, made.height = picture.height;
        made.keyColor = picture.keyColor;
    }
    const bool vector = type == OBJTYPE_VECTORPATH;
    vcBrush* brush = nullptr;
    // If this fails, made has not been released and its destructor frees the planes and the
    // source.
    if (vcErrorCode addErr = AddBrush(&dest, vector ? BRUSHKIND_VECTOR : BRUSHKIND_BITMAP, made.width, made.height,
                                      made.width, 0, made.source, made.bitmap, made.keyColor, made.mask, made.alpha,
                                      nullptr, &brush))
        return addErr;
    // A second pointer to parts that the image source owns; null for bitmap brushes. It must be
    // set before Release clears made.parts.
    brush->vectorParts = made.parts;
    made.Release();
    // Only a brush with a pointer id pushes something, as the script does not know that id yet; a
    // numbered one returns no values.
    if (brush->idPointer) *pushed = PushNewObjectId(L, brush);
    return 0;
}

namespace {

// The source argument: a layer position or name for layers (layers must
// be on), nothing for vector paths, an object id otherwise.
vcObjectId SourceArg(vcState* L, int32_t type, int index) {
    if (type == OBJTYPE_VECTORPATH) return {};
    if (type == OBJTYPE_LAYER) {
        vcBGPic* target = GetCurrentLayerTarget();
        // Relies on ThrowError not returning, since the next line uses the target.
        if (!target) ThrowError(L, ERR_NOLAYERS);
        return {GetLayerArgument(L, index, target), nullptr};
    }
    return CheckObjectId(L, index);
}

}  // namespace

int CmdConvertToBrush(vcState* L) {
    CheckArgCount(L, 3, 5, 0, 0);
    const int32_t type = ToInt32Saturated(CheckNumber(L, 1));
    const vcObjectId source = SourceArg(L, type, 2);
    const vcObjectId dest = CheckNewObjectId(L, 3);
    // Vector paths have no frame: 4 is the position of their table among the arguments.
    const int32_t frame = type == OBJTYPE_VECTORPATH ? 4 : OptInteger(L, 4, 1);
    const int32_t selected = OptInteger(L, 5, 0);
    int pushed = 0;
    if (vcErrorCode err = ConvertObjectToBrush(L, type, source, dest, frame, selected, &pushed)) return err;
    return pushed;
}

// The same conversion with the destination first and no selected argument, so icons give their
// normal image. The result is an independent copy, and later changes to the source do not reach
// the brush.
int CmdGetBrushLink(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const vcObjectId dest = CheckNewObjectId(L, 1);
    const int32_t type = ToInt32Saturated(CheckNumber(L, 2));
    const vcObjectId source = SourceArg(L, type, 3);
    // Three arguments come before the path table here too, so its position is again 4.
    const int32_t frame = type == OBJTYPE_VECTORPATH ? 4 : OptInteger(L, 4, 1);
    int pushed = 0;
    if (vcErrorCode err = ConvertObjectToBrush(L, type, source, dest, frame, 0, &pushed)) return err;
    return pushed;
}
