// A receive run from inside another receive's callback on the same
// connection, directly or by an OnReceiveData handler that CheckEvent runs
// there, takes the bytes after those the callback was given: every byte
// arrives once and in order, whatever the outer receive's mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "libs/network/network_fixture.h"

namespace nettest {
namespace {

using vctest::SendAll;
using vctest::TcpListener;

// "line 00001\n" ... : a stream in which a byte lost or given twice shows.
std::string NumberedLines(int count) {
    std::string out;
    char line[32];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(line, sizeof line, "line %05d\n", i);
        out += line;
    }
    return out;
}

std::string WithoutLineFeeds(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
    return s;
}

// The two streams alike, or where they part (a few bytes of each).
::testing::AssertionResult SameStream(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes for " << want.size() << ", apart at " << at
                                         << ": \"" << got.substr(at, 24) << "\" for \"" << want.substr(at, 24)
                                         << "\"";
}

TEST_F(NetworkTest, AReceiveNestedInItsCallbackGetsTheNextBytes) {
    struct Case {
        const char* name;
        int mode;
        std::vector<Arg> head;  // the outer receive's arguments before the callback
    };
    const Case modes[] = {
        {"all", RECEIVEALL, {RECEIVEALL, 0}},
        {"count", RECEIVEBYTES, {RECEIVEBYTES, 20000}},
        {"line", RECEIVELINE, {RECEIVELINE}},
    };
    // Larger than the connection's buffer, so the nested receives find
    // bytes after those the outer one holds.
    const std::string sent = NumberedLines(6000);
    int id = 0;
    for (const Case& c : modes) {
        for (bool byHandler : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byHandler ? " by a handler" : " nested"));
            ++id;
            TcpListener peer;
            Ok("openconnection", {id, "127.0.0.1", peer.port()});
            int end = peer.Accept();
            ASSERT_GE(end, 0);
            SendAll(end, sent);
            ASSERT_TRUE(vctest::WaitDelivered(end));

            std::string got;
            auto nested = [&] {
                auto [err, results] = CallInside("receivedata", {id, RECEIVEBYTES, 14});
                EXPECT_EQ(err, 0);
                if (!err) got += results.at(0);
            };
            int handled = 0;
            Install({{"onreceivedata", Native([&](vcState*) {
                          ++handled;
                          nested();
                          return 0;
                      })}});
            int packets = 0;
            Kept callback = Native([&](vcState* S) {
                got += eventtest::ReadTable(S, 1)["data"];
                if (++packets <= 3) {
                    if (byHandler) {
                        EXPECT_EQ(CallInside("checkevent", {}).first, 0);
                    } else {
                        nested();
                    }
                }
                PushNumber(S, 0);
                return 1;
            });
            std::vector<Arg> args{id};
            args.insert(args.end(), c.head.begin(), c.head.end());
            args.push_back(callback);
            Ok("receivedata", args);
            EXPECT_GE(packets, 1);
            EXPECT_EQ(handled >= 1, byHandler);
            // The rest, as it is there.
            Ok("receivedata", {id, RECEIVEALL, 0});
            got += Results().at(0);
            // A line receive drops its own line feed.
            const bool line = c.mode == RECEIVELINE;
            EXPECT_TRUE(SameStream(line ? WithoutLineFeeds(got) : got, line ? WithoutLineFeeds(sent) : sent));
            Ok("closeconnection", {id});
            close(end);
        }
    }
}

}  // namespace
}  // namespace nettest
