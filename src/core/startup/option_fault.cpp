#include <cstdio>

#include "core/startup/options.h"
#include "core/text/strings_bounded.h"

namespace {

const vcOptionDef* DefOfSlot(int slot) {
    for (const vcOptionDef* d = vcOptionTable; d->name; ++d)
        if (d->slot == slot) return d;
    return nullptr;
}

// One option as its source gave it: "-NAME value" from the command line,
// "file, line N: NAME = value" from the configuration file. Appended to
// out, cut to its size.
void AppendSlot(const vcOptionValues& values, int slot, const char* configName, char* out, size_t size) {
    const vcOptionDef* def = DefOfSlot(slot);
    if (!def) return;
    const char* value = def->takesValue ? OptionText(values, slot) : nullptr;
    if (values.line[slot] > 0) {
        char line[32];
        std::snprintf(line, sizeof line, ", line %d: ", values.line[slot]);
        AppendStringBounded(out, size, configName);
        AppendStringBounded(out, size, line);
        AppendStringBounded(out, size, def->name);
        if (value) AppendStringBounded(out, size, " = ");
    } else {
        AppendStringBounded(out, size, "-");
        AppendStringBounded(out, size, def->name);
        if (value) AppendStringBounded(out, size, " ");
    }
    if (value) AppendStringBounded(out, size, value);
}

}  // namespace

void DescribeOptionFault(const vcOptionFault& fault, const vcOptionValues& values, const char* configName,
                         char* out, size_t size) {
    if (size == 0) return;
    out[0] = 0;
    if (!configName) configName = "";
    if (fault.configLine > 0) {
        char line[32];
        std::snprintf(line, sizeof line, ", line %d", fault.configLine);
        CopyStringBounded(out, size, configName);
        AppendStringBounded(out, size, line);
        return;
    }
    if (fault.argument) {
        CopyStringBounded(out, size, "Argument: ");
        AppendStringBounded(out, size, fault.argument);
        return;
    }
    // Options of the command line read as they were typed; one that the
    // configuration file set names the file and line instead.
    bool fromFile = false;
    int count = 0;
    for (int slot : fault.slots) {
        if (slot <= 0 || slot >= VC_OPTION_SLOTS) continue;
        fromFile = fromFile || values.line[slot] > 0;
        ++count;
    }
    if (count == 0) return;
    if (!fromFile) CopyStringBounded(out, size, count > 1 ? "Options: " : "Option: ");
    bool first = true;
    for (int slot : fault.slots) {
        if (slot <= 0 || slot >= VC_OPTION_SLOTS) continue;
        if (!first) AppendStringBounded(out, size, fromFile ? "; " : " ");
        AppendSlot(values, slot, configName, out, size);
        first = false;
    }
}
