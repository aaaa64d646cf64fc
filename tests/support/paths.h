// Where the tests find the checkout, the build and the programs it built.
#pragma once

#include <set>
#include <string>

namespace vctest {

std::string SourceDir();              // the checkout
std::string BinaryDir();              // the CMake build folder
std::string PlayerPath();             // build/vellacort
std::string ToolPath(const std::string& name);  // build/tools/<name>
std::string TestProgramPath(const std::string& name);  // build/tests/<name>, from support/programs/

// A fresh private directory under the test temp dir, removed with its
// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes bytes to a file; fails the current test when it cannot.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// The names in a directory, without "." and ".." (none when it cannot be read).
std::set<std::string> DirectoryNames(const std::string& dir);

}  // namespace vctest
