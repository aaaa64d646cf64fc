// The plugin steps of the start-up: the count that sizes the progress
// while the header is pre-read, and the scan with the activation of every
// plugin found.
#pragma once

#include "core/errors/error_codes.h"

struct vcApplet;
struct vcStartup;
struct vcState;

// The platform's start-up hook, then the plugin count: the progress of the
// plugin stage is 20 divided by it.
vcErrorCode CountStartupPlugins(vcStartup* startup, vcApplet* applet);
// ScanPlugins with the SKIPPLUGINS list, then ActivatePlugin for every
// plugin in list order; the first error ends the walk.
vcErrorCode LoadAndActivatePlugins(vcState* L, vcStartup* startup);
