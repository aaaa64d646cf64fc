// Rows of the objects that are not displays: background pictures, sound
// objects, the graphics library's own objects, timers, memory blocks,
// files, directories and network clients.
#include "display/graphics/object_attributes.h"

#include "brush/sprite/screen_sprites.h"
#include "core/errors/error_state.h"
#include "core/streams/loader_lists.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "display/events/intervals.h"
#include "display/graphics/attributes.h"
#include "display/graphics/clip_regions.h"
#include "display/graphics/pointers.h"
#include "media/anim/anim_list.h"
#include "media/audio/music.h"
#include "media/audio/sound_library.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "surface/clip_region.h"

namespace {

using vcSoundQueryFn = int (*)(uint32_t tag, vcSoundAttrQuery* query);

// Asks the sound library; notFound when it has no such object.
int SoundQuery(vcState* L, vcObjectId id, vcSoundQueryFn ask, uint32_t tag, vcErrorCode notFound) {
    // Zeroed first, so a handler that fills in only text or only values leaves the other empty.
    vcSoundAttrQuery query{};
    query.id = id;
    if (!ask(tag, &query)) {
        // Stores the object number with the error, so the message can name the object that was not
        // found.
        SetErrorArgIndex(id.number);
        return notFound;
    }
    // Text wins over numbers and counts as one value. Otherwise all count numbers are pushed in
    // order, so one attribute may return several results, and a count of 0 returns none.
    if (query.text) {
        PushString(L, query.text);
        return 1;
    }
    for (int i = 0; i < query.count; ++i) PushNumber(L, query.values[i]);
    return query.count;
}

// Pushes the stored function or user value of a timer, 0 when none.
int PushTimerRef(vcState* L, int32_t ref) {
    // Registry references in use are positive; zero or less means nothing was stored, and the
    // script gets the number 0 in place of a function or value.
    if (ref <= 0) return PushAttributeNumber(L, 0);
    GetTableIndexRaw(L, VM_REGISTRYINDEX, ref);
    return 1;
}

// Shared by intervals and timeouts, which use the same vcTimer record. The period is pushed as
// stored, while handler and userData are registry references that have to be looked up.
int TimerAttribute(vcState* L, const vcTimer* t, int32_t attribute) {
    switch (attribute) {
    case ATTRDURATION: return PushAttributeNumber(L, t->period);
    case ATTRFUNCTION: return PushTimerRef(L, t->handler);
    case ATTRUSERDATA: return PushTimerRef(L, t->userData);
    default: return ERR_UNKNOWNATTR;
    }
}

}  // namespace

// The lookup runs before the attribute is examined, so a missing picture is reported as missing
// even when the attribute is unknown too. Every case reads from the picture found except the clip
// region, which comes from the current render target.
int GetBGPicAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcBGPic* b;
    if (vcErrorCode err = FindBGPicById(L, id, &b, 0)) return err;
    switch (attribute) {
    case ATTRWIDTH: return PushAttributeNumber(L, PictureWidthOf(b));
    case ATTRHEIGHT: return PushAttributeNumber(L, PictureHeightOf(b));
    case ATTRTRANSPARENTCOLOR: return PushAttributeNumber(L, b->keyColor);
    case ATTRLAYERS: return PushAttributeNumber(L, CountLayers(b));
    case ATTRTYPE: return PushAttributeNumber(L, b->kind);
    case ATTRHASMASK: return PushAttributeNumber(L, b->mask ? 1 : 0);
    case ATTRHASALPHA: return PushAttributeNumber(L, b->alpha ? 1 : 0);
    case ATTRCLIPREGION: {
        // The render target's region, whichever picture was named.
        vcBGPic* target = GetBGPicState()->currentTarget;
        // Without a render target a null id is pushed, so the script still gets one result.
        return PushAttributeId(L, target ? target->clipRegion : nullptr);
    }
    // The loader field holds a pointer-sized value that GetLoaderName takes as an integer, hence
    // the cast.
    case ATTRLOADER: PushString(L, GetLoaderName(reinterpret_cast<intptr_t>(b->loader))); return 1;
    case ATTRSPRITES: return PushAttributeNumber(L, CountScreenSprites(b));
    default: return ERR_UNKNOWNATTR;
    }
}

// Answers for the animation as a whole, apart from the frame delay, which also needs a frame
// number from the script.
int GetAnimAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcAnim* a;
    if (vcErrorCode err = FindAnimById(L, id, &a, 0)) return err;
    switch (attribute) {
    case ATTRWIDTH: return PushAttributeNumber(L, a->width);
    case ATTRHEIGHT: return PushAttributeNumber(L, a->height);
    case ATTRTRANSPARENTCOLOR: return PushAttributeNumber(L, a->transparentColour);
    case ATTRNUMFRAMES: return PushAttributeNumber(L, a->frameCount);
    // Only the first frame is consulted, and it stands for the whole animation. The count and the
    // array are tested before element 0 is read, so an animation without frames or without a mask
    // array answers 0.
    case ATTRHASMASK: return PushAttributeNumber(L, a->frameCount > 0 && a->masks && a->masks[0] ? 1 : 0);
    case ATTRHASALPHA: return PushAttributeNumber(L, a->frameCount > 0 && a->alphas && a->alphas[0] ? 1 : 0);
    case ATTRFRAMEDELAY: {
        // The frame number is the fourth script argument and counts from 1, while
        // GetAnimFrameDelay counts from 0. With 5 frames, 1 to 5 are accepted and passed on as 0
        // to 4; 0 and 6 give ERR_ANIMFRAME. Huge numbers saturate in the conversion and fail the
        // same test.
        int32_t frame = ToInt32Saturated(CheckNumber(L, 4));
        if (frame < 1 || frame > a->frameCount) return ERR_ANIMFRAME;
        return PushAttributeNumber(L, GetAnimFrameDelay(a, frame - 1));
    }
    case ATTRLOADER: PushString(L, GetLoaderName(intptr_t(a->loaderKind))); return 1;
    default: return ERR_UNKNOWNATTR;
    }
}

int GetSampleAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    // Translates the attribute into the sound library's own query tag; 0 means that samples have
    // no such attribute.
    uint32_t tag = SampleQueryTag(attribute);
    if (!tag) {
        // The object comes first: a missing sample is reported as such.
        vcSample* sample;
        if (vcErrorCode err = FindSampleById(id, &sample)) return err;
        return ERR_UNKNOWNATTR;
    }
    // No separate lookup is needed on this path, since a refused query is already reported as
    // ERR_FINDSAMPLE.
    return SoundQuery(L, id, GetSoundObjectAttr, tag, ERR_FINDSAMPLE);
}

int GetMusicAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    // A nonzero tag is settled by the sound library. Tag 0 falls through to a plain lookup, so a
    // missing music object gives the lookup's error and an existing one gives ERR_UNKNOWNATTR, as
    // with samples.
    if (uint32_t tag = MusicQueryTag(attribute)) return SoundQuery(L, id, GetMusicObjectAttr, tag, ERR_FINDMUSIC);
    vcMusic* music;
    if (vcErrorCode err = FindMusicById(id, &music)) return err;
    return ERR_UNKNOWNATTR;
}

// Position and size come straight from the region's stored fields; nothing is converted or clipped
// to a display.
int GetClipRegionAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcClipRegion* r;
    if (vcErrorCode err = FindClipRegion(id, &r, 0)) return err;
    switch (attribute) {
    case ATTRXPOS: return PushAttributeNumber(L, r->x);
    case ATTRYPOS: return PushAttributeNumber(L, r->y);
    case ATTRWIDTH: return PushAttributeNumber(L, r->width);
    case ATTRHEIGHT: return PushAttributeNumber(L, r->height);
    default: return ERR_UNKNOWNATTR;
    }
}

int GetPointerAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcPointer* p;
    if (vcErrorCode err = FindPointer(id, &p, 0)) return err;
    switch (attribute) {
    case ATTRWIDTH: return PushAttributeNumber(L, p->width);
    case ATTRHEIGHT: return PushAttributeNumber(L, p->height);
    case ATTRTYPE: return PushAttributeNumber(L, p->kind);
    default: return ERR_UNKNOWNATTR;
    }
}

// The type is known from the record itself; frame count and current frame are known only to the
// producer of the draw and are asked for through its callback.
int GetAsyncDrawAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcAsyncDraw* a;
    if (vcErrorCode err = FindAsyncDraw(id, &a)) return err;
    // The producers answer query 2 with the frame count, 3 with the
    // current frame.
    int32_t query = attribute == ATTRNUMFRAMES ? 2 : attribute == ATTRCURFRAME ? 3 : 0;
    // Must come before the test of query, which is 0 for the type as well and would turn it into
    // ERR_UNKNOWNATTR.
    if (attribute == ATTRTYPE) return PushAttributeNumber(L, a->kind);
    if (!query) return ERR_UNKNOWNATTR;
    // A draw without a query callback answers -1, so scripts can tell an unavailable count from a
    // real 0.
    return PushAttributeNumber(L, a->query ? double(a->query(query, nullptr, a->user)) : -1.0);
}

// Intervals and timeouts differ here only in the lookup, so the id of one kind is not searched for
// among the other.
int GetIntervalAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcTimer* t;
    if (vcErrorCode err = FindInterval(id, &t)) return err;
    return TimerAttribute(L, t, attribute);
}

int GetTimeoutAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcTimer* t;
    if (vcErrorCode err = FindTimeout(id, &t)) return err;
    return TimerAttribute(L, t, attribute);
}

