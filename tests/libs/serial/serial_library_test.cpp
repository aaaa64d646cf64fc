// The serial library on pseudo-terminals: ports opened with settings, data
// both ways with and without time-outs, settings and modem lines changed
// and read back, and the errors of missing ports and devices.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "libs/dos/dos_fixture.h"
#include "libs/serial/serial_library.h"
#include "libs/serial/serial_ports.h"
#include "support/pty.h"

namespace serialtest {
namespace {

using dostest::Arg;
using dostest::Nil;
using vctest::FakeModem;
using vctest::Pty;

// Setting constants as scripts pass them.
enum { BAUD_19200 = 4, BAUD_115200 = 7, DATA_8 = 3, PARITY_NONE = 0, STOP_1 = 0, FLOW_OFF = 0 };

class SerialLibrary : public dostest::DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenSerialLibrary(L), 0);
        SetStackTop(L, 0);
    }
    void TearDown() override {
        FreeAllSerialPorts(L);
        DosTest::TearDown();
    }
    double Get(const char* command, double id) {
        Ok(command, {id});
        return Num(1);
    }
    // Waits until the port has n bytes waiting (at most a second).
    void WaitForBytes(double id, double n) {
        for (int i = 0; i < 500 && Get("pollserialqueue", id) < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(Get("pollserialqueue", id), n);
    }

    Pty pty;
};

TEST_F(SerialLibrary, OpensRawWithTheSettingsAsked) {
    Ok("openserialport", {1, pty.name, Options({{"baudrate", BAUD_115200}})});
    termios t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_lflag, 0u);
    EXPECT_EQ(t.c_oflag, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);

    struct Case {
        const char* getter;
        double value;
    };
    const Case cases[] = {
        {"getbaudrate", BAUD_115200}, {"getdatabits", DATA_8}, {"getparity", PARITY_NONE},
        {"getstopbits", STOP_1},      {"getflowcontrol", FLOW_OFF}, {"getdtr", 0},
        {"getrts", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(c.getter, 1), c.value) << c.getter;

    // A setting the device takes at once; one out of range changes nothing.
    Ok("setbaudrate", {1, BAUD_19200});
    t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    const std::pair<const char*, double> refused[] = {
        {"setbaudrate", 9}, {"setdatabits", 4},    {"setparity", 3}, {"setstopbits", 2},
        {"setflowcontrol", 3}, {"setbaudrate", -1}, {"setdtr", 1},   {"setrts", 0},  // ptys have no modem lines
    };
    for (const auto& [setter, value] : refused) EXPECT_EQ(Call(setter, {1, value}), ERR_WRONGUSAGE) << setter;
    EXPECT_EQ(Get("getbaudrate", 1), BAUD_19200);
    t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
}

TEST_F(SerialLibrary, DataBothWaysWithAndWithoutTimeouts) {
    Ok("openserialport", {1, pty.name});
    Ok("writeserialdata", {1, "hello"});
    EXPECT_EQ(Num(1), 5);
    EXPECT_EQ(Num(2), 0);
    EXPECT_EQ(pty.ReadMaster(5), "hello");
    Ok("writeserialdata", {1, std::string("a\0b", 3), 500});
    EXPECT_EQ(Num(1), 3);
    EXPECT_EQ(Num(2), 0);
    EXPECT_EQ(pty.ReadMaster(3), std::string("a\0b", 3));

    // Silence: the timed read times out, the plain one returns at once.
    Ok("readserialdata", {1, 10, 200});
    EXPECT_EQ(Str(1), "");
    EXPECT_EQ(Num(2), 0);
    EXPECT_EQ(Num(3), 1);
    Ok("readserialdata", {1, 10});
    EXPECT_EQ(Str(1), "");
    EXPECT_EQ(Num(3), 0);

    ASSERT_EQ(write(pty.master, "abcdef", 6), 6);
    WaitForBytes(1, 6);
    Ok("readserialdata", {1, 4, 1000});
    EXPECT_EQ(Str(1), "abcd");
    EXPECT_EQ(Num(2), 4);
    EXPECT_EQ(Num(3), 0);
    Ok("readserialdata", {1, 10});
    EXPECT_EQ(Str(1), "ef");

    // Clearing discards what waits; flushing too.
    ASSERT_EQ(write(pty.master, "junk", 4), 4);
    WaitForBytes(1, 4);
    Ok("clearserialqueue", {1});
    EXPECT_EQ(Get("pollserialqueue", 1), 0);
    Ok("flushserialport", {1});

    struct Case {
        const char* command;
        std::vector<Arg> args;
    };
    const Case wrong[] = {
        {"readserialdata", {1, 0}},       {"readserialdata", {1, -5}}, {"readserialdata", {1, 4, -1}},
        {"writeserialdata", {1, ""}},     {"writeserialdata", {1, "x", -1}},
    };
    for (const Case& c : wrong) EXPECT_EQ(Call(c.command, c.args), ERR_WRONGUSAGE) << c.command;

    // With the other end gone writes and queue polls fail, and the port stays.
    pty.HangUp();
    EXPECT_EQ(Call("pollserialqueue", {1}), ERR_SERIALIO);
    EXPECT_EQ(Call("writeserialdata", {1, "x"}), ERR_SERIALIO);
    EXPECT_EQ(Message(ERR_SERIALIO), "Serial I/O error!");
    EXPECT_EQ(Get("getbaudrate", 1), 3);
    Ok("closeserialport", {1});
}

TEST_F(SerialLibrary, MissingPortsAndDevices) {
    EXPECT_EQ(Call("openserialport", {2, "/dev/nonexistent"}), ERR_OPENSERIAL);
    EXPECT_EQ(Message(ERR_OPENSERIAL), "Error opening serial port /dev/nonexistent!");
    EXPECT_EQ(Call("getbaudrate", {2}), ERR_FINDSERIAL);
    EXPECT_EQ(Message(ERR_FINDSERIAL), "Could not find serial connection 2!");
    // A setting the device refuses: no port either, and the device keeps its own settings.
    termios before = pty.Settings();
    EXPECT_EQ(Call("openserialport", {2, pty.name, Options({{"baudrate", 9}})}), ERR_OPENSERIAL);
    EXPECT_EQ(Call("closeserialport", {2}), ERR_FINDSERIAL);
    EXPECT_EQ(pty.Settings().c_lflag, before.c_lflag);
    EXPECT_EQ(GetSerialLibState()->portList.head, nullptr);

    // Automatic ids; a number id opened again replaces its port.
    Ok("openserialport", {Nil{}, pty.name});
    void* automatic = GetUserData(L, 1);
    ASSERT_NE(automatic, nullptr);
    Ok("setbaudrate", {dostest::Pointer{automatic}, BAUD_19200});
    Ok("closeserialport", {dostest::Pointer{automatic}});
    EXPECT_EQ(Call("getbaudrate", {dostest::Pointer{automatic}}), ERR_FINDARRAY);
    Ok("openserialport", {3, pty.name, Options({{"baudrate", BAUD_19200}})});
    Ok("openserialport", {3, pty.name});
    EXPECT_EQ(Get("getbaudrate", 3), 3);
    ASSERT_NE(GetSerialLibState()->portList.head, nullptr);
    EXPECT_EQ(GetSerialLibState()->portList.head->next, nullptr);
}

TEST_F(SerialLibrary, ModemLinesFromOptionsAndSetters) {
    FakeModem modem(TIOCM_CTS);
    Ok("openserialport", {3, pty.name, Options({{"dtr", 1}})});
    EXPECT_EQ(modem.lines, TIOCM_CTS | TIOCM_DTR);
    EXPECT_EQ(Get("getdtr", 3), 1);
    EXPECT_EQ(Get("getrts", 3), 0);
    Ok("setrts", {3, 1});
    EXPECT_EQ(modem.lines, TIOCM_CTS | TIOCM_DTR | TIOCM_RTS);
    Ok("setdtr", {3, 0});
    EXPECT_EQ(modem.lines, TIOCM_CTS | TIOCM_RTS);
    EXPECT_EQ(Get("getdtr", 3), 0);
    EXPECT_EQ(Get("getrts", 3), 1);
    EXPECT_EQ(Call("setdtr", {3, 2}), ERR_WRONGUSAGE);

    // A line the device refuses at opening closes the port again.
    Ok("closeserialport", {3});
    termios before = pty.Settings();
    modem.fail = 1;
    EXPECT_EQ(Call("openserialport", {4, pty.name, Options({{"rts", 1}})}), ERR_OPENSERIAL);
    EXPECT_EQ(Call("getrts", {4}), ERR_FINDSERIAL);
    EXPECT_EQ(pty.Settings().c_lflag, before.c_lflag);
    // Without the options the lines are left alone.
    Ok("openserialport", {4, pty.name});
}

}  // namespace
}  // namespace serialtest
