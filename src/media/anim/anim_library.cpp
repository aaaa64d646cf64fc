/*
 * Publishes the anim commands and constants to the script runtime and registers the lists that
 * hold anims and open anim streams. Two static tables carry the data, and a single opening
 * function passes them on, first the commands, then the constants, then the two lists. An error
 * from the command table or from a list ends the opening at that point and is returned.
 */
#include "media/anim/anim_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "media/anim/anim_commands.h"
#include "media/anim/anim_list.h"
#include "media/anim/anim_stream.h"

namespace {

// One row per command, starting with the script name and the function that runs it, followed by
// texts on its arguments and results. The all-null row ends the table, so new commands go above
// it.
const vcCommandRow kAnimCommands[] = {
    {"PlayAnim", CmdPlayAnim, "id[, x = 0, y = 0][, speed or options[, times = 1]]", "async draw handle with the async option", "1176", "speed, times, async and the display options"},
    {"PlayAnimDisk", CmdPlayAnimDisk, "file[, x, y, -, speed, transparency = -1, times = 1]", "", "1045, 1356", nullptr},
    {"LoadAnim", CmdLoadAnim, "id, file[, transparent colour or options]", "automatic id when id is Nil", "1045, 1356", nullptr},
    {"LoadAnimFrame", CmdLoadAnimFrame, "brush id, frame, file[, transparent colour or options]", "automatic brush id when brush id is Nil", "1045, 1094, 1356", nullptr},
    {"IsAnim", CmdIsAnim, "file[, options]", "1 or 0", "", "loader, adapter"},
    {"CreateAnim", CmdCreateAnim, "id, brush, width, height, frames, frames per row[, x = 0, y = 0]", "automatic id when id is Nil", "1174", nullptr},
    {"CopyAnim", CmdCopyAnim, "source id, destination id", "automatic id when destination is Nil", "1055, 1176", nullptr},
    {"GetAnimFrame", CmdGetAnimFrame, "brush id, frame, anim", "automatic brush id when brush id is Nil", "1094, 1176", nullptr},
    {"DisplayAnimFrame", CmdDisplayAnimFrame, "id, x, y, frame[, options]", "", "1094, 1176", "display options"},
    {"ModifyAnimFrames", CmdModifyAnimFrames, "id, count[, position = 0]", "", "1176, 1340", nullptr},
    {"SelectAnim", CmdSelectAnim, "id, frame[, mode = 0[, combo = 0]]", "", "1094, 1176", nullptr},
    {"ScaleAnim", CmdScaleAnim, "id, width, height[, smooth = 0]", "", "1176", nullptr},
    {"SetAnimFrameDelay", CmdSetAnimFrameDelay, "id, frame, delay in ms", "", "1055, 1094, 1176", nullptr},
    {"FreeAnim", CmdFreeAnim, "id", "", "1176", nullptr},
    {"BeginAnimStream", CmdBeginAnimStream, "id, file, width, height[, format = 0[, options]]", "automatic id when id is Nil", "1052", nullptr},
    {"WriteAnimFrame", CmdWriteAnimFrame, "stream, brush[, options]", "", "1174, 1341", nullptr},
    {"FinishAnimStream", CmdFinishAnimStream, "stream", "", "1341", nullptr},
    {"SaveAnim", CmdSaveAnim, "id, file[, format = 0[, options]]", "", "1052, 1176", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The format entries take their values from the ANMFMT constants, so scripts and the stream code
// agree on them. The null name marks the end.
const vcConstantEntry kAnimConstants[] = {
    {"DEINTERLACE_DEFAULT", nullptr, 0},
    {"DEINTERLACE_DOUBLE", nullptr, 1},
    {"ANMFMT_GIF", nullptr, ANMFMT_GIF},
    {"ANMFMT_MJPEG", nullptr, ANMFMT_MJPEG},
    {nullptr, nullptr, 0},
};

}  // namespace

vcErrorCode OpenAnimLibrary(vcState* L) {
    if (vcErrorCode err = OpenCommandTable(L, "anim", kAnimCommands)) return err;
    RegisterConstants(L, kAnimConstants, 0);
    // The test tells the registry which records the script has already freed but layers still
    // hold, so that it can tell them from live anims.
    if (vcErrorCode err = RegisterObjectList(&GetAnimState()->animList, [](const vcObjectHeader* h) {
            return static_cast<const vcAnim*>(h)->deferredFree != 0;
        }))
        return err;
    // Streams are registered without such a test, and the result of this last step is the result
    // of the whole opening.
    return RegisterObjectList(&GetAnimStreamState()->streamList);
}
