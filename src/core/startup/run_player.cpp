#include "core/startup/run_player.h"

#include <csignal>
#include <cstdio>

#include "core/applet/applet.h"
#include "core/applet/applet_body.h"
#include "core/applet/applet_header.h"
#include "core/applet/applet_version.h"
#include "core/applet/linked_plugins.h"
#include "core/errors/error_state.h"
#include "core/errors/traceback_info.h"
#include "core/host/console.h"
#include "core/host/sysinfo.h"
#include "core/runtime/memory.h"
#include "core/runtime/player_settings.h"
#include "core/runtime/pump_ticker.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/startup.h"
#include "core/runtime/termination.h"
#include "core/runtime/traceback.h"
#include "core/startup/load_plugins.h"
#include "core/startup/preload.h"
#include "core/startup/prepare_script.h"
#include "core/startup/read_configuration.h"
#include "core/startup/shutdown.h"
#include "core/text/collation.h"
#include "core/vm/command_errors.h"
#include "core/vm/debug.h"
#include "core/vm/errors.h"
#include "core/vm/interp.h"
#include "core/vm/state.h"
#include "display/lifecycle/display_open.h"
#include "display/requesters.h"
#include "display/x11/main_loop.h"
#include "layers/layer_selection.h"
#include "libs/icon/app_icons.h"
#include "libs/system/system_library.h"
#include "media/layer_media.h"
#include "platform/x11/event_pipe.h"
#include "text/text_layers.h"

namespace {

vcRunState& Run() { return *GetRunState(); }

void OutOfMemory() { std::fputs("Not enough memory.\n", stderr); }

void RequestQuit(vcState*) { SetQuitRequested(1); }

int CompareCollatedCase(const char* a, const char* b) { return CompareCollated(a, b, 1); }

// The program-wide words a run starts from, so a process can run the
// player more than once (tests, benchmarks).
void StartFresh() {
    vcRunState kept = Run();
    ResetRunState();
    Run().argcPointer = kept.argcPointer;
    Run().argvPointer = kept.argvPointer;
    ResetPlayerSettings();
    ResetAppletBodyState();
    ResetRuntimeAttrs();
    ResetErrorState();
    InitTracebackInfo();
    ResetSystemLibState();
    ResetPrepareScriptState();
    ResetSysInfoState();
    ResetInterpState();
    SetLastError(0);
    SetQuitRequester(RequestQuit);
    InstallRequesterFrontEnds();
    SetAppletRequester(RequestAppletFile);
    InstallTracebackServices();
    // The scene asks these through tables of its own.
    InstallTextLayerSource();
    InstallVideoLayerSource();
    InstallLayerOutputSource();
    GetVMErrorState()->services.compareCollated = CompareCollatedCase;
    GetAppletBodyState()->switchToLatin1 = SwitchToLatin1;
}

// The steps after the VM is open; the code that ends the run.
vcErrorCode RunSteps(vcState* L, vcStartup* startup, vcApplet* applet, int argc, char** argv) {
    if (vcErrorCode err = ReadConfiguration(L, startup, applet, argc, argv)) return err;
    if (startup->linkedDataOffset)
        if (vcErrorCode err = UnpackLinkedPlugins(startup->programPath, startup, applet, startup->linkedDataOffset))
            return err;
    if (!startup->linkedDataOffset) {
        if (vcErrorCode err = CheckAppletMagic(startup->appletPath)) return err;
        if (!startup->quiet) {
            if (vcErrorCode err = ReadAppletHeader(startup->appletPath, applet)) return err;
            if (vcErrorCode err = CountStartupPlugins(startup, applet)) return err;
        }
    }
    if (vcErrorCode err = LoadAndActivatePlugins(L, startup)) return err;
    if (vcErrorCode err = ReadAppletBody(L, startup, applet)) return err;
    if (vcErrorCode err = PrepareScript(L, startup, applet)) return err;
    if (vcErrorCode err = ResolveAppIconFiles(applet, startup)) return err;
    // The applet's run flags may have turned debugging off while it was read.
    vcInterpState* interp = GetInterpState();
    interp->debugOutput = static_cast<uint8_t>(PlayerSettings()->debugOutput);
    interp->noDebug = static_cast<uint8_t>(PlayerSettings()->noDebug);
    SetHook(L, LineHook, MASK_LINE, 0);
    StartPumpTicker(L);
    if (vcErrorCode err = PreloadResources(L, startup, applet)) return err;
    if (vcErrorCode err = OpenStartupDisplays(L, applet, startup)) return err;
    SetRuntimeAttrs(nullptr, RTATTR_SCRIPTPOSITIONS, 1u, 0u);
    return EnterMainLoop(L);
}

int RunWithVM(int argc, char** argv) {
    auto* startup = static_cast<vcStartup*>(AllocHostMem(sizeof(vcStartup), 1));
    auto* applet = static_cast<vcApplet*>(AllocHostMem(sizeof(vcApplet), 1));
    if (!startup || !applet) {
        FreeHostMem(startup);
        FreeHostMem(applet);
        OutOfMemory();
        return 1;
    }
    applet->compiledMajor = 8;
    applet->compiledMinor = 0;
    vcRunState& run = Run();
    run.applet = applet;
    run.startup = startup;
    SetVersionCheckApplet(applet);
    vcState* L = OpenVM();
    if (!L) {
        OutOfMemory();
        FreeHostMem(startup);
        FreeHostMem(applet);
        run = vcRunState{};
        return 1;
    }
    run.vmState = L;
    vcErrorCode result = RunSteps(L, startup, applet, argc, argv);
    StopPumpTicker(L);
    if (result == ERR_USERABORT) {
        // An ordinary end: End, a quit request or a cancelled requester.
        ShutdownPlayer(0, L, startup, applet);
        return run.exitCode;
    }
    ShutdownPlayer(result, L, startup, applet);
    return result ? 1 : 0;
}

}  // namespace

int RunPlayer(int argc, char** argv) {
    // A write past a file-size limit (ulimit -f) fails and is reported like
    // a full disk; the signal would end the run and lose the old file.
    std::signal(SIGXFSZ, SIG_IGN);
    UseLineBufferedOutput();
    StartFresh();
    InstallTerminationHandlers();
    SetTerminationWake(WakeMainLoopFromWorker);
    int status = RunWithVM(argc, argv);
    RestoreTerminationHandlers();
    // Ended by SIGTERM, SIGINT or SIGHUP: shutdown has cleaned up, now the
    // parent learns how the player ended.
    RaiseTerminationSignal();
    return status;
}
