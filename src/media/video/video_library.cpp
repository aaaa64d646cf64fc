/*
 * Connects the video commands to the script runtime. Opening makes the list lock, then registers
 * the command table, then the object list, and the first step that fails ends the sequence with
 * its error. The lock and the list live in the shared state that GetVideoListState returns, which
 * the command handlers and the player threads use as well.
 */
#include "media/video/video_library.h"

#include "core/runtime/libraries.h"
#include "media/video/video_commands.h"
#include "media/video/video_list.h"

namespace {

// A row pairs a script name with its handler, followed by descriptive text; the last column names
// the options of a command, or is nullptr. The row of null pointers closes the table, so new
// commands go above it.
const vcCommandRow kVideoCommands[] = {
    {"OpenVideo", CmdOpenVideo, "id, file[, options]", "automatic id when id is Nil", "1045, 1450", "loader, adapter"},
    {"CloseVideo", CmdCloseVideo, "id", "", "1449", nullptr},
    {"PlayVideo", CmdPlayVideo, "id[, x = 0, y = 0][, options]", "", "1449", "uselayer, channel"},
    {"StopVideo", CmdStopVideo, "id", "", "1449", nullptr},
    {"PauseVideo", CmdPauseVideo, "id", "", "1449", nullptr},
    {"ResumeVideo", CmdResumeVideo, "id", "", "1449", nullptr},
    {"SeekVideo", CmdSeekVideo, "id, position in ms (integer)", "", "1449", nullptr},
    {"IsVideo", CmdIsVideo, "file[, options]", "1 or 0", "", "loader, adapter"},
    {"SetVideoSize", CmdSetVideoSize, "id, width, height[, smooth = 0]", "", "1449", nullptr},
    {"SetVideoPosition", CmdSetVideoPosition, "id, x, y", "", "1449", nullptr},
    {"SetVideoVolume", CmdSetVideoVolume, "id, volume (0..64 or \"N%\" of 64)", "", "1449", nullptr},
    {"GetVideoFrame", CmdGetVideoFrame, "brush id, position, video id[, mode = 0[, count = 15]]", "automatic brush id when brush id is Nil", "1449", nullptr},
    {"IsVideoPlaying", CmdIsVideoPlaying, "id", "1 while it plays, else 0", "1449", nullptr},
    {"ForceVideoMode", CmdForceVideoMode, "", "", "1288", nullptr},
    {"ForceVideoDriver", CmdForceVideoDriver, "driver number", "", "", nullptr},
    {"DumpVideo", CmdDumpVideo, "id[, x = 0, y = 0], name[, format = 0]", "", "1449", nullptr},
    {"DisplayVideoFrame", CmdDisplayVideoFrame, "id, x, y, position in ms[, options]", "", "1078, 1449", "display options"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenVideoLibrary(vcState* L) {
    vcVideoListState* s = GetVideoListState();
    // An existing lock is kept, so a repeated open does not replace one that is in use.
    // FreeAllVideos sets it to null, after which the next open makes a new one.
    if (!s->videoListLock) {
        s->videoListLock = CreateMutex();
        if (!s->videoListLock) return ERR_SEMAPHORE;
    }
    if (vcErrorCode err = OpenCommandTable(L, "video", kVideoCommands)) return err;
    // Videos closed while layers play them stay only for those layers.
    return RegisterObjectList(&s->videoList,
                              [](const vcObjectHeader* h) { return static_cast<const vcVideo*>(h)->deferredDelete != 0; });
}
