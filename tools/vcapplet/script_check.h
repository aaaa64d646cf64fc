// Checks a compiled script before it goes into an applet: the player's own
// chunk loader and verifier read it, so a file that is not a VCB chunk, or
// one the player would refuse, never becomes an applet. From the loaded
// chunk comes the include-map entry that lets error reports name the
// script's source file and line.
#pragma once

#include <optional>
#include <string>

#include "vcapplet/vcapplet.h"

namespace vcapplet {

struct ScriptCheck {
    std::string error;  // empty when the player accepts the chunk
    // The main function's source name and the lines its functions cover,
    // as one include-map entry mapping every line to itself; none when the
    // chunk names no source file or carries no line numbers.
    std::optional<IncludeEntry> sourceEntry;
};

ScriptCheck CheckScriptChunk(const std::string& chunk);

}  // namespace vcapplet
