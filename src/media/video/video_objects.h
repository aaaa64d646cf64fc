// Video objects: opening, closing, and the operations the commands, the
// display and the layers share. Every function runs on the main thread;
// the list itself changes only under videoListLock.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcDisplay;
struct vcLayer;
struct vcState;
struct vcVideo;

// Find flags of FindVideoById: FIND_MODIFY (1) refuses a locked video and,
// without FIND_NODETACH (4), gives the layers that show it a private copy;
// FIND_DEFERRED (2) also finds videos waiting for deferred deletion.

// Opens the file into a new video at the list's tail. A numeric id first
// closes the video that has it. *id becomes the record for an automatic id.
vcErrorCode OpenVideoObject(vcState* L, vcObjectId* id, const char* file, const char* loaders,
                            const char* adapters, uint32_t deferred, vcVideo** out);
// Deletes the video, or, while layers show it, hands it over to them.
vcErrorCode CloseVideoObject(vcState* L, vcObjectId id);
vcErrorCode DeleteVideoObject(vcState* L, vcObjectId id);
// Frees every video with the deferred flag that no layer shows.
void PurgeDeferredVideos(vcState* L);
// Shutdown: every player closed and record freed (audio shut them down).
void FreeAllVideos(vcState* L);

// The video itself, or the one a layer shows (found with FIND_DEFERRED).
// ERR_WRONGUSAGE with neither.
vcErrorCode ResolveVideoTarget(vcVideo** video, vcLayer* layer);
// ERR_VIDSTOPPED unless the video is playing, paused or ended.
vcErrorCode StopVideoObject(vcState* L, vcVideo* video, int refresh, int clearLayer, vcLayer* layer);
vcErrorCode PauseVideoObject(vcVideo* video, vcLayer* layer);
vcErrorCode ResumeVideoObject(vcVideo* video, vcLayer* layer);
vcErrorCode SeekVideoObject(vcVideo* video, uint32_t position, vcLayer* layer);
vcErrorCode ApplyVideoVolume(vcVideo* video, int32_t volume, vcLayer* layer);
// Starts playback on the current display (see the library's notes on
// uselayer). channel: the 0-based sound channel, -1 any.
vcErrorCode StartVideoPlayback(vcState* L, vcVideo* video, int optionsIndex, int32_t x, int32_t y,
                               int32_t useLayer, int32_t channel, vcLayer* layer);
// One picture of the stopped video (position in ms) as a new layer at the
// insert position (-1 the end), options from the table at optionsIndex (0
// none). A playing or shown video gives the layer a private copy.
vcErrorCode DrawVideoFrame(vcState* L, vcObjectId id, int32_t x, int32_t y, int32_t position, int32_t insertPos,
                           int optionsIndex, uint32_t layerFlags);
// Screen position (position) and size (size) from the logical ones and the
// display's scaling; scaledOnly recomputes the scaled rectangle alone.
void ComputeVideoScreenRect(const vcDisplay* display, vcVideo* video, int size, int position, int scaledOnly);

// 1 when the video is playing, paused or ended: on its display.
inline bool IsVideoRunning(uint32_t state) { return state == 1 || state == 2 || state == 4; }
