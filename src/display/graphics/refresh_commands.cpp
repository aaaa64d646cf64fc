/*
 * Brackets a run of drawing so that the display is redrawn once at its end, and names the
 * off-screen selection that stops a command from working on the display. The refreshInProgress
 * flag of the current display links CmdBeginRefresh to CmdEndRefresh. CheckOutputSelection is also
 * entered in the scene services during static initialisation.
 */
#include "display/graphics/refresh_commands.h"

#include "core/runtime/object_registry.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/display_commands.h"
#include "display/present/present.h"
#include "display/present/refresh.h"
#include "scene/bgpic.h"
#include "scene/scene_services.h"
#include "surface/display.h"

namespace {

// Refresh mode is asked for, or needed by a callback, the adapter or an
// autoscaled display.
bool NeedsRefreshMode(const vcDisplay* d, int32_t force) {
    if (force || d->adapterRefreshFlag) return true;
    if (d->autoScale && d->scaleWidth > 0 && d->scaleHeight > 0) return true;
    for (const vcDisplayCallback* c = d->callbacks; c; c = c->next)
        if (c->needsRefreshMode) return true;
    return false;
}

}  // namespace

vcErrorCode CheckOutputSelection(const vcDisplay* d, int refuseBGPic) {
    switch (d->outputKind) {
    case OUTPUTKIND_BRUSH:
        // One output kind covers three cases, so the double buffer is tested first, then an anim,
        // and a brush is what remains.
        if (d->doubleBufferActive) return ERR_ENDDOUBLEBUFFER;
        if (d->selectionBGPic && d->selectionBGPic->selectedType == OBJTYPE_ANIM) return ERR_SELECTANIM;
        return ERR_SELECTBRUSH;
    case OUTPUTKIND_MASK: return ERR_SELECTMASK;
    case OUTPUTKIND_ALPHA: return ERR_SELECTALPHACHANNEL;
    case OUTPUTKIND_BGPIC: return refuseBGPic ? ERR_SELECTBG : 0;
    default: return 0;
    }
}

int CmdBeginRefresh(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    const int32_t force = OptInteger(L, 1, 0);
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    // Succeeds without opening a bracket; the matching CmdEndRefresh then finds the flag clear and
    // does nothing.
    if (!NeedsRefreshMode(d, force)) return 0;
    if (vcErrorCode err = CheckOutputSelection(d, 1)) return err;
    if (d->refreshInProgress) return ERR_WRONGUSAGE;
    d->refreshInProgress = 1;
    return 0;
}

int CmdEndRefresh(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    if (!d->refreshInProgress) return 0;
    // Cleared before the redraw, so an error from RefreshDisplay does not leave the bracket open.
    d->refreshInProgress = 0;
    return RefreshDisplay(L, d, 0);
}

int CmdVWait(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    return VWaitCurrentDisplay(L, 0);
}

namespace {
// Double buffering refuses the output selections this refuses.
[[maybe_unused]] const bool kSceneServices = (GetSceneServices()->checkOutputSelection = CheckOutputSelection, true);
}  // namespace
