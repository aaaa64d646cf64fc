// DownloadFile and UploadFile over passive FTP: pyftpdlib for the real
// conversations, a scripted server for the replies a real one never gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "libs/network/transfer_fixture.h"
#include "support/fed_fifo.h"

namespace nettest {
namespace {

using vctest::TempDir;
using vctest::WriteFile;

class FtpTransferTest : public TransferTestBase {
protected:
    // The folder ro has to exist before the server is given its path; the error cases count on
    // uploads into it being refused.
    void StartPyftpdlib() {
        mkdir(home.file("ro").c_str(), 0755);
        // Without i / 509 the bytes would repeat every 256, and a block lost or doubled by that
        // much would compare equal. Byte 256 is 0 like byte 0 (3328 mod 256), but byte 512 is 1.
        for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 13 + i / 509);
        WriteFile(home.file("f.bin"), content);
        server = std::make_unique<vctest::PythonServer>(vctest::FtpServerProgram(),
                                                        std::vector<std::string>{home.path(), home.file("ro")});
        ASSERT_NE(server->port(), 0);
    }
    // The login is put in as it stands, so it has to bring its own "@", as in "u:secret@"; the
    // path brings its leading slash.
    std::string Url(const std::string& path, const std::string& login = "") const {
        return "ftp://" + login + "127.0.0.1:" + std::to_string(server->port()) + path;
    }
    TempDir home;
    std::string content = std::string(100000, '\0');
    // Declared after home, so it is destroyed before the folder it serves.
    std::unique_ptr<vctest::PythonServer> server;
};

TEST_F(FtpTransferTest, DownloadsAndUploadsWithPyftpdlib) {
    StartPyftpdlib();
    // Nil holds the place of the options, so that the recorder arrives as the third argument.
    Ok("downloadfile", {Url("/f.bin"), Nil{}, Recorder({0})});
    EXPECT_EQ(Str(1), content);
    EXPECT_EQ(Num(2), double(content.size()));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back()["count"], std::to_string(content.size()));
    EXPECT_EQ(seen.back()["total"], std::to_string(content.size()));

    TempDir out;
    Ok("downloadfile", {Url("/f.bin", "u:secret@"), Fields({{"file", out.file("copy.bin")}})});
    // With a file option the body goes to the file: the first result is empty, while the second
    // still counts the 100000 bytes.
    EXPECT_EQ(Str(1), "");
    EXPECT_EQ(Num(2), double(content.size()));
    EXPECT_EQ(FileText(out.file("copy.bin")), content);

    EXPECT_EQ(Call("uploadfile", {Url("/up.txt"), Fields({{"data", "xyz"}})}), 0);
    EXPECT_EQ(GetStackTop(L), 0);  // an FTP upload returns nothing
    EXPECT_EQ(FileText(home.file("up.txt")), "xyz");
    Ok("uploadfile", {Url("/sent.bin"), Fields({{"file", home.file("f.bin")}})});
    EXPECT_EQ(FileText(home.file("sent.bin")), content);

    struct Case {
        std::string url;
        const char* command;
        std::vector<std::pair<const char*, Arg>> options;
        vcErrorCode err;
        const char* message;
    };
    // A null message compares the code alone. The URL holding a line break would put a second
    // command, DELE, on the control connection if it were passed on, so it has to fail as a bad
    // URL.
    const Case cases[] = {
        {Url("/missing.bin"), "downloadfile", {}, ERR_FILENOTFOUND, "File /missing.bin not found on this server!"},
        {Url("/ro/x.txt"), "uploadfile", {{"data", "x"}}, ERR_UPLOADFORBIDDEN,
         "No permission to upload file to /ro/x.txt!"},
        {Url("/f.bin", "u:wrong@"), "downloadfile", {}, ERR_FTPAUTH, "Access denied for specified user/password!"},
        {Url("/f.bin;type=x"), "downloadfile", {}, ERR_BADURL, "Invalid URL specified!"},
        {Url("/f\r\nDELE f.bin"), "downloadfile", {}, ERR_BADURL, "Invalid URL specified!"},
        {Url("/x"), "uploadfile", {{"data", "x"}, {"file", home.file("f.bin")}}, ERR_WRONGUSAGE, nullptr},
        {Url("/x"), "uploadfile", {}, ERR_WRONGUSAGE, nullptr},
        {"ftps://127.0.0.1/x", "downloadfile", {}, ERR_UNKPROTOCOL, "Unknown protocol in URL!"},
    };
    for (const Case& c : cases) {
        vcErrorCode err = Call(c.command, {c.url, Fields(c.options)});
        EXPECT_EQ(err, c.err) << c.url;
        if (c.message) {
            EXPECT_EQ(Message(err), c.message) << c.url;
        }
    }
    // f.bin being whole shows that the DELE in the table was not carried out.
    EXPECT_EQ(FileText(home.file("f.bin")), content);
}

// Files of /proc tell no size and those of sysfs a page, whatever they
// hold: an upload stores what the file holds and its progress counts to
// that; a file larger than what is read first goes as it is read.
TEST_F(FtpTransferTest, UploadsStoreWhatTheFileHolds) {
    StartPyftpdlib();
    TempDir dir;
    const UploadSources sources(dir);
    for (const std::string& source : sources.paths) {
        SCOPED_TRACE(source);
        const std::string bytes = FileText(source);
        // An empty source would let the comparison below pass without proving anything.
        ASSERT_FALSE(bytes.empty());
        seen.clear();
        // The rounds store under one name, so a tail left over from a longer earlier upload would
        // show as a difference.
        Ok("uploadfile", {Url("/sent.bin"), Fields({{"file", source}}), Recorder({0})});
        // Compared inside EXPECT_TRUE, a mismatch does not print both contents, which EXPECT_EQ
        // would do.
        EXPECT_TRUE(FileText(home.file("sent.bin")) == bytes);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back()["count"], std::to_string(bytes.size()));
        EXPECT_EQ(seen.back()["total"], std::to_string(bytes.size()));
    }
    // A FIFO tells no size at all.
    vctest::FedFifo fifo(dir.file("fifo"), sources.large);
    Ok("uploadfile", {Url("/sent.bin"), Fields({{"file", dir.file("fifo")}})});
    EXPECT_TRUE(FileText(home.file("sent.bin")) == sources.large);
}

TEST_F(FtpTransferTest, ThePassiveReplyGivesOnlyThePort) {
    // A reply naming another host: the data connection still goes to the
    // control connection's peer, at the port the reply gives.
    ScriptedFtp s(R"({"pasv_host": "10,0,0,1", "pasv_port": 50000, "data": "abc",
                     "replies": {"size": ["213 3"], "retr": ["150 Opening (3 bytes)."]}})");
    // The ";type=a" is taken off the path: it turns up as "type a", and size and retr name plain
    // /t.txt.
    Ok("downloadfile", {s.Url("/t.txt;type=a")});
    EXPECT_EQ(Str(1), "abc");
    // (the goodbye is not waited for, so it may not be recorded yet)
    EXPECT_EQ(s.Commands().substr(0, 86),
              "user anonymous\r\npass guest@vellacort.invalid\r\npasv\r\ntype a\r\nsize /t.txt\r\n"
              "retr /t.txt\r\n");
}

TEST_F(FtpTransferTest, HostileAndOddRepliesGiveTheirErrors) {
    struct Case {
        const char* config;
        vcErrorCode err;
        // The expected body when err is 0, the error's message otherwise.
        const char* message;
    };
    // Error 0 is a readable reply with an unwanted code, 1 a greeting opened by "220-" that no
    // "220 " line closes, 2 a passive reply without exactly six numbers. The step matters as much
    // as the code: 530 is an access error after pass but error 0 after user, and 550 to retr means
    // a missing file where 450 does not.
    const Case cases[] = {
        {R"({"greeting": ["120 Soon.", "220 Ready."], "data": "ok"})", 0, "ok"},
        {R"({"greeting": ["220-Welcome", "some text", "220-more", "220 Ready."], "data": "ok"})", 0, "ok"},
        {R"({"greeting": ["220-Welcome", "230 Other."]})", ERR_FTPERROR, "FTP error 1 occurred!"},
        {R"({"greeting": ["421 Busy."]})", ERR_FTPERROR, "FTP error 0 occurred!"},
        {R"({"replies": {"user": ["230 Fine."]}, "data": "no password"})", 0, "no password"},
        {R"({"replies": {"pass": ["530 No."]}})", ERR_FTPAUTH, "Access denied for specified user/password!"},
        {R"({"replies": {"user": ["530 No."]}})", ERR_FTPERROR, "FTP error 0 occurred!"},
        {R"({"replies": {"pasv": ["227 Entering (1,2,3,4,5,6,7)."]}})", ERR_FTPERROR, "FTP error 2 occurred!"},
        {R"({"replies": {"pasv": ["227 Entering (1,2,3,4,5)."]}})", ERR_FTPERROR, "FTP error 2 occurred!"},
        {R"({"replies": {"pasv": ["500 No."]}})", ERR_FTPERROR, "FTP error 0 occurred!"},
        {R"({"replies": {"type": ["202 Whatever."]}})", ERR_FTPERROR, "FTP error 0 occurred!"},
        {R"({"replies": {"retr": ["450 Busy."]}})", ERR_FTPERROR, "FTP error 0 occurred!"},
        {R"({"replies": {"retr": ["550 No such file."]}})", ERR_FILENOTFOUND, "File /t.txt not found on this server!"},
    };
    for (const Case& c : cases) {
        ScriptedFtp s(c.config);
        vcErrorCode err = Call("downloadfile", {s.Url("/t.txt")});
        EXPECT_EQ(err, c.err) << c.config;
        EXPECT_EQ(err ? Message(err) : Str(1), c.message) << c.config;
    }
    // A reply line past its limit is a bad reply, not short memory.
    ScriptedFtp s(R"({"greeting": ["220 )" + std::string(2000, 'x') + R"("]})");
    EXPECT_EQ(Call("downloadfile", {s.Url("/t.txt")}), ERR_FTPERROR);
    EXPECT_EQ(Message(ERR_FTPERROR), "FTP error 1 occurred!");
}

TEST_F(FtpTransferTest, SizesComeFromSizeRepliesOrTheOpeningReply) {
    struct Case {
        const char* config;
        const char* total;
    };
    // The opening reply counts when its number stands in parentheses before "bytes", in whatever
    // case; "4 files" gives no size. The twenty-digit size does not fit in 64 bits and is reported
    // as 0, an unknown total, while the download itself still succeeds.
    const Case cases[] = {
        {R"({"data": "abcd", "replies": {"size": ["213 4"]}})", "4"},
        {R"({"data": "abcd", "replies": {"retr": ["150 Opening BINARY (4 Bytes)."]}})", "4"},
        {R"({"data": "abcd", "replies": {"retr": ["150 Opening 4 files."]}})", "0"},
        {R"({"data": "abcd", "replies": {"size": ["213 99999999999999999999"]}})", "0"},
    };
    for (const Case& c : cases) {
        ScriptedFtp s(c.config);
        seen.clear();
        Ok("downloadfile", {s.Url("/t.txt"), Nil{}, Recorder({0})});
        EXPECT_EQ(Str(1), "abcd") << c.config;
        ASSERT_FALSE(seen.empty()) << c.config;
        EXPECT_EQ(seen.back()["total"], c.total) << c.config;
    }
}

TEST_F(FtpTransferTest, TheAnonymousPasswordIsASetting) {
    // Set before the transfer because the URL carries no login, which is when this password is
    // sent.
    std::strcpy(GetNetworkState()->anonymousPassword, "me@example.test");
    ScriptedFtp s(R"({"data": "x"})");
    Ok("downloadfile", {s.Url("/t")});
    EXPECT_NE(s.Commands().find("pass me@example.test\r\n"), std::string::npos);
    ScriptedFtp stored(R"({})");
    Ok("uploadfile", {stored.Url("/up"), Fields({{"data", "payload"}})});
    EXPECT_EQ(stored.Stored(), "payload");
    // Searching for both lines as one string also shows that no other command comes between them.
    EXPECT_NE(stored.Commands().find("type i\r\nstor /up\r\n"), std::string::npos);
}

}  // namespace
}  // namespace nettest
