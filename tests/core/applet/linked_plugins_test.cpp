// Plugins carried behind the program: the "VCP!" container is unpacked into
// a private directory that only this run's files leave.
#include "core/applet/linked_plugins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/applet/big_endian.h"
#include "core/errors/error_state.h"
#include "core/host/sysinfo.h"
#include "core/runtime/startup.h"
#include "support/paths.h"
#include "vcapplet/vcapplet.h"

namespace {

using vctest::TempDir;

// Builds one container entry: the name, a NUL, a four-byte big-endian size, then the data.
// Entry("same", "first") is 4 + 1 + 4 + 5 = 14 bytes.
std::string Entry(const std::string& name, const std::string& data) { return name + '\0' + BE32(uint32_t(data.size())) + data; }

const std::string kHead = "#!player image#";  // stands for the executable
// The explicit length keeps the bytes after the embedded NUL; without it the string would end at
// "VCA".
const std::string kApplet = std::string("VCA\0rest", 8);

// Points the host's temporary directory at temp and keeps the program file in a second directory,
// so whatever appears in temp comes from the unpacking under test.
class LinkedPlugins : public ::testing::Test {
protected:
    void SetUp() override {
        ResetErrorState();
        std::snprintf(GetSysInfoState()->tempDirPath, sizeof GetSysInfoState()->tempDirPath, "%s",
                      temp.path().c_str());
    }
    void TearDown() override {
        // Plugin files and their directory go before the system information is reset and before
        // temp itself is destroyed.
        RemoveLinkedPlugins();
        ResetSysInfoState();
    }
    // Unpacks a program made of kHead and the bytes; the code.
    vcErrorCode Unpack(const std::string& appended) {
        vctest::WriteFile(program.file("player"), kHead + appended);
        // Set again before each call, because a successful unpack moves this offset on to the
        // start of the applet.
        startup.linkedDataOffset = int64_t(kHead.size());
        return UnpackLinkedPlugins(program.file("player").c_str(), &startup, nullptr, startup.linkedDataOffset);
    }
    // Empty as long as no plugin directory exists, and again after RemoveLinkedPlugins.
    std::string Dir() const { return GetLinkedPluginState()->linkedPluginDir; }

    TempDir temp, program;
    vcStartup startup{};
};

TEST_F(LinkedPlugins, ContainersUnpackIntoAPrivateDirectory) {
    struct Case {
        const char* name;
        bool packed;
    };
    for (const Case c : {Case{"plain", false}, Case{"packed", true}}) {
        SCOPED_TRACE(c.name);
        vcapplet::LinkedPlayer linked;
        linked.player = kHead + "Vellacort Player" + std::string(16, '\0') + "\xDE\xAD\xC0\xDE";
        linked.plugins = {{"one", "first plugin"}, {"two", std::string(40000, 'x')}};
        linked.packedPlugins = c.packed;
        linked.applet = kApplet;
        std::string bytes = vcapplet::BuildLinkedPlayer(linked);
        vctest::WriteFile(program.file("player"), bytes);
        startup.linkedDataOffset = int64_t(linked.player.size());
        ASSERT_EQ(UnpackLinkedPlugins(program.file("player").c_str(), &startup, nullptr, startup.linkedDataOffset), 0);
        // The offset must have moved exactly past the container, whether it was stored plain or
        // packed.
        EXPECT_EQ(bytes.substr(size_t(startup.linkedDataOffset)), kApplet);

        std::string dir = Dir();
        ASSERT_FALSE(dir.empty());
        struct stat st {};
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        // The mask drops the file type bits; only the owner may enter the directory.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(dir.rfind(temp.path() + "/vellacort.", 0), 0u) << dir;
        EXPECT_EQ(vctest::ReadFile(dir + "/one.vcp"), "first plugin");
        EXPECT_EQ(vctest::ReadFile(dir + "/two.vcp"), std::string(40000, 'x'));
        for (const char* file : {"/one.vcp", "/two.vcp"}) {
            ASSERT_EQ(stat((dir + file).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0755u);
        }
        RemoveLinkedPlugins();
        EXPECT_FALSE(std::filesystem::exists(dir));
        EXPECT_TRUE(Dir().empty());
    }
}

TEST_F(LinkedPlugins, WithoutTheMagicTheAppletStartsAtTheOffset) {
    ASSERT_EQ(Unpack(kApplet), 0);
    EXPECT_EQ(startup.linkedDataOffset, int64_t(kHead.size()));
    EXPECT_TRUE(Dir().empty());

    // No entries: no directory, the applet begins 9 bytes later.
    ASSERT_EQ(Unpack("VCP!" + BE32(0) + '\0' + kApplet), 0);
    // Magic 4, flags 4 and the empty name that ends the list 1 make 9, so the 15 bytes of kHead
    // put the applet at 24.
    EXPECT_EQ(startup.linkedDataOffset, int64_t(kHead.size() + 9));
    EXPECT_TRUE(Dir().empty());
}

TEST_F(LinkedPlugins, ASecondEntryOfANameKeepsTheFirst) {
    ASSERT_EQ(Unpack("VCP!" + BE32(0) + Entry("same", "first") + Entry("same", "second!") + '\0' + kApplet), 0);
    EXPECT_EQ(vctest::ReadFile(Dir() + "/same.vcp"), "first");
    // Each entry has 9 bytes of name, NUL and size. With 8 bytes of header, 5 and 7 of data and
    // the final NUL that is 39, so the second entry's data is skipped even though it isn't kept.
    EXPECT_EQ(startup.linkedDataOffset, int64_t(kHead.size() + 8 + 2 * 9 + 5 + 7 + 1));
}

TEST_F(LinkedPlugins, BadEntriesAreRefusedWithTheirName) {
    struct Case {
        const char* name;
        std::string appended;
        vcErrorCode code;
        const char* message;
    };
    // Names that could leave the directory fail as write errors and are reported by name.
    // Truncated input fails as a read error: "cut data" announces 100 bytes but carries 9, and
    // "cut flags" has two of the four flag bytes.
    const Case cases[] = {
        {"long name", "VCP!" + BE32(0) + Entry(std::string(256, 'n'), "x") + '\0', ERR_READ, ""},
        {"slash", "VCP!" + BE32(0) + Entry("../evil", "x") + '\0', ERR_WRITEFILE, "../evil"},
        {"dotdot", "VCP!" + BE32(0) + Entry("..", "x") + '\0', ERR_WRITEFILE, ".."},
        {"cut data", "VCP!" + BE32(0) + "short" + '\0' + BE32(100) + "only this", ERR_READ, ""},
        {"cut name", "VCP!" + BE32(0) + "unterminated", ERR_READ, ""},
        {"cut flags", "VCP!" + std::string("\0\0", 2), ERR_READ, ""},
        {"bad packed", "VCP!" + BE32(1) + Entry("p", "PLPK\0\0\0\0garbage") + '\0', ERR_ZLIBDATA, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetErrorState();
        EXPECT_EQ(Unpack(c.appended), c.code);
        // An empty message means the error text is not compared for that case.
        if (*c.message) {
            EXPECT_STREQ(GetErrorState()->messageBuffer, c.message);
        }
        RemoveLinkedPlugins();
    }
    // Nothing was written outside the temporary directory's own entries.
    EXPECT_FALSE(std::filesystem::exists(temp.path() + "/../evil.vcp"));
    // Joined to the private directory, "../evil" would land directly in temp, so this also catches
    // an escaped file, besides any directory left behind.
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(LinkedPlugins, OnlyThisRunsFilesAreRemoved) {
    ASSERT_EQ(Unpack("VCP!" + BE32(0) + Entry("mine", "data") + '\0' + kApplet), 0);
    std::string dir = Dir();
    vctest::WriteFile(dir + "/other.txt", "not ours");
    RemoveLinkedPlugins();
    EXPECT_FALSE(std::filesystem::exists(dir + "/mine.vcp"));
    EXPECT_EQ(vctest::ReadFile(dir + "/other.txt"), "not ours");
    // The foreign file keeps the directory alive after RemoveLinkedPlugins, so the test deletes it
    // itself.
    std::filesystem::remove_all(dir);
}

TEST_F(LinkedPlugins, AProgramThatCannotBeReadIsNamed) {
    EXPECT_EQ(UnpackLinkedPlugins(program.file("missing").c_str(), &startup, nullptr, 10), ERR_READFILE);
    // When the program can't be opened, the error buffer holds its full path.
    EXPECT_EQ(std::string(GetErrorState()->messageBuffer), program.file("missing"));
}

}  // namespace
