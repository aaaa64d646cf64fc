/*
 * Takes a video from a file to a record with its own player, and from there to a picture on a
 * display, either directly or inside a layer. Opening links the finished record into the shared
 * list, starting ties it to a display, stopping undoes that tie, and deleting stops, unlinks and
 * frees. One player can serve one place only, so a new layer gets a private copy when the video is
 * already running or shown. Such copies, and closed videos that layers still show, carry
 * deferredDelete, which hides them from ordinary lookups until they are deleted or purged.
 */
#include "media/video/video_objects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "brush/display_object.h"
#include "brush/sprite/screen_sprites.h"
#include "core/errors/error_messages.h"
#include "core/errors/message_text.h"
#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/runtime/system_events.h"
#include "core/streams/loader_lists.h"
#include "core/vm/api.h"
#include "display/display_commands.h"
#include "display/present/refresh.h"
#include "media/video/video_commands.h"
#include "media/video/video_display.h"
#include "media/video/video_grab.h"
#include "media/video/video_list.h"
#include "media/video/video_lookup.h"
#include "media/video/video_output.h"
#include "media/video/video_player.h"
#include "media/video_dump.h"
#include "scene/bgpic.h"
#include "scene/display_options.h"
#include "scene/layer_list.h"
#include "scene/layer_objects.h"
#include "scene/screen_entry.h"
#include "scene/special_coords.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"

namespace {

constexpr int32_t MSG_LOADINGVIDEO = 604;

vcVideoHandle* Handle(const vcVideo* v) { return static_cast<vcVideoHandle*>(v->player); }
bool IsNativeVideo(const vcVideo* v) { return v->kind == VIDEOKIND_NATIVE; }

// A suspended video's player runs on behind its hidden display.
uint32_t PlayerState(const vcVideo* v) { return v->state == VIDEOSTATE_SUSPENDED ? v->savedState : v->state.load(); }

// One video has one player: ERR_VIDPAUSED or ERR_VIDPLAYING while it runs.
vcErrorCode RefuseRunningVideo(const vcVideo* v) {
    // A video suspended while paused gives ERR_VIDPAUSED, because PlayerState looks at savedState.
    // An ended video passes unless its player still runs.
    const uint32_t state = PlayerState(v);
    if (state == VIDEOSTATE_PAUSED) return ERR_VIDPAUSED;
    if (state == VIDEOSTATE_PLAYING || IsVideoPlayerRunning(Handle(v))) return ERR_VIDPLAYING;
    return 0;
}

// The lock is null before OpenVideoLibrary made it and after FreeAllVideos released it; both
// helpers then do nothing.
void LockList() {
    if (vcMutex* m = GetVideoListState()->videoListLock) LockMutex(m);
}
void UnlockList() {
    if (vcMutex* m = GetVideoListState()->videoListLock) UnlockMutex(m);
}

// The record must be off the list before this call, or a walk by another thread could still reach
// freed memory. The player is closed while the record that holds its handle still exists.
void FreeVideoRecord(vcState* L, vcVideo* v) {
    if (v->player) CloseVideoPlayer(Handle(v));
    if (v->screenPicture) FreeColorBitMap(v->screenPicture);
    FreeObjectDataEntries(L, v->dataList);
    FreeHostMem(v);
}

// Layers that showed the video keep playing a copy of their own.
vcErrorCode CopyVideoForLayers(vcState* L, void* object, vcObjectId* newId, void** copy) {
    // The non-null pointer in the id written next asks OpenVideoObject for an automatic id. The 1
    // is a mere marker, replaced by the address of the new record.
    const auto* v = static_cast<const vcVideo*>(object);
    *newId = {0, reinterpret_cast<void*>(1)};
    vcVideo* made = nullptr;
    if (vcErrorCode err = OpenVideoObject(L, newId, v->fileName, GetLoaderName(v->kind), v->adapterName, 1, &made))
        return err;
    *copy = made;
    return 0;
}

// A private copy of the video for a new layer (the video itself plays on,
// or a layer shows it already).
vcErrorCode PrivateCopy(vcState* L, vcVideo** video) {
    vcObjectId id{0, reinterpret_cast<void*>(1)};
    // The names are read from the old record, and *video changes only at the end of a successful
    // open. After an error the caller therefore still holds the original.
    return OpenVideoObject(L, &id, (*video)->fileName, GetLoaderName((*video)->kind), (*video)->adapterName, 1, video);
}

bool ShowsAsScreenEntry() { return HasDisplayAdapter() != 0; }

// The video becomes an entry of the shown picture's screen list, which the
// player fills with its frames.
vcErrorCode AddVideoToScreen(vcDisplay* d, vcVideo* v) {
    if (!d->bgpic) return ERR_WRONGUSAGE;
    vcScreenEntry* entry = nullptr;
    if (vcErrorCode err = AddScreenEntry(d->bgpic, v->screenX, v->screenY, int32_t(v->screenWidth),
                                         int32_t(v->screenHeight), 0, nullptr, v, nullptr, GetObjectHeaderId(v),
                                         &entry))
        return err;
    v->screenEntry = entry;
    SetVideoPlayerScreenEntry(Handle(v), entry);
    return 0;
}

// Undoes AddVideoToScreen. Both pointers to the entry are cleared, in the record and in the
// player, so neither keeps one that has left the screen list.
void TakeVideoOffScreen(vcVideo* v) {
    RemoveVideoFromScreen(v);
    v->screenEntry = nullptr;
    if (v->player) SetVideoPlayerScreenEntry(Handle(v), nullptr);
}

// Scales and drops the fraction toward zero: 641 at 1.5 gives 961, and -3 at 1.5 gives -4.
// Converting a double outside the int32_t range is undefined in C++, so such results are clamped
// first: 2000000000 at 1.5 gives INT32_MAX.
int32_t ScaleTrunc(int64_t v, double factor) {
    const double r = double(v) * factor;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return int32_t(r);
}

}  // namespace

vcErrorCode FindVideoById(vcObjectId id, vcVideo** out, uint32_t flags) {
    *out = nullptr;
    auto* v = static_cast<vcVideo*>(FindObjectInListIf(&GetVideoListState()->videoList, id, [&](vcObjectHeader* h) {
        // Without flag 2 a video kept only for layers is not found, even under its correct id.
        return !static_cast<vcVideo*>(h)->deferredDelete || (flags & 2);
    }));
    if (!v) return ObjectNotFound(id, ERR_FINDVIDEO);
    if ((flags & 1) && v->lockWord) return ERR_LOCKEDOBJ;
    if ((flags & 1) && !(flags & 4)) {
        void* copy = nullptr;
        // The layers get their copy before the caller changes the video, so the change does not
        // show in them. If the copy fails, the lookup fails with *out still null.
        if (vcErrorCode err = DetachObjectFromLayers(nullptr, OBJTYPE_VIDEO, id, CopyVideoForLayers, v, &copy))
            return err;
    }
    *out = v;
    return 0;
}

vcErrorCode OpenVideoObject(vcState* L, vcObjectId* id, const char* file, const char* loaders,
                            const char* adapters, uint32_t deferred, vcVideo** out) {
    // Only numeric ids come in here, as an automatic request has a non-null pointer. The old video
    // is closed before the new file is opened, so it is gone even when that open fails.
    if (!id->pointer)
        if (FindObjectInList(&GetVideoListState()->videoList, *id))
            if (vcErrorCode err = CloseVideoObject(L, *id)) return err;
    PrintFileMessage(GetMessageText(MSG_LOADINGVIDEO), file, 1);
    vcVideoHandle* handle = nullptr;
    uint32_t w = 0, h = 0, duration = 0, seekable = 0;
    intptr_t kind = 0;
    char tempName[1024] = "";
    if (vcErrorCode err = OpenVideoPlayer(file, loaders, adapters, tempName, sizeof tempName, &handle, &w, &h,
                                          &duration, &seekable, &kind)) {
        PrintProgressFailed();
        return err;
    }
    auto* v = static_cast<vcVideo*>(AllocHostMem(sizeof(vcVideo), 1));
    if (!v) {
        // No record owns the handle yet, so it has to be closed here.
        CloseVideoPlayer(handle);
        PrintProgressFailed();
        return ERR_MEM;
    }
    const bool automatic = id->pointer != nullptr;
    SetObjectHeaderId(v, OBJTYPE_VIDEO, automatic ? 0 : id->number, automatic);
    // An automatic id is the record's own address, so it can be given only once the record exists:
    // {0, 1} becomes {0, v}.
    if (automatic) *id = {0, v};
    v->player = handle;
    v->kind = kind;
    v->sourceWidth = v->width = v->screenWidth = w;
    v->sourceHeight = v->height = v->screenHeight = h;
    v->duration = duration;
    v->volume = 64;
    v->seekable = seekable;
    v->deferredDelete = deferred;
    std::snprintf(v->fileName, sizeof v->fileName, "%s", file);
    std::snprintf(v->adapterName, sizeof v->adapterName, "%s", adapters ? adapters : "");
    // The record is linked last, with its fields filled in, because a player thread may walk the
    // list as soon as the lock is free.
    LockList();
    AppendObjectToList(&GetVideoListState()->videoList, v);
    UnlockList();
    PrintProgressDone();
    if (out) *out = v;
    return 0;
}

vcErrorCode CloseVideoObject(vcState* L, vcObjectId id) {
    vcVideo* v = nullptr;
    if (vcErrorCode err = FindVideoById(id, &v, 0)) return err;
    if (RepointLayerReferences(OBJTYPE_VIDEO, id, v)) {
        // Layers keep showing it; the script's id is free again, and no
        // end event names it.
        LockList();
        // Id, player owner and flag change under one hold of the lock, so a player thread that
        // ends the video under that lock meets either the old set or the new one. An event already
        // queued with the old id is dropped after the lock is released.
        SetListedObjectId(&GetVideoListState()->videoList, v, {0, v});
        if (v->player) SetVideoPlayerOwner(Handle(v), {0, v});
        v->deferredDelete = 1;
        UnlockList();
        DropSystemEvents(SystemEventBit(SYSEVENT_VIDEOEND), id);
        return 0;
    }
    return DeleteVideoObject(L, id);
}

vcErrorCode DeleteVideoObject(vcState* L, vcObjectId id) {
    vcVideo* v = nullptr;
    // Flag 2 is needed because private copies and videos handed over to layers are deleted here as
    // well.
    if (vcErrorCode err = FindVideoById(id, &v, 2)) return err;
    // IsVideoRunning covers states 1, 2 and 4, so the suspended state 3 needs its own test.
    if (IsVideoRunning(v->state) || v->state == VIDEOSTATE_SUSPENDED) StopVideoObject(L, v, 1, 1, nullptr);
    LockList();
    UnlinkObjectFromList(&GetVideoListState()->videoList, v);
    UnlockList();
    FreeVideoRecord(L, v);
    // Events go last, once the player is closed, so that one posted during the steps above is
    // caught too.
    DropSystemEvents(SystemEventBit(SYSEVENT_VIDEOEND), id);
    return 0;
}

void PurgeDeferredVideos(vcState* L) {
    SweepObjectsLeftByLayers(
        L, 16, OBJTYPE_VIDEO, &GetVideoListState()->videoList,
        [](const vcObjectHeader* h) { return static_cast<const vcVideo*>(h)->deferredDelete != 0; },
        [](vcState* L, vcObjectHeader* h) { DeleteVideoObject(L, GetObjectHeaderId(h)); });
}

void FreeAllVideos(vcState* L) {
    vcVideoListState* s = GetVideoListState();
    // Each record leaves the list before it is freed, and the lock is released only after the last
    // one.
    while (vcObjectHeader* h = TakeFirstObject(&s->videoList)) {
        auto* v = static_cast<vcVideo*>(h);
        // Audio shutdown stopped them all; a player left running is stopped here.
        if (IsVideoRunning(v->state) || v->state == VIDEOSTATE_SUSPENDED)
            StopVideoPlayer(Handle(v), v->display, 1);
        FreeVideoRecord(L, v);
    }
    if (s->videoListLock) FreeMutex(s->videoListLock);
    s->videoListLock = nullptr;
    s->loaders[0] = 0;
}

vcErrorCode ResolveVideoTarget(vcVideo** video, vcLayer* layer) {
    // A given video takes precedence over the layer. The layer's own object may be a private copy
    // or a closed video, hence flag 2 below.
    if (*video) return 0;
    if (!layer) return ERR_WRONGUSAGE;
    return FindVideoById(layer->objectId, video, 2);
}

vcErrorCode StopVideoObject(vcState* L, vcVideo* v, int refresh, int clearLayer, vcLayer* layer) {
    if (vcErrorCode err = ResolveVideoTarget(&v, layer)) return err;
    if (!IsVideoRunning(v->state) && v->state != VIDEOSTATE_SUSPENDED) {
        // A stopped video can still have a layer set in its player, as DrawVideoFrame leaves it,
        // so the link is cleared even though the call reports ERR_VIDSTOPPED.
        if (clearLayer) SetVideoPlayerLayer(Handle(v), nullptr);
        return ERR_VIDSTOPPED;
    }
    vcDisplay* display = v->display;
    // The player stops before its screen entry and picture are taken away, because it fills that
    // entry with frames.
    StopVideoPlayer(Handle(v), display, clearLayer);
    SetVideoState(v, VIDEOSTATE_STOPPED);
    if (v->screenEntry || ShowsAsScreenEntry()) {
        TakeVideoOffScreen(v);
        if (v->screenPicture) FreeColorBitMap(v->screenPicture);
        v->screenPicture = nullptr;
    }
    // The refresh depends on inLayer, so that field is reset only afterwards. Native videos and
    // videos in a layer cause no refresh here.
    if (refresh && !IsNativeVideo(v) && display && !v->inLayer) RefreshDisplay(L, display, 2);
    v->display = nullptr;
    v->inLayer = 0;
    return 0;
}

vcErrorCode PauseVideoObject(vcVideo* v, vcLayer* layer) {
    if (vcErrorCode err = ResolveVideoTarget(&v, layer)) return err;
    // The state goes first: an end the refresh thread finds from now on
    // waits for the resume, and one it found before refuses the pause.
    if (!ChangeVideoState(v, VIDEOSTATE_PLAYING, VIDEOSTATE_PAUSED)) return ERR_VIDNOTPLAYING;
    PauseVideoPlayer(Handle(v));
    return 0;
}

vcErrorCode ResumeVideoObject(vcVideo* v, vcLayer* layer) {
    if (vcErrorCode err = ResolveVideoTarget(&v, layer)) return err;
    // Only a paused video resumes; a suspended one gives ERR_VIDNOTPAUSED. Once the state is
    // playing again, an end that was held back by the pause can be accepted.
    if (!ChangeVideoState(v, VIDEOSTATE_PAUSED, VIDEOSTATE_PLAYING)) return ERR_VIDNOTPAUSED;
    ResumeVideoPlayer(Handle(v));
    return 0;
}

vcErrorCode SeekVideoObject(vcVideo* v, uint32_t position, vcLayer* layer) {
    if (vcErrorCode err = ResolveVideoTarget(&v, layer)) return err;
    if (!v->seekable) return ERR_SEEKFORMAT;
    // With a duration of 5000 the positions 0 to 4999 pass and 5000 gives ERR_SEEKRANGE.
    if (position > v->duration - 1u) return ERR_SEEKRANGE;
    return SeekVideoPlayer(Handle(v), position);
}

vcErrorCode ApplyVideoVolume(vcVideo* v, int32_t volume, vcLayer* layer) {
    if (vcErrorCode err = ResolveVideoTarget(&v, layer)) return err;
    // The value is kept even when nothing plays, and StartVideoPlayback hands it to the player
    // later. 80 is stored as 64 and -5 as 0.
    v->volume = uint32_t(std::clamp(volume, 0, 64));
    if (IsVideoRunning(v->state)) SetVideoPlayerVolume(Handle(v), v->volume, -1);
    return 0;
}

void ComputeVideoScreenRect(const vcDisplay* d, vcVideo* v, int size, int position, int scaledOnly) {
    const bool scaledDisplay = d && d->scaleWidth > 0 && d->scaleHeight > 0;
    const double fx = scaledDisplay ? d->scaleRatioX : 1.0, fy = scaledDisplay ? d->scaleRatioY : 1.0;
    // The screen fields are scaled with layerScale, or with autoScale when there is no display
    // adapter; otherwise they take the logical numbers. The scaled fields use the ratio in both
    // cases. Width 641 at ratio 1.5 with autoScale alone gives 961 for both fields without an
    // adapter, but screenWidth 641 and scaledWidth 961 with one.
    const bool scaleScreen = scaledDisplay && (d->layerScale || (d->autoScale && !HasDisplayAdapter()));
    if (!scaledOnly) {
        if (position) {
            v->screenX = scaleScreen ? ScaleTrunc(v->x, fx) : v->x;
            v->screenY = scaleScreen ? ScaleTrunc(v->y, fy) : v->y;
        }
        if (size) {
            v->screenWidth = scaleScreen ? uint32_t(std::max(0, ScaleTrunc(v->width, fx))) : v->width;
            v->screenHeight = scaleScreen ? uint32_t(std::max(0, ScaleTrunc(v->height, fy))) : v->height;
        }
    }
    if (position) {
        v->scaledX = ScaleTrunc(v->x, fx);
        v->scaledY = ScaleTrunc(v->y, fy);
    }
    if (size) {
        v->scaledWidth = ScaleTrunc(v->width, fx);
        v->scaledHeight = ScaleTrunc(v->height, fy);
    }
}

vcErrorCode StartVideoPlayback(vcState* L, vcVideo* v, int optionsIndex, int32_t x, int32_t y, int32_t useLayer,
                               int32_t channel, vcLayer* layer) {
    if (vcErrorCode err = ResolveVideoTarget(&v, layer)) return err;
    vcDisplay* d = nullptr;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    // Without layers, a background picture that has a mask or alpha cannot take a video, and a
    // start in a layer is refused.
    if (!d->layersOn) {
        const vcBGPic* bg = d->bgpic;
        if (bg && (bg->mask || bg->alpha)) return ERR_VIDEOTRANS;
        if (useLayer) return ERR_NOLAYERS;
    }
    if (IsVideoDumpRecording()) return ERR_WRONGCMDRECVIDEO;
    if (IsNativeVideo(v)) {
        if (useLayer) return ERR_VIDEOLAYERDRV;
        if (HasDisplayAdapter()) return ERR_DISPLAYADAPTERSUPPORT;
    }
    // An ended video still holds the display and screen entry of its last run. Stopping gives them
    // back before the new start sets its own, and a clearLayer of 0 keeps the player's layer.
    if (!IsNativeVideo(v) && PlayerState(v) == VIDEOSTATE_ENDED) StopVideoObject(L, v, !v->inLayer, 0, nullptr);
    const vcObjectId id = GetObjectHeaderId(v);
    vcLayer* target = layer;
    // A new layer of a running or shown video plays a copy; anything else
    // is started again only once it stopped.
    if (useLayer && !layer) {
        if (RefuseRunningVideo(v) || FindLayerUsingObject(OBJTYPE_VIDEO, id, nullptr, nullptr, nullptr))
            if (vcErrorCode err = PrivateCopy(L, &v)) return err;
    } else if (vcErrorCode err = RefuseRunningVideo(v)) {
        return err;
    }
    if (useLayer) {
        // Playing in a layer starts from the source size, so a size set earlier is dropped;
        // resizing is left to the display options.
        v->width = v->screenWidth = v->sourceWidth;
        v->height = v->screenHeight = v->sourceHeight;
        vcDisplayTransform transform;
        vcLayerOptions options;
        if (optionsIndex && GetStackTop(L) >= optionsIndex && GetValueType(L, optionsIndex) == VMT_TABLE) {
            if (vcErrorCode err = ParseDisplayOptions(L, optionsIndex, int32_t(v->width), int32_t(v->height),
                                                      int32_t(v->width), int32_t(v->height), 0, &transform, &options,
                                                      DISPOPT_DEFAULTS))
                return err;
        } else {
            InitDisplayOptions(&transform, &options, 0, 0, 0, 0);
        }
        SetVideoState(v, VIDEOSTATE_PLAYING);
        v->display = d;
        v->inLayer = 1;
        if (!layer) {
            // A new layer needs a picture before the player delivers one, so it starts as a black
            // bitmap of the source size. A start through an existing layer skips this.
            vcBitMap* black = AllocColorBitMap(int32_t(v->sourceWidth), int32_t(v->sourceHeight), 0, nullptr);
            if (black) RectFillBitMap(black, 0, 0, int32_t(v->sourceWidth), int32_t(v->sourceHeight), 0x000000);
            vcErrorCode err = black ? 0 : ERR_MEM;
            // By now v may be the private copy, so its id is read again instead of reusing the one
            // taken above.
            const vcObjectId shown = GetObjectHeaderId(v);
            if (!err)
                err = DisplayImageObject(L, {.objectType = OBJTYPE_VIDEO, .objectId = shown, .bitmap = black, .x = x,
                                             .y = y, .width = int32_t(v->sourceWidth),
                                             .height = int32_t(v->sourceHeight), .transform = &transform,
                                             .layerOptions = &options, .outLayer = &target,
                                             .flags = DISPLAYF_DEFERRED});
            if (err) {
                // A placeholder that cannot be had leaves the video stopped;
                // the display routine freed the one it got.
                if (!black) err = ERR_BITMAP;
                v->inLayer = 0;
                SetVideoState(v, VIDEOSTATE_STOPPED);
                v->display = nullptr;
                return err;
            }
        }
    } else {
        // A direct start is refused while a layer shows the video, as both would share one player.
        // A start that comes through the layer itself is let through.
        if (!layer && FindLayerUsingObject(OBJTYPE_VIDEO, id, nullptr, nullptr, nullptr)) return ERR_DBVIDEOLAYER;
        v->x = ResolveSpecialX(x, int32_t(v->width), 0, 0);
        v->y = ResolveSpecialY(y, int32_t(v->height), 0, 0);
        // This has to follow the resolving of x and y and precede AddVideoToScreen, which places
        // and sizes the entry from the screen fields.
        ComputeVideoScreenRect(d, v, 1, 1, 0);
        if (d->scaleWidth > 0 && d->scaleHeight > 0) v->smooth = d->smoothScale;
        if (ShowsAsScreenEntry())
            if (vcErrorCode err = AddVideoToScreen(d, v)) return err;
        // The state is set before the player starts. Set afterwards, it could overwrite an end
        // that the player thread had already recorded.
        SetVideoState(v, VIDEOSTATE_PLAYING);
        v->display = d;
        v->inLayer = 0;
    }
    if (vcErrorCode err = StartVideoPlayer(L, Handle(v), GetObjectHeaderId(v), d, v->screenX, v->screenY,
                                           v->screenWidth, v->screenHeight, v->volume, v->smooth, channel, target)) {
        // A failed start puts the record back to stopped, with no display and no screen entry, so
        // a later start is not refused on account of its state.
        if (v->screenEntry) TakeVideoOffScreen(v);
        v->inLayer = 0;
        SetVideoState(v, VIDEOSTATE_STOPPED);
        v->display = nullptr;
        return err;
    }
    return 0;
}

void StopVideosOnDisplay(vcState* L, vcDisplay* display) {
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v)) {
        // StopVideoObject leaves the record linked, so the walk can go on from v. Suspended videos
        // are stopped only when display is null; a call for one display passes over them.
        if (!display && v->state == VIDEOSTATE_SUSPENDED) StopVideoObject(L, v, 0, 1, nullptr);
        if (!IsVideoRunning(v->state)) continue;
        if (!display) StopVideoObject(L, v, 0, 1, nullptr);
        else if (v->display == display && !v->inLayer) StopVideoObject(L, v, 0, 0, nullptr);
    }
}

vcErrorCode DrawVideoFrame(vcState* L, vcObjectId id, int32_t x, int32_t y, int32_t position, int32_t insertPos,
                           int optionsIndex, uint32_t layerFlags) {
    if (vcErrorCode err = CheckVideoTarget()) return err;
    vcDisplay* d = nullptr;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    if (!d->layersOn) return ERR_NOLAYERS;
    vcVideo* v = nullptr;
    if (vcErrorCode err = FindVideoById(id, &v, 0)) return err;
    if (IsNativeVideo(v)) return ERR_VIDEOLAYERDRV;
    vcDisplayTransform transform;
    vcLayerOptions options;
    if (optionsIndex && GetStackTop(L) >= optionsIndex && GetValueType(L, optionsIndex) == VMT_TABLE) {
        const auto w = int32_t(v->sourceWidth), h = int32_t(v->sourceHeight);
        if (vcErrorCode err =
                ParseDisplayOptions(L, optionsIndex, w, h, w, h, 0, &transform, &options, DISPOPT_DEFAULTS))
            return err;
    } else {
        InitDisplayTransform(&transform);
        InitLayerOptions(&options);
    }
    // Only a positive position overrides the options; 0 or -1 keeps what the table or the defaults
    // gave.
    if (insertPos > 0) options.insertPos = insertPos;
    // Position 0 skips both checks, so the first picture can be asked of a video that cannot seek.
    // The cast makes a negative position very large: with a duration of 5000, -1 becomes
    // 4294967295 and gives ERR_SEEKRANGE.
    if (position != 0) {
        if (!v->seekable) return ERR_SEEKFORMAT;
        if (uint32_t(position) > v->duration - 1u) return ERR_SEEKRANGE;
    }
    if (PlayerState(v) == VIDEOSTATE_ENDED) StopVideoObject(L, v, !v->inLayer, 0, nullptr);
    vcVideo* copy = nullptr;
    if (RefuseRunningVideo(v) ||
        FindLayerUsingObject(OBJTYPE_VIDEO, GetObjectHeaderId(v), nullptr, nullptr, nullptr)) {
        // PrivateCopy reads its source through the same pointer that receives the result, so copy
        // first has to point at the original.
        copy = v;
        if (vcErrorCode err = PrivateCopy(L, &copy)) return err;
        v = copy;
    }
    // A copy that shows in no layer goes again at once.
    auto dropCopy = [&](vcErrorCode err) {
        // The copy is deferred, so it is deleted directly. When no copy was made, copy is null and
        // the script's own video stays.
        if (copy) DeleteVideoObject(L, GetObjectHeaderId(copy));
        return err;
    };
    const uint32_t* pixels = nullptr;
    uint32_t w = 0, h = 0, row = 0;
    if (vcErrorCode err = GrabVideoFrame(Handle(v), uint32_t(position), GRAB_BYTIME, 15, 1, &pixels, &w, &h, &row))
        return dropCopy(err);
    vcBitMap* bitmap = nullptr;
    if (vcErrorCode err = CreateBitMapsFromARGB(pixels, NOTRANSPARENCY, int32_t(w), int32_t(h), int32_t(row), 0, 0,
                                                nullptr, &bitmap, nullptr, nullptr))
        return dropCopy(err);
    // The layer shows the picture at the source size.
    v->width = v->screenWidth = v->sourceWidth;
    v->height = v->screenHeight = v->sourceHeight;
    const vcObjectId shown = GetObjectHeaderId(v);
    vcLayer* layer = nullptr;
    if (vcErrorCode err = DisplayImageObject(L, {.objectType = OBJTYPE_VIDEO, .objectId = shown, .bitmap = bitmap,
                                                 .x = x, .y = y, .width = int32_t(w), .height = int32_t(h),
                                                 .transform = &transform, .layerOptions = &options, .outLayer = &layer,
                                                 .flags = layerFlags | DISPLAYF_DEFERRED}))
        return dropCopy(err);
    // The layer shows a still picture: the video counts as stopped, yet inLayer marks it as
    // belonging to the layer engine.
    SetVideoState(v, VIDEOSTATE_STOPPED);
    v->inLayer = 1;
    // A seek or a start through the layer works on this layer.
    if (layer) SetVideoPlayerLayer(Handle(v), layer);
    return 0;
}
