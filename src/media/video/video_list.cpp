#include "media/video/video_list.h"

vcVideoListState* GetVideoListState() {
    static vcVideoListState state;
    return &state;
}

vcVideo* FindVideoByPlayer(const void* handle) {
    vcVideoListState* s = GetVideoListState();
    if (s->videoListLock) LockMutex(s->videoListLock);
    vcVideo* found = nullptr;
    for (vcVideo* v = FirstVideo(); v && !found; v = NextVideo(v))
        if (v->player == handle) found = v;
    if (s->videoListLock) UnlockMutex(s->videoListLock);
    return found;
}

namespace {

void SetStates(const void* handle, uint32_t state) {
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v))
        if (v->player == handle) v->state = state;
}

}  // namespace

void SetVideoStateByPlayer(const void* handle, uint32_t state) {
    vcVideoListState* s = GetVideoListState();
    if (s->videoListLock) LockMutex(s->videoListLock);
    SetStates(handle, state);
    if (s->videoListLock) UnlockMutex(s->videoListLock);
}

int TrySetVideoStateByPlayer(const void* handle, uint32_t state) {
    vcVideoListState* s = GetVideoListState();
    if (s->videoListLock && !TryLockMutex(s->videoListLock)) return 0;
    SetStates(handle, state);
    if (s->videoListLock) UnlockMutex(s->videoListLock);
    return 1;
}
