/*
 * Presets display and backfill settings to their "not given" values and allocates list records
 * that carry their strings in the same block. InitScreenSettings and PresetDisplayOverrides both
 * leave the nested backfill record to InitBackfillOptions, so its defaults are set in one place.
 */
#include "core/applet/applet.h"

#include <cstring>

#include "core/runtime/memory.h"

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

void* AllocTextRecord(size_t header, const char* text, const char* second, const char* shared,
                      const char** secondOut) {
    bool reuse = shared && std::strcmp(shared, second) == 0;
    size_t textSize = std::strlen(text) + 1;
    // With a 32-byte header, "ab" and "xyz", the block takes 32 + 3 + 4 = 39 bytes, or 35 when
    // shared already holds "xyz".
    size_t size = header + textSize + (reuse ? 0 : std::strlen(second) + 1);
    auto* record = static_cast<char*>(AllocHostMem(size, 1));
    // On failure *secondOut stays unset, so callers must test the result first.
    if (!record) return nullptr;
    std::memcpy(record + header, text, textSize);
    if (reuse) {
        *secondOut = shared;
    } else {
        char* own = record + header + textSize;
        std::strcpy(own, second);
        *secondOut = own;
    }
    return record;
}
