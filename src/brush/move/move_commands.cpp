// The moveobject library's commands: the arguments of a move (an options
// table or the older positional forms) made into a job for the mover.
#include "brush/move/move_commands.h"

#include "brush/move/move_job.h"
#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "scene/bgpic.h"
#include "scene/layer_lookup.h"

namespace {

int32_t IntArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }

// Anims and sprites take an anim speed among the positional arguments.
bool HasFrames(int32_t type) { return type == OBJTYPE_ANIM || type == OBJTYPE_SPRITE; }

// The arguments are collected in a local job and the heap copy is made last, so an argument error
// on the way leaves nothing to free. Speed and frame delay get their defaults first, and both
// argument forms overwrite only what was given.
int ParseMoveArgs(vcState* L, int32_t type) {
    CheckArgCount(L, 5, HasFrames(type) ? 8 : 7, 0, 0);
    const int top = GetStackTop(L);
    vcMoveJob args{};
    args.objectType = type;
    if (type == OBJTYPE_LAYER) args.layerPos = GetLayerArgument(L, 1, GetCurrentLayerTarget());
    else args.id = CheckObjectId(L, 1);
    args.x = IntArg(L, 2);
    args.y = IntArg(L, 3);
    args.endX = IntArg(L, 4);
    args.endY = IntArg(L, 5);
    args.speed = NORMALSPEED;
    args.frameDelay = NORMALSPEED;
    // The type of the sixth argument picks the form: a table holds named options, anything else
    // starts the positional ones. Only the table can ask for an async move.
    if (top >= 6 && GetValueType(L, 6) == VMT_TABLE) {
        GetTableFieldInt(L, 6, "fx", &args.effect, nullptr);
        GetTableFieldInt(L, 6, "speed", &args.speed, nullptr);
        GetTableFieldInt(L, 6, "animspeed", &args.frameDelay, nullptr);
        int32_t async = 0;
        GetTableFieldInt(L, 6, "async", &async, nullptr);
        args.async = async != 0;
    } else if (top >= 6) {
        args.speed = IntArg(L, 6);
        // The seventh argument is the anim speed for anims and sprites and the effect for the
        // others. Ending in 5, 3, 1, a sprite move gets speed 5, frame delay 3 and effect 1;
        // ending in 5, 1, a brush move gets speed 5 and effect 1.
        if (top >= 7) *(HasFrames(type) ? &args.frameDelay : &args.effect) = IntArg(L, 7);
        if (top >= 8) args.effect = IntArg(L, 8);
    }
    // The job must be host memory because FreeMoveJob returns it with FreeHostMem.
    auto* job = static_cast<vcMoveJob*>(AllocHostMem(sizeof(vcMoveJob), 1));
    if (!job) return ERR_MEM;
    *job = args;
    job->L = L;
    // The job belongs to the mover from here on and may already be freed when the call returns, so
    // it must not be touched afterwards.
    return RunMoveObject(job);
}

// The rows differ only in the object type they pass on, which decides how the first argument is
// read and how many are allowed. The null row ends the table.
const vcCommandRow kMoveCommands[] = {
    {"MoveSprite", [](vcState* L) { return ParseMoveArgs(L, OBJTYPE_SPRITE); }, "id, x1, y1, x2, y2[, options or speed[, effect[, ...]]]", "async draw handle with the async option", "1219", "speed, fx, async, anim frames and the display options"},
    {"MoveLayer", [](vcState* L) { return ParseMoveArgs(L, OBJTYPE_LAYER); }, "layer, x1, y1, x2, y2[, options or speed[, effect[, ...]]]", "async draw handle with the async option", "1078, 1081, 1369", "speed, fx, async"},
    {"MoveTextObject", [](vcState* L) { return ParseMoveArgs(L, OBJTYPE_TEXTOBJECT); }, "id, x1, y1, x2, y2[, options or speed[, effect[, ...]]]", "async draw handle with the async option", "1175", "speed, fx, async"},
    {"MoveAnim", [](vcState* L) { return ParseMoveArgs(L, OBJTYPE_ANIM); }, "id, x1, y1, x2, y2[, options or speed[, effect[, ...]]]", "async draw handle with the async option", "1176", "speed, fx, async"},
    {"MoveBrush", [](vcState* L) { return ParseMoveArgs(L, OBJTYPE_BRUSH); }, "id, x1, y1, x2, y2[, options or speed[, effect[, ...]]]", "async draw handle with the async option", "1174", "speed, fx, async"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The effect names for the fx option and the positional effect. Effect 0, the plain move, has no
// name here.
const vcConstantEntry kMoveConstants[] = {
    {"BOUNCE", nullptr, MOVEFX_BOUNCE},         {"SMOOTHOUT", nullptr, MOVEFX_SMOOTHOUT},
    {"DAMPED", nullptr, MOVEFX_DAMPED},         {"SINE", nullptr, MOVEFX_SINE},
    {"BIGSINE", nullptr, MOVEFX_BIGSINE},       {"LOWERCURVE", nullptr, MOVEFX_LOWERCURVE},
    {"UPPERCURVE", nullptr, MOVEFX_UPPERCURVE}, {nullptr, nullptr, 0},
};

}  // namespace

// The constants are registered only when the command table could be opened.
vcErrorCode OpenMoveObjectLibrary(vcState* L) {
    if (vcErrorCode err = OpenCommandTable(L, "moveobject", kMoveCommands)) return err;
    RegisterConstants(L, kMoveConstants, 0);
    return 0;
}
