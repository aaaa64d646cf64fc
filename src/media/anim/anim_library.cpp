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
    if (vcErrorCode err = AddLibraryEntry(kAnimCommands, "anim")) return err;
    RegisterConstants(L, kAnimConstants, 0);
    if (vcErrorCode err = RegisterObjectList(&GetAnimState()->animList)) return err;
    return RegisterObjectList(&GetAnimStreamState()->streamList);
}
