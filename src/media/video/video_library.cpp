#include "media/video/video_library.h"

#include "core/runtime/libraries.h"
#include "media/video/video_commands.h"
#include "media/video/video_list.h"

namespace {

const vcCommandEntry kVideoCommands[] = {
    {"OpenVideo", CmdOpenVideo},
    {"CloseVideo", CmdCloseVideo},
    {"PlayVideo", CmdPlayVideo},
    {"StopVideo", CmdStopVideo},
    {"PauseVideo", CmdPauseVideo},
    {"ResumeVideo", CmdResumeVideo},
    {"SeekVideo", CmdSeekVideo},
    {"IsVideo", CmdIsVideo},
    {"SetVideoSize", CmdSetVideoSize},
    {"SetVideoPosition", CmdSetVideoPosition},
    {"SetVideoVolume", CmdSetVideoVolume},
    {"GetVideoFrame", CmdGetVideoFrame},
    {"IsVideoPlaying", CmdIsVideoPlaying},
    {"ForceVideoMode", CmdForceVideoMode},
    {"ForceVideoDriver", CmdForceVideoDriver},
    {"DumpVideo", CmdDumpVideo},
    {"DisplayVideoFrame", CmdDisplayVideoFrame},
    {nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenVideoLibrary(vcState* L) {
    vcVideoListState* s = GetVideoListState();
    if (!s->videoListLock) {
        s->videoListLock = CreateMutex();
        if (!s->videoListLock) return ERR_SEMAPHORE;
    }
    RegisterLibrary(L, "video", kVideoCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kVideoCommands, "video")) return err;
    return RegisterObjectList(&s->videoList);
}
