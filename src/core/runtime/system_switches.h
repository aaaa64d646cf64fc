// The system library's run-wide record: the switches a script sets there and
// that other layers read (the line hook, one music at a time, line-based
// shapes), with what the library keeps between its calls.
#pragma once

#include <cstdint>

struct vcSystemLibState {
    uint32_t lineHookDisabled;  // the line hook pumps no events
    uint32_t singleMusicMode;   // starting a music stops the one that plays
    uint32_t lineBasedShapes;   // compatibility switch of the shape builders
    void* systemCatalog;        // the catalog the script opened, or null
    char lastRequesterPath[1024];  // the directory last chosen in a path requester
    char lastRequesterFile[1024];  // the file last chosen in a file requester
};

// Start values: everything 0 but singleMusicMode 1.
vcSystemLibState* GetSystemLibState();
