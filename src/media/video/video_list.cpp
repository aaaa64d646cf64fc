#include "media/video/video_list.h"

namespace {

struct vcListLock {
    vcMutex* mutex = GetVideoListState()->videoListLock;
    vcListLock() {
        if (mutex) LockMutex(mutex);
    }
    ~vcListLock() {
        if (mutex) UnlockMutex(mutex);
    }
    vcListLock(const vcListLock&) = delete;
    vcListLock& operator=(const vcListLock&) = delete;
};

}  // namespace

vcVideoListState* GetVideoListState() {
    static vcVideoListState state;
    return &state;
}

vcVideo* FindVideoByPlayer(const void* handle) {
    vcListLock lock;
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v))
        if (v->player == handle) return v;
    return nullptr;
}

uint32_t SetVideoState(vcVideo* video, uint32_t state) {
    vcListLock lock;
    return video->state.exchange(state);
}

bool ChangeVideoState(vcVideo* video, uint32_t from, uint32_t to) {
    vcListLock lock;
    if (video->state.load() != from) return false;
    video->state.store(to);
    return true;
}

void SetVideoStateByPlayer(const void* handle, uint32_t state) {
    vcListLock lock;
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v))
        if (v->player == handle) v->state.store(state);
}

int TryEndVideoByPlayer(const void* handle) {
    vcVideoListState* s = GetVideoListState();
    if (s->videoListLock && !TryLockMutex(s->videoListLock)) return 0;
    int done = 1;
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v)) {
        if (v->player != handle) continue;
        const uint32_t state = v->state.load();
        if (state == VIDEOSTATE_PLAYING) v->state.store(VIDEOSTATE_ENDED);
        else if (state == VIDEOSTATE_PAUSED || state == VIDEOSTATE_SUSPENDED) done = 0;
    }
    if (s->videoListLock) UnlockMutex(s->videoListLock);
    return done;
}
