/*
 * Puts copies of built plugin variants where a test wants them and reads back the log those
 * plugins append to. KitLog shares its file's path through the process environment, which child
 * processes inherit, so it must exist before the plugin looks the variable up.
 */
#include "support/kit_plugins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace vctest {

std::string KitPluginPath(const std::string& variant) {
    return BinaryDir() + "/tests/fixtures/plugins/" + variant + ".vcp";
}

void InstallKitPlugin(const std::string& variant, const std::string& dir, const std::string& fileName) {
    // With an error code, a failed copy becomes a test failure instead of an exception. The
    // assertion returns from this function only; the caller goes on.
    std::error_code ec;
    std::filesystem::copy_file(KitPluginPath(variant), dir + "/" + fileName,
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << "cannot copy " << variant << ": " << ec.message();
}

KitLog::KitLog() : path_(dir_.file("kit.log")) { setenv("VC_KIT_LOG", path_.c_str(), 1); }

KitLog::~KitLog() { unsetenv("VC_KIT_LOG"); }

std::vector<std::string> KitLog::Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> KitLog::Events(const std::string& module) const {
    std::vector<std::string> events;
    // The space after the name keeps longer names out: for module "kit", "kit open" gives "open",
    // while "kitlib open" is passed over.
    for (const std::string& line : Lines())
        if (line.rfind(module + " ", 0) == 0) events.push_back(line.substr(module.size() + 1));
    return events;
}

}  // namespace vctest
