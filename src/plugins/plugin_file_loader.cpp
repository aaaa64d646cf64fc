// LoadPlugin's work in the plugin host: add the file to the plugin list,
// set it up, and require it as an applet would.
#include <string>

#include "core/errors/error_state.h"
#include "core/runtime/plugin_list.h"
#include "core/streams/virtual_names.h"
#include "plugins/plugin_libraries.h"
#include "plugins/plugin_scan.h"

namespace {

vcErrorCode LoadPluginFileNow(vcState* L, const vcPluginLoadRequest& request) {
    vcPluginNode* node = nullptr;
    vcErrorCode err = AddPluginFile(request.file, 0, &node);
    if (err == ERR_USERABORT && node) {
        // Known already: a loaded plugin is set up; a deferred one is
        // loaded by the requirement below.
        if (request.skipRequire || node->handle) {
            SetErrorString(GetFileDisplayName(request.file));
            return ERR_PLUGINDOUBLET;
        }
    } else if (err) {
        return err;
    } else if (vcErrorCode activated = ActivatePlugin(L, node)) {
        return activated;
    }
    std::string display = GetFileDisplayName(request.file);
    uint32_t flags = 0;
    return RequirePluginByName(L, display.c_str(), request.version, request.revision, request.skipRequire, 0, 1,
                               request.extra, &flags);
}

const bool kPluginFileLoaderSet = (SetPluginFileLoader(LoadPluginFileNow), true);

}  // namespace
