/*
 * Turns script calls into a filled-in transition context and passes it to RunTransitionLoop, whose
 * result becomes the command's own. A drawing command notes its source kind and object, then reads
 * the effect settings from an options table or from positional arguments. The bgpic and layer
 * commands share one core and the brush and text object commands another, while the bgpic part and
 * undo commands fill the context themselves. Clearing the screen makes a temporary bgpic and sends
 * it down the bgpic path. The command table near the end of the namespace ties script names to the
 * handlers.
 */
#include "layers/transition/transition_commands.h"

#include <cmath>

#include "brush/bgpic_create.h"
#include "brush/bgpic_show.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "layers/layer_undo.h"
#include "layers/transition/transition.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "surface/display.h"

namespace {

vcBGPic* CurrentTarget() { return GetBGPicState()->currentTarget; }

int32_t IntArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }

// The table form is taken only when the table is the last argument at
// exactly its position.
bool TableForm(vcState* L, int position) {
    // With position 2, (id, options) is the table form, while (id, options, 5) has three arguments
    // and goes to the positional reader.
    return GetStackTop(L) == position && GetValueType(L, position) == VMT_TABLE;
}

// The legacy form's type, speed and parameter; a speed of NaN is refused
// as in the options table.
vcErrorCode ReadLegacyEffect(vcState* L, vcTransition* ctx, int typeIndex, int speedIndex) {
    ctx->effect = OptInteger(L, typeIndex, RANDOMEFFECT);
    // NaN is looked for in the double, because the integer read below can no longer show it.
    if (std::isnan(OptNumber(L, speedIndex, -1))) return ERR_WRONGUSAGE;
    ctx->speed = OptInteger(L, speedIndex, -1);
    // The parameter sits right after the speed in each positional form, so callers pass only the
    // speed's index.
    ctx->parameter = OptInteger(L, speedIndex + 1, RANDOMPARAMETER);
    return 0;
}

// The shared core of DisplayTransitionFX, ShowLayerFX, HideLayerFX,
// RemoveLayerFX and ClearScreen (which passes its own bgpic).
int32_t TransitionCommand(vcState* L, int32_t kind, const vcObjectId* bgpicId) {
    CheckArgCount(L, 1, 4, 0, 0);
    // Value-initialised, so whatever the positional form cannot express, such as async or layers,
    // stays 0.
    vcTransition ctx{};
    ctx.vm = L;
    ctx.sourceKind = kind;
    int typeIndex = 2, tableIndex = 2;
    // ClearScreen's arguments are type, colour, options. The type moves to 1 and the table to 3,
    // yet the positional speed is argument 3 in both layouts.
    if (bgpicId) {
        ctx.objectId = *bgpicId;
        typeIndex = 1;
        tableIndex = 3;
    } else if (kind == FXSOURCE_SHOWLAYER || kind == FXSOURCE_HIDELAYER || kind == FXSOURCE_REMOVELAYER) {
        // A layer is passed on by its position number with a null pointer, the same form CmdUndoFX
        // builds.
        ctx.objectId = vcObjectId{GetLayerArgument(L, 1, CurrentTarget()), nullptr};
    } else {
        ctx.objectId = CheckObjectId(L, 1);
    }
    // Zero is a real coordinate, so a position that was not given needs its own marker, set before
    // the options are read.
    if (kind == FXSOURCE_BGPIC) ctx.pictureX = ctx.pictureY = DISPLAY_NOTGIVEN;
    if (TableForm(L, tableIndex)) {
        if (vcErrorCode err = ReadTransitionOptions(L, tableIndex, &ctx)) return err;
        // Has to follow ReadTransitionOptions, which resets the effect to RANDOMEFFECT and would
        // wipe out ClearScreen's first argument.
        if (bgpicId) ctx.effect = IntArg(L, 1);
        if (kind == FXSOURCE_BGPIC) {
            // A bgpic transition has to end within the command. ClearScreen depends on that too,
            // since its temporary bgpic is deleted on return.
            if (ctx.async) return ERR_WRONGUSAGE;
            ReadDisplayXYOptions(L, tableIndex, GetDisplayListState()->currentDisplay, &ctx.pictureX,
                                 &ctx.pictureY);
        }
        if (kind == FXSOURCE_SHOWLAYER) {
            GetTableFieldInt(L, tableIndex, "bgpicemu", &ctx.bgpicEmu, nullptr);
            if (ctx.bgpicEmu) {
                int present = 0;
                vcObjectId emu{};
                GetTableFieldObjectId(L, tableIndex, "bgpic", &emu, &present);
                if (!present) return ERR_MISSINGPARAMTR;
                if (vcErrorCode err = FindBGPicById(L, emu, &ctx.emuBGPic, 0)) return err;
                // UpdateBGPicEmulation recomposes the new picture only while this word is set, so
                // the run starts with no update due.
                ctx.emuBGPic->selectionModified = 0;
            }
        }
    } else if (vcErrorCode err = ReadLegacyEffect(L, &ctx, typeIndex, 3)) {
        return err;
    }
    // Leaving is showing played backwards: the engine swaps in the effect's reverse partner, and
    // DrawNewPiece hides pieces instead of drawing them.
    if (kind == FXSOURCE_HIDELAYER || kind == FXSOURCE_REMOVELAYER) ctx.reverse = 1;
    return RunTransitionLoop(&ctx);
}

// DisplayBrushFX and DisplayTextObjectFX.
int32_t ObjectTransitionCommand(vcState* L, int32_t kind) {
    CheckArgCount(L, 3, 6, 0, 0);
    vcTransition ctx{};
    ctx.vm = L;
    ctx.sourceKind = kind;
    ctx.objectId = CheckObjectId(L, 1);
    ctx.x = IntArg(L, 2);
    ctx.y = IntArg(L, 3);
    // Argument 4 is either the options table or the type, followed by speed at 5 and parameter at
    // 6.
    vcErrorCode err = TableForm(L, 4) ? ReadTransitionOptions(L, 4, &ctx) : ReadLegacyEffect(L, &ctx, 4, 5);
    if (err) return err;
    return RunTransitionLoop(&ctx);
}

const vcCommandRow kTransitionCommands[] = {
    {"DisplayBrushFX", CmdDisplayBrushFX, "brush id, x, y[, type = 140 (random), speed = -1, parameter = -1] or brush id, x, y, options", "async draw handle with the async option", "1174", "type, speed, parameter, dx, dy, layers, async, noborderfade, forcerealtimelayers"},
    {"DisplayTextObjectFX", CmdDisplayTextObjectFX, "id, x, y[, type = 140 (random), speed = -1, parameter = -1] or id, x, y, options", "async draw handle with the async option", "1175", "type, speed, parameter, dx, dy, layers, async, noborderfade"},
    {"DisplayTransitionFX", CmdDisplayTransitionFX, "bgpic id[, type = 140 (random), speed = -1, parameter = -1] or bgpic id, options", "", "1055, 1177", "type, speed, parameter, x, y, layers, noborderfade, forcerealtimelayers"},
    {"DisplayBGPicPartFX", CmdDisplayBGPicPartFX, "bgpic id, x, y, width, height[, type, speed, parameter, dest x, dest y, layers] or ..., options", "async draw handle with the async option", "1055, 1177", "type, speed, parameter, dx, dy, layers, async"},
    {"UndoFX", CmdUndoFX, "type, id[, effect type, speed, parameter, level = 1] or type, id, options", "async draw handle with the async option", "1041, 1078", "type, speed, parameter, undolevel, async"},
    {"ShowLayerFX", CmdShowLayerFX, "layer[, type, speed, parameter] or layer, options", "async draw handle with the async option", "1078, 1081, 1369", "type, speed, parameter, async, bgpicemu, bgpic"},
    {"HideLayerFX", CmdHideLayerFX, "layer[, type, speed, parameter] or layer, options", "async draw handle with the async option", "1078, 1081, 1369", "type, speed, parameter, async"},
    {"RemoveLayerFX", CmdRemoveLayerFX, "layer[, type, speed, parameter] or layer, options", "async draw handle with the async option", "1078, 1081, 1369", "type, speed, parameter, async"},
    {"GetRandomFX", CmdGetRandomFX, "partial flag", "a random effect id (never 113)", "", nullptr},
    {"ClearScreen", CmdClearScreen, "type[, colour = 0, speed = -1, parameter = -1] or type, colour, options", "", "", "speed, parameter"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

int CmdDisplayBrushFX(vcState* L) { return ObjectTransitionCommand(L, FXSOURCE_BRUSH); }
int CmdDisplayTextObjectFX(vcState* L) { return ObjectTransitionCommand(L, FXSOURCE_TEXTOBJECT); }

int CmdDisplayTransitionFX(vcState* L) { return TransitionCommand(L, FXSOURCE_BGPIC, nullptr); }

int CmdShowLayerFX(vcState* L) { return TransitionCommand(L, FXSOURCE_SHOWLAYER, nullptr); }

int CmdHideLayerFX(vcState* L) { return TransitionCommand(L, FXSOURCE_HIDELAYER, nullptr); }

int CmdRemoveLayerFX(vcState* L) { return TransitionCommand(L, FXSOURCE_REMOVELAYER, nullptr); }

int CmdDisplayBGPicPartFX(vcState* L) {
    CheckArgCount(L, 5, 11, 0, 0);
    vcTransition ctx{};
    ctx.vm = L;
    ctx.sourceKind = FXSOURCE_BGPICPART;
    ctx.objectId = CheckObjectId(L, 1);
    ctx.sourceX = IntArg(L, 2);
    ctx.sourceY = IntArg(L, 3);
    ctx.width = IntArg(L, 4);
    ctx.height = IntArg(L, 5);
    if (TableForm(L, 6)) {
        // The destination defaults to the source position. It is set before the options are read,
        // because the dx and dy keys write to these same fields.
        ctx.x = ctx.sourceX;
        ctx.y = ctx.sourceY;
        if (vcErrorCode err = ReadTransitionOptions(L, 6, &ctx)) return err;
    } else {
        if (vcErrorCode err = ReadLegacyEffect(L, &ctx, 6, 7)) return err;
        // The effect settings take arguments 6 to 8, so the destination follows at 9 and 10 and
        // the layers switch at 11.
        ctx.x = OptInteger(L, 9, ctx.sourceX);
        ctx.y = OptInteger(L, 10, ctx.sourceY);
        ctx.layers = OptInteger(L, 11, 0);
    }
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    // Checked after both forms have been read, since either can set layers; it needs a current
    // display with layers on.
    if (ctx.layers && !(d && d->layersOn)) return ERR_WRONGUSAGE;
    return RunTransitionLoop(&ctx);
}

int CmdUndoFX(vcState* L) {
    CheckArgCount(L, 2, 6, 0, 0);
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (!d || !d->layersOn) return ERR_NOLAYERS;
    vcTransition ctx{};
    ctx.vm = L;
    ctx.undoKind = IntArg(L, 1);
    const vcObjectId id = CheckObjectId(L, 2);
    if (TableForm(L, 3)) {
        if (vcErrorCode err = ReadTransitionOptions(L, 3, &ctx)) return err;
    } else {
        if (vcErrorCode err = ReadLegacyEffect(L, &ctx, 3, 4)) return err;
        // ReadTransitionOptions sets a level of 1 by itself; the positional reader does not know
        // the field, so it is filled here.
        ctx.undoLevel = OptInteger(L, 6, 1);
    }
    // An undo runs as the removal of the layer it finds, played in reverse like RemoveLayerFX.
    ctx.sourceKind = FXSOURCE_REMOVELAYER;
    ctx.reverse = 1;
    vcLayer* layer = FindLayerToUndo(CurrentTarget(), ctx.undoKind, id, ctx.undoLevel);
    if (!layer) return ERR_FINDARRAY;
    // The found layer is turned back into its position, which is how the engine expects a layer
    // source.
    ctx.objectId = vcObjectId{GetLayerPosition(layer), nullptr};
    return RunTransitionLoop(&ctx);
}

int CmdGetRandomFX(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    // A nonzero flag leaves out the effects that need the full picture. The 1 returned counts the
    // pushed value.
    PushNumber(L, PickRandomEffect(IntArg(L, 1)));
    return 1;
}

int CmdClearScreen(vcState* L) {
    CheckArgCount(L, 1, 4, 0, 0);
    const uint32_t colour = ToUInt32Saturated(OptNumber(L, 2, 0));
    vcBGPic* target = CurrentTarget();
    // The new bgpic copies the current target's scaled size, so without a target there is nothing
    // to measure.
    if (!target) return ERR_WRONGUSAGE;
    vcBGPic* made = nullptr;
    const vcObjectId automatic{0, reinterpret_cast<void*>(1)};
    if (vcErrorCode err = CreateBGPic(L, automatic, target->scaledWidth, target->scaledHeight, colour, &made))
        return err;
    // Freed however the transition ends, a raised error too. Shown by then,
    // it only gets its deferred-deletion word and goes when the display
    // shows another bgpic.
    struct TemporaryBGPic {
        vcState* L;
        vcObjectId id;
        ~TemporaryBGPic() { DeleteBGPic(L, id, 0); }
    } temporary{L, {made->idNumber, made->idPointer}};
    // The result is computed before temporary is destroyed, so the bgpic and the id passed by
    // address last through the whole transition.
    return TransitionCommand(L, FXSOURCE_BGPIC, &temporary.id);
}

vcErrorCode OpenTransitionLibrary(vcState* L) {
    // Constants are registered only once the command table has opened; a failure there leaves them
    // out.
    if (vcErrorCode err = OpenCommandTable(L, "transitionfx", kTransitionCommands)) return err;
    RegisterConstants(L, kTransitionConstants, 0);
    return 0;
}
