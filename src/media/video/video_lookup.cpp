/*
 * Finds a video by its id in the shared list or reports it missing.
 */
#include "media/video/video_lookup.h"

#include "media/video/video_list.h"

vcErrorCode FindVideoById(vcObjectId id, vcVideo** out, uint32_t) {
    *out = static_cast<vcVideo*>(FindObjectInList(GetVideoListState()->videoList, id));
    return *out ? 0 : ObjectNotFound(id, ERR_FINDVIDEO);
}
