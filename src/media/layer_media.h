// The video code's layer source: what the scene asks of it for VIDEO
// layers.
#pragma once

#include "scene/layer_sources.h"

// The table of the video player's own forms (tests put it back after a
// fake).
const vcLayerMediaService& DefaultLayerMediaService();
// Makes it, with the videos' size and the display routine's video step,
// the scene's video source (at start-up).
void InstallVideoLayerSource();
