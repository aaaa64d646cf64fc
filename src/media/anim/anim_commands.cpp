/*
 * Carries out the script commands for anims: they read ids, numbers and option tables from the VM
 * stack and pass the work to the loading, building, frame and playback modules. A command returns
 * an error code or the number of values it pushed. Before loading a frame, creating, copying or
 * fetching a frame, an object already holding an explicit target id is deleted, while an automatic
 * id is pushed as the result. Pictures made for a brush belong to the command until AddBrush
 * succeeds, so a failure there frees them.
 */
#include "media/anim/anim_commands.h"

#include "brush/brush.h"
#include "brush/brush_load.h"
#include "brush/display_object.h"
#include "brush/object_args.h"
#include "core/applet/linked_files.h"
#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/graphics/scaled_size.h"
#include "media/anim/anim_builder.h"
#include "media/anim/anim_decoder.h"
#include "media/anim/anim_duplicate.h"
#include "media/anim/anim_file.h"
#include "media/anim/anim_frames.h"
#include "media/anim/anim_list.h"
#include "media/anim/anim_play.h"
#include "scene/output_selection.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace {

// Saturates instead of wrapping, so 3000000000 becomes 2147483647 and not a negative number.
int32_t IntArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }

// The frame of an anim file LoadAnimFrame asks for, as bitmaps.
vcErrorCode LoadFramePictures(const char* file, int32_t frame, const vcPictureFileOptions& o, int32_t deinterlace,
                              vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha, int32_t* w, int32_t* h) {
    vcAnimDecoder* d = nullptr;
    int32_t frames = 0, hasAlpha = 0;
    if (vcErrorCode err = OpenAnimDecoder(file, o.loader, o.adapter, deinterlace, o.loadTransparency, &d, w, h,
                                          &frames, &hasAlpha, nullptr))
        return err;
    // Closes the decoder on every return from here on, errors included. It is set up after the
    // open has succeeded, so a failed open closes nothing. A decoded frame still has to be freed
    // by hand before it runs.
    struct Closer {
        vcAnimDecoder* d;
        ~Closer() { CloseAnimDecoder(d); }
    } closer{d};
    if (o.loadAlpha && !hasAlpha) {
        SetErrorString(file);
        return ERR_NOALPHA;
    }
    // -1 asks for the last frame. It is resolved before the range test, which then refuses 0,
    // other negatives and a file without frames.
    if (frame == -1) frame = frames;
    if (frame < 1 || frame > frames) return ERR_ANIMFRAME;
    int32_t transparency = 0;
    uint32_t* pixels = LoadAnimDecoderFrame(d, frame - 1, o.loadAlpha, &transparency);
    if (!pixels) return ERR_LOADFRAME;
    vcErrorCode err = 0;
    if (o.loadTransparency && !transparency) {
        SetErrorString(file);
        err = ERR_NOTRANSPARENCY;
    } else {
        // Alpha is built if it was asked for or if the frame has transparency; otherwise null is
        // passed and the caller's pointer keeps its value.
        const bool withAlpha = o.loadAlpha || transparency;
        err = CreateBitMapsFromARGB(pixels, o.key, *w, *h, *w, 0, 0, nullptr, bitmap, mask,
                                    withAlpha ? alpha : nullptr);
    }
    // Both outcomes meet here, so the frame is freed before the closer shuts its decoder.
    FreeAnimDecoderFrame(d, pixels);
    return err;
}

}  // namespace

int CmdLoadAnim(vcState* L) {
    int pushed = 0;
    const vcErrorCode err = LoadAnimFile(L, ANIMTARGET_ANIM, &pushed);
    return err ? err : pushed;
}

int CmdLoadAnimFrame(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    vcObjectId id = CheckNewObjectId(L, 1);
    const int32_t frame = IntArg(L, 2);
    const char* file = CheckFileNameArg(L, 3, 0, nullptr);
    vcPictureFileOptions o;
    int32_t deinterlace = 0;
    if (GetStackTop(L) >= 4) {
        if (GetValueType(L, 4) == VMT_TABLE) {
            ReadPictureFileOptions(L, 4, &o);
            GetTableFieldInt(L, 4, "deinterlace", &deinterlace, nullptr);
        } else {
            o.key = ToUInt32Saturated(CheckNumber(L, 4));
        }
    }
    // An explicit id is cleared before the options are judged and the file is opened, so a later
    // failure leaves no brush under that id.
    if (!id.pointer)
        if (vcErrorCode err = DeleteBrush(L, id, 0)) return err;
    // The file's own transparency cannot be combined with an alpha channel or a colour key;
    // loadAlpha together with a key is let through.
    if ((o.loadAlpha && o.loadTransparency) || (o.loadTransparency && o.key != NOTRANSPARENCY))
        return ERR_WRONGUSAGE;
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t w = 0, h = 0;
    if (vcErrorCode err = LoadFramePictures(file, frame, o, deinterlace, &bitmap, &mask, &alpha, &w, &h))
        return err;
    vcBrush* brush = nullptr;
    if (vcErrorCode err = AddBrush(&id, BRUSHKIND_BITMAP, w, h, w, 0, nullptr, bitmap, o.key, mask, alpha, nullptr,
                                   &brush)) {
        FreeColorBitMap(bitmap);
        if (mask) FreeMask(mask);
        if (alpha) FreeAlphaChannel(alpha);
        return err;
    }
    return PushNewObjectId(L, brush);
}

int CmdIsAnim(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const char* file = CheckFileNameArg(L, 1, 0, nullptr);
    char loader[256] = "", adapter[256] = "";
    if (GetStackTop(L) >= 2 && GetValueType(L, 2) == VMT_TABLE) {
        GetTableFieldString(L, 2, "loader", loader, sizeof loader, nullptr);
        GetTableFieldString(L, 2, "adapter", adapter, sizeof adapter, nullptr);
    }
    PushNumber(L, IsAnimFile(file, loader, adapter));
    return 1;
}

int CmdCreateAnim(vcState* L) {
    CheckArgCount(L, 6, 8, 0, 0);
    vcAnimSource s{};
    s.id = CheckNewObjectId(L, 1);
    s.sourceKind = OBJTYPE_BRUSH;
    s.sourceId = CheckObjectId(L, 2);
    s.targetKind = ANIMTARGET_ANIM;
    // A fixed count, not the script's own, which may be 6 because x and y are optional. It is
    // above 3, so a grid is cut, and it meets the minimum of 7 that CheckGrid demands.
    s.argumentCount = 7;
    s.transparentColour = NOTRANSPARENCY;
    s.frameWidth = IntArg(L, 3);
    s.frameHeight = IntArg(L, 4);
    s.frames = IntArg(L, 5);
    s.framesPerRow = IntArg(L, 6);
    s.x = OptInteger(L, 7, 0);
    s.y = OptInteger(L, 8, 0);
    if (!s.id.pointer)
        if (vcErrorCode err = DeleteAnim(L, s.id, 0)) return err;
    int pushed = 0;
    const vcErrorCode err = CreateAnimFromObject(L, &s, &pushed);
    return err ? err : pushed;
}

int CmdCopyAnim(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId source = CheckObjectId(L, 1);
    vcObjectId dest = CheckNewObjectId(L, 2);
    // Copying an anim onto itself is refused, because deleting the destination first would destroy
    // the source.
    if (!dest.pointer && dest == source) return ERR_WRONGUSAGE;
    if (!dest.pointer)
        if (vcErrorCode err = DeleteAnim(L, dest, 0)) return err;
    vcAnim* anim = nullptr;
    if (vcErrorCode err = FindAnimById(L, source, &anim, 0)) return err;
    vcAnim* copy = nullptr;
    if (vcErrorCode err = DuplicateAnim(L, anim, &dest, &copy)) return err;
    return PushNewObjectId(L, copy);
}

int CmdGetAnimFrame(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    vcObjectId brushId = CheckNewObjectId(L, 1);
    const int32_t frame = IntArg(L, 2);
    const vcObjectId animId = CheckObjectId(L, 3);
    vcAnim* anim = nullptr;
    if (vcErrorCode err = FindAnimById(L, animId, &anim, 0)) return err;
    // The anim and the frame number are both checked before the brush under the target id is
    // deleted, so a wrong number leaves that brush alone.
    if (frame < 1 || frame > anim->frameCount) return ERR_ANIMFRAME;
    if (!brushId.pointer)
        if (vcErrorCode err = DeleteBrush(L, brushId, 0)) return err;
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    if (vcErrorCode err = GetAnimFrameBitmaps(anim, frame - 1, 1, 0, &bitmap, &mask, &alpha)) return err;
    vcBrush* brush = nullptr;
    if (vcErrorCode err = AddBrush(&brushId, BRUSHKIND_BITMAP, anim->width, anim->height, anim->width, 0, nullptr,
                                   bitmap, anim->transparentColour, mask, alpha, nullptr, &brush)) {
        FreeColorBitMap(bitmap);
        if (mask) FreeMask(mask);
        if (alpha) FreeAlphaChannel(alpha);
        return err;
    }
    return PushNewObjectId(L, brush);
}

int CmdDisplayAnimFrame(vcState* L) {
    CheckArgCount(L, 4, 5, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t x = IntArg(L, 2), y = IntArg(L, 3);
    const int32_t frame = IntArg(L, 4);
    // Frames count from 1; anything below (down to INT32_MIN) is no frame.
    return ShowAnimOnDisplay(L, id, x, y, frame > 0 ? frame - 1 : -1, 5);
}

int CmdModifyAnimFrames(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t count = IntArg(L, 2);
    const int32_t position = OptInteger(L, 3, 0);
    // Frames may not be added or removed while the anim is the selected output.
    if (IsSelectedOutputObject(OBJTYPE_ANIM, id)) return ERR_MODIFYAANIM;
    return InsertRemoveAnimFrames(L, id, count, position, 0);
}

int CmdSelectAnim(vcState* L) {
    CheckArgCount(L, 2, 4, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t frame = IntArg(L, 2);
    // The frame goes on exactly as the script gave it, with no conversion or range test here.
    return SelectOutputTarget(L, OBJTYPE_ANIM, id, OUTPUTKIND_BRUSH, frame, OptInteger(L, 3, 0),
                              OptInteger(L, 4, 0));
}

int CmdScaleAnim(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    if (IsSelectedOutputObject(OBJTYPE_ANIM, id)) return ERR_MODIFYAANIM;
    vcAnim* anim = nullptr;
    if (vcErrorCode err = FindAnimById(L, id, &anim, FIND_MODIFY)) return err;
    int32_t width = 0, height = 0;
    if (vcErrorCode err = SideFromArg(L, 2, anim->width, &width)) return err;
    if (vcErrorCode err = SideFromArg(L, 3, anim->height, &height)) return err;
    // Takes both sides by address and may change them, so the comparison with the present size has
    // to follow it.
    if (vcErrorCode err = ComputeScaledSize(anim->width, anim->height, &width, &height)) return err;
    // An unchanged size ends the command before a frame is touched and before the fourth argument
    // is read.
    if (width == anim->width && height == anim->height) return 0;
    return ScaleAnimFrames(anim, width, height, OptInteger(L, 4, 0));
}

int CmdSetAnimFrameDelay(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t frame = IntArg(L, 2);
    const int32_t delay = IntArg(L, 3);
    // Negative delays are refused, because -1 fills the entries for which no delay was set.
    if (delay < 0) return ERR_WRONGUSAGE;
    vcAnim* anim = nullptr;
    if (vcErrorCode err = FindAnimById(L, id, &anim, 0)) return err;
    if (frame < 1 || frame > anim->frameCount) return ERR_ANIMFRAME;
    // An anim may have no delay array yet. A new one is filled with -1 first, so only the chosen
    // frame gets a delay; for frame 3 that is entry 2.
    if (!anim->delays) {
        anim->delays = static_cast<int32_t*>(AllocHostMem(sizeof(int32_t) * size_t(anim->frameCount), 0));
        if (!anim->delays) return ERR_MEM;
        for (int32_t i = 0; i < anim->frameCount; ++i) anim->delays[i] = -1;
    }
    anim->delays[frame - 1] = delay;
    return 0;
}

int CmdFreeAnim(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return DeleteAnim(L, CheckObjectId(L, 1), 1);
}

int CmdPlayAnim(vcState* L) {
    CheckArgCount(L, 1, 5, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t x = OptInteger(L, 2, 0), y = OptInteger(L, 3, 0);
    int32_t speed = 0, times = 1, async = 0;
    int optionsIndex = 0;
    // The table form is recognised only with exactly four arguments; with five, the fourth is read
    // as a number. Only the table can set async.
    if (GetStackTop(L) == 4 && GetValueType(L, 4) == VMT_TABLE) {
        GetTableFieldInt(L, 4, "speed", &speed, nullptr);
        GetTableFieldInt(L, 4, "times", &times, nullptr);
        GetTableFieldInt(L, 4, "async", &async, nullptr);
        optionsIndex = 4;
    } else {
        speed = OptInteger(L, 4, 0);
        times = OptInteger(L, 5, 1);
    }
    // Playing the anim drawn into ends the drawing first.
    if (IsSelectedOutputObject(OBJTYPE_ANIM, id))
        if (vcErrorCode err = EndOutputSelection(L, GetDisplayListState()->currentDisplay, 0)) return err;
    int pushed = 0;
    const vcErrorCode err = PlayAnimCore(L, id, x, y, speed, times, async, optionsIndex, &pushed);
    return err ? err : pushed;
}

// Loads a file as a temporary anim, plays it and deletes it again. The script gets no result: both
// pushed counts are ignored, and success returns 0.
int CmdPlayAnimDisk(vcState* L) {
    CheckArgCount(L, 1, 7, 0, 0);
    // Read before loading, so a bad number stops the command while there is no anim to clean up.
    const int32_t x = OptInteger(L, 2, 0), y = OptInteger(L, 3, 0);
    const int32_t speed = OptInteger(L, 5, 0), times = OptInteger(L, 7, 1);
    const int top = GetStackTop(L);
    int pushed = 0;
    vcObjectId id{};
    if (vcErrorCode err = LoadAnimFile(L, ANIMTARGET_PLAYDISK, &pushed, &id)) return err;
    // Drops whatever the loading left on the stack, such as an automatic id.
    SetStackTop(L, top);
    int playPushed = 0;
    const vcErrorCode err = PlayAnimCore(L, id, x, y, speed, times, 0, 0, &playPushed);
    // Runs whether or not playback succeeded, so the temporary anim does not outlive the command.
    // A playback error is returned ahead of one from deleting.
    const vcErrorCode freed = DeleteAnim(L, id, 1);
    return err ? err : freed;
}
