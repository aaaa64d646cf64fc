// Texts of the command line that start-up interprets: REQUIRETAGS tag lists,
// SETCONSTANTS definitions, the joined command line and a configuration
// file. Malformed text ends with an error code, never a bad read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/applet/applet_decls.h"
#include "core/startup/options.h"
#include "core/startup/prepare_script.h"
#include "core/startup/require_tags.h"
#include "core/vm/api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* c = text.c_str();  // stops at the first NUL, as the option values do

    for (const char* plugin : {"a", "ab", "plugin"}) {
        vcPluginOption* tags = nullptr;
        BuildRequireTags(c, plugin, &tags);
        FreePluginOptions(tags);
    }

    if (vcState* L = OpenVM()) {
        DefineSetConstants(L, c);
        CloseVM(L);
    }

    vcOptionValues values{};
    vcExtraArgList extra{};
    std::string line(c);
    ParseCommandLine(line.data(), &values, &extra);
    std::string config(c);
    ParseConfigText(config.data(), &values, &extra);
    FreeExtraArgs(&extra);
    return 0;
}
