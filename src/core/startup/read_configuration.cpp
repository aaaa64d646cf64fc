#include "core/startup/read_configuration.h"

#include <cstring>

#include "core/applet/applet.h"
#include "core/applet/applet_body.h"
#include "core/applet/applet_registry.h"
#include "core/applet/display_decls.h"
#include "core/applet/identity_block.h"
#include "core/crc32.h"
#include "core/errors/error_state.h"
#include "core/errors/message_text.h"
#include "core/host/host_file.h"
#include "core/host/program_path.h"
#include "core/host/sysinfo.h"
#include "core/runtime/console.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/memory.h"
#include "core/runtime/player_settings.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/startup.h"
#include "core/startup/library_table.h"
#include "core/startup/options_apply.h"
#include "core/streams/paths.h"
#include "core/streams/text_file.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "display/x11/x11_init.h"
#include "libs/locale/locale_catalog.h"
#include "surface/effects/transform_bitmap.h"

namespace {

constexpr int MSG_SELECTAPPLET = 781;
// Sound settings handed to the sound library's tag handlers.
constexpr uint32_t RTATTR_NOSOUND = 2;
constexpr uint32_t RTATTR_SOUNDCHANNELS = 3;
constexpr uint32_t RTATTR_FORCESOUND = 33;

vcErrorCode CancelRequester(const char*, char*, size_t) { return ERR_USERABORT; }

struct vcConfigurationState {
    vcAppletRequesterFn requester = CancelRequester;
};

vcConfigurationState& ConfigState() {
    static vcConfigurationState state;
    return state;
}

// Frees a block when the step ends, however it ends.
struct HostBlock {
    char* p = nullptr;
    ~HostBlock() { FreeHostMem(p); }
};

// Registry entries of the run and the global "_g".
void PublishStartupRecords(vcState* L, vcStartup* startup, vcApplet* applet) {
    PublishAppletRecords(L, applet, startup);
    PushString(L, "inclevels");
    NewTable(L);
    PushString(L, "count");
    PushNumber(L, 0);
    SetTableRaw(L, -3);
    SetTableRaw(L, VM_REGISTRYINDEX);
    PushString(L, "_g");
    PushValue(L, VM_GLOBALSINDEX);
    SetTableRaw(L, VM_GLOBALSINDEX);
}

// An error may come before every option is applied: a console set for
// error reports counts as soon as a source names it, so no dialog waits.
void TakeConsoleErrors(const vcOptionValues& values) {
    if (IsOptionSet(values, OPT_DEBUGDEVICE)) PlayerSettings()->consoleErrors = 1;
}

// The applet's configuration file, as reports name it ("" when none fits).
void ConfigNameOf(const vcStartup* startup, char* out, size_t size) {
    if (!MakeConfigFileName(startup->appletPath, out, size)) out[0] = 0;
}

// Names what an option error is blamed on, for the final report; an error
// of the configuration file that blames no line names the file.
vcErrorCode Blamed(vcErrorCode err, const vcOptionFault& fault, const vcOptionValues& values, vcStartup* startup,
                   bool configFile = false) {
    if (!err || err == ERR_USERABORT) return err;
    char configName[1024];
    ConfigNameOf(startup, configName, sizeof configName);
    DescribeOptionFault(fault, values, configName, startup->errorDetail, sizeof startup->errorDetail);
    if (configFile && !startup->errorDetail[0])
        CopyStringBounded(startup->errorDetail, sizeof startup->errorDetail, configName);
    return err;
}

vcErrorCode ReadOptions(vcStartup* startup, vcApplet* applet, int argc, char** argv) {
    HostBlock line;
    line.p = static_cast<char*>(AllocHostMem(VC_COMMAND_LINE_SIZE, 1));
    if (!line.p) return ERR_MEM;
    if (!JoinCommandLine(argc, argv, line.p, VC_COMMAND_LINE_SIZE)) {
        // A cut line could lose the applet's name: refused, nothing runs.
        SetErrorString("Command line is longer than 4096 bytes!");
        return ERR_CONFIG2;
    }
    vcOptionValues values{};
    vcOptionFault fault{};
    vcErrorCode err = ParseCommandLine(line.p, &values, &startup->extraArgs, &fault);
    TakeConsoleErrors(values);
    if (err) return Blamed(err, fault, values, startup);
    if (vcErrorCode chosen = ChooseApplet(&values, startup)) return chosen;
    HostBlock config;
    err = ReadConfigFile(startup->appletPath, &values, &startup->extraArgs, &config.p, &fault);
    TakeConsoleErrors(values);
    if (err) return Blamed(err, fault, values, startup, true);
    if ((err = ApplyOptions(&values, startup, applet, &fault))) return Blamed(err, fault, values, startup);
    // Whether the server has the monitor asked for is known only when the
    // display is made, after the option values are gone: the line that
    // names the option is kept for that report.
    if (IsOptionSet(values, OPT_MONITOR)) {
        char configName[1024];
        ConfigNameOf(startup, configName, sizeof configName);
        const vcOptionFault monitor{{OPT_MONITOR, 0}, nullptr, 0};
        DescribeOptionFault(monitor, values, configName, startup->monitorOption, sizeof startup->monitorOption);
    }
    return 0;
}

}  // namespace

void SetAppletRequester(vcAppletRequesterFn requester) {
    ConfigState().requester = requester ? requester : CancelRequester;
}

vcErrorCode ChooseApplet(const vcOptionValues* values, vcStartup* startup) {
    const char* name = OptionText(*values, VC_OPTION_APPLET_SLOT);
    if (name) {
        // A cut name would open another file.
        if (!startup->linkedDataOffset && std::strlen(name) >= sizeof startup->appletPath) {
            SetErrorString(name);
            return ERR_FILEEXIST;
        }
        CopyStringBounded(startup->appletPath, sizeof startup->appletPath, name);
        CopyStringBounded(startup->appletArgument, sizeof startup->appletArgument, name);
        // A linked program always runs its own applet; the argument is only
        // kept for GetFileArgument.
        if (startup->linkedDataOffset)
            CopyStringBounded(startup->appletPath, sizeof startup->appletPath, startup->programPath);
        return 0;
    }
    if (startup->linkedDataOffset) {
        CopyStringBounded(startup->appletPath, sizeof startup->appletPath, startup->programPath);
        return 0;
    }
    const char* title = GetMessageText(MSG_SELECTAPPLET);
    return ConfigState().requester(title ? title : "", startup->appletPath, sizeof startup->appletPath);
}

vcErrorCode ReadConfigFile(const char* appletPath, vcOptionValues* values, vcExtraArgList* extra, char** text,
                           vcOptionFault* fault) {
    *text = nullptr;
    char name[1024];
    if (!MakeConfigFileName(appletPath, name, sizeof name)) return 0;
    int kind = GetHostFileKind(name);
    if (kind == HOSTFILEKIND_NONE) return 0;
    if (kind == HOSTFILEKIND_OTHER) {
        // A FIFO would stall the start; a directory or device holds no settings.
        PrintErrorToConsole("Warning: %s is not a regular file, ignored.\n", name);
        return 0;
    }
    size_t size = 0;
    vcErrorCode err = LoadTextFile(name, text, &size);
    if (err == ERR_READFILE) return 0;
    if (err) return err;
    return ParseConfigText(*text, values, extra, fault);
}

void PrintBanner() {
    PrintToConsole("VellacortPlayer %d.%d [Linux] [64-bit] - multimedia applets and games\n", 8, 0);
    PrintToConsole("Runs what you create, wherever you are.\n");
    PrintToConsole(" \n\n");
}

vcErrorCode ReadConfiguration(vcState* L, vcStartup* startup, vcApplet* applet, int argc, char** argv) {
    InitCRC32Table();
    if (vcErrorCode err = X11Init()) return err;
    GetProgramDir(startup->programPath, sizeof startup->programPath, 0);
    vcPlayerSettings* settings = PlayerSettings();
    settings->appletRunFlags = 0;
    vcAppletBodyState* body = GetAppletBodyState();
    PresetFirstDisplayOverrides(&body->firstDisplayOverrides);
    OpenPlayerCatalog();
    PresetDisplayOverrides(applet);

    startup->linkedDataOffset = ReadLinkedDataOffset();
    body->linkedApplet = startup->linkedDataOffset != 0;

    if (vcErrorCode err = ReadOptions(startup, applet, argc, argv)) return err;
    // Temporary names come from the platform layer, which keeps its own copy.
    if (settings->tempDirPath[0])
        CopyStringBounded(GetSysInfoState()->tempDirPath, sizeof GetSysInfoState()->tempDirPath,
                          settings->tempDirPath);
    if (body->linkedApplet) startup->quiet = 1;
    SetRuntimeAttrs(nullptr, RTATTR_QUIET, startup->quiet, 0u);
    if (!startup->quiet) PrintBanner();

    if (vcErrorCode err = InitEventQueue()) return err;
    PublishStartupRecords(L, startup, applet);
    if (vcErrorCode err = OpenCommandLibraries(L)) return err;
    SetRuntimeAttrs(nullptr, RTATTR_NOSOUND, startup->noSound, RTATTR_FORCESOUND, startup->forceSound,
                    RTATTR_SOUNDCHANNELS, 30u, 0u);
    InitRotationMatrices();
    return 0;
}
