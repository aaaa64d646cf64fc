// Transfer tests: the network fixture plus servers on 127.0.0.1 that the
// test starts (Debian's python3): a scripted HTTP server that records each
// raw request and plays canned replies, http.server over a folder, pyftpdlib,
// and a scripted FTP server.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libs/network/network_fixture.h"
#include "support/paths.h"
#include "support/python_server.h"

namespace nettest {

// A JSON string of bytes taken as ISO 8859-1.
inline std::string JsonText(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 32 || c > 126) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The scripted HTTP server: connection n gets replies[n] (the last repeats).
class ScriptedHttp {
public:
    explicit ScriptedHttp(const std::vector<std::string>& replies) {
        SetReplies(replies);
        server_ = std::make_unique<vctest::PythonServer>(
            vctest::ScriptedServerProgram(),
            std::vector<std::string>{"http", dir_.file("replies.json"), dir_.path()});
    }
    // Read by the server per connection, so replies may name later ports.
    void SetReplies(const std::vector<std::string>& replies) {
        std::string json = "[";
        for (size_t i = 0; i < replies.size(); ++i) json += (i ? "," : "") + JsonText(replies[i]);
        vctest::WriteFile(dir_.file("replies.json"), json + "]");
    }
    int port() const { return server_->port(); }
    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port()) + path;
    }
    bool HasRequest(int n) const { return std::ifstream(dir_.file("request-" + std::to_string(n))).good(); }
    // The raw bytes of request n.
    std::string Request(int n) const { return FileText(dir_.file("request-" + std::to_string(n))); }

private:
    vctest::TempDir dir_;
    std::unique_ptr<vctest::PythonServer> server_;
};

// The scripted FTP server: one control connection, configured by JSON.
class ScriptedFtp {
public:
    explicit ScriptedFtp(const std::string& configJson) {
        vctest::WriteFile(dir_.file("config.json"), configJson);
        server_ = std::make_unique<vctest::PythonServer>(
            vctest::ScriptedServerProgram(),
            std::vector<std::string>{"ftp", dir_.file("config.json"), dir_.file("record")});
    }
    int port() const { return server_->port(); }
    std::string Url(const std::string& path) const { return "ftp://127.0.0.1:" + std::to_string(port()) + path; }
    // The command lines received so far.
    std::string Commands() const { return FileText(dir_.file("record")); }
    std::string Stored() const { return FileText(dir_.file("record.stored")); }

private:
    vctest::TempDir dir_;
    std::unique_ptr<vctest::PythonServer> server_;
};

// Files an upload reads to their end: /proc tells no size, sysfs a page,
// and a plain file in `dir` larger than what uploads read first.
struct UploadSources {
    explicit UploadSources(const vctest::TempDir& dir) : large(1536 << 10, '\0') {
        for (size_t i = 0; i < large.size(); ++i) large[i] = char(i * 7 + i / 4093);
        vctest::WriteFile(dir.file("large.bin"), large);
        paths = {"/proc/version", "/sys/devices/system/cpu/online", dir.file("large.bin")};
    }
    std::string large;
    std::vector<std::string> paths;
};

class TransferTestBase : public NetworkTest {
protected:
    // A table kept for later arguments: {[0] = items[0], ...}.
    Kept List(const std::vector<Arg>& items) {
        NewTable(L);
        for (size_t i = 0; i < items.size(); ++i) {
            PushNumber(L, double(i));
            PushArg(items[i]);
            SetTableRaw(L, -3);
        }
        return Keep();
    }
    // The finished message of the last error, as a silenced one would read.
    std::string Text(vcErrorCode code) { return Message(code); }
};

}  // namespace nettest
