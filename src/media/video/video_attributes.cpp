// GetAttribute's answers for video objects.
#include "core/streams/loader_lists.h"
#include "core/vm/api.h"
#include "display/graphics/attributes.h"
#include "display/graphics/object_attributes.h"
#include "media/video/video_list.h"
#include "media/video/video_lookup.h"
#include "media/video/video_player.h"

// Looks the video up first, so an unknown id returns an error before any attribute is examined.
// Otherwise one value goes on the stack, a string for ATTRFORMAT and ATTRLOADER and a number for
// the rest.
int GetVideoAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcVideo* v;
    if (vcErrorCode err = FindVideoById(id, &v, 0)) return err;
    auto* h = static_cast<vcVideoHandle*>(v->player);
    switch (attribute) {
    // The size as stored in the file; CmdSetVideoSize changes only the scaled size that
    // ATTRSCALEWIDTH and ATTRSCALEHEIGHT report. A 640x480 video scaled to 320x240 still answers
    // 640 and 480 here.
    case ATTRWIDTH: return PushAttributeNumber(L, v->sourceWidth);
    case ATTRHEIGHT: return PushAttributeNumber(L, v->sourceHeight);
    case ATTRNUMFRAMES: return PushAttributeNumber(L, GetVideoFrameCount(h, 0));
    case ATTRDURATION: return PushAttributeNumber(L, v->duration);
    case ATTRPOSITION: return PushAttributeNumber(L, GetVideoPosition(h));
    case ATTRFORMAT: PushString(L, GetVideoFormatName(h, 0)); return 1;
    case ATTRSCALEMODE: return PushAttributeNumber(L, v->smooth);
    case ATTRSCALEWIDTH: return PushAttributeNumber(L, v->width);
    case ATTRSCALEHEIGHT: return PushAttributeNumber(L, v->height);
    case ATTRCANSEEK: return PushAttributeNumber(L, v->seekable);
    case ATTRDRIVER: return PushAttributeNumber(L, v->kind == VIDEOKIND_NATIVE ? 0 : 1);
    // This and ATTRPAUSED test one state each, so a stopped video answers 0 to both.
    case ATTRPLAYING: return PushAttributeNumber(L, v->state == VIDEOSTATE_PLAYING ? 1 : 0);
    case ATTRPAUSED: return PushAttributeNumber(L, v->state == VIDEOSTATE_PAUSED ? 1 : 0);
    case ATTRLOADER: PushString(L, GetLoaderName(v->kind)); return 1;
    default: return ERR_UNKNOWNATTR;
    }
}
