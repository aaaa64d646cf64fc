#include "layers/layers_library.h"

#include "core/runtime/libraries.h"
#include "core/vm/api.h"
#include "layers/layer_lookup_commands.h"

namespace {

// The commands in the library's table order; the others join as they are
// built.
const vcCommandEntry kLayersCommands[] = {
    {"SetLayerName", CmdSetLayerName},
    {"LayerExists", CmdLayerExists},
    {"GetLayerAtPos", CmdGetLayerAtPos},
    {nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenLayersLibrary(vcState* L) {
    RegisterLibrary(L, "layers", kLayersCommands, 0);
    return AddLibraryEntry(kLayersCommands, "layers");
}
