/*
 * Implements the script commands that read and write the shared vector settings, choose the
 * engine, switch path drawing, draw a path and convert paths to a brush. The setters and getters
 * go straight to the state behind GetVectorState, so a change is seen by whatever reads the
 * settings next. A command returns its number of pushed results, or an error code in the same int.
 */
#include "text/vector/vector_commands.h"

#include "brush/convert_brush.h"
#include "brush/object_args.h"
#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "text/vector/path_render.h"
#include "text/vector/vector_settings.h"

namespace {

vcVectorSettings& Settings() { return GetVectorState()->settings; }

// The field points into the global vector state and is written after the argument check, in place
// and without a range check.
int SetInteger(vcState* L, int32_t* field) {
    CheckArgCount(L, 1, 1, 0, 0);
    *field = ToInt32Saturated(CheckNumber(L, 1));
    return 0;
}

int Push(vcState* L, double value) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, value);
    return 1;
}

}  // namespace

int CmdSetLineJoin(vcState* L) { return SetInteger(L, &Settings().lineJoin); }
int CmdSetLineCap(vcState* L) { return SetInteger(L, &Settings().lineCap); }
int CmdSetFillRule(vcState* L) { return SetInteger(L, &Settings().fillRule); }

int CmdSetMiterLimit(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    Settings().miterLimit = CheckNumber(L, 1);
    return 0;
}

int CmdGetLineJoin(vcState* L) { return Push(L, Settings().lineJoin); }
int CmdGetLineCap(vcState* L) { return Push(L, Settings().lineCap); }
int CmdGetFillRule(vcState* L) { return Push(L, Settings().fillRule); }
int CmdGetMiterLimit(vcState* L) { return Push(L, Settings().miterLimit); }

// The pattern length follows from the argument count: SetDash(2, 5, 3) has a stack top of 3, so
// count is 2, the offset 2 and the dashes {5, 3}.
int CmdSetDash(vcState* L) {
    CheckArgCount(L, 2, -1, 0, 0);
    vcVectorSettings& s = Settings();
    int count = GetStackTop(L) - 1;
    double offset = CheckNumber(L, 1), first = CheckNumber(L, 2);
    // The old pattern goes before the new one is built, and the fields are reset with it. Both
    // early returns below therefore leave dashes switched off with no stale pointer.
    FreeHostMem(s.dashArray);
    s.dashArray = nullptr;
    s.dashOffset = 0;
    s.dashCount = 0;
    // A negative first length switches dashes off. Written as a negation, the test also catches
    // NaN, for which first >= 0 is false.
    if (!(first >= 0)) return 0;
    auto* dashes = static_cast<double*>(AllocHostMem(sizeof(double) * static_cast<size_t>(count), 0));
    if (!dashes) return ERR_MEM;
    for (int i = 0; i < count; ++i) dashes[i] = CheckNumber(L, i + 2);
    // The array is published after it is filled, together with its count. From here the settings
    // own it, until the next SetDash or ResetVectorSettings frees it.
    s.dashArray = dashes;
    s.dashOffset = offset;
    s.dashCount = count;
    return 0;
}

int CmdGetDash(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    const vcVectorSettings& s = Settings();
    if (!s.dashArray || s.dashCount <= 0) {
        PushNumber(L, -1);
        return 1;
    }
    PushNumber(L, s.dashOffset);
    CreateTable(L, s.dashCount, 0);
    // The table is indexed from 0: dashes {5, 3} give t[0] = 5 and t[1] = 3.
    for (int i = 0; i < s.dashCount; ++i) {
        PushNumber(L, s.dashArray[i]);
        SetTableIndexRaw(L, -2, i);
    }
    return 2;
}

int CmdForcePathUse(vcState* L) { return SetInteger(L, &GetVectorState()->forcePathUse); }

int CmdSetVectorEngine(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* name = CheckLString(L, 1, nullptr);
    vcPluginInfo* engine = FindVectorEngine(name);
    // An unknown name leaves the current engine as it was and becomes the text of the error.
    if (!engine) {
        SetErrorString(name);
        return ERR_FINDPLUGIN;
    }
    // Existing paths still hold text handles of the former engine. PrepareTextHandles exchanges
    // them before the extents or current point are asked for.
    GetVectorState()->currentVectorEngine = engine;
    return 0;
}

int CmdDrawPath(vcState* L) {
    CheckArgCount(L, 3, 5, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t x = ToInt32Saturated(CheckNumber(L, 2)), y = ToInt32Saturated(CheckNumber(L, 3));
    const uint32_t colour = GetStackTop(L) >= 4 ? ToUInt32Saturated(CheckNumber(L, 4)) : 0;
    // Index 5 is where the options table would be; it is passed even when the script gave fewer
    // arguments.
    return DrawPathAt(L, id, x, y, colour, 5);
}

int CmdPathToBrush(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId dest = CheckNewObjectId(L, 1);
    // The conversion sets this, and it becomes the command's result count.
    int pushed = 0;
    // The path list is the second argument.
    if (vcErrorCode err = ConvertObjectToBrush(L, OBJTYPE_VECTORPATH, {}, dest, 2, 0, &pushed)) return err;
    return pushed;
}
