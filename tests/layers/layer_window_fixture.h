// Layers in a real window on the suite's Xvfb: the brush and layers
// libraries open, the layer library's state freed after the displays.
#pragma once

#include "brush/library_window.h"
#include "layers/layer_globals.h"
#include "layers/layers_library.h"

namespace layertest {

class LayerWindow : public brushtest::LibraryWindow {
protected:
    vcErrorCode OpenMoreLibraries() override { return OpenLayersLibrary(L); }
    void FreeMoreObjects() override { FreeLayerGlobals(L); }

    // A 64 x 64 display with layers on, a white brush 1 filling it as the
    // back layer and a red 20 x 20 brush 2 made but not shown; null when
    // the display does not open.
    vcDisplay* OpenOnWhite() {
        vcDisplay* d = OpenDisplay();
        if (!d) return nullptr;
        d->layersOn = 1;
        Ok("createbrush", {1, 64, 64, 0xFFFFFF});
        Ok("displaybrush", {1, 0, 0});
        Ok("createbrush", {2, 20, 20, 0xFF0000});
        return d;
    }
};

}  // namespace layertest
