// The worked examples of docs/writing-applets.md, as a reader would follow
// them: each example's files written out, its commands run as they stand
// (from a folder where build/ is the build), the keys it says to press
// pressed in its window, and the output compared with what the document
// says it prints.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/private_xserver.h"

namespace {

// The marked blocks of one example NAME: "NAME.ext" blocks are its files,
// "NAME commands", "NAME output" and "NAME typed" (keys, as xdotool names
// them) what to run, what it prints and what to press.
struct DocExample {
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> roles;
};

// The fenced blocks that follow "<!-- example: NAME -->" lines, by example.
std::map<std::string, DocExample> Examples(const std::string& text) {
    std::map<std::string, DocExample> examples;
    const std::string marker = "<!-- example: ";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const size_t nameEnd = text.find(" -->", at);
        const size_t open = text.find("```", nameEnd);
        const size_t body = text.find('\n', open) + 1;
        const size_t close = text.find("```", body);
        if (nameEnd == std::string::npos || open == std::string::npos || close == std::string::npos) break;
        const std::string name = text.substr(at + marker.size(), nameEnd - at - marker.size());
        const std::string block = text.substr(body, close - body);
        const size_t space = name.find(' ');
        if (space != std::string::npos) examples[name.substr(0, space)].roles[name.substr(space + 1)] = block;
        else examples[name.substr(0, name.find('.'))].files[name] = block;
    }
    return examples;
}

// The title its description gives display 1 (its window's name).
std::string WindowTitle(const DocExample& example) {
    for (const auto& [name, text] : example.files) {
        const size_t at = text.find("displaytitle \"");
        if (at != std::string::npos) return text.substr(at + 14, text.find('"', at + 14) - at - 14);
    }
    return {};
}

// Waits (up to `tries` times 50 ms) for a condition.
template <typename Condition>
bool WaitFor(Condition condition, int tries) {
    for (int i = 0; i < tries; ++i) {
        if (condition()) return true;
        usleep(50000);
    }
    return condition();
}

// Runs the commands with the keys pressed in the example's window, on a
// server of its own (the keys need the focus): the exit status.
int RunPressingKeys(const DocExample& example, const vctest::TempDir& dir) {
    vctest::PrivateXServer server(24, true);
    EXPECT_TRUE(server.ok());
    if (!server.ok()) return -1;
    vctest::WriteFile(dir.file("run.sh"), "cd '" + dir.path() +
                                              "' && timeout 60 sh commands.sh </dev/null >out 2>err; echo $? >status\n");
    server.Run("sh '" + dir.file("run.sh") + "' &");
    // The handlers are in place once the first line is out.
    const std::string& output = example.roles.at("output");
    const std::string firstLine = output.substr(0, output.find('\n') + 1);
    EXPECT_TRUE(WaitFor([&] { return vctest::ReadFile(dir.file("out")).find(firstLine) != std::string::npos; }, 400))
        << vctest::ReadFile(dir.file("err"));
    const std::string activate = "xdotool search --onlyvisible --name '^" + WindowTitle(example) +
                                 "$' windowactivate --sync >/dev/null 2>&1";
    EXPECT_TRUE(WaitFor([&] { return server.Run(activate) == 0; }, 200));
    std::string keys = example.roles.at("typed");
    keys.erase(keys.find_last_not_of('\n') + 1);
    // The last key may end the applet before xdotool is done with the window.
    server.Run("xdotool key " + keys + " >/dev/null 2>&1");
    EXPECT_TRUE(WaitFor([&] { return !vctest::ReadFile(dir.file("status")).empty(); }, 1200));
    return std::atoi(vctest::ReadFile(dir.file("status")).c_str());
}

TEST(DocsExample, EveryExampleOfWritingAppletsBuildsAndRuns) {
    const auto examples = Examples(vctest::ReadFile(vctest::SourceDir() + "/docs/writing-applets.md"));
    for (const char* name : {"hello", "keys", "score", "layers"}) EXPECT_EQ(examples.count(name), 1u) << name;
    for (const auto& [name, example] : examples) {
        SCOPED_TRACE(name);
        ASSERT_EQ(example.roles.count("commands"), 1u) << "every example runs";
        ASSERT_EQ(example.roles.count("output"), 1u) << "every example says what it prints";
        vctest::TempDir dir;
        for (const auto& [file, text] : example.files) vctest::WriteFile(dir.file(file), text);
        ASSERT_EQ(symlink(vctest::BinaryDir().c_str(), dir.file("build").c_str()), 0);
        vctest::WriteFile(dir.file("commands.sh"), "set -e\n" + example.roles.at("commands"));
        int status;
        if (example.roles.count("typed")) {
            status = RunPressingKeys(example, dir);
        } else {
            const std::string run = "cd '" + dir.path() + "' && sh commands.sh </dev/null >out 2>err";
            status = std::system(run.c_str());
        }
        const std::string out = vctest::ReadFile(dir.file("out"));
        EXPECT_EQ(status, 0) << out << vctest::ReadFile(dir.file("err"));
        // The player's start-up lines come first.
        const std::string& printed = example.roles.at("output");
        ASSERT_GE(out.size(), printed.size()) << out;
        EXPECT_EQ(out.substr(out.size() - printed.size()), printed) << out;
        EXPECT_EQ(out.find("VellacortPlayer"), 0u) << out;
    }
}

}  // namespace
