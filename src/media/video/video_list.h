// The video library's program-wide list of video objects (type VIDEO),
// with the fields the display code reads: where a video shows on which
// display and whether it plays. Changed only under videoListLock; the
// main thread reads it without the lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/host/mutex.h"
#include "core/runtime/object_registry.h"

struct vcBitMap;
struct vcDisplay;
struct vcScreenEntry;
struct vcState;


// Video states.
enum : uint32_t {
    VIDEOSTATE_STOPPED = 0,
    VIDEOSTATE_PLAYING = 1,
    VIDEOSTATE_PAUSED = 2,
    VIDEOSTATE_SUSPENDED = 3,  // its display is hidden
    VIDEOSTATE_ENDED = 4,      // played to its end, not stopped yet
};

struct vcVideo : vcObjectHeader {
    void* player;
    vcBitMap* screenPicture;
    int32_t x, y;              // as the script gave them
    int32_t screenX, screenY;  // on the display, after display scaling
    uint32_t sourceWidth, sourceHeight;
    uint32_t width, height;
    uint32_t screenWidth, screenHeight;
    uint32_t smooth;
    uint32_t duration;  // milliseconds
    // VIDEOSTATE_*: changed only through the functions below, under
    // videoListLock (the refresh thread ends a video); read anywhere.
    std::atomic<uint32_t> state;
    uint32_t savedState;
    vcDisplay* display;  // the display it plays on; null when stopped
    uint32_t volume;
    uint32_t seekable;
    uint32_t inLayer;    // drawn by the layer engine
    uint32_t deferredDelete;  // closed while a layer shows it, or a layer's private copy
    uint32_t lockWord;        // nonzero refuses changes
    char fileName[1024];
    char adapterName[256];
    intptr_t kind;  // the player's kind word
    vcScreenEntry* screenEntry;
    int32_t scaledX, scaledY, scaledWidth, scaledHeight;  // logical rectangle times the display's scale
};

struct vcVideoListState {
    vcObjectList videoList;
    vcMutex* videoListLock = nullptr;
    char loaders[256] = "";  // ForceVideoDriver's loader list; empty: the default
};
vcVideoListState* GetVideoListState();

inline vcVideo* FirstVideo() { return static_cast<vcVideo*>(GetVideoListState()->videoList.head); }
inline vcVideo* NextVideo(const vcVideo* video) { return static_cast<vcVideo*>(video->next); }

// The video whose player handle this is, or null. Any thread (the walk holds
// videoListLock when the library made it).
vcVideo* FindVideoByPlayer(const void* handle);
// The video takes the state; the state it had. Main thread.
uint32_t SetVideoState(vcVideo* video, uint32_t state);
// The video goes from state `from` to `to`; false, nothing changed, when
// it is in another (it ended meanwhile). Main thread.
bool ChangeVideoState(vcVideo* video, uint32_t from, uint32_t to);
// The video whose player this is takes the state. Main thread.
void SetVideoStateByPlayer(const void* handle, uint32_t state);
// A player thread's end: the video whose player this is goes from playing
// to ended. The thread never waits for the list lock. 0 to try again on
// its next round: another thread holds the lock, or the video is paused or
// its display hidden (it ends once it plays again); else 1, after `ended`
// ran under the lock (when given): a close, which changes the video's id
// or frees it under that lock and then drops its queued events, never
// misses an event posted there.
int TryEndVideoByPlayer(const void* handle, void (*ended)(void* data) = nullptr, void* data = nullptr);

// Stops the videos that play on the display and not in a layer, keeping
// their layers; null: every running video, clearing its layer. No refresh.
void StopVideosOnDisplay(vcState* L, vcDisplay* display);
