/*
 * Remembers which plugin holds each single-owner adapter place and gives those places back.
 * NoteInstalledAdapters has to run before a plugin installs itself; UninstallAdapters later
 * compares the current owner with that plugin and changes only the places it still holds, so
 * adapters taken over by another plugin since then stay.
 */
#include "plugins/installed_adapters.h"

#include "display/events/intervals.h"
#include "display/requesters.h"
#include "display/x11/x11_connection.h"
#include "media/audio/audio_engine.h"
#include "surface/display.h"

vcInstalledAdapters NoteInstalledAdapters() {
    vcInstalledAdapters noted;
    noted.display = GetDisplayListState()->displayAdapter;
    noted.displayPixelFormat = GetX11ConnectionState()->displayPixelFormat;
    noted.timer = GetIntervalState()->timerAdapter;
    noted.requester = GetRequesterAdapterState()->adapter;
    noted.requesterFlags = GetRequesterAdapterState()->flags;
    noted.audio = GetAudioEngineState()->audioAdapter;
    return noted;
}

void UninstallAdapters(const vcPluginInfo* plugin, const vcInstalledAdapters* before) {
    const vcInstalledAdapters none;
    const vcInstalledAdapters& earlier = before ? *before : none;
    vcDisplayListState* displays = GetDisplayListState();
    if (displays->displayAdapter == plugin) {
        displays->displayAdapter = earlier.display;
        // Without a snapshot the noted format would be just the -1 default, so the current one is
        // left alone; the requester flags, in contrast, do fall back to 0.
        if (before) GetX11ConnectionState()->displayPixelFormat = earlier.displayPixelFormat;
    }
    vcIntervalState* timers = GetIntervalState();
    if (timers->timerAdapter == plugin) timers->timerAdapter = earlier.timer;
    vcRequesterAdapterState* requesters = GetRequesterAdapterState();
    if (requesters->adapter == plugin) {
        requesters->adapter = earlier.requester;
        requesters->flags = earlier.requesterFlags;
    }
    vcAudioEngineState* audio = GetAudioEngineState();
    if (audio->audioAdapter == plugin) audio->audioAdapter = earlier.audio;
}
