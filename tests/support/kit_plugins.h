// The test plugins that the plugin kit builds (tests/fixtures/plugins), and
// the log they write: every entry point a kit plugin serves appends
// "<module> <event>" to the file VC_KIT_LOG names.
#pragma once

#include <string>
#include <vector>

#include "support/paths.h"

namespace vctest {

// The built variant ("kitlib", "kitrequire", ...).
std::string KitPluginPath(const std::string& variant);
// Copies the variant into dir under fileName (a copy, so each file is its
// own shared object).
void InstallKitPlugin(const std::string& variant, const std::string& dir, const std::string& fileName);

// Points VC_KIT_LOG at a fresh file while it lives.
class KitLog {
public:
    KitLog();
    ~KitLog();
    KitLog(const KitLog&) = delete;
    KitLog& operator=(const KitLog&) = delete;
    const std::string& path() const { return path_; }
    std::vector<std::string> Lines() const;
    // The entries of one module, without the module name.
    std::vector<std::string> Events(const std::string& module) const;

private:
    TempDir dir_;
    std::string path_;
};

}  // namespace vctest
