/*
 * Opens the built-in command libraries by walking one static table. OpenCommandLibraries pushes
 * the globals for each row, calls its open function, or OpenEmptyLibrary when the row has none,
 * and goes on until the end row or the first error. Libraries opened before a failing one are not
 * closed here.
 */
#include "core/startup/library_table.h"

#include "brush/brush_library.h"
#include "brush/draw/draw_style.h"
#include "brush/move/move_commands.h"
#include "brush/sprite/sprite_library.h"
#include "core/runtime/libraries.h"
#include "core/vm/api.h"
#include "display/display_library.h"
#include "display/events/event_library.h"
#include "display/graphics/graphics_library.h"
#include "layers/layers_library.h"
#include "layers/transition/transition_commands.h"
#include "libs/dos/dos_library.h"
#include "libs/icon/icon_library.h"
#include "libs/math/math_library.h"
#include "libs/memblock/memblock_library.h"
#include "libs/network/network_library.h"
#include "libs/serial/serial_library.h"
#include "libs/string/string_library.h"
#include "libs/system/system_library.h"
#include "media/anim/anim_library.h"
#include "media/audio/sound_library.h"
#include "media/video/video_library.h"
#include "text/text_library.h"
#include "text/vector/vector_library.h"

namespace {

constexpr vcCommandRow kNoCommands[] = {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};

}  // namespace

// The null name ends the loop in OpenCommandLibraries, so a new row has to go above it.
const vcLibraryTableRow vcLibraryTable[] = {
    {"string", OpenStringLibrary},
    {"math", OpenMathLibrary},
    {"graphics", OpenGraphicsLibrary},
    {"draw", OpenDrawLibrary},
    {"moveobject", OpenMoveObjectLibrary},
    {"dos", OpenDosLibrary},
    {"event", OpenEventLibrary},
    {"system", OpenSystemLibrary},
    {"layers", OpenLayersLibrary},
    {"text", OpenTextLibrary},
    {"anim", OpenAnimLibrary},
    {"display", OpenDisplayLibrary},
    {"sound", OpenSoundLibrary},
    {"brush", OpenBrushLibrary},
    {"bgpic", OpenBGPicLibrary},
    {"transitionfx", OpenTransitionLibrary},
    {"sprite", OpenSpriteLibrary},
    {"memblock", OpenMemblockLibrary},
    {"vectorgraphics", OpenVectorLibrary},
    {"icon", OpenIconLibrary},
    {"serial", OpenSerialLibrary},
    {"network", OpenNetworkLibrary},
    {"video", OpenVideoLibrary},
    {"arexx", OpenArexxLibrary},
    {nullptr, nullptr},
};

vcErrorCode OpenEmptyLibrary(vcState* L, const char* name) {
    return OpenCommandTable(L, name, kNoCommands);
}

vcErrorCode OpenCommandLibraries(vcState* L) {
    for (const vcLibraryTableRow* row = vcLibraryTable; row->name; ++row) {
        PushValue(L, VM_GLOBALSINDEX);
        vcErrorCode err = row->open ? row->open(L) : OpenEmptyLibrary(L, row->name);
        // Clears the whole stack, not just the globals pushed above, so values the caller had
        // there are gone too. It runs before the error check, which leaves the stack empty after a
        // failed library as well.
        SetStackTop(L, 0);
        if (err) return err;
    }
    return 0;
}
