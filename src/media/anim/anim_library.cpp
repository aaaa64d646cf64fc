#include "media/anim/anim_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "media/anim/anim_commands.h"
#include "media/anim/anim_list.h"
#include "media/anim/anim_stream.h"

namespace {

const vcCommandEntry kAnimCommands[] = {
    {"PlayAnim", CmdPlayAnim},
    {"PlayAnimDisk", CmdPlayAnimDisk},
    {"LoadAnim", CmdLoadAnim},
    {"LoadAnimFrame", CmdLoadAnimFrame},
    {"IsAnim", CmdIsAnim},
    {"CreateAnim", CmdCreateAnim},
    {"CopyAnim", CmdCopyAnim},
    {"GetAnimFrame", CmdGetAnimFrame},
    {"DisplayAnimFrame", CmdDisplayAnimFrame},
    {"ModifyAnimFrames", CmdModifyAnimFrames},
    {"SelectAnim", CmdSelectAnim},
    {"ScaleAnim", CmdScaleAnim},
    {"SetAnimFrameDelay", CmdSetAnimFrameDelay},
    {"FreeAnim", CmdFreeAnim},
    {"BeginAnimStream", CmdBeginAnimStream},
    {"WriteAnimFrame", CmdWriteAnimFrame},
    {"FinishAnimStream", CmdFinishAnimStream},
    {"SaveAnim", CmdSaveAnim},
    {nullptr, nullptr},
};

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kAnimCommandDocs[] = {
    {"PlayAnim", "id[, x = 0, y = 0][, speed or options[, times = 1]]", "async draw handle with the async option", "1176", "speed, times, async and the display options"},
    {"PlayAnimDisk", "file[, x, y, -, speed, transparency = -1, times = 1]", "", "1045, 1356", nullptr},
    {"LoadAnim", "id, file[, transparent colour or options]", "automatic id when id is Nil", "1045, 1356", nullptr},
    {"LoadAnimFrame", "brush id, frame, file[, transparent colour or options]", "automatic brush id when brush id is Nil", "1045, 1094, 1356", nullptr},
    {"IsAnim", "file[, options]", "1 or 0", "", "loader, adapter"},
    {"CreateAnim", "id, brush, width, height, frames, frames per row[, x = 0, y = 0]", "automatic id when id is Nil", "1174", nullptr},
    {"CopyAnim", "source id, destination id", "automatic id when destination is Nil", "1055, 1176", nullptr},
    {"GetAnimFrame", "brush id, frame, anim", "automatic brush id when brush id is Nil", "1094, 1176", nullptr},
    {"DisplayAnimFrame", "id, x, y, frame[, options]", "", "1094, 1176", "display options"},
    {"ModifyAnimFrames", "id, count[, position = 0]", "", "1176, 1340", nullptr},
    {"SelectAnim", "id, frame[, mode = 0[, combo = 0]]", "", "1094, 1176", nullptr},
    {"ScaleAnim", "id, width, height[, smooth = 0]", "", "1176", nullptr},
    {"SetAnimFrameDelay", "id, frame, delay in ms", "", "1055, 1094, 1176", nullptr},
    {"FreeAnim", "id", "", "1176", nullptr},
    {"BeginAnimStream", "id, file, width, height[, format = 0[, options]]", "automatic id when id is Nil", "1052", nullptr},
    {"WriteAnimFrame", "stream, brush[, options]", "", "1174, 1341", nullptr},
    {"FinishAnimStream", "stream", "", "1341", nullptr},
    {"SaveAnim", "id, file[, format = 0[, options]]", "", "1052, 1176", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const vcConstantEntry kAnimConstants[] = {
    {"DEINTERLACE_DEFAULT", nullptr, 0},
    {"DEINTERLACE_DOUBLE", nullptr, 1},
    {"ANMFMT_GIF", nullptr, ANMFMT_GIF},
    {"ANMFMT_MJPEG", nullptr, ANMFMT_MJPEG},
    {nullptr, nullptr, 0},
};

}  // namespace

vcErrorCode OpenAnimLibrary(vcState* L) {
    RegisterLibrary(L, "anim", kAnimCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kAnimCommands, "anim", kAnimCommandDocs)) return err;
    RegisterConstants(L, kAnimConstants, 0);
    if (vcErrorCode err = RegisterObjectList(&GetAnimState()->animList)) return err;
    return RegisterObjectList(&GetAnimStreamState()->streamList);
}
