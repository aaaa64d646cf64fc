/*
 * Ends a run by taking down what start-up built, in an order that keeps each thing alive until its
 * last user is done. ShutdownPlayer first walks the clean-up table while the VM is open, then
 * reports the error, frees the core registries, closes the VM and unloads the plugins. Memory of
 * the run, temporary files and the X11 connection state go last. Start-up can stop at an early
 * step, so the functions called here must cope with parts that were never set up.
 */
#include "core/startup/shutdown.h"

#include <cstdlib>

#include "brush/brush.h"
#include "brush/draw/draw_style.h"
#include "brush/sprite/sprite.h"
#include "core/applet/applet.h"
#include "core/applet/applet_body.h"
#include "core/applet/linked_plugins.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_names.h"
#include "core/errors/error_report.h"
#include "core/errors/message_text.h"
#include "core/host/created_files.h"
#include "core/host/native_backends.h"
#include "core/runtime/console.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/hooks.h"
#include "core/runtime/libraries.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/player_settings.h"
#include "core/runtime/plugin_list.h"
#include "core/runtime/run_state.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/startup.h"
#include "core/runtime/temp_files.h"
#include "core/startup/options.h"
#include "core/streams/adapters.h"
#include "core/text/collation.h"
#include "core/text/strings_bounded.h"
#include "core/vm/state.h"
#include "display/display_library.h"
#include "display/events/intervals.h"
#include "display/graphics/graphics_library.h"
#include "display/x11/x11_init.h"
#include "layers/layer_globals.h"
#include "libs/dos/dos_library.h"
#include "libs/icon/icon.h"
#include "libs/locale/locale_catalog.h"
#include "libs/memblock/memblock.h"
#include "libs/network/connections.h"
#include "libs/serial/serial_ports.h"
#include "libs/system/system_library.h"
#include "media/anim/anim_list.h"
#include "media/audio/audio_engine.h"
#include "media/audio/sound_library.h"
#include "media/video/video_objects.h"
#include "platform/requesters/requesters.h"
#include "plugins/plugin_libraries.h"
#include "plugins/plugin_loader.h"
#include "plugins/vm_call_hooks.h"
#include "scene/bgpic.h"
#include "surface/effects/scale_bitmap.h"
#include "text/font_cache.h"
#include "text/vector/vector_paths.h"

namespace {

// Without a display no dialog can show; the console is all there is.
bool NoDisplayForDialogs() {
    const char* display = std::getenv("DISPLAY");
    return !display || !*display;
}

// Frees a text and clears its slot, because the settings and applet body records outlive this call
// and must not keep a dangling pointer.
void FreeOwned(char** text) {
    FreeHostMem(*text);
    *text = nullptr;
}

}  // namespace

// ShutdownPlayer runs the rows from top to bottom, stops at the null name and skips a row whose
// function is null. Audio output is shut down in the first row, while the samples and musics are
// freed only in the last.
const vcLibraryCleanup vcLibraryCleanupOrder[] = {
    {"sound: audio output", [](vcState* L) { ShutdownAudio(L); }},
    {"display", FreeDisplayLibraryObjects},
    {"network", FreeAllNetworkObjects},
    {"graphics", FreeGraphicsObjects},
    {"draw: buffers", FreeDrawBuffers},
    {"icon", FreeAllIcons},
    {"brush", FreeAllBrushes},
    {"bgpic", FreeAllBGPics},
    {"video", FreeAllVideos},
    {"vectorgraphics", FreeAllVectorPaths},
    {"sprite", FreeAllSprites},
    {"serial", [](vcState* L) { FreeAllSerialPorts(L); }},
    {"system", FreeSystemLibraryData},
    {"text", FreeAllText},
    {"anim", FreeAllAnims},
    {"layers", FreeLayerGlobals},
    {"dos", [](vcState* L) { FreeAllDosObjects(L); }},
    {"memblock", [](vcState* L) { FreeAllMemblocks(L); }},
    {"event: timers", FreeAllTimers},
    {"sound: samples and musics", [](vcState* L) { FreeAllSoundObjects(L); }},
    {nullptr, nullptr},
};

void ReportFinalError(vcErrorCode code, vcState* L, vcStartup* startup) {
    if (code == 0 || code == ERR_USERABORT) return;
    char local[2048];
    // Without a startup record the text goes into the local buffer. The writes below are bounded
    // by sizeof local, 2048, whichever buffer is used, so errorText must be at least that large.
    char* text = startup ? startup->errorText : local;
    const char* source = nullptr;
    int32_t line = 0;
    GetErrorDetails(L, code, text, sizeof local, &source, &line);
    // A start-up error may name what it is blamed on, on a line of its own.
    if (startup && startup->errorDetail[0]) {
        AppendStringBounded(text, sizeof local, "\n");
        AppendStringBounded(text, sizeof local, startup->errorDetail);
    }
    // A position the script cannot map (a declaration without a line) says
    // nothing; the report then reads like any other start-up error.
    const bool positioned = source && line >= 0;
    // The report goes to standard error in every case, so logs and scripts
    // see it; a dialog shows it besides when there is a display.
    EndPendingProgressLine();
    if (positioned) {
        PrintErrorToConsole("%s:%d: %s\n", source, line, text);
    } else {
        // The report still needs a word when the message lookup gives none.
        const char* word = GetMessageText(MSG_ERROR);
        PrintErrorToConsole("%s: %s\n", word ? word : "Error", text);
    }
    if (PlayerSettings()->consoleErrors || NoDisplayForDialogs()) return;
    ShowErrorRequester(L, text, positioned ? 0 : 1, REQICON_ERROR);
}

// Called after the final report, which may still need the error names, and before the VM is
// closed. The event queue is only emptied of its role here; ShutdownPlayer calls DestroyEventQueue
// later, once the VM and plugins are gone.
void FreeRuntimeServices(vcState*) {
    ResetRuntimeAttrs();
    FreeLibraryList();
    FreeErrorNames();
    FreeObjectRegistry();
    FreeHooks();
    FreeVMCallHooks();
    FreeAdapterLists();
    FreeEventQueue();
}

int ShutdownPlayer(vcErrorCode code, vcState* L, vcStartup* startup, vcApplet* applet) {
    vcRunState* run = GetRunState();
    // Set before anything is freed, so code that runs during the clean-up can see that the run is
    // ending.
    run->quitting = 1;
    vcAppletBodyState* body = GetAppletBodyState();
    for (vcAppIconSlot& slot : body->appIconTable) FreeOwned(&slot.linkedName);
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 0u, RTATTR_QUIET, startup ? startup->quiet : 0u, 0u);
    ShutdownNativeHook();

    for (const vcLibraryCleanup* c = vcLibraryCleanupOrder; c->library; ++c)
        if (c->cleanup) c->cleanup(L);

    vcPlayerSettings* settings = PlayerSettings();
    if (startup) FreeExtraArgs(&startup->extraArgs);
    FreeOwned(&settings->skipPluginList);
    FreeOwned(&settings->requirePluginList);
    FreeOwned(&settings->requireTagsText);
    FreeOwned(&settings->setConstantsText);
    FreeOwned(&body->startDirectory);

    // The report needs the VM for the error details and the requester, and startup for errorText
    // and errorDetail, so it must come before CloseVM and before startup is freed. X11Shutdown
    // also has to wait until the dialog is done.
    ReportFinalError(code, L, startup);
    FreeRuntimeServices(L);
    if (L) FreePluginLibraries(L);
    if (L) CloseVM(L);
    run->vmState = nullptr;
    // Plugin code must stay loaded until CloseVM returns, since finalisers may call into it. The
    // unpacked plugins of a linked program are removed only after they are unloaded.
    UnloadAllPlugins();
    RemoveLinkedPlugins();
    // The descriptor outlives the VM: finalisers and plugins may still read it.
    if (applet) {
        // The body hangs off the descriptor, so it is freed first.
        FreeAppletBody(applet);
        FreeHostMem(applet);
    }
    run->applet = nullptr;
    DestroyEventQueue();
    FreeScaleTables();
    FreeHostMem(startup);
    // Only the pointers of the run record are cleared; RunWithVM still reads exitCode from it
    // after this function returns.
    run->startup = nullptr;
    ClosePlayerCatalog();
    FreeAudioGlobals();
    DeleteTempFiles();
    ForgetCreatedFiles();
    FreeCollationTables();
    X11Shutdown();
    return 0;
}
