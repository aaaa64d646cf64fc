/*
 * Parses the script's table into local copies and stores them only on success, so a bad table
 * leaves the old defaults intact.
 */
#include "display/graphics/draw_tags_default.h"

#include "core/vm/command_errors.h"
#include "scene/display_options.h"

int CmdSetDrawTagsDefault(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcDisplayOptionsState* s = GetDisplayOptionsState();
    vcDisplayTransform transform = s->transform;
    vcLayerOptions options = s->options;
    if (vcErrorCode err = ParseDisplayOptions(L, 1, 0, 0, 0, 0, 0, &transform, &options,
                                              DISPOPT_NOSIZE | DISPOPT_NEEDTABLE))
        return err;
    // Otherwise later drawings would all inherit the same layer name.
    options.name[0] = 0;
    s->transform = transform;
    s->options = options;
    return 0;
}
