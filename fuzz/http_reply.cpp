// HTTP replies from a server that sends arbitrary bytes: the status line
// (interim 100 replies skipped), the header lines, and the body as the
// headers describe it (chunked, sized or up to the close) into a script
// string. Every reply ends with a code; a body never holds more than
// arrived.
#include <cstdint>
#include <cstdlib>

#include "fuzz_check.h"
#include "fuzz_peer.h"
#include "libs/network/http_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vcState* L = fuzzpeer::VM();
    fuzzpeer::Peer peer(data, size);
    if (!L || !peer.get()) return 0;
    vcHttpReply reply;
    if (ReadHttpReply(L, peer.get(), &reply)) return 0;
    Check(reply.status >= 0);
    vcBodySink body;
    body.L = L;
    if (reply.chunked) ReceiveHttpChunks(L, peer.get(), &body);
    else ReceiveIntoSink(L, peer.get(), &body, reply.contentLength);
    Check(uint64_t(body.count) <= size && body.size <= size);
    return 0;
}
