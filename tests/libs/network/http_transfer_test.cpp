// DownloadFile and UploadFile over HTTP against servers on 127.0.0.1: the
// exact bytes of requests, replies of every shape, redirects and where
// credentials go, proxies, multipart uploads, progress reports and errors.
#include <gtest/gtest.h>
#include <netdb.h>

#include <filesystem>

#include "core/host/time.h"
#include "core/streams/memory_file.h"
#include "core/vm/interp.h"
#include "display/events/system_clock.h"
#include "libs/dos/dos_library.h"
#include "libs/network/transfer_fixture.h"
#include "platform/sockets.h"
#include "support/python.h"

namespace nettest {
namespace {

using vctest::TempDir;
using vctest::WriteFile;

// Runs downloadfile and uploadfile over HTTP and compares results, error codes, messages, progress
// reports and the requests as the server received them. Most tests give ScriptedHttp whole
// replies, run a command through Ok or Call and then look at Request or HasRequest, which count
// requests from 0. Str and Num read the results of the latest command, so they come before the
// next one, and seen is cleared where a test counts reports afresh. Two further fixtures build on
// the same base: one serves a folder with python3, the other opens the dos library to download
// into virtual files.
class HttpTransferTest : public TransferTestBase {};

TEST_F(HttpTransferTest, RequestsAreSentByteForByte) {
    // The one reply serves all three requests of this test.
    ScriptedHttp s({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
    Ok("downloadfile", {"http://u:p@127.0.0.1:" + std::to_string(s.port()) + "/a b?x=1"});
    EXPECT_EQ(Str(1), "ok");
    EXPECT_EQ(Num(2), 2);
    // The login leaves the URL and comes back as the Authorization header, and the space in the
    // path is sent as %20, while the query stays as given.
    EXPECT_EQ(s.Request(0),
              "GET /a%20b?x=1 HTTP/1.1\r\nTE: trailers\r\nConnection: close, TE\r\nHost: 127.0.0.1\r\n"
              "User-Agent: Vellacort 8.0\r\nAuthorization: Basic dTpw\r\n\r\n");

    // With encoded set the path is taken as already escaped: %41 needs no escape and becomes A,
    // %20 does and stays. The 20 characters compared are the whole request line with its line end.
    Ok("downloadfile", {s.Url("/%41%20"), Fields({{"encoded", 1}})});
    EXPECT_EQ(s.Request(1).substr(0, 20), "GET /A%20 HTTP/1.1\r\n");

    Ok("downloadfile", {s.Url("/p"), Fields({{"post", "a=1"},
                                             {"posttype", "text/plain"},
                                             {"useragent", "Agent/1"},
                                             {"customheaders", "X-A: 1\r\n"}})});
    // Content-Length is 3 for "a=1"; the line end sent after the body is not counted. The custom
    // header brings its own line end and goes last, right before the blank line.
    EXPECT_EQ(s.Request(2),
              "POST /p HTTP/1.1\r\nTE: trailers\r\nConnection: close, TE\r\nHost: 127.0.0.1\r\n"
              "User-Agent: Agent/1\r\nContent-Type: text/plain\r\nContent-Length: 3\r\nX-A: 1\r\n\r\na=1\r\n");
}

TEST_F(HttpTransferTest, RepliesGiveTheirBodiesOrTheirErrors) {
    // Many one-byte chunks (each size line read without clearing the line
    // limit first); lines past the limit are no HTTP reply.
    std::string manyChunks = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", manyBytes;
    for (int i = 0; i < 20000; ++i) {
        manyChunks += "1\r\n" + std::string(1, char('a' + i % 26)) + "\r\n";
        manyBytes += char('a' + i % 26);
    }
    manyChunks += "0\r\n\r\n";
    // The header's value alone is 2 << 20 bytes, 2 MiB.
    const std::string longHeader = "HTTP/1.1 200 OK\r\nX: " + std::string(2 << 20, 'h') + "\r\n\r\nbody";
    const std::string longStatus = "HTTP/1.1 200 " + std::string(40000, 's') + "\r\n\r\nbody";
    struct Case {
        std::string reply;
        int fail404;
        vcErrorCode err;
        std::string result;  // the body, or the error's message
    };
    // Chunk sizes are hexadecimal and may carry an extension: "3;x=1" gives three bytes and "A"
    // ten. Bytes past Content-Length are dropped. A 404 or 500 still gives its body unless fail404
    // turns the 404 into an error. Errors 1001 to 1003 tell how far the status line could be read:
    // not HTTP or too long, no version, no space after the version. 3000 is a length that is
    // malformed or does not fit. A length of 0 is a good empty body, but no length and no bytes
    // before the close is an error.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 0, 0, "hello"},
        {"HTTP/1.1 200 OK\r\ntransfer-encoding:Chunked\r\n\r\n3;x=1\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n", 0, 0,
         "abc0123456789"},
        {"HTTP/1.1 100 Continue\r\nX: y\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", 0, 0, "abc"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", 0, 0, "abc"},
        {"HTTP/1.0 200 OK\r\n\r\nuntil close", 0, 0, "until close"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0, 0, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 1\r\n\r\nx", 0, 0, "x"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", 0, 0, "gone"},
        {"HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\noops", 0, 0, "oops"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", 1, ERR_FILENOTFOUND,
         "File /x not found on this server!"},
        {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", 0, ERR_REQAUTH,
         "This server requires user authentification!"},
        {"HTTP/1.1 204 No Content\r\n\r\n", 0, ERR_HTTPERROR, "HTTP error 204 occurred!"},
        {"HTTP/1.1 304 Not Modified\r\n\r\n", 0, ERR_HTTPERROR, "HTTP error 304 occurred!"},
        {"HTTP/1.1 101 Switching\r\n\r\n", 0, ERR_HTTPERROR, "HTTP error 101 occurred!"},
        {"FTP/1.0 200 OK\r\n\r\n", 0, ERR_HTTPERROR, "HTTP error 1001 occurred!"},
        {"HTTP/ 200 OK\r\n\r\n", 0, ERR_HTTPERROR, "HTTP error 1002 occurred!"},
        {"HTTP/1.1-200 OK\r\n\r\n", 0, ERR_HTTPERROR, "HTTP error 1003 occurred!"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 0, ERR_HTTPERROR, "HTTP error 3000 occurred!"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\nx", 0, ERR_HTTPERROR,
         "HTTP error 3000 occurred!"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nx", 0, ERR_HTTPERROR,
         "HTTP error 3000 occurred!"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\nx", 0, ERR_HTTPERROR, "HTTP error 3000 occurred!"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nx", 0, ERR_HTTPTE, "Unsupported HTTP transfer mode!"},
        {"HTTP/1.1 200 OK\r\n\r\n", 0, ERR_RECVCLOSED, "Remote server has closed the connection!"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 0, ERR_RECVCLOSED,
         "Remote server has closed the connection!"},
        // An announced size is not taken on trust: the body grows as bytes come.
        {"HTTP/1.1 200 OK\r\nContent-Length: 9000000000000000000\r\n\r\nabc", 0, ERR_RECVCLOSED,
         "Remote server has closed the connection!"},
        // Chunk data longer than its size says is not taken for the next size.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcdef\r\n0\r\n\r\n", 0, ERR_HTTPERROR,
         "HTTP error 3000 occurred!"},
        {manyChunks, 0, 0, manyBytes},
        {longHeader, 0, ERR_HTTPERROR, "HTTP error 1001 occurred!"},
        {longStatus, 0, ERR_HTTPERROR, "HTTP error 1001 occurred!"},
    };
    // One server serves the whole table; SetReplies puts in the reply of a case before its call.
    ScriptedHttp s({""});
    for (const Case& c : cases) {
        s.SetReplies({c.reply});
        // Cut to 120 characters, so that a failure does not print a header of 2 MiB.
        const std::string shown = c.reply.substr(0, 120);
        vcErrorCode err = Call("downloadfile", {s.Url("/x"), Fields({{"fail404", c.fail404}})});
        // Stops here on a wrong code, as the next line chooses between message and body by it.
        ASSERT_EQ(err, c.err) << shown;
        EXPECT_EQ(err ? Message(err) : Str(1), c.result) << shown;
        if (!err) {
            EXPECT_EQ(Num(2), double(c.result.size())) << shown;
        }
    }
}

// A body of 200 000 one-byte chunks grows by doubling, not by a chunk at a
// time (which took a minute and gigabytes in the sanitizer build).
TEST_F(HttpTransferTest, ManySmallChunksMakeOneBodyQuickly) {
    std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // A chunk takes six bytes, "1", the letter and two line ends; the 100 more leave room for the
    // headers and the closing chunk.
    reply.reserve(200000 * 6 + 100);
    for (int i = 0; i < 200000; ++i) reply += "1\r\n" + std::string(1, char('a' + i % 26)) + "\r\n";
    reply += "0\r\n\r\n";
    ScriptedHttp s({reply});
    Ok("downloadfile", {s.Url("/many")});
    EXPECT_EQ(Num(2), 200000);
    const std::string body = Str(1);
    ASSERT_EQ(body.size(), 200000u);
    EXPECT_EQ(body.substr(0, 3), "abc");
    // 199999 % 26 is 7, so the last byte is 'h'.
    EXPECT_EQ(body[199999], char('a' + 199999 % 26));
}

// The scripted server writes headers and body at once, so the body is in
// the first read with the headers: it is reported once, as bytes from the
// socket are, and a stop asked for at that report is honoured.
TEST_F(HttpTransferTest, ABodyThatCameWithTheHeadersIsReported) {
    const std::string body = "0123456789abcdef";
    struct Case {
        std::string reply;
        const char* total;
    };
    // The total is the announced length where there is one and 0 for a chunked body, whose size
    // "10" is hexadecimal for 16. A body that ends with the connection reports 16384, not its own
    // 16 bytes, so a total there says nothing about the size.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n" + body, "16"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" + body + "\r\n0\r\n\r\n", "0"},
        {"HTTP/1.0 200 OK\r\n\r\n" + body, "16384"},
    };
    ScriptedHttp s({""});
    for (const Case& c : cases) {
        s.SetReplies({c.reply});
        seen.clear();
        // The fourth argument is handed through to the progress function and comes back as
        // userdata.
        Ok("downloadfile", {s.Url("/x"), Nil{}, Recorder({0}), "ud"});
        EXPECT_EQ(Str(1), body) << c.reply;
        ASSERT_EQ(seen.size(), 1u) << c.reply;
        EXPECT_EQ(seen[0]["action"], "0") << c.reply;
        EXPECT_EQ(seen[0]["count"], "16") << c.reply;
        EXPECT_EQ(seen[0]["total"], c.total) << c.reply;
        EXPECT_EQ(seen[0]["userdata"], "ud") << c.reply;

        seen.clear();
        // A recorder that answers 1 asks for a stop. That is no error: the command succeeds and
        // returns what had arrived, here the whole body.
        Ok("downloadfile", {s.Url("/x"), Nil{}, Recorder({1})});
        EXPECT_EQ(seen.size(), 1u) << c.reply;
        EXPECT_EQ(Str(1), body) << c.reply;
        EXPECT_EQ(Num(2), 16) << c.reply;
    }
    // Also into a file.
    TempDir out;
    s.SetReplies({cases[0].reply});
    seen.clear();
    Ok("downloadfile", {s.Url("/x"), Fields({{"file", out.file("small")}}), Recorder({0})});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["count"], "16");
    EXPECT_EQ(FileText(out.file("small")), body);
}

TEST_F(HttpTransferTest, RedirectsAreFollowedFiveTimesAndResolvedAsReferences) {
    std::vector<std::string> replies;
    // Each reply redirects to the next path and has a body of its own, so the body returned tells
    // where the following ended.
    for (int i = 0; i < 7; ++i) {
        std::string body = "body" + std::to_string(i);
        replies.push_back("HTTP/1.1 302 Found\r\nLocation: /r" + std::to_string(i + 1) +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    ScriptedHttp chain(replies);
    Ok("downloadfile", {chain.Url("/r0")});
    // The first request and five redirects make requests 0 to 5. The reply to request 5 is a
    // redirect too, but its body is returned as it is.
    EXPECT_EQ(Str(1), "body5");
    // The space after /r5 is part of the comparison, so a longer path would not match.
    EXPECT_EQ(chain.Request(5).substr(0, 8), "GET /r5 ");
    EXPECT_FALSE(chain.HasRequest(6));

    struct Case {
        const char* location;
        const char* from;
        const char* requested;
    };
    // "c/d" replaces the last segment of /a/b and gives /a/c/d. From /a/b/ the ".." leaves b and
    // gives /a/up, with the query of the reference kept.
    const Case cases[] = {
        {"/login", "/a/b", "GET /login HTTP/1.1\r\n"},
        {"c/d", "/a/b", "GET /a/c/d HTTP/1.1\r\n"},
        {"../up?q=1", "/a/b/", "GET /a/up?q=1 HTTP/1.1\r\n"},
    };
    for (const Case& c : cases) {
        ScriptedHttp s({std::string("HTTP/1.1 301 Moved\r\nLocation: ") + c.location + "\r\n\r\n",
                        "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nhere"});
        Ok("downloadfile", {s.Url(c.from)});
        EXPECT_EQ(Str(1), "here") << c.location;
        // The expected text runs to the end of the request line, so anything added to the path
        // would show.
        EXPECT_EQ(s.Request(1).substr(0, std::strlen(c.requested)), c.requested) << c.location;
    }

    // With redirect set to 0 the 302 is an ordinary reply, and its body is the result.
    ScriptedHttp stay({"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 4\r\n\r\nstay"});
    Ok("downloadfile", {stay.Url("/"), Fields({{"redirect", 0}})});
    EXPECT_EQ(Str(1), "stay");
    EXPECT_FALSE(stay.HasRequest(1));
}

TEST_F(HttpTransferTest, CredentialsAndCustomHeadersStayWithTheirServer) {
    FakeNames()["other.test"] = {"127.0.0.1"};
    ScriptedHttp other({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"});
    // Starts without its real replies because the first of them names the server's own port, known
    // once it listens.
    ScriptedHttp first({""});
    std::string self = "http://127.0.0.1:" + std::to_string(first.port());
    first.SetReplies({"HTTP/1.1 302 Found\r\nLocation: " + self + "/same\r\n\r\n",
                      "HTTP/1.1 302 Found\r\nLocation: http://other.test:" + std::to_string(other.port()) +
                          "/x\r\n\r\n"});
    Ok("downloadfile", {"http://u:p@127.0.0.1:" + std::to_string(first.port()) + "/a",
                        Fields({{"customheaders", "X-Secret: 1\r\n"}})});
    EXPECT_EQ(Str(1), "done");
    // Request 1 follows a redirect to the same host and port, so the login and the custom header
    // go along.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(first.Request(i).find("Authorization: Basic dTpw\r\n"), std::string::npos) << i;
        EXPECT_NE(first.Request(i).find("X-Secret: 1\r\n"), std::string::npos) << i;
    }
    // Comparing the whole request shows that neither the Authorization nor the custom header went
    // to the other server.
    EXPECT_EQ(other.Request(0),
              "GET /x HTTP/1.1\r\nTE: trailers\r\nConnection: close, TE\r\nHost: other.test\r\n"
              "User-Agent: Vellacort 8.0\r\n\r\n");

    // Without the credentials the other server's 401 is the script's error.
    other.SetReplies({"HTTP/1.1 401 Unauthorized\r\n\r\n"});
    EXPECT_EQ(Call("downloadfile", {"http://u:p@127.0.0.1:" + std::to_string(first.port()) + "/a"}), ERR_REQAUTH);
}

TEST_F(HttpTransferTest, ProxiesGetTheUrlWithoutCredentialsAndTheirOwnInProxyAuthorization) {
    ScriptedHttp proxy({"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nvia proxy"});
    std::string proxyUrl = "http://pu:pp@127.0.0.1:" + std::to_string(proxy.port());
    // The proxy alone is contacted, so example.test needs no entry among the fake names.
    Ok("downloadfile", {"http://u:p@example.test:8080/x y", Fields({{"proxy", proxyUrl}})});
    EXPECT_EQ(Str(1), "via proxy");
    // The request line holds the full URL without its login. The login of the URL goes into
    // Authorization and that of the proxy into Proxy-Authorization, so neither takes the place of
    // the other.
    EXPECT_EQ(proxy.Request(0),
              "GET http://example.test:8080/x%20y HTTP/1.1\r\nTE: trailers\r\nConnection: close, TE\r\n"
              "Host: example.test:8080\r\nUser-Agent: Vellacort 8.0\r\nAuthorization: Basic dTpw\r\n"
              "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n");

    // The proxy's own URL has to be http, and an ftp URL cannot go through a proxy; both are wrong
    // usage rather than a failed connection.
    EXPECT_EQ(Call("downloadfile", {"http://example.test/", Fields({{"proxy", "ftp://127.0.0.1:1"}})}),
              ERR_WRONGUSAGE);
    EXPECT_EQ(Call("downloadfile", {"ftp://example.test/f", Fields({{"proxy", proxyUrl}})}), ERR_WRONGUSAGE);
}

TEST_F(HttpTransferTest, ControlBytesAndMisuseFailBeforeAnythingIsSent) {
    ScriptedHttp s({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
    std::string port = std::to_string(s.port());
    struct Case {
        std::string url;
        std::vector<std::pair<const char*, Arg>> options;
        vcErrorCode err;
    };
    // Line breaks in the URL are a bad URL, those in an option wrong usage. So are an empty post,
    // an unknown transfermode and an escape cut short such as "%4". A login without a password is
    // refused, and https and the ssl option count as unknown protocols here.
    const Case cases[] = {
        {"http://127.0.0.1\r\nX:" + port + "/", {}, ERR_BADURL},
        {"http://u\r:p@127.0.0.1:" + port + "/", {}, ERR_BADURL},
        {"http://127.0.0.1:" + port + "/a\r\nX: y", {{"encoded", 1}}, ERR_BADURL},
        {"http://127.0.0.1:" + port + "/", {{"useragent", "a\r\nX: y"}}, ERR_WRONGUSAGE},
        {"http://127.0.0.1:" + port + "/", {{"post", "a"}, {"posttype", "a\nb"}}, ERR_WRONGUSAGE},
        {"http://127.0.0.1:" + port + "/", {{"post", ""}}, ERR_WRONGUSAGE},
        {"http://127.0.0.1:" + port + "/", {{"transfermode", 3}}, ERR_WRONGUSAGE},
        {"http://127.0.0.1:" + port + "/%4", {{"encoded", 1}}, ERR_WRONGUSAGE},
        {"http://127.0.0.1:" + port + "/", {{"post", Kept{0}}}, ERR_STRTABLEARG},
        {"gopher://127.0.0.1:" + port + "/", {}, ERR_UNKPROTOCOL},
        {"https://127.0.0.1:" + port + "/", {}, ERR_UNKPROTOCOL},
        {"http://127.0.0.1:" + port + "/", {{"ssl", 1}}, ERR_UNKPROTOCOL},
        {"http://u@127.0.0.1:" + port + "/", {}, ERR_BADURL},
        {"http://127.0.0.1:x/", {}, ERR_BADURL},
    };
    NewTable(L);
    Kept table = Keep();
    // Copied, not referenced, because the table is const and a KEPT option still has to be pointed
    // at the Lua-side table made just above.
    for (Case c : cases) {
        for (auto& option : c.options)
            if (option.second.kind == Arg::KEPT) option.second = table;
        EXPECT_EQ(Call("downloadfile", {c.url, Fields(c.options)}), c.err) << c.url;
    }
    // Checked after the loop, so a request sent by any of the cases would show here.
    EXPECT_FALSE(s.HasRequest(0));
}

TEST_F(HttpTransferTest, SilentFailReturnsTheMessageAndMinusOne) {
    // With silentfail the command itself succeeds: the message takes the place of the body and -1
    // that of the size. The calls below show the same for an unknown protocol and for wrong usage.
    Ok("downloadfile", {"http://nohost.test/", Fields({{"silentfail", 1}})});
    EXPECT_EQ(Str(1), std::string("The following network error occurred:\n") + GetAddrInfoErrorText(EAI_NONAME));
    EXPECT_EQ(Num(2), -1);
    Ok("downloadfile", {"gopher://h/", Fields({{"silentfail", 1}})});
    EXPECT_EQ(Str(1), "Unknown protocol in URL!");
    Ok("downloadfile", {"http://h/", Fields({{"silentfail", 1}, {"transfermode", 3}})});
    EXPECT_EQ(Str(1), "Wrong usage/parameters for this command!\nRead the documentation!");
}

// python3's http.server over a folder.
class FileServerTest : public TransferTestBase {
protected:
    // The file has to be written before a test asks for it, and url needs the port of the running
    // server, so the order here matters.
    void SetUp() override {
        TransferTestBase::SetUp();
        // i * 7 alone would repeat every 256 bytes. With i / 251 added, byte 256 is 1 where byte 0
        // is 0, so a shifted or repeated block does not compare equal.
        for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 251);
        WriteFile(dir.file("big.bin"), content);
        server = std::make_unique<vctest::PythonServer>(vctest::HttpFileServerProgram(),
                                                        std::vector<std::string>{dir.path()});
        url = "http://127.0.0.1:" + std::to_string(server->port()) + "/big.bin";
    }
    std::string content = std::string(300000, '\0');
    TempDir dir;
    // Declared after dir, so it is destroyed before the folder it serves.
    std::unique_ptr<vctest::PythonServer> server;
    std::string url;
};

TEST_F(FileServerTest, DownloadsIntoAStringOrAFileWithProgress) {
    Ok("downloadfile", {url, Nil{}, Recorder({0}), "ud"});
    EXPECT_EQ(Str(1), content);
    EXPECT_EQ(Num(2), double(content.size()));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back()["action"], "0");
    EXPECT_EQ(seen.back()["count"], std::to_string(content.size()));
    EXPECT_EQ(seen.back()["total"], std::to_string(content.size()));
    EXPECT_EQ(seen.back()["userdata"], "ud");

    TempDir out;
    Ok("downloadfile", {url, Fields({{"file", out.file("copy.bin")}})});
    EXPECT_EQ(Str(1), "");
    EXPECT_EQ(Num(2), double(content.size()));
    EXPECT_EQ(FileText(out.file("copy.bin")), content);

    // Folders missing on the way to the file are not made; the command fails instead.
    EXPECT_EQ(Call("downloadfile", {url, Fields({{"file", out.file("no/such/dir/x")}})}), ERR_WRITEFILE);
}

// A file that receives a body is replaced only by the whole body: a
// transfer that fails, or a full device, leaves the old file as it was and
// nothing beside it.
TEST_F(HttpTransferTest, ADownloadReplacesItsFileOnlyWhenComplete) {
    TempDir out;
    WriteFile(out.file("keep.bin"), "old");
    // Announces 100000 bytes but sends 50000 before closing, so the transfer breaks off halfway.
    ScriptedHttp s({"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(50000, 'p')});
    EXPECT_EQ(Call("downloadfile", {s.Url("/x"), Fields({{"file", out.file("keep.bin")}})}), ERR_RECVCLOSED);
    EXPECT_EQ(FileText(out.file("keep.bin")), "old");
    // Counts the entries of the folder: keep.bin alone makes 1, and a partial file left beside it
    // would make 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), std::filesystem::directory_iterator()),
              1);
    s.SetReplies({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"});
    // Writes to /dev/full fail for want of space. For these five bytes that shows up when the file
    // is closed, hence the code.
    EXPECT_EQ(Call("downloadfile", {s.Url("/x"), Fields({{"file", "/dev/full"}})}), ERR_CLOSEFILE);
    // The same file can still be replaced after the failure above, this time by a complete body.
    Ok("downloadfile", {s.Url("/x"), Fields({{"file", out.file("keep.bin")}})});
    EXPECT_EQ(FileText(out.file("keep.bin")), "hello");
}

TEST_F(FileServerTest, AProgressFunctionStopsTheTransferWithWhatArrived) {
    Ok("downloadfile", {url, Nil{}, Recorder({1})});
    EXPECT_EQ(seen.size(), 1u);
    size_t got = size_t(Num(2));
    // The first report comes before all 300000 bytes are in, so a stop there leaves a true
    // beginning of the file, which the next line compares.
    EXPECT_LT(got, content.size());
    EXPECT_EQ(Str(1), content.substr(0, got));

    // Quitting is never silenced.
    Kept quit = Native([](vcState* S) {
        // The function answers 0, which asks for no stop, so the abort comes from the quit flag
        // alone.
        SetQuitRequested(1);
        PushNumber(S, 0);
        return 1;
    });
    EXPECT_EQ(Call("downloadfile", {url, Fields({{"silentfail", 1}}), quit}), ERR_USERABORT);
    // The flag is not tied to this call, so it is cleared for whatever runs next.
    SetQuitRequested(0);
}

// A download its progress function stops commits nothing: the old file
// stays as it was, with nothing beside it, and the answer still counts
// what arrived.
TEST_F(FileServerTest, ADownloadStoppedByItsProgressFunctionKeepsTheOldFile) {
    TempDir out;
    WriteFile(out.file("keep.bin"), "old");
    Ok("downloadfile", {url, Fields({{"file", out.file("keep.bin")}}), Recorder({1})});
    // Empty as for a finished download into a file, so the result alone does not tell that the
    // file was left alone.
    EXPECT_EQ(Str(1), "");
    EXPECT_LT(Num(2), double(content.size()));
    EXPECT_EQ(FileText(out.file("keep.bin")), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), std::filesystem::directory_iterator()),
              1);
}

// With the dos library beside the network: downloads into virtual files.
class DownloadIntoVirtualFileTest : public TransferTestBase {
protected:
    void SetUp() override {
        TransferTestBase::SetUp();
        // The globals table is the argument OpenDosLibrary is called with; the stack is emptied
        // afterwards so that the tests start from a clean one.
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenDosLibrary(L), 0);
        SetStackTop(L, 0);
    }
    void TearDown() override {
        // Works on L, so it comes before the base class takes its own state down.
        FreeAllDosObjects(L);
        ResetStringFiles();
        TransferTestBase::TearDown();
    }
    // Runs a command itself and so replaces the results of the one before; read those first.
    std::string Content(const std::string& name) {
        Ok("filetostring", {name});
        return Str(1);
    }
};

TEST_F(DownloadIntoVirtualFileTest, AWriteableStringFileHoldsExactlyTheWholeBodyOrStaysAsItWas) {
    const std::string original = "ORIGINAL-CONTENT";
    Ok("definevirtualfilefromstring", {original, "v.txt", 1});
    // The file is known by the name the command returns, which the calls below use instead of
    // "v.txt".
    const std::string v = Str(1);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    ScriptedHttp s({head + std::string(50000, 'p')});
    EXPECT_EQ(Call("downloadfile", {s.Url("/x"), Fields({{"file", v}})}), ERR_RECVCLOSED);
    EXPECT_EQ(Content(v), original);
    // Here the whole body is on offer, so the stop alone keeps it from being stored.
    s.SetReplies({head + std::string(100000, 'p')});
    Ok("downloadfile", {s.Url("/x"), Fields({{"file", v}}), Recorder({1})});
    EXPECT_EQ(Content(v), original) << "stopped by its progress function";
    s.SetReplies({"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nNEW"});
    Ok("downloadfile", {s.Url("/x"), Fields({{"file", v}})});
    // "NEW" is shorter than the 16 bytes it replaces, so a file that was written over without
    // being cut would show a leftover tail.
    EXPECT_EQ(Content(v), "NEW");
}

// Multipart bodies as an independent parser reads them: python3's email
// package, one line per part.
std::string PythonFormParts(const std::string& request) {
    TempDir dir;
    WriteFile(dir.file("request"), request);
    // The parser needs the boundary, so the request's Content-Type line is put in front of the
    // body as the message's only header. Payloads are printed in hex, which keeps zero bytes and
    // line ends visible and each part on one line. A part without a filename prints None, and one
    // without a type text/plain.
    return vctest::RunPython(
        "import sys, email.parser, email.policy\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "head, _, body = raw.partition(b'\\r\\n\\r\\n')\n"
        "ctype = [l for l in head.split(b'\\r\\n') if l.lower().startswith(b'content-type:')][0]\n"
        "msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(ctype + b'\\r\\n\\r\\n' + body)\n"
        "for part in msg.iter_parts():\n"
        "    print(part.get_param('name', header='content-disposition'), part.get_filename(),\n"
        "          part.get_content_type(), part.get_payload(decode=True).hex())\n",
        {dir.file("request")});
}

TEST_F(HttpTransferTest, MultipartUploadsSendTheBodyTheFormDescribes) {
    // The boundary is made from the time, so a fixed clock makes the request predictable:
    // 0x5f5e1000 and 0xabcde become eight hex digits each, 5f5e1000 and 000abcde.
    vcSystemClock clock{};
    clock.now = [](vcTimeVal* out) {
        *out = {0x5f5e1000u, 0xabcdeu};
        return 0;
    };
    SetSystemClock(&clock);
    TempDir dir;
    // The length is given because the text holds a zero byte, at which a plain literal would end:
    // 4 + 1 + 5 = 10.
    std::string fileBytes("file\0bytes", 10);
    WriteFile(dir.file("up.bin"), fileBytes);
    ScriptedHttp s({"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nstored"});
    // The three parts differ in what they leave out. The file takes its own name and a general
    // type, the plain data gets neither filename nor type, and the last one brings both.
    Kept form = List({Fields({{"name", "f"}, {"file", dir.file("up.bin")}}),
                      Fields({{"name", "q\"x"}, {"data", "xyz"}}),
                      Fields({{"name", "n"}, {"data", "v"}, {"filealias", "a\r\nb.txt"}, {"mimetype", "text/plain"}})});
    Ok("uploadfile", {s.Url("/up"), Fields({{"formdata", form}}), Recorder({0})});
    // The clock is a local variable, so it must be taken out again before this test returns.
    SetSystemClock(nullptr);
    EXPECT_EQ(Str(1), "stored");
    EXPECT_EQ(Num(2), 6);

    // A delimiter in the body is the boundary named in the header with two dashes put before it;
    // the closing one has two more at its end.
    std::string b = "-----------Vellacort5f5e1000000abcde";
    // A quote in a name becomes %22 and a line break in a filename %0D%0A, so that neither can end
    // the quoted value or start a header line.
    std::string body = b + "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"up.bin\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n" + fileBytes + "\r\n" +
                       b + "\r\nContent-Disposition: form-data; name=\"q%22x\"\r\n\r\nxyz\r\n" +
                       b + "\r\nContent-Disposition: form-data; name=\"n\"; filename=\"a%0D%0Ab.txt\"\r\n"
                           "Content-Type: text/plain\r\n\r\nv\r\n" +
                       b + "--\r\n";
    // Here Content-Length covers everything after the headers, the line end behind the closing
    // delimiter included.
    EXPECT_EQ(s.Request(0),
              "POST /up HTTP/1.1\r\nTE: trailers\r\nConnection: close, TE\r\nHost: 127.0.0.1\r\n"
              "User-Agent: Vellacort 8.0\r\nContent-Type: multipart/form-data; "
              "boundary=---------Vellacort5f5e1000000abcde\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(PythonFormParts(s.Request(0)),
              "f up.bin application/octet-stream 66696c65006279746573\n"
              "q%22x None text/plain 78797a\n"
              "n a%0D%0Ab.txt text/plain 76\n");
    // The body goes out (UPLOADFILE_STATUS), then the reply that came with
    // its headers is reported (UPLOADFILE_RESPONSE).
    ASSERT_GE(seen.size(), 2u);
    const auto& sent = seen[seen.size() - 2];
    EXPECT_EQ(sent.at("action"), "0");
    EXPECT_EQ(sent.at("count"), std::to_string(body.size()));
    EXPECT_EQ(sent.at("total"), std::to_string(body.size()));
    EXPECT_EQ(seen.back()["action"], "1");
    EXPECT_EQ(seen.back()["count"], "6");
    EXPECT_EQ(seen.back()["total"], "6");
}

// Files of /proc tell no size and those of sysfs a page, whatever they
// hold: a file part sends what the file holds and the request announces
// that; a file larger than what is read first goes as it is read.
TEST_F(HttpTransferTest, FilePartsSendAndAnnounceWhatTheFileHolds) {
    TempDir dir;
    // The loop binds to a member of the temporary, which keeps the whole UploadSources alive until
    // the loop is done.
    for (const std::string& source : UploadSources(dir).paths) {
        SCOPED_TRACE(source);
        const std::string bytes = FileText(source);
        ASSERT_FALSE(bytes.empty());
        ScriptedHttp s({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
        seen.clear();
        Kept form = List({Fields({{"name", "f"}, {"file", source}})});
        Ok("uploadfile", {s.Url("/up"), Fields({{"formdata", form}}), Recorder({0})});
        EXPECT_EQ(Str(1), "ok");
        // Without a filealias the last component of the path is sent as the filename.
        const std::string name = std::filesystem::path(source).filename().string();
        // Python reads the source as well, so both sides are its hex output; the newline that
        // print adds ends both.
        const std::string hex = vctest::RunPython("import sys\nprint(open(sys.argv[1], 'rb').read().hex())", {source});
        EXPECT_TRUE(PythonFormParts(s.Request(0)) == "f " + name + " application/octet-stream " + hex);
        ASSERT_GE(seen.size(), 2u);
        // The last report is the reply's, so the one before it is the end of the upload. Its count
        // includes the delimiters and part headers, which is why it is compared with the total and
        // not with the size of the file.
        const auto& sent = seen[seen.size() - 2];
        EXPECT_EQ(sent.at("count"), sent.at("total"));
    }
}

TEST_F(HttpTransferTest, FormPartsAreCheckedBeforeAnythingIsSent) {
    TempDir dir;
    WriteFile(dir.file("f"), "x");
    // An empty table used as a part's name, to show that a value of the wrong type is refused.
    NewTable(L);
    Kept table = Keep();
    struct Case {
        Kept form;
        vcErrorCode err;
        std::string message;
    };
    // An empty name counts as a missing one. Beside data, filealias and mimetype come together or
    // not at all. A part takes its content from file or from data, not from both, and a line break
    // in its type is wrong usage. An empty message compares the code alone.
    const Case cases[] = {
        {List({Fields({{"data", "x"}})}), ERR_MISSINGFIELD, "Table field \"Name\" must be specified!"},
        {List({Fields({{"name", ""}, {"data", "x"}})}), ERR_MISSINGFIELD, "Table field \"Name\" must be specified!"},
        {List({Fields({{"name", "n"}})}), ERR_MISSINGFIELD, "Table field \"Data\" must be specified!"},
        {List({Fields({{"name", "n"}, {"data", "x"}, {"mimetype", "a/b"}})}), ERR_MISSINGFIELD,
         "Table field \"FileAlias\" must be specified!"},
        {List({Fields({{"name", "n"}, {"data", "x"}, {"filealias", "a"}})}), ERR_MISSINGFIELD,
         "Table field \"MIMEType\" must be specified!"},
        {List({"not a table"}), ERR_TABEXPECTED2, "Subtable expected in table \"formdata\"!"},
        {List({Fields({{"name", table}, {"data", "x"}})}), ERR_STRINGEXPECTED, "String expected!"},
        {List({Fields({{"name", "n"}, {"file", dir.file("missing")}})}), ERR_READFILE, ""},
        {List({Fields({{"name", "n"}, {"file", dir.file("f")}, {"data", "x"}})}), ERR_WRONGUSAGE, ""},
        {List({Fields({{"name", "n"}, {"file", dir.file("f")}, {"mimetype", "a\r\nb"}})}), ERR_WRONGUSAGE, ""},
    };
    ScriptedHttp s({"HTTP/1.1 200 OK\r\n\r\n"});
    for (const Case& c : cases) {
        vcErrorCode err = Call("uploadfile", {s.Url("/"), Fields({{"formdata", c.form}})});
        EXPECT_EQ(err, c.err) << c.message;
        if (!c.message.empty()) {
            EXPECT_EQ(Message(err), c.message);
        }
    }
    // An upload with neither formdata nor any other source of content is wrong usage too.
    EXPECT_EQ(Call("uploadfile", {s.Url("/"), Fields({})}), ERR_WRONGUSAGE);
    EXPECT_FALSE(s.HasRequest(0));
}

}  // namespace
}  // namespace nettest
