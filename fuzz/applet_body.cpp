// The applet body reader over arbitrary bytes: every section, declaration
// and display declaration, labels and constants into a VM registry. Input:
// an applet stream from its magic (the magic itself is not checked here).
#include <cstddef>
#include <cstdint>

#include "core/applet/applet.h"
#include "core/applet/applet_body.h"
#include "core/applet/applet_input.h"
#include "core/runtime/player_settings.h"
#include "core/runtime/startup.h"
#include "core/streams/file_stream.h"
#include "core/streams/memory_file.h"
#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "core/vm/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    vcMemoryFileSpec spec;
    MakeMemoryFileName(&spec, data, size);
    vcFileStream* stream = OpenFileStreamNative(reinterpret_cast<const char*>(&spec), FILESTREAM_READ, nullptr);
    if (!stream) return 0;
    SeekFileStream(stream, 4, SEEKMODE_BEGINNING);

    static vcStartup startup;
    static vcApplet applet;
    startup = {};
    applet = {};
    CopyStringBounded(startup.appletPath, sizeof startup.appletPath, "fuzz.vca");
    PresetDisplayOverrides(&applet);
    ResetAppletBodyState();
    ResetEncodingState();
    vcState* L = OpenVM();

    vcAppletInput in;
    InitAppletInput(&in, stream, 4, static_cast<int64_t>(size), 0, startup.appletPath);
    ReadAppletSections(L, &in, &startup, &applet, nullptr);

    CloseFileStream(stream);
    if (L) CloseVM(L);
    FreeAppletBody(&applet);
    ResetAppletBodyState();
    PlayerSettings()->appletRunFlags = 0;
    return 0;
}
