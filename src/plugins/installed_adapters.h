// The adapters that have one owner each (display, timer, requester, audio):
// a plugin installs itself from its InitPlugin, and one that fails to load
// or goes must not stay installed.
#pragma once

#include <cstdint>

struct vcPluginInfo;

struct vcInstalledAdapters {
    vcPluginInfo* display = nullptr;
    int32_t displayPixelFormat = -1;
    vcPluginInfo* timer = nullptr;
    vcPluginInfo* requester = nullptr;
    uint32_t requesterFlags = 0;
    vcPluginInfo* audio = nullptr;
};

vcInstalledAdapters NoteInstalledAdapters();
// Wherever `plugin` is installed now, puts back what `before` noted, or
// nothing when `before` is null.
void UninstallAdapters(const vcPluginInfo* plugin, const vcInstalledAdapters* before);
