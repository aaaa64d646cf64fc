// The worked example of docs/writing-applets.md, as a reader would follow
// it: the script and the description file written out, the three commands
// run as they stand (from a folder where build/ is the build), and the
// output compared with what the document says it prints.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "support/paths.h"

namespace {

// The fenced blocks that follow "<!-- example: NAME -->" lines, by name.
std::map<std::string, std::string> Examples(const std::string& text) {
    std::map<std::string, std::string> blocks;
    const std::string marker = "<!-- example: ";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const size_t nameEnd = text.find(" -->", at);
        const size_t open = text.find("```", nameEnd);
        const size_t body = text.find('\n', open) + 1;
        const size_t close = text.find("```", body);
        if (nameEnd == std::string::npos || open == std::string::npos || close == std::string::npos) break;
        blocks[text.substr(at + marker.size(), nameEnd - at - marker.size())] = text.substr(body, close - body);
    }
    return blocks;
}

TEST(DocsExample, TheFirstAppletOfWritingAppletsBuildsAndRuns) {
    auto blocks = Examples(vctest::ReadFile(vctest::SourceDir() + "/docs/writing-applets.md"));
    for (const char* name : {"hello.vcs", "hello.desc", "commands", "output"})
        ASSERT_EQ(blocks.count(name), 1u) << name;
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("hello.vcs"), blocks["hello.vcs"]);
    vctest::WriteFile(dir.file("hello.desc"), blocks["hello.desc"]);
    ASSERT_EQ(symlink(vctest::BinaryDir().c_str(), dir.file("build").c_str()), 0);
    vctest::WriteFile(dir.file("commands.sh"), "set -e\n" + blocks["commands"]);
    const std::string run = "cd '" + dir.path() + "' && sh commands.sh </dev/null >out 2>err";
    const int status = std::system(run.c_str());
    const std::string out = vctest::ReadFile(dir.file("out"));
    EXPECT_EQ(status, 0) << out << vctest::ReadFile(dir.file("err"));
    // The player's start-up lines come first.
    const std::string& printed = blocks["output"];
    ASSERT_GE(out.size(), printed.size()) << out;
    EXPECT_EQ(out.substr(out.size() - printed.size()), printed) << out;
    EXPECT_EQ(out.find("VellacortPlayer"), 0u) << out;
}

}  // namespace
