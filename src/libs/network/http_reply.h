// The reply side of HTTP/1.1 as the transfers read it from a connection:
// the status line (interim 100 replies skipped), the header lines the
// client acts on, and a chunked body.
#pragma once

#include <cstdint>
#include <string>

#include "core/errors/error_codes.h"

struct vcBodySink;
struct vcConnectionHandle;
struct vcState;

// Sub-codes of ERR_HTTPERROR for a reply that is no HTTP as the client
// takes it.
enum : int32_t {
    HTTPSUB_NOHTTP = 1001,  // no "HTTP/" status line (also one past the line limit)
    HTTPSUB_NOVERSION = 1002,
    HTTPSUB_NOSPACE = 1003,
    HTTPSUB_BADNUMBER = 3000,  // a length, a chunk size or the framing around a chunk
};

struct vcHttpReply {
    int32_t status = 0;
    int64_t contentLength = -1;
    bool chunked = false;
    bool hasLocation = false;
    std::string location;
};

// The status and header lines up to the empty line, after any number of
// 100 replies. 0, ERR_HTTPERROR with its sub-code, ERR_HTTPTE, or the
// engine's errors.
vcErrorCode ReadHttpReply(vcState* L, vcConnectionHandle* h, vcHttpReply* reply);
// A chunked body into the sink, each chunk's data followed by its line
// end, up to the chunk of size 0. The handle's progress count is kept to
// body bytes. 0, ERR_HTTPERROR (3000) for a bad size or framing, or the
// engine's errors.
vcErrorCode ReceiveHttpChunks(vcState* L, vcConnectionHandle* h, vcBodySink* sink);
