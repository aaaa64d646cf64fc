// The text and vector code's layer source: what the scene asks of it for
// text-object, text-output (TEXTOUT, PRINT) and vector-path layers.
#pragma once

#include "scene/layer_sources.h"

// The table the player runs with (tests put it back after a fake).
const vcTextLayerService& DefaultTextLayerService();
// Makes it the scene's text source (at start-up).
void InstallTextLayerSource();
