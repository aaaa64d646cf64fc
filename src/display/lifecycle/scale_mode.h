// Whether a display shows its picture scaled: autoscale or layerscale.
#pragma once

#include "surface/display.h"

inline bool ScaleModeOn(const vcDisplay* display) { return display->autoScale || display->layerScale; }
