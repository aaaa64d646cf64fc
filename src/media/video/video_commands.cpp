/*
 * Turns script calls into operations on video objects and their players. Each command checks its
 * argument count first; most then look the video up, test its state and hand over to the object or
 * player code. The return value is either an error code or the number of values pushed for the
 * script. The commands share the default loader list in GetVideoListState, which
 * CmdForceVideoDriver rewrites and CmdOpenVideo and CmdIsVideo start from. Size and position
 * changes are stored in the video first and reach a running player through ApplyGeometry.
 */
#include "media/video/video_commands.h"

#include <cmath>
#include <cstdio>

#include "brush/brush.h"
#include "brush/object_args.h"
#include "core/applet/applet_version.h"
#include "core/applet/linked_files.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/display_commands.h"
#include "display/graphics/image_save.h"
#include "display/graphics/refresh_commands.h"
#include "display/graphics/scaled_size.h"
#include "display/present/refresh.h"
#include "media/audio/audio_engine.h"
#include "media/video/video_grab.h"
#include "media/video/video_list.h"
#include "media/video/video_lookup.h"
#include "media/video/video_objects.h"
#include "media/video/video_output.h"
#include "media/video/video_player.h"
#include "scene/layer_list.h"
#include "scene/layer_objects.h"
#include "scene/special_coords.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace {

// Saturates instead of wrapping, so 5000000000 becomes 2147483647.
int32_t IntArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }

// The commands here pass flags 0, not the FIND_DEFERRED with which the layer code also reaches
// closed videos.
vcErrorCode FindArgVideo(vcState* L, int index, vcVideo** video, uint32_t flags) {
    return FindVideoById(CheckObjectId(L, index), video, flags);
}

// The "loader" and "adapter" fields of the options table at index.
void ReadLoaderOptions(vcState* L, int index, char* loader, size_t loaderSize, char* adapter, size_t adapterSize) {
    // Without a table at index the caller's buffers stay as they are, so defaults must be filled
    // in before the call.
    if (GetStackTop(L) < index || GetValueType(L, index) != VMT_TABLE) return;
    GetTableFieldString(L, index, "loader", loader, loaderSize, nullptr);
    GetTableFieldString(L, index, "adapter", adapter, adapterSize, nullptr);
}

// A side given in pixels or "N%" of the source, saturated to 32 bits.
int32_t SideArg(vcState* L, int index, uint32_t source) {
    // The fraction is dropped towards zero: "50%" of a 321 pixel source is 160.5 and gives 160.
    const double v = std::trunc(CheckPercentArg(L, index, double(source), 1, nullptr));
    // Written as a negated comparison so that NaN lands here too; converting NaN or an
    // out-of-range double to int32_t would be undefined.
    if (!(v >= -2147483648.0)) return INT32_MIN;
    return v > 2147483647.0 ? INT32_MAX : int32_t(v);
}

vcVideoHandle* Handle(vcVideo* v) { return static_cast<vcVideoHandle*>(v->player); }

// A running video takes its new screen rectangle.
vcErrorCode ApplyGeometry(vcState* L, vcVideo* v, int size, int position) {
    // A video that isn't running has no rectangle to update; the values its caller stored in the
    // object are enough.
    if (!IsVideoRunning(v->state)) return 0;
    vcDisplay* d = nullptr;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    // Has to come before the player call, which passes on the screen rectangle held in the video.
    // CmdSetVideoSize sets only the size flag, CmdSetVideoPosition only the position flag.
    ComputeVideoScreenRect(d, v, size, position, 0);
    if (vcErrorCode err = SetVideoPlayerGeometry(Handle(v), d, v->screenX, v->screenY, v->screenWidth,
                                                 v->screenHeight, v->smooth))
        return err;
    // Only the kinds other than native need the display refreshed to show the change.
    if (v->kind == VIDEOKIND_NATIVE) return 0;
    return RefreshDisplay(L, d, 2);
}

}  // namespace

// A missing current display is reported before the output selection is looked at. CmdPlayVideo
// calls this before it starts anything.
vcErrorCode CheckVideoTarget() {
    vcDisplay* d = nullptr;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    return CheckOutputSelection(d, 0);
}

int CmdOpenVideo(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcObjectId id = CheckNewObjectId(L, 1);
    const char* file = CheckFileNameArg(L, 2, 0, nullptr);
    char loader[256] = "", adapter[256] = "";
    // The shared default goes in first and is replaced only if the options table names a loader;
    // snprintf cuts it to 255 characters plus the terminator.
    std::snprintf(loader, sizeof loader, "%s", GetVideoListState()->loaders);
    ReadLoaderOptions(L, 3, loader, sizeof loader, adapter, sizeof adapter);
    // Noted before the open, which receives the id by address. A set pointer means that the script
    // asked for an automatic id, and only then is one returned to it.
    const bool automatic = id.pointer != nullptr;
    vcVideo* v = nullptr;
    if (vcErrorCode err = OpenVideoObject(L, &id, file, loader, adapter, 0, &v)) return err;
    return automatic ? PushNewObjectId(L, v) : 0;
}

// Passes the id on unresolved, so a wrong id is reported by CloseVideoObject.
int CmdCloseVideo(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return CloseVideoObject(L, CheckObjectId(L, 1));
}

int CmdPlayVideo(vcState* L) {
    CheckArgCount(L, 1, 4, 0, 0);
    vcVideo* v = nullptr;
    if (vcErrorCode err = FindArgVideo(L, 1, &v, 0)) return err;
    const int32_t x = OptInteger(L, 2, 0), y = OptInteger(L, 3, 0);
    int32_t useLayer = 0, channel = 0;
    // The options table is optional; without it, or with other types in its place, both options
    // stay 0.
    if (GetStackTop(L) >= 4 && GetValueType(L, 4) == VMT_TABLE) {
        GetTableFieldInt(L, 4, "uselayer", &useLayer, nullptr);
        GetTableFieldInt(L, 4, "channel", &channel, nullptr);
    }
    // The version and target refusals come before StartVideoPlayback, so a refused call leaves the
    // video's state alone.
    if (useLayer && !CheckAppletVersion(6, 0)) return ERR_OLDAPPLET;
    if (vcErrorCode err = CheckVideoTarget()) return err;
    return StartVideoPlayback(L, v, 4, x, y, useLayer, ChannelOptionIndex(channel), nullptr);
}

int CmdStopVideo(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcVideo* v = nullptr;
    if (vcErrorCode err = FindArgVideo(L, 1, &v, 0)) return err;
    return StopVideoObject(L, v, 1, 0, nullptr);
}

int CmdPauseVideo(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcVideo* v = nullptr;
    if (vcErrorCode err = FindArgVideo(L, 1, &v, 0)) return err;
    return PauseVideoObject(v, nullptr);
}

int CmdResumeVideo(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcVideo* v = nullptr;
    if (vcErrorCode err = FindArgVideo(L, 1, &v, 0)) return err;
    return ResumeVideoObject(v, nullptr);
}

int CmdSeekVideo(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcVideo* v = nullptr;
    if (vcErrorCode err = FindArgVideo(L, 1, &v, 0)) return err;
    // The cast makes a negative position a huge unsigned one: -1 arrives as 4294967295.
    return SeekVideoObject(v, uint32_t(IntArg(L, 2)), nullptr);
}

int CmdIsVideo(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const char* file = CheckFileNameArg(L, 1, 0, nullptr);
    char loader[256] = "", adapter[256] = "";
    std::snprintf(loader, sizeof loader, "%s", GetVideoListState()->loaders);
    // There is no id argument here, so the file is argument 1 and the options table argument 2.
    ReadLoaderOptions(L, 2, loader, sizeof loader, adapter, sizeof adapter);
    PushNumber(L, IsVideoFileSupported(file, loader, adapter));
    return 1;
}

int CmdSetVideoSize(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    vcVideo* v = nullptr;
    if (vcErrorCode err = FindArgVideo(L, 1, &v, 0)) return err;
    // Percentages refer to the source size, not to the current scaled size, so asking for "50%"
    // twice gives the same result: 640x480 becomes 320x240 both times.
    int32_t w = SideArg(L, 2, v->sourceWidth), h = SideArg(L, 3, v->sourceHeight);
    const auto smooth = uint32_t(OptInteger(L, 4, 0));
    if (v->inLayer) return ERR_VIDLAYERFUNC;
    // Works on w and h in place; the comparison and the stored size below use its results.
    if (vcErrorCode err = ComputeScaledSize(int32_t(v->sourceWidth), int32_t(v->sourceHeight), &w, &h)) return err;
    // An unchanged size and smoothing mode skips the player update and the refresh.
    if (uint32_t(w) == v->width && uint32_t(h) == v->height && smooth == v->smooth) return 0;
    v->width = uint32_t(w);
    v->height = uint32_t(h);
    v->smooth = smooth;
    return ApplyGeometry(L, v, 1, 0);
}

int CmdSetVideoPosition(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    vcVideo* v = nullptr;
    if (vcErrorCode err = FindArgVideo(L, 1, &v, 0)) return err;
    const int32_t x = IntArg(L, 2), y = IntArg(L, 3);
    if (v->inLayer) return ERR_VIDLAYERFUNC;
    // Special coordinates are resolved against the scaled size, so they place the picture as it is
    // shown. The stored result is a plain coordinate and doesn't follow a later change of size.
    v->x = ResolveSpecialX(x, int32_t(v->width), 0, 0);
    v->y = ResolveSpecialY(y, int32_t(v->height), 0, 0);
    return ApplyGeometry(L, v, 0, 1);
}

int CmdSetVideoVolume(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcVideo* v = nullptr;
    if (vcErrorCode err = FindArgVideo(L, 1, &v, 0)) return err;
    // Volume is on a scale where "100%" means 64, so "50%" gives 32; a plain number is taken as it
    // is.
    const double volume = CheckPercentArg(L, 2, 64, 1, nullptr);
    return ApplyVideoVolume(v, ToInt32Saturated(volume), nullptr);
}

int CmdIsVideoPlaying(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcVideo* v = nullptr;
    if (vcErrorCode err = FindArgVideo(L, 1, &v, 0)) return err;
    PushNumber(L, v->state == VIDEOSTATE_PLAYING ? 1 : 0);
    return 1;
}

// Checks the argument count like the others, then refuses in every case.
int CmdForceVideoMode(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    return ERR_UNSUPPORTEDFEAT;
}

// Changes the default loader list for later opens and checks that name no loader of their own.
// Numbers other than 0 and 1 leave the list alone and still succeed.
int CmdForceVideoDriver(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    char* loaders = GetVideoListState()->loaders;
    switch (IntArg(L, 1)) {
    // The size is taken from the member because sizeof on the local pointer would measure the
    // pointer.
    case 0: std::snprintf(loaders, sizeof GetVideoListState()->loaders, "%s", "native"); break;
    case 1: std::snprintf(loaders, sizeof GetVideoListState()->loaders, "%s", "inbuilt|plugin"); break;
    default: break;
    }
    return 0;
}

// Makes a brush from one frame of a stopped video that no layer uses. In frame mode the position
// counts from 1, in time mode it runs from 0 to just below the duration.
int CmdGetVideoFrame(vcState* L) {
    CheckArgCount(L, 3, 5, 0, 0);
    vcObjectId brushId = CheckNewObjectId(L, 1);
    const int32_t position = IntArg(L, 2);
    vcVideo* v = nullptr;
    if (vcErrorCode err = FindArgVideo(L, 3, &v, 0)) return err;
    const int32_t mode = OptInteger(L, 4, GRAB_BYFRAME), count = OptInteger(L, 5, 15);
    if (v->state != VIDEOSTATE_STOPPED) return ERR_FGRABVIDSTATE;
    if (FindLayerUsingObject(OBJTYPE_VIDEO, GetObjectHeaderId(v), nullptr, nullptr, nullptr)) return ERR_WRONGUSAGE;
    if (mode != GRAB_BYFRAME && mode != GRAB_BYTIME) return ERR_WRONGUSAGE;
    if (mode == GRAB_BYTIME) {
        if (!v->seekable) return ERR_SEEKFORMAT;
        // The sign is tested before the unsigned comparison. With a duration of 10000, position
        // 9999 is accepted and 10000 refused; a duration of 0 refuses all positions.
        if (position < 0 || uint32_t(position) >= v->duration) return ERR_SEEKRANGE;
    } else if (position < 1) {
        return ERR_VIDEOFRAME;
    }
    // An explicit id replaces the brush that has it. This waits until the argument and state
    // checks have passed, so a call they refuse keeps the old brush.
    if (!brushId.pointer)
        if (vcErrorCode err = DeleteBrush(L, brushId, 0)) return err;
    const uint32_t* pixels = nullptr;
    uint32_t w = 0, h = 0, row = 0;
    // The player counts frames from 0, so frame 1 is passed as 0; times go through unchanged. A
    // negative count is passed as 0.
    if (vcErrorCode err = GrabVideoFrame(Handle(v), uint32_t(mode == GRAB_BYFRAME ? position - 1 : position), mode,
                                         uint32_t(count < 0 ? 0 : count), 0, &pixels, &w, &h, &row))
        return err;
    vcBitMap* bitmap = nullptr;
    if (vcErrorCode err = CreateBitMapsFromARGB(pixels, NOTRANSPARENCY, int32_t(w), int32_t(h), int32_t(row), 0, 0,
                                                nullptr, &bitmap, nullptr, nullptr))
        return err;
    vcBrush* brush = nullptr;
    if (vcErrorCode err = AddBrush(&brushId, BRUSHKIND_BITMAP, int32_t(w), int32_t(h), int32_t(w), 0, nullptr, bitmap,
                                   NOTRANSPARENCY, nullptr, nullptr, nullptr, &brush)) {
        // Without a brush to hold it, the bitmap still belongs to this function and would leak.
        FreeColorBitMap(bitmap);
        return err;
    }
    return PushNewObjectId(L, brush);
}

int CmdDumpVideo(vcState* L) {
    CheckArgCount(L, 1, 5, 0, 0);
    vcVideo* v = nullptr;
    if (vcErrorCode err = FindArgVideo(L, 1, &v, 0)) return err;
    int32_t x = OptInteger(L, 2, 0), y = OptInteger(L, 3, 0);
    // A missing or nil name becomes a null pointer for DumpVideoFrames.
    const char* name = GetStackTop(L) >= 4 && GetValueType(L, 4) != VMT_NIL ? CheckFileNameArg(L, 4, 0, nullptr)
                                                                            : nullptr;
    const int32_t format = OptInteger(L, 5, IMAGEKIND_BMP);
    // The range test also guards the kExtensions lookup below.
    if (v->state != VIDEOSTATE_STOPPED || format < IMAGEKIND_BMP || format > IMAGEKIND_ILBM) return ERR_WRONGUSAGE;
    x = ResolveSpecialX(x, int32_t(v->width), 0, 0);
    y = ResolveSpecialY(y, int32_t(v->height), 0, 0);
    vcDisplay* d = nullptr;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    // Indexed directly by format, so the order must follow the IMAGEKIND constants; a new format
    // needs an entry here as well as a wider range test.
    static const char* const kExtensions[] = {"bmp", "png", "jpg", "gif", "iff"};
    return DumpVideoFrames(L, Handle(v), d, x, y, name, format, kExtensions[format]);
}

int CmdDisplayVideoFrame(vcState* L) {
    CheckArgCount(L, 4, 5, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t x = IntArg(L, 2), y = IntArg(L, 3), position = IntArg(L, 4);
    // The id and position go on as given: the lookup is left to DrawVideoFrame, and the position
    // isn't shifted as CmdGetVideoFrame does.
    return DrawVideoFrame(L, id, x, y, position, -1, 5, LAYERADD_SCALECOPY);
}
