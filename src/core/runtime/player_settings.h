// Program-wide settings that the options fill and later steps read.
#pragma once

#include <cstdint>

struct vcPlayerSettings {
    int encodingOption;  // 1 UTF-8 (default), 0 ISO 8859-1
    char tempDirPath[1024];
    uint32_t noChdir;
    uint32_t overridePlacement;
    char* requirePluginList;  // bar lists: names each ended by NUL, then an empty name
    char* skipPluginList;
    char* requireTagsText;
    char* setConstantsText;
    uint32_t consoleErrors;
    uint32_t debugOutput;
    uint32_t noDebug;
    uint32_t forceFlush;
    char audioDeviceName[256];
    uint32_t noPointerWatch;
    uint32_t appletRunFlags;  // bit 0: software timer
};

constexpr uint32_t APPLETRUN_SOFTTIMER = 0x1;

vcPlayerSettings* PlayerSettings();
// Frees the copied texts and returns every setting to its default.
void ResetPlayerSettings();
