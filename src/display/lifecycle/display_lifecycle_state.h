// Program-wide words of the display lifecycle.
#pragma once

struct vcBitMap;
struct vcStartup;

struct vcDisplayLifecycleState {
    // Handed to OpenStartupDisplays; cleared once the start-up displays are open.
    vcStartup* startup = nullptr;
    // The screen a desktop display grabbed; freed at shutdown.
    vcBitMap* desktopGrab = nullptr;
    // The first window's work (screen connection, conversions) is done.
    int firstDisplayPrepared = 0;
};
vcDisplayLifecycleState* GetDisplayLifecycleState();
