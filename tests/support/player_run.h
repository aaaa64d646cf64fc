// Runs the real player binary on applets built in the test: assembles a
// script with vcasm's library, packs it with the applet builder, and
// captures the player's output and exit status.
#pragma once

#include <string>
#include <vector>

namespace vctest {

// Assembles the source and writes an applet (version 8.0) holding it;
// fails the current test when the source does not assemble. The include
// map names `source` for lines 1 to 1000 of the chunk named `source`.
// With packed the applet is written as a compressed ("VCZ") applet.
void WriteScriptApplet(const std::string& path, const std::string& assembly,
                       const std::string& source = "main.vcs", bool packed = false);

struct PlayerResult {
    int status = -1;     // exit status, -1 when the player did not exit
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs the player with the arguments, standard input closed (/dev/null).
// A file limit above 0 caps the descriptors the player may hold.
PlayerResult RunPlayerBinary(const std::vector<std::string>& args, const std::string& workDir,
                             int fileLimit = 0);

}  // namespace vctest
