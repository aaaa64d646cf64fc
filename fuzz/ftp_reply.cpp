// FTP control replies from a server that sends arbitrary bytes: replies
// are read one after the other (single lines, multi-line replies with text
// between their first and last line) until the server's bytes end, and
// each reply's text goes through the passive-port and size readers.
#include <cstdint>
#include <cstdlib>

#include "fuzz_check.h"
#include "fuzz_peer.h"
#include "libs/network/ftp_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vcState* L = fuzzpeer::VM();
    fuzzpeer::Peer peer(data, size);
    if (!L || !peer.get()) return 0;
    vcFtpReply reply;
    while (ReadFtpReply(L, peer.get(), &reply) == 0) {
        Check(reply.text.size() <= 1023);
        int32_t port = -1;
        if (PassivePort(reply.text, &port) == 0) Check(port >= 0 && port <= 65535);
        Check(SizeInReply(reply.text) >= 0 && LeadingSize(reply.text, 4) >= 0);
    }
    return 0;
}
