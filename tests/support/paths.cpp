/*
 * Gives tests their paths, private folders and whole-file reads and writes. The source and build
 * folders are fixed at compile time by macros, and the program paths are derived from the build
 * folder.
 */
#include "support/paths.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vctest {

std::string SourceDir() { return VC_SOURCE_DIR; }
std::string BinaryDir() { return VC_BINARY_DIR; }
std::string PlayerPath() { return BinaryDir() + "/vellacort"; }
std::string ToolPath(const std::string& name) { return BinaryDir() + "/tools/" + name; }
std::string TestProgramPath(const std::string& name) { return BinaryDir() + "/tests/" + name; }

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vctest.XXXXXX";
    // mkdtemp overwrites the X's in place, so tmpl holds the real name afterwards. ADD_FAILURE is
    // used because a constructor cannot contain gtest's fatal assertions.
    if (!mkdtemp(tmpl.data())) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << "cannot write " << path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as "", the same as an empty one.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> DirectoryNames(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

}  // namespace vctest
