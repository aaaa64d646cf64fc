/*
 * Holds the program's single video list state and settles who may change a video's state when a
 * main-thread command and a player thread's end meet. State changes happen under the list lock,
 * and a player is matched to its record by comparing handles along the list. Main-thread calls
 * wait for the lock, while the end of a video is only tried and reported back as done or not.
 */
#include "media/video/video_list.h"

#include "core/host/mutex_hold.h"

namespace {

vcMutex* ListLock() { return GetVideoListState()->videoListLock; }

}  // namespace

vcVideoListState* GetVideoListState() {
    static vcVideoListState state;
    return &state;
}

vcVideo* FindVideoByPlayer(const void* handle) {
    vcMutexHold hold(ListLock());
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v))
        if (v->player == handle) return v;
    return nullptr;
}

uint32_t SetVideoState(vcVideo* video, uint32_t state) {
    vcMutexHold hold(ListLock());
    return video->state.exchange(state);
}

bool ChangeVideoState(vcVideo* video, uint32_t from, uint32_t to) {
    vcMutexHold hold(ListLock());
    if (video->state.load() != from) return false;
    video->state.store(to);
    return true;
}

void SetVideoStateByPlayer(const void* handle, uint32_t state) {
    vcMutexHold hold(ListLock());
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v))
        if (v->player == handle) v->state.store(state);
}

int TryEndVideoByPlayer(const void* handle, void (*ended)(void* data), void* data) {
    vcMutex* lock = ListLock();
    if (lock && !TryLockMutex(lock)) return 0;
    // A video already stopped or ended, or no match at all, counts as done too, so the callback
    // still runs.
    int done = 1;
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v)) {
        if (v->player != handle) continue;
        const uint32_t state = v->state.load();
        if (state == VIDEOSTATE_PLAYING) v->state.store(VIDEOSTATE_ENDED);
        else if (state == VIDEOSTATE_PAUSED || state == VIDEOSTATE_SUSPENDED) done = 0;
    }
    if (done && ended) ended(data);
    if (lock) UnlockMutex(lock);
    return done;
}
