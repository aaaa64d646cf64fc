// Memory blocks and serial ports in a running player: a block dumped on the
// console, a port on a pseudo-terminal left open for shutdown to close, and
// the message of a device that is missing.
#include <gtest/gtest.h>

#include "support/paths.h"
#include "support/player_run.h"
#include "support/pty.h"

using vctest::CallLine;
using vctest::PlayerResult;
using vctest::Pty;
using vctest::RunPlayerBinary;
using vctest::TempDir;
using vctest::WriteScriptApplet;

namespace {

TEST(MemblockSerial, DumpAPortAndAMissingDevice) {
    TempDir dir;
    Pty pty;
    std::string body = ".function main vararg source=\"main.vcs\"\n.line 1\n";
    body += CallLine("allocmem", {"1", "20"});
    body += CallLine("poke", {"1", "0", "\"ABCDEFGHIJKLMNOPQRS\"", "3"});
    body += CallLine("poke", {"1", "19", "84", "7"});
    body += CallLine("dumpmem", {"1"});
    body += CallLine("openserialport", {"1", "\"" + pty.name + "\""});
    body += CallLine("writeserialdata", {"1", "\"hi\""});
    body += ".line 2\n" + CallLine("openserialport", {"2", "\"/dev/nonexistent\""});
    body += "    RETURN R0 1\n.end\n";
    WriteScriptApplet(dir.file("a.vca"), body);
    PlayerResult r = RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "00000000: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\n"
                     "00000010: 51 52 53 54 " + std::string(36, ' ') + "QRST\n");
    EXPECT_EQ(r.err, "main.vcs:2: Error opening serial port /dev/nonexistent!\n");
    EXPECT_EQ(pty.ReadMaster(2), "hi");
    // Shutdown closed the port and put the device's settings back.
    EXPECT_NE(pty.Settings().c_lflag, 0u);
}

}  // namespace
