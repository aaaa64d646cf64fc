// A packed applet unpacked into a shared, world-writable temporary
// directory while another party swaps every new "vellacort.*" name for a
// symlink or another file: nothing outside the directory changes and only
// the packed applet is ever read.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "core/applet/applet_fixture.h"
#include "core/applet/linked_files.h"
#include "core/host/sysinfo.h"
#include "core/streams/file_stream.h"

namespace {

vcapplet::Applet AppletWith(const std::string& title, const std::string& data) {
    return AppletOf(8, 0, {vcapplet::Text(11, title),
                           vcapplet::LinkedFileSection{{{vcapplet::LinkedFile::STORED, "data.txt", data,
                                                         std::nullopt, std::nullopt}},
                                                       0,
                                                       std::nullopt}});
}

// Watches the directory and replaces each new "vellacort.*" name at once,
// in turn by a symlink to the victim, a symlink to the decoy applet, a hard
// link to a copy of the decoy, and a symlink after moving ours away.
class Attacker {
public:
    Attacker(const std::string& dir, const std::string& victim, const std::string& decoy, const std::string& decoyCopy)
        : dir_(dir), victim_(victim), decoy_(decoy), decoyCopy_(decoyCopy) {
        watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(watch_, dir.c_str(), IN_CREATE);
        thread_ = std::thread([this] { Run(); });
    }
    ~Attacker() {
        stop_ = true;
        thread_.join();
        close(watch_);
    }
    int swaps() const { return swaps_; }

private:
    void Swap(const std::string& name) {
        std::string path = dir_ + "/" + name;
        switch (swaps_ % 4) {
        case 0: unlink(path.c_str()); symlink(victim_.c_str(), path.c_str()); break;
        case 1: unlink(path.c_str()); symlink(decoy_.c_str(), path.c_str()); break;
        case 2: unlink(path.c_str()); link(decoyCopy_.c_str(), path.c_str()); break;
        default: rename(path.c_str(), (path + ".moved").c_str()); symlink(victim_.c_str(), path.c_str()); break;
        }
        ++swaps_;
    }
    void Run() {
        alignas(struct inotify_event) char buffer[4096];
        while (!stop_) {
            struct pollfd p = {watch_, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            ssize_t n = read(watch_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                auto* e = reinterpret_cast<struct inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof *e + e->len);
                // Our own replacements raise events too: each name once.
                if (e->len && std::strncmp(e->name, "vellacort.", 10) == 0 && !std::strstr(e->name, ".moved") &&
                    handled_.insert(e->name).second)
                    Swap(e->name);
            }
        }
    }

    std::string dir_, victim_, decoy_, decoyCopy_;
    std::set<std::string> handled_;
    int watch_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    std::thread thread_;
};

TEST(PackedAppletRace, SwappedTemporaryNamesChangeNothingOutside) {
    vctest::TempDir outside, shared;
    ASSERT_EQ(chmod(shared.path().c_str(), 0777), 0);  // world-writable, no sticky bit
    const std::string victimText = "victim: must stay as it is\n";
    vctest::WriteFile(outside.file("victim.txt"), victimText);
    const std::string decoyBytes = vcapplet::BuildApplet(AppletWith("Decoy", "decoy data")).bytes;
    vctest::WriteFile(outside.file("decoy.vca"), decoyBytes);
    vctest::WriteFile(shared.file("decoy-copy"), decoyBytes);
    vcapplet::Applet packed = AppletWith("Packed", "packed data");
    packed.packed = true;
    const std::string packedBytes = vcapplet::BuildApplet(packed).bytes;

    Attacker attacker(shared.path(), outside.file("victim.txt"), outside.file("decoy.vca"), shared.file("decoy-copy"));
    for (int run = 0; run < 300; ++run) {
        AppletReadFixture f;
        CopyStringBounded(GetSysInfoState()->tempDirPath, sizeof GetSysInfoState()->tempDirPath,
                          shared.path().c_str());
        vcErrorCode err = f.ReadBytes(packedBytes);
        EXPECT_EQ(err, 0) << "run " << run;
        EXPECT_STREQ(f.applet.title, err ? "" : "Packed") << "run " << run;
        if (err) continue;
        // Read by name later: the unpacked data, or nothing once the name is swapped.
        std::string data = ReadAll(ResolveLinkedFileNameIn(&f.applet, &f.startup, "data.txt", 0, nullptr));
        EXPECT_TRUE(data == "packed data" || data == "<cannot open>") << "run " << run << ": " << data;
    }
    ResetSysInfoState();
    EXPECT_GT(attacker.swaps(), 0);
    EXPECT_EQ(vctest::ReadFile(outside.file("victim.txt")), victimText);
    EXPECT_EQ(vctest::ReadFile(outside.file("decoy.vca")), decoyBytes);
    EXPECT_EQ(vctest::ReadFile(shared.file("decoy-copy")), decoyBytes);
}

}  // namespace
