/*
 * Writes animations to files, either one brush at a time through a stream the script keeps open,
 * or a whole loaded anim in one command. Both ways run through the same writer: BeginAnimWriter
 * opens it, WriteAnimWriterFrame is called once per frame, and CloseAnimWriter must come last
 * because it completes the file. The format number picks the GIF writer, the AVI writer or an
 * anim-saver plugin, and the quantise flag set at opening tells callers whether they must supply
 * an index buffer. Open streams live in one shared list, where the write and finish commands look
 * them up by id.
 */
#include "media/anim/anim_stream.h"

#include <cstring>

#include "brush/brush.h"
#include "brush/object_args.h"
#include "core/abi/vcplugin.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/plugin_list.h"
#include "core/runtime/table_fields.h"
#include "core/streams/adapter_call.h"
#include "core/streams/named_replace.h"
#include "core/streams/virtual_names.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "media/anim/anim_frames.h"
#include "media/anim/anim_list.h"
#include "media/anim/avi_writer.h"
#include "media/codecs/gif_codec.h"
#include "pixel/quantize/quantize.h"
#include "scene/special_coords.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/plane_blit.h"

namespace {

// The single list of open streams: CmdBeginAnimStream appends, CmdWriteAnimFrame searches, and
// finishing a stream unlinks it.
vcAnimStreamState streamState;

using vcBeginAnimStreamFn = void* (*)(const char* file, int32_t width, int32_t height, uint32_t mode,
                                      int32_t quality, int32_t fps);
using vcWriteAnimFrameFn = int32_t (*)(void* handle, vcAnimSaverFrame* frame);
using vcFinishAnimStreamFn = void (*)(void* handle);

// The first enabled anim saver, in load order, whose formats list the number.
vcPluginInfo* FindAnimSaver(int32_t format, uint32_t* flags) {
    for (vcPluginNode* node = GetPluginListState()->pluginList; node; node = node->next) {
        vcPluginInfo* info = node->handle ? node->handle->info : nullptr;
        // Entries without a loaded handle, without the anim-saving capability or disabled are
        // passed over, so a later plugin can still serve the format.
        if (!info || !(info->capabilities & PLUGINCAPS_SAVEANIM) || info->disabled) continue;
        // The format table ends at an entry whose formatId is 0.
        for (const auto* f = static_cast<const vcSaverFormat*>(info->saveAnimFormats); f && f->formatId; ++f) {
            if (int32_t(f->formatId) != format) continue;
            *flags = f->flags;
            // The flags come from the matching format entry, not from the plugin as a whole, since
            // one plugin may list several formats with different abilities.
            return info;
        }
    }
    return nullptr;
}

vcErrorCode BeginPluginAnimStream(const char* file, const vcAnimWriterOptions& o, vcAnimWriter* w) {
    vcPluginInfo* saver = FindAnimSaver(w->format, &w->formatFlags);
    if (!saver) return ERR_UNKNOWNANMOUT;
    // Alpha the format cannot store is refused here, before the file is touched, instead of being
    // dropped silently.
    if (o.useAlpha && !(w->formatFlags & SAVERFORMAT_ALPHA)) return ERR_SAVERALPHA;
    uint32_t mode = o.useAlpha ? ANIMSAVERMODE_ALPHA : 0u;
    // A format without true colour gets palette frames. Setting quantise makes the callers
    // allocate an index buffer and WriteAnimWriterFrame fill it.
    if (!(w->formatFlags & SAVERFORMAT_TRUECOLOR)) {
        mode |= ANIMSAVERMODE_PALETTE;
        w->quantise = 1;
    }
    // The saver's entry table is used by slot: 1 begins a file, 2 writes a frame, 3 finishes. The
    // casts must match the signatures declared above.
    auto begin = reinterpret_cast<vcBeginAnimStreamFn>(saver->saveAnimEntries[1]);
    if (!begin) return ERR_SAVEANIM;
    auto* target = static_cast<vcNamedReplace*>(AllocHostMem(sizeof(vcNamedReplace), 0));
    if (!target) return ERR_MEM;
    if (vcErrorCode err = BeginNamedReplace(file, target)) {
        FreeHostMem(target);
        return err;
    }
    // The plugin is given the replacement's name, not the script's file name. The finished file
    // takes its final place in CloseAnimWriter.
    void* handle = CallAdapter(saver, begin, target->name, w->width, w->height, mode, o.quality, o.fps);
    if (!handle) {
        // Passing the error drops the replacement instead of putting it in place.
        FinishNamedReplace(target, ERR_SAVEANIM);
        FreeHostMem(target);
        return ERR_SAVEANIM;
    }
    // Set only once everything has succeeded. CloseAnimWriter takes a null writer as nothing to
    // close, and relies on plugin and target being set whenever a plugin writer is.
    w->writer = handle;
    w->plugin = saver;
    w->target = target;
    return 0;
}

vcErrorCode WritePluginFrame(vcAnimWriter* w, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha,
                             const vcAnimFrameOptions& o, uint8_t* indexes, uint32_t* palette, int32_t colours,
                             int32_t transparentIndex) {
    vcAnimSaverFrame frame{};
    uint32_t* argb = nullptr;
    // An index buffer means a palette frame of one byte per pixel; without one the frame goes out
    // as 32-bit ARGB, four bytes per pixel. A row of a frame 320 wide is thus 320 or 1280 bytes.
    if (indexes) {
        frame.pixels = indexes;
        frame.palette = palette;
        frame.bytesPerRow = w->width;
        frame.colors = colours;
        if (o.transparency != -1) {
            frame.transparentPen = transparentIndex;
            frame.flags |= ANIMSAVERFRAME_TRANSPARENT;
        }
    } else {
        // The option's -1 means no transparent colour and has to become the bitmap reader's own
        // constant, as a plain cast would give 0xFFFFFFFF.
        const uint32_t key = o.transparency == -1 ? NOTRANSPARENCY : uint32_t(o.transparency);
        argb = ReadBitMapARGB(bitmap, 0, 0, w->width, w->height, mask, alpha, key, w->useAlpha, 0);
        if (!argb) return ERR_MEM;
        frame.pixels = argb;
        frame.bytesPerRow = w->width * 4;
        if (alpha && (w->formatFlags & SAVERFORMAT_ALPHA)) frame.flags |= ANIMSAVERFRAME_ALPHA;
    }
    frame.delay = o.delay;
    frame.format = uint32_t(w->format);
    auto write = reinterpret_cast<vcWriteAnimFrameFn>(w->plugin->saveAnimEntries[2]);
    // A plugin without a write entry counts as a failed write, the same as one that returns 0.
    const int32_t written = write ? CallAdapter(w->plugin, write, w->writer, &frame) : 0;
    // Only the ARGB copy is made here; the index buffer stays the caller's and is reused for the
    // next frame.
    FreeHostMem(argb);
    return written ? 0 : ERR_SAVEANIM;
}

void FreeStream(vcAnimStream* s) {
    CloseAnimWriter(&s->w);
    FreeHostMem(s);
}

// Numbers beyond the 32-bit range are clamped to its ends instead of wrapping.
int32_t IntArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }

void ReadWriterOptions(vcState* L, int index, vcAnimWriterOptions* o) {
    // Without a table at this index the defaults from the option struct stand.
    if (GetStackTop(L) < index || GetValueType(L, index) != VMT_TABLE) return;
    GetTableFieldInt(L, index, "quality", &o->quality, nullptr);
    GetTableFieldInt(L, index, "fps", &o->fps, nullptr);
    GetTableFieldInt(L, index, "usealpha", &o->useAlpha, nullptr);
}

void ReadFrameOptions(vcState* L, int index, vcAnimFrameOptions* o) {
    if (GetStackTop(L) < index || GetValueType(L, index) != VMT_TABLE) return;
    GetTableFieldInt(L, index, "dither", &o->dither, nullptr);
    GetTableFieldInt(L, index, "colors", &o->colors, nullptr);
    GetTableFieldInt(L, index, "transparency", &o->transparency, nullptr);
    GetTableFieldInt(L, index, "optimize", &o->optimize, nullptr);
    GetTableFieldInt(L, index, "delay", &o->delay, nullptr);
}

// A frame of the stream's size with the brush at (x, y) on the
// transparency colour (or black): bitmap, and an alpha channel or mask
// when the brush has one.
vcErrorCode MakeStreamFrame(const vcAnimWriter* w, const vcBrush* b, int32_t x, int32_t y, int32_t fill,
                            vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha) {
    // On an error the pictures made so far stay in the out parameters for the caller to free. The
    // caller must pass them in as null, since the code below tests them to see what was made.
    if (!(*bitmap = AllocColorBitMap(w->width, w->height, 0, nullptr))) return ERR_BITMAP;
    RectFillBitMap(*bitmap, 0, 0, w->width, w->height, fill == -1 ? 0 : uint32_t(fill));
    if (b->alpha) {
        if (!(*alpha = AllocAlphaChannel(w->width, w->height, 0, nullptr, 0))) return ERR_ALLOCALPHA;
    } else if (b->mask) {
        if (!(*mask = AllocMask(*bitmap, w->width, w->height, 1, nullptr, 0))) return ERR_ALLOCMASK;
        // The mask starts out all 0, so pixels the brush does not cover keep that value when its
        // bits are copied in.
        FillMaskRect(*mask, 0, 0, w->width, w->height, 0);
    }
    vcBlitRect r{0, 0, x, y, b->width, b->height};
    // When clipping leaves nothing of the brush, the plain background is still a valid frame, so
    // this is no error.
    if (!ClipBlitRect(&r, b->width, b->height, w->width, w->height)) return 0;
    BltColorBitMap(b->bitmap, r.srcX, r.srcY, *bitmap, r.dstX, r.dstY, r.width, r.height);
    if (*alpha) BltAlphaChannelRect(b->alpha, r.srcX, r.srcY, *alpha, r.dstX, r.dstY, r.width, r.height, 0, 0);
    if (*mask) BltMaskBits(b->mask, r.srcX, r.srcY, *mask, r.dstX, r.dstY, r.width, r.height, 2, nullptr, 0);
    return 0;
}

void FreePictures(vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha) {
    if (bitmap) FreeColorBitMap(bitmap);
    if (mask) FreeMask(mask);
    if (alpha) FreeAlphaChannel(alpha);
}

// Frees the index buffer on every return path of the commands that write frames.
struct IndexBuffer {
    uint8_t* p = nullptr;
    ~IndexBuffer() { FreeHostMem(p); }
};

}  // namespace

vcAnimStreamState* GetAnimStreamState() { return &streamState; }

vcErrorCode BeginAnimWriter(const char* file, int32_t width, int32_t height, int32_t format,
                            const vcAnimWriterOptions& o, vcAnimWriter* w) {
    *w = {};
    w->width = width;
    w->height = height;
    w->format = format;
    w->useAlpha = o.useAlpha;
    if (format == ANMFMT_GIF) {
        // GIF pixels are palette indexes, so each frame must be quantised first.
        w->quantise = 1;
        return BeginGifFile(file, width, height, reinterpret_cast<vcGifWriter**>(&w->writer));
    }
    if (format == ANMFMT_MJPEG)
        return BeginAviWriter(file, o.fps, 1, width, height, o.quality, 0, 0, GetFileDisplayName(file), nullptr,
                              reinterpret_cast<vcAviWriter**>(&w->writer));
    // Every number other than the two built-in formats is looked up among the plugins.
    return BeginPluginAnimStream(file, o, w);
}

vcErrorCode WriteAnimWriterFrame(vcAnimWriter* w, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha,
                                 const vcAnimFrameOptions& o, uint8_t* indexes) {
    uint32_t palette[256] = {};
    // The count goes in as the most colours wanted, and the quantiser is given its address along
    // with that of the transparent index, so use both only after the call.
    int32_t colours = o.colors, transparentIndex = -1;
    if (w->quantise) {
        vcBitMapLock lock{};
        if (!LockBitMapPixels(bitmap, LOCKBITMAP_READ, &lock)) return ERR_LOCKBMAP;
        // Set only for an optimised GIF without a transparent colour. The default options
        // (transparency -1, optimize 1) give 1 for a GIF and 0 for a plugin format.
        const int reserve = o.transparency == -1 && w->format == ANMFMT_GIF && o.optimize;
        const int32_t ok = QuantizePixels(lock.pixels, lock.format, lock.bytesPerPixel, w->width, w->height,
                                          lock.rowLength, indexes, palette, &colours, o.transparency, reserve,
                                          o.dither, &transparentIndex);
        // Unlocked before the result is looked at, so a failed quantisation does not leave the
        // bitmap locked.
        UnlockBitMapPixels(&lock);
        if (!ok) return ERR_MEM;
    }
    if (w->format == ANMFMT_GIF)
        return WriteGifFrame(static_cast<vcGifWriter*>(w->writer), indexes, w->width, w->height, uint32_t(o.delay),
                             palette, colours, o.transparency != -1 ? transparentIndex : -1, o.optimize, 1);
    // Only the bitmap reaches the AVI writer. Mask, alpha and the frame's delay are not passed;
    // timing comes from the fps given at opening.
    if (w->format == ANMFMT_MJPEG)
        return WriteAviFrame(static_cast<vcAviWriter*>(w->writer), bitmap, w->width, w->height, 1, 0);
    // Null indexes make WritePluginFrame take its true-colour path.
    return WritePluginFrame(w, bitmap, mask, alpha, o, w->quantise ? indexes : nullptr, palette, colours,
                            transparentIndex);
}

vcErrorCode CloseAnimWriter(vcAnimWriter* w, vcErrorCode err) {
    if (!w->writer) return err;
    void* writer = w->writer;
    // Cleared first, so closing the same writer again does nothing but return err.
    w->writer = nullptr;
    if (w->format == ANMFMT_GIF) return FinishGifFile(static_cast<vcGifWriter*>(writer), err);
    if (w->format == ANMFMT_MJPEG) return FinishAviWriter(static_cast<vcAviWriter*>(writer), err);
    // The plugin must finish before the replacement is completed, because it is still writing to
    // that file. Its finish entry returns nothing, so the result comes from the replacement alone.
    if (auto finish = reinterpret_cast<vcFinishAnimStreamFn>(w->plugin->saveAnimEntries[3]))
        CallAdapter(w->plugin, finish, writer);
    err = FinishNamedReplace(w->target, err);
    FreeHostMem(w->target);
    w->target = nullptr;
    return err;
}

vcErrorCode FinishAnimStreamById(vcObjectId id) {
    vcObjectHeader* h = FindObjectInList(&streamState.streamList, id);
    if (!h) return ObjectNotFound(id, ERR_FINDANIMSTREAM);
    // Unlinked before closing, so the stream is gone and its id free again even when completing
    // the file fails.
    UnlinkObjectFromList(&streamState.streamList, h);
    auto* s = static_cast<vcAnimStream*>(h);
    const vcErrorCode err = CloseAnimWriter(&s->w);
    FreeHostMem(s);
    return err;
}

void FinishAllAnimStreams() {
    while (vcObjectHeader* h = TakeFirstObject(&streamState.streamList)) FreeStream(static_cast<vcAnimStream*>(h));
}

int CmdBeginAnimStream(vcState* L) {
    CheckArgCount(L, 4, 6, 0, 0);
    vcObjectId id = CheckNewObjectId(L, 1);
    const char* file = CheckLString(L, 2, nullptr);
    const int32_t width = IntArg(L, 3), height = IntArg(L, 4);
    // A missing or nil format means GIF, so a script can pass nil here and still give options as
    // the sixth argument.
    const int32_t format = GetStackTop(L) >= 5 && GetValueType(L, 5) != VMT_NIL ? IntArg(L, 5) : ANMFMT_GIF;
    vcAnimWriterOptions o;
    ReadWriterOptions(L, 6, &o);
    if (!file[0] || width < 1 || height < 1) return ERR_WRONGUSAGE;
    // A stream already open under this number is completed before the new file is opened. There
    // may be none, so the result is ignored.
    if (!id.pointer) FinishAnimStreamById(id);
    vcAnimWriter w;
    if (vcErrorCode err = BeginAnimWriter(file, width, height, format, o, &w)) return err;
    auto* s = static_cast<vcAnimStream*>(AllocHostMem(sizeof(vcAnimStream), 1));
    if (!s) {
        CloseAnimWriter(&w);
        return ERR_MEM;
    }
    // When the script asked for an automatic id, the stream's own address becomes the id, which is
    // pushed as the return value below.
    if (id.pointer) id = {0, s};
    SetObjectHeaderId(s, OBJTYPE_ANIMSTREAM, id.number, 0);
    s->idPointer = id.pointer;
    // The writer is copied into the stream, which owns it from here on; the local one must not be
    // closed.
    s->w = w;
    AppendObjectToList(&streamState.streamList, s);
    return s->idPointer ? PushNewObjectId(L, s) : 0;
}

int CmdWriteAnimFrame(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const vcObjectId brushId = CheckObjectId(L, 2);
    vcAnimFrameOptions o;
    int32_t x = 0, y = 0;
    ReadFrameOptions(L, 3, &o);
    if (GetStackTop(L) >= 3 && GetValueType(L, 3) == VMT_TABLE) {
        GetTableFieldInt(L, 3, "x", &x, nullptr);
        GetTableFieldInt(L, 3, "y", &y, nullptr);
    }
    // An index is one byte and the palette has 256 entries, so more colours cannot be stored.
    if (o.colors < 2 || o.colors > 256) return ERR_WRONGUSAGE;
    auto* s = static_cast<vcAnimStream*>(FindObjectInList(&streamState.streamList, id));
    if (!s) return ObjectNotFound(id, ERR_FINDANIMSTREAM);
    if (o.transparency != -1 && s->w.useAlpha) return ERR_MASKNALPHA;
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushById(L, brushId, &b, 0)) return err;
    // Special coordinates depend on both the brush's and the stream's size, so they are resolved
    // only now that both are known.
    x = ResolveSpecialX(x, b->width, s->w.width, 0.0);
    y = ResolveSpecialY(y, b->height, s->w.height, 0.0);
    vcBitMap *bitmap = b->bitmap, *mask = b->mask, *alpha = b->alpha;
    vcBitMap *madeBitmap = nullptr, *madeMask = nullptr, *madeAlpha = nullptr;
    // A brush that fills the frame exactly is written directly. Any other, such as a 100x50 brush
    // in a 320x240 stream, is first placed on a picture of the stream's size.
    if (x != 0 || y != 0 || b->width != s->w.width || b->height != s->w.height) {
        const vcErrorCode err = MakeStreamFrame(&s->w, b, x, y, o.transparency, &madeBitmap, &madeMask, &madeAlpha);
        if (err) {
            FreePictures(madeBitmap, madeMask, madeAlpha);
            return err;
        }
        bitmap = madeBitmap, mask = madeMask, alpha = madeAlpha;
    }
    IndexBuffer indexes;
    vcErrorCode err = 0;
    if (s->w.quantise && !(indexes.p = static_cast<uint8_t*>(
                              AllocHostMem(size_t(s->w.width) * size_t(s->w.height), 0))))
        err = ERR_MEM;
    if (!err) err = WriteAnimWriterFrame(&s->w, bitmap, mask, alpha, o, indexes.p);
    // Frees only pictures made here; these pointers are null when the brush's own were used, which
    // still belong to the brush.
    FreePictures(madeBitmap, madeMask, madeAlpha);
    return err;
}

int CmdFinishAnimStream(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return FinishAnimStreamById(CheckObjectId(L, 1));
}

int CmdSaveAnim(vcState* L) {
    CheckArgCount(L, 2, 4, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const char* file = CheckLString(L, 2, nullptr);
    const int32_t format = GetStackTop(L) >= 3 && GetValueType(L, 3) != VMT_NIL ? IntArg(L, 3) : ANMFMT_GIF;
    vcAnimWriterOptions wo;
    vcAnimFrameOptions fo;
    // Writer and frame options are read from the same table, the fourth argument.
    ReadWriterOptions(L, 4, &wo);
    ReadFrameOptions(L, 4, &fo);
    if (wo.useAlpha && fo.transparency != -1) return ERR_MASKNALPHA;
    if (fo.colors < 2 || fo.colors > 256) return ERR_WRONGUSAGE;
    vcAnim* anim = nullptr;
    if (vcErrorCode err = FindAnimById(L, id, &anim, 0)) return err;
    vcAnimWriter w;
    if (vcErrorCode err = BeginAnimWriter(file, anim->width, anim->height, format, wo, &w)) return err;
    // One buffer serves all frames, since each has the anim's size: 320x240 needs 76,800 bytes.
    IndexBuffer indexes;
    vcErrorCode err = 0;
    if (w.quantise && !(indexes.p = static_cast<uint8_t*>(AllocHostMem(size_t(w.width) * size_t(w.height), 0))))
        err = ERR_MEM;
    for (int32_t i = 0; !err && i < anim->frameCount; ++i) {
        vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
        if ((err = GetAnimFrameBitmaps(anim, i, 0, 0, &bitmap, &mask, &alpha))) break;
        vcAnimFrameOptions frame = fo;
        // Each frame keeps the delay it has in the anim, so a delay given in the options table has
        // no effect here.
        frame.delay = GetAnimFrameDelay(anim, i);
        err = WriteAnimWriterFrame(&w, bitmap, mask, alpha, frame, indexes.p);
        // A disk anim's frames are decoded for this frame alone.
        if (anim->fromDisk) FreePictures(bitmap, mask, alpha);
    }
    // Any error from the loop is passed on, so a partly written file is dropped instead of
    // replacing the old one.
    return CloseAnimWriter(&w, err);
}
