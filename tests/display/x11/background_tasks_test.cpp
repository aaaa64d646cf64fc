// What every event pass does besides X events, and what the back end's end
// closes: joystick input, the ends of programs nobody waits for, and the
// wake-up of a main loop asleep when a watched program ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/runtime/system_events.h"
#include "display/x11/event_wait.h"
#include "display/x11/x11_init.h"
#include "platform/env_guard.h"
#include "platform/joystick.h"
#include "platform/programs.h"
#include "platform/run_request.h"
#include "platform/waiting.h"
#include "platform/x11/pipe_fixture.h"
#include "support/paths.h"
#include "support/thread_wait.h"

namespace {

// Checks the work done between X events by calling RunBackgroundTasks and the wait functions
// directly. A FIFO in a temporary directory plays the joystick, and a small test program that logs
// its process id plays the started program. SetUp and TearDown reset the joystick module and empty
// the system event queue, since both are shared by the whole process.
class BackgroundTasksTest : public PipeTest {
protected:
    void SetUp() override {
        PipeTest::SetUp();
        ResetJoystickModule();
        // Both prefixes lead into the test's directory, so no joystick of the machine is opened.
        // The module is given pointers into prefix, which must stay unchanged until the reset in
        // TearDown.
        GetJoystickModule()->devicePrefixes[0] = prefix.c_str();
        GetJoystickModule()->devicePrefixes[1] = prefix.c_str();
        FreeSystemEvents();
    }
    void TearDown() override {
        ResetJoystickModule();
        FreeSystemEvents();
        PipeTest::TearDown();
    }
    vctest::TempDir dir;
    // Must stay below dir: members are initialised in order of declaration, and this one calls
    // dir.
    std::string prefix = dir.file("js");
};

TEST_F(BackgroundTasksTest, APassReadsTheJoysticksAndShutdownClosesThem) {
    ASSERT_EQ(mkfifo((prefix + "0").c_str(), 0600), 0);
    uint32_t count = 0;
    ASSERT_EQ(OpenJoysticks(&count), 0);
    ASSERT_EQ(count, 1u);
    // A non-blocking open for writing fails on a FIFO that nobody reads, so this has to follow
    // OpenJoysticks and also shows that the module holds the device open.
    int writer = open((prefix + "0").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    // Laid out like a Linux joystick event: four bytes of time, two of value, then type and axis
    // number. -30000 is close to the far left of the 16-bit range.
    char event[8] = {};
    int16_t value = -30000;
    std::memcpy(event + 4, &value, 2);
    event[6] = 2;  // axis 0
    ASSERT_EQ(write(writer, event, 8), 8);

    EXPECT_EQ(RunBackgroundTasks(nullptr), 0);
    uint32_t direction = 0;
    EXPECT_EQ(GetJoystickState(0, &direction, nullptr), 0);
    EXPECT_EQ(direction, JOYLEFT);

    X11Shutdown();
    EXPECT_EQ(GetJoystickModule()->joysticks, nullptr);
    close(writer);
}

TEST_F(BackgroundTasksTest, PassesReapProgramsNobodyWaitsFor) {
    std::string log = dir.file("log");
    EnvGuard logGuard("VC_ARGV_ECHO_LOG", log.c_str());
    ASSERT_EQ(RunProgramNoWait(vctest::TestProgramPath("vc_argv_echo").c_str(), nullptr, 1), 0);
    auto start = Clock::now();
    // The "end" line shows that the record is complete; reading earlier could catch half a process
    // id.
    while (vctest::ReadFile(log).find("end\n") == std::string::npos && Clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string record = vctest::ReadFile(log);
    ASSERT_EQ(record.rfind("pid ", 0), 0u);
    pid_t pid = std::stoi(record.substr(4));
    // An ended child keeps its process id until its parent collects it, so the id disappears only
    // once a pass has done so. The five seconds count from the program's start.
    while (ProcessExists(pid) && Clock::now() - start < std::chrono::seconds(5)) {
        RunBackgroundTasks(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(ProcessExists(pid));
}

TEST_F(BackgroundTasksTest, TheEndOfAWatchedProgramWakesTheMainLoop) {
    std::string program = vctest::TestProgramPath("vc_argv_echo");
    vcRunRequest request{};
    request.program = program.data();
    request.userValue = -1;
    ASSERT_EQ(StartExternalProgramThread(&request), 0);
    // A sleeping main loop: without the wake-up only the guard ends it,
    // and says so.
    std::atomic<bool> done{false}, guardWoke{false};
    std::thread guard([&done, &guardWoke] {
        if (vctest::WaitUntil([&done] { return done.load(); })) return;
        // Set before the pipe is written, so that the loop finds the flag when it wakes and does
        // not go back to sleep.
        guardWoke = true;
        WriteEventPipe(EVPIPE_WAKE, 0);
    });
    uint32_t kind = 0, value, count;
    vcObjectId id{};
    // A wake-up need not mean that the event is there, so the queue is asked again each time.
    // Draining the pipe keeps old bytes from ending the next wait at once.
    while (!GetSystemEvent(&kind, &id, &value, &count) && !guardWoke) {
        X11WaitEvents();
        DrainEventPipe();
    }
    // Must come before the join, or the guard would run to its time limit and report a wake-up
    // that was not needed.
    done = true;
    guard.join();
    EXPECT_FALSE(guardWoke);
    EXPECT_EQ(kind, SYSEVENT_RUNFINISHED);
    EXPECT_EQ(id.pointer, &request);
    StopExternalProgramThread(&request);
}

}  // namespace
