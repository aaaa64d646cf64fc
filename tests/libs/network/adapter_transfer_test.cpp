// Transfers through a network-adapter plugin (the kit's plain TCP adapter):
// SSL is asked of the named adapter with the scheme in the host, and plain
// HTTP and FTP work through it, the FTP data connection included.
#include <gtest/gtest.h>

#include "core/runtime/plugin_list.h"
#include "core/streams/adapters.h"
#include "libs/network/transfer_fixture.h"
#include "plugins/plugin_loader.h"
#include "support/kit_plugins.h"

namespace nettest {
namespace {

class AdapterTransferTest : public TransferTestBase {
protected:
    void SetUp() override {
        TransferTestBase::SetUp();
        uint32_t caps;
        ASSERT_EQ(OpenPluginBinary(vctest::KitPluginPath("kitnet").c_str(), &caps, &handle), 0);
        ASSERT_EQ(AddLoadedPlugin(handle->info), 0);
    }
    void TearDown() override {
        if (handle) {
            // Activation put the adapter in the network adapter list too.
            UnregisterAdapter(handle->info, PLUGINCAPS_NETWORKADAPTER);
            RemoveLoadedPlugin(handle->info);
            UnloadPlugin(handle);
        }
        TransferTestBase::TearDown();
    }
    std::vector<std::string> Opened() {
        std::vector<std::string> opened;
        for (const std::string& e : log.Events("kitnet"))
            if (e.rfind("OpenConnection", 0) == 0) opened.push_back(e);
        return opened;
    }
    vctest::KitLog log;
    vcPluginHandle* handle = nullptr;
};

TEST_F(AdapterTransferTest, SslIsAskedOfTheNamedAdapterWithTheSchemeInTheHost) {
    struct Case {
        const char* url;
        int ssl;
        const char* opened;
    };
    const Case cases[] = {
        {"https://127.0.0.1:4443/x", 0, "OpenConnection https://127.0.0.1/ 4443 ssl=0 timeout=10000"},
        {"http://127.0.0.1:8080/x", 1, "OpenConnection https://127.0.0.1/ 8080 ssl=0 timeout=10000"},
        {"ftp://127.0.0.1:2121/f", 1, "OpenConnection ftp://127.0.0.1/ 2121 ssl=1 timeout=10000"},
        {"ftps://127.0.0.1/f", 0, "OpenConnection ftps://127.0.0.1/ 21 ssl=0 timeout=10000"},
    };
    for (const Case& c : cases) {
        // The kit adapter cannot resolve such hosts, and the built-in socket
        // is not in the list: the connection is refused.
        EXPECT_EQ(Call("downloadfile", {c.url, Fields({{"adapter", "kitnet"}, {"ssl", c.ssl}})}), ERR_SOCKET)
            << c.url;
        ASSERT_FALSE(Opened().empty());
        EXPECT_EQ(Opened().back(), c.opened);
    }
    EXPECT_EQ(Call("downloadfile", {"https://127.0.0.1/", Fields({{"adapter", "inbuilt|default"}})}),
              ERR_UNKPROTOCOL);
}

TEST_F(AdapterTransferTest, PlainTransfersGoThroughTheAdapter) {
    ScriptedHttp http({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nkit!\r\n0\r\n\r\n"});
    Ok("downloadfile", {http.Url("/k"), Fields({{"adapter", "kitnet"}})});
    EXPECT_EQ(Str(1), "kit!");

    ScriptedFtp ftp(R"({"data": "through the adapter"})");
    Ok("downloadfile", {ftp.Url("/d"), Fields({{"adapter", "kitnet"}})});
    EXPECT_EQ(Str(1), "through the adapter");
    std::vector<std::string> opened = Opened();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2].rfind("OpenConnection 127.0.0.1 ", 0), 0u) << opened[2];
}

}  // namespace
}  // namespace nettest
