/*
 * Scans for plugins in two separate steps: the first scan only yields a count for the progress
 * step, the second is followed by activation of each node in the shared plugin list. Both use the
 * same path and skip list.
 */
#include "core/startup/load_plugins.h"

#include <limits>

#include "core/applet/applet_body.h"
#include "core/host/native_backends.h"
#include "core/runtime/player_settings.h"
#include "core/runtime/plugin_list.h"
#include "core/runtime/startup.h"
#include "plugins/plugin_libraries.h"
#include "plugins/plugin_scan.h"

vcErrorCode CountStartupPlugins(vcStartup* startup, vcApplet* applet) {
    // The hook gets the start-up record first, so the scan reads programPath as the hook leaves
    // it.
    if (vcErrorCode err = ApplyNativeStartupHook(startup, applet)) return err;
    uint32_t count = 0;
    if (vcErrorCode err = ScanPlugins(startup->programPath, PlayerSettings()->skipPluginList, &count)) return err;
    // No plugins give an infinite step: nothing is stepped with it.
    GetAppletBodyState()->progressStep = count ? 20.0 / count : std::numeric_limits<double>::infinity();
    return 0;
}

vcErrorCode LoadAndActivatePlugins(vcState* L, vcStartup* startup) {
    if (vcErrorCode err = ScanPlugins(startup->programPath, PlayerSettings()->skipPluginList, nullptr)) return err;
    for (vcPluginNode* node = GetPluginListState()->pluginList; node; node = node->next)
        if (vcErrorCode err = ActivatePlugin(L, node)) return err;
    return 0;
}
