// Plugin files the dynamic loader must never see: FIFOs (it would block),
// truncated or foreign shared objects (it would map what is not there).
// Each is refused with ERR_DLOPEN before it is opened, and a scan passes
// them by and loads the rest.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "plugins/plugin_scan.h"
#include "support/paths.h"

namespace {

using PluginFileCheck = PluginTest;

// The good plugin's bytes with `change` applied to its ELF header.
std::string PatchedHeader(const std::function<void(Elf64_Ehdr*)>& change) {
    std::string bytes = vctest::ReadFile(vctest::KitPluginPath("kitrequire"));
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    change(&header);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

TEST_F(PluginFileCheck, FilesTheLoaderCannotTakeAreRefusedUnopened) {
    const std::string good = vctest::ReadFile(vctest::KitPluginPath("kitrequire"));
    ASSERT_GT(good.size(), 8192u);
    struct Case {
        const char* fileName;
        std::function<void(const std::string& path)> make;
        const char* why;
    };
    const Case cases[] = {
        {"truncated.vcp", [&](const std::string& p) { vctest::WriteFile(p, good.substr(0, 8192)); },
         "file is truncated"},
        {"fifo.vcp", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"fifolink.vcp",
         [&](const std::string& p) {
             ASSERT_EQ(mkfifo((p + ".fifo").c_str(), 0600), 0);
             ASSERT_EQ(symlink((p + ".fifo").c_str(), p.c_str()), 0);
         },
         "not a regular file"},
        {"text.vcp", [](const std::string& p) { vctest::WriteFile(p, "just text"); }, "not an ELF file"},
        {"class.vcp",
         [](const std::string& p) {
             vctest::WriteFile(p, PatchedHeader([](Elf64_Ehdr* h) { h->e_ident[EI_CLASS] = ELFCLASS32; }));
         },
         "not made for this machine"},
        {"order.vcp",
         [](const std::string& p) {
             vctest::WriteFile(p, PatchedHeader([](Elf64_Ehdr* h) { h->e_ident[EI_DATA] = ELFDATA2MSB; }));
         },
         "not made for this machine"},
        {"machine.vcp",
         [](const std::string& p) {
             vctest::WriteFile(p, PatchedHeader([](Elf64_Ehdr* h) { h->e_machine = EM_SPARC; }));
         },
         "not made for this machine"},
        {"program.vcp",
         [](const std::string& p) { vctest::WriteFile(p, PatchedHeader([](Elf64_Ehdr* h) { h->e_type = ET_EXEC; })); },
         "not a shared object"},
        {"headers.vcp",
         [](const std::string& p) {
             vctest::WriteFile(p, PatchedHeader([](Elf64_Ehdr* h) { h->e_phoff = ~Elf64_Off{0} - 8; }));
         },
         "program headers outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const std::string path = dir.file(c.fileName);
        c.make(path);
        ResetErrorState();
        uint32_t caps = 0;
        vcPluginHandle* handle = nullptr;
        EXPECT_EQ(OpenPluginBinary(path.c_str(), &caps, &handle), ERR_DLOPEN);
        EXPECT_EQ(handle, nullptr);
        // The message names the file (a link's target) and why.
        const std::string message = Message(), why = std::string(": ") + c.why;
        EXPECT_EQ(message.rfind(path, 0), 0u) << message;
        EXPECT_EQ(message.substr(message.size() - std::min(message.size(), why.size())), why) << message;
    }
    EXPECT_EQ(log.Lines(), std::vector<std::string>{}) << "no plugin code ran";
}

TEST_F(PluginFileCheck, AScanPassesBadFilesByAndLoadsTheRest) {
    const std::string good = vctest::KitPluginPath("kitrequire");
    vctest::WriteFile(dir.file("cut.vcp"), vctest::ReadFile(good).substr(0, 8192));
    ASSERT_EQ(mkfifo(dir.file("pipe.vcp").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("x.vcp").c_str(), 0700), 0);
    Install("kitrequire", "good.vcp");
    // A link is followed to its file (a copy of its own: one shared object
    // is mapped once).
    ASSERT_EQ(mkdir(dir.file("store").c_str(), 0700), 0);
    vctest::InstallKitPlugin("kitrequire", dir.file("store"), "real.vcp");
    ASSERT_EQ(symlink(dir.file("store/real.vcp").c_str(), dir.file("linked.vcp").c_str()), 0);

    ASSERT_EQ(ScanPluginDir(dir.path().c_str(), nullptr, nullptr), 0);
    std::vector<std::string> loaded;
    for (vcPluginNode* n = GetPluginListState()->pluginList; n; n = n->next) {
        EXPECT_NE(n->handle, nullptr) << n->name;
        loaded.push_back(n->name);
    }
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, (std::vector<std::string>{"good.vcp", "linked.vcp"}));
}

}  // namespace
