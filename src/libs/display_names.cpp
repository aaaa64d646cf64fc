/*
 * Turns the numbers of a display mode and of a backfill kind into fixed names; a number without a
 * case, such as mode 5, gives "(not found)" and not null.
 */
#include "libs/display_names.h"

const char* GetDisplayOptionName(uint32_t mode) {
    switch (mode) {
    case 1: return "windowed";
    case 2: return "fullscreen";
    case 3: return "ask";
    case 4: return "moderequester";
    case 6: return "fakefullscreen";
    case 7: return "fullscreenscale";
    case 8: return "systemscale";
    default: return "(not found)";
    }
}

const char* GetBackfillTypeName(uint32_t kind) {
    switch (kind) {
    case 1: return "color";
    case 2: return "gradient";
    case 3: return "texture";
    case 4: return "picture";
    default: return "(not found)";
    }
}
