/*
 * Keeps one global style record, built from the defaults at start-up; a reset overwrites it in
 * place, so pointers from GetDrawStyle stay valid.
 */
#include "display/graphics/draw/draw_style.h"

#include <cstring>

namespace {

vcDrawStyle MakeDefaults() {
    vcDrawStyle s;
    std::memset(&s, 0, sizeof s);
    s.formStyle = FORMSTYLE_NORMAL;
    s.gradient.style = 2;
    s.gradient.startColor = 0x0000FF;
    s.borderSize = 2;
    s.borderColor = 0x0093DD;
    s.shadowSize = 4;
    s.shadowDir = 3;
    s.lineWidth = 1;
    return s;
}

vcDrawStyle gDrawStyle = MakeDefaults();

}  // namespace

vcDrawStyle* GetDrawStyle() { return &gDrawStyle; }

void ResetDrawStyle() { gDrawStyle = MakeDefaults(); }
