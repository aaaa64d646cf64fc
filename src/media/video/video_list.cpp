#include "media/video/video_list.h"

vcVideoListState* GetVideoListState() {
    static vcVideoListState state;
    return &state;
}

void StopVideosOnDisplay(vcState*, vcDisplay*) {}
