#include "core/applet/applet.h"

#include <cstring>

void InitBackfillOptions(vcBackfillOptions* options) {
    std::memset(options, 0, sizeof *options);
    options->startColor = 0xFFFFFFFFu;
    options->endColor = 0xFFFFFFFFu;
    options->pictureX = VC_CENTER;
    options->pictureY = VC_CENTER;
    options->pictureTransparency = -1;
}

void InitScreenSettings(vcScreenSettings* settings) {
    std::memset(settings, 0, sizeof *settings);
    settings->mode = DISPMODE_WINDOW;
    InitBackfillOptions(&settings->backfill);
}

void PresetDisplayOverrides(vcApplet* applet) {
    applet->displayMode = 0;
    applet->monitor = -1;
    applet->winWidth = applet->winHeight = 0;
    applet->scaleWidth = applet->scaleHeight = 0;
    applet->scaleFactor = 1.0;
    applet->displayFlags = applet->displayFlags2 = 0;
    applet->screenWidth = applet->screenHeight = applet->screenDepth = -1;
    applet->desktop = 0;
    InitBackfillOptions(&applet->backfill);
    applet->xServer[0] = 0;
}
