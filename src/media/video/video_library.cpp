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

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kVideoCommandDocs[] = {
    {"OpenVideo", "id, file[, options]", "automatic id when id is Nil", "1045, 1450", "loader, adapter"},
    {"CloseVideo", "id", "", "1449", nullptr},
    {"PlayVideo", "id[, x = 0, y = 0][, options]", "", "1449", "uselayer, channel"},
    {"StopVideo", "id", "", "1449", nullptr},
    {"PauseVideo", "id", "", "1449", nullptr},
    {"ResumeVideo", "id", "", "1449", nullptr},
    {"SeekVideo", "id, position in ms (integer)", "", "1449", nullptr},
    {"IsVideo", "file[, options]", "1 or 0", "", "loader, adapter"},
    {"SetVideoSize", "id, width, height[, smooth = 0]", "", "1449", nullptr},
    {"SetVideoPosition", "id, x, y", "", "1449", nullptr},
    {"SetVideoVolume", "id, volume (0..64 or \"N%\" of 64)", "", "1449", nullptr},
    {"GetVideoFrame", "brush id, position, video id[, mode = 0[, count = 15]]", "automatic brush id when brush id is Nil", "1449", nullptr},
    {"IsVideoPlaying", "id", "1 while it plays, else 0", "1449", nullptr},
    {"ForceVideoMode", "", "", "1288", nullptr},
    {"ForceVideoDriver", "driver number", "", "", nullptr},
    {"DumpVideo", "id[, x = 0, y = 0], name[, format = 0]", "", "1449", nullptr},
    {"DisplayVideoFrame", "id, x, y, position in ms[, options]", "", "1078, 1449", "display options"},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenVideoLibrary(vcState* L) {
    vcVideoListState* s = GetVideoListState();
    if (!s->videoListLock) {
        s->videoListLock = CreateMutex();
        if (!s->videoListLock) return ERR_SEMAPHORE;
    }
    RegisterLibrary(L, "video", kVideoCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kVideoCommands, "video", kVideoCommandDocs)) return err;
    return RegisterObjectList(&s->videoList);
}
