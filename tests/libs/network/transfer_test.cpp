// The engines as the transfer code uses them: receives into a file, a fixed
// buffer and a growing buffer with the internal results, and sends from a
// file checked against its expected size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "core/streams/file_stream.h"
#include "libs/network/network_fixture.h"
#include "libs/network/transfer.h"
#include "support/noted_termination.h"

namespace nettest {
namespace {

using vctest::ReadBytes;
using vctest::SendAll;
using vctest::TcpListener;

// Drives the buffered receive and the data-or-file send over a real loopback connection. The
// fixture opens connection 1 through the script command, accepts its other end as a plain socket
// and keeps the connection's handle, so a test calls the engines directly and plays the remote
// side by hand. Bytes written to the accepted end come out in the target given to Receive, and
// what the send engine writes is read back from that same end. A test that closes the end itself
// has to set it to -1, since TearDown closes it otherwise.
class TransferTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        Ok("openconnection", {1, "127.0.0.1", peer.port()});
        end = peer.Accept();
        vcConnection* c;
        // The lookup fills c, and a failure leaves SetUp here, before the still unset pointer
        // would be read.
        ASSERT_EQ(FindClientConnection({1, nullptr}, &c), 0);
        handle = c->handle;
    }
    void TearDown() override {
        if (end >= 0) close(end);
        NetworkTest::TearDown();
    }
    vcErrorCode Receive(int32_t mode, int64_t count, int wait, const vcReceiveTarget& target,
                        vcReceiveResult* result) {
        // Text returned outside the target is freed here unread, so the tests judge by the code,
        // the result and the target alone; free accepts the null left when there is none.
        char* text = nullptr;
        vcErrorCode err = ReceiveBuffered(L, handle, mode, count, wait, target, &text, result);
        std::free(text);
        return err;
    }
    TcpListener peer;
    int end = -1;
    vcConnectionHandle* handle = nullptr;
};

TEST_F(TransferTest, ReceivesIntoFixedAndGrowingBuffersAndFiles) {
    vcReceiveResult r;
    char fixed[8];
    vcReceiveTarget line;
    line.fixed = fixed;
    line.fixedSize = sizeof fixed;
    SendAll(end, "abc\r\n123456");
    ASSERT_EQ(Receive(RECEIVELINE, 0, 1, line, &r), 0);
    EXPECT_STREQ(fixed, "abc");
    line.fixedSize = 4;
    // The six digits came in the same send as the line and wait behind its CR LF; six bytes cannot
    // go into a buffer of four.
    EXPECT_EQ(Receive(RECEIVEBYTES, 6, 1, line, &r), ERR_MEM);  // more than fits

    char* grown = nullptr;
    size_t capacity = 0;
    vcReceiveTarget growing;
    growing.growing = &grown;
    growing.growingSize = &capacity;
    std::string big(20000, 'g');
    SendAll(end, big);
    ASSERT_EQ(Receive(RECEIVEBYTES, 20000, 1, growing, &r), 0);
    EXPECT_EQ(r.delivered, 20000);
    // 20000 bytes do not fit in one step, so the capacity ends at two: 2 * 16384 = 32768.
    EXPECT_EQ(capacity, 32768u);  // steps of 16384
    // Comparing from the first byte also shows that the refused receive above took its digits off
    // the stream, or they would stand before the first 'g'.
    EXPECT_EQ(std::string(grown, 20000), big);
    std::free(grown);

    char name[1024];
    vcFileStream* file = CreateTempFileStream(name, sizeof name);
    ASSERT_NE(file, nullptr);
    vcReceiveTarget toFile;
    toFile.file = file;
    SendAll(end, "file data");
    // RECEIVEALL reads until the peer closes, so the end is closed before the call; the nine bytes
    // sent first still arrive ahead of the close.
    close(end);
    end = -1;
    vcReceiveResult all;
    EXPECT_EQ(Receive(RECEIVEALL, 0, 1, toFile, &all), ERR_RECVCLOSED);
    EXPECT_EQ(all.closed, 1u);
    // Receiving left the file position behind the data, so it goes back before the check reads.
    SeekFileStream(file, 0, SEEKMODE_BEGINNING);
    char back[32] = {};
    EXPECT_EQ(ReadFileStream(file, back, sizeof back), 9u);
    EXPECT_STREQ(back, "file data");
    CloseFileStream(file);
    unlink(name);
}

TEST_F(TransferTest, ReceiveWithoutWaitingTimesOut) {
    vcReceiveResult r;
    vcReceiveTarget none;
    EXPECT_EQ(Receive(RECEIVEBYTES, 4, 0, none, &r), ERR_RECVTIMEOUT);
    EXPECT_EQ(r.delivered, 0);
}

TEST_F(TransferTest, FilesAreSentWholeAndCheckedAgainstTheirSize) {
    char name[1024];
    vcFileStream* file = CreateTempFileStream(name, sizeof name);
    ASSERT_NE(file, nullptr);
    std::string data(10000, 'f');
    WriteFileStream(file, data.data(), data.size());
    struct Case {
        int64_t expected;
        vcErrorCode code;
    };
    // The file holds 10000 bytes: the exact size passes, -1 means no size to check, and 9999 is
    // one too few.
    const Case cases[] = {{10000, 0}, {-1, 0}, {9999, ERR_SENDDATA}};
    for (const Case& c : cases) {
        SeekFileStream(file, 0, SEEKMODE_BEGINNING);
        EXPECT_EQ(SendDataOrFile(L, handle, nullptr, 0, file, c.expected), c.code) << c.expected;
        // The data arrives whole even when the size check fails, and reading it all leaves the
        // stream empty for the next case.
        EXPECT_EQ(ReadBytes(end, data.size()), data);
    }
    CloseFileStream(file);
    unlink(name);
}

// A device that never ends is not sent on and on; nor is a file once a
// termination signal came.
TEST_F(TransferTest, FilesThatNeverEndAreNotSent) {
    vcFileStream* zero = OpenFileStream("/dev/zero", FILESTREAM_READ, nullptr);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(SendDataOrFile(L, handle, nullptr, 0, zero, GetFileStreamSize(zero)), ERR_READ);
    CloseFileStream(zero);
    vcFileStream* file = OpenFileStream("/proc/self/cmdline", FILESTREAM_READ, nullptr);
    ASSERT_NE(file, nullptr);
    {
        vctest::NotedTermination noted;
        // An expected size of -1 rules out a size mismatch, so the error can only tell of the
        // termination noted in this scope.
        EXPECT_EQ(SendDataOrFile(L, handle, nullptr, 0, file, -1), ERR_USERABORT);
    }
    CloseFileStream(file);
}

}  // namespace
}  // namespace nettest
