#include "libs/network/http_reply.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "libs/network/transfer.h"
#include "libs/network/transfer_io.h"

namespace {

// Status and header lines (and chunk sizes) longer than this are no reply
// this client takes.
constexpr vcLineLimit HEADER_LINE = {32767, ERR_HTTPERROR, HTTPSUB_NOHTTP};

// A decimal number in 64 bits, the whole text (spaces around it allowed).
bool ParseDecimal64(const std::string& text, int64_t* out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t digits = i;
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(uint8_t(text[i])); ++i) {
        int d = text[i] - '0';
        if (value > (INT64_MAX - d) / 10) return false;
        value = value * 10 + d;
    }
    if (i == digits) return false;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i != text.size()) return false;
    *out = value;
    return true;
}

// The leading hexadecimal number of a chunk-size line (extensions after it
// are ignored).
bool ParseChunkSize(const std::string& line, int64_t* out) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t digits = i;
    int64_t value = 0;
    for (; i < line.size() && std::isxdigit(uint8_t(line[i])); ++i) {
        int d = std::isdigit(uint8_t(line[i])) ? line[i] - '0' : (std::tolower(uint8_t(line[i])) - 'a' + 10);
        if (value > (INT64_MAX - d) / 16) return false;
        value = value * 16 + d;
    }
    if (i == digits) return false;
    *out = value;
    return true;
}

// "name:" at the start of a header line, in any case; the value after the
// spaces that follow the colon.
bool HeaderValue(const std::string& line, const char* name, std::string* value) {
    size_t n = std::strlen(name);
    if (line.size() <= n || strncasecmp(line.c_str(), name, n) != 0 || line[n] != ':') return false;
    size_t i = n + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t end = line.size();
    while (end > i && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    *value = line.substr(i, end - i);
    return true;
}

vcErrorCode ReadStatusLine(vcState* L, vcConnectionHandle* h, int32_t* status) {
    std::string line;
    if (vcErrorCode err = ReceiveLine(L, h, HEADER_LINE, &line)) return err;
    if (line.compare(0, 5, "HTTP/") != 0) return ErrorWithNumber(ERR_HTTPERROR, HTTPSUB_NOHTTP);
    size_t i = 5;
    if (i >= line.size() || !std::isdigit(uint8_t(line[i]))) return ErrorWithNumber(ERR_HTTPERROR, HTTPSUB_NOVERSION);
    while (i < line.size() && (std::isdigit(uint8_t(line[i])) || line[i] == '.')) ++i;
    if (i >= line.size() || line[i] != ' ') return ErrorWithNumber(ERR_HTTPERROR, HTTPSUB_NOSPACE);
    int32_t value = 0;
    for (++i; i < line.size() && std::isdigit(uint8_t(line[i])) && value < 100000; ++i)
        value = value * 10 + (line[i] - '0');
    *status = value;
    return 0;
}

// Header lines up to the empty one; null: only skipped.
vcErrorCode ReadHeaders(vcState* L, vcConnectionHandle* h, vcHttpReply* reply) {
    std::string line;
    std::string value;
    for (;;) {
        if (vcErrorCode err = ReceiveLine(L, h, HEADER_LINE, &line)) return err;
        if (line.empty()) return 0;
        if (!reply) continue;
        if (HeaderValue(line, "content-length", &value)) {
            if (!ParseDecimal64(value, &reply->contentLength))
                return ErrorWithNumber(ERR_HTTPERROR, HTTPSUB_BADNUMBER);
        } else if (HeaderValue(line, "transfer-encoding", &value)) {
            if (strcasecmp(value.c_str(), "chunked") == 0) reply->chunked = true;
            else if (strcasecmp(value.c_str(), "identity") != 0) return ERR_HTTPTE;
        } else if (HeaderValue(line, "location", &value)) {
            reply->hasLocation = true;
            reply->location = value;
        }
    }
}

}  // namespace

vcErrorCode ReadHttpReply(vcState* L, vcConnectionHandle* h, vcHttpReply* reply) {
    do {
        if (vcErrorCode err = ReadStatusLine(L, h, &reply->status)) return err;
        if (reply->status == 100)
            if (vcErrorCode err = ReadHeaders(L, h, nullptr)) return err;
    } while (reply->status == 100);
    return ReadHeaders(L, h, reply);
}

vcErrorCode ReceiveHttpChunks(vcState* L, vcConnectionHandle* h, vcBodySink* sink) {
    std::string line;
    char lineEnd[2];
    for (;;) {
        if (vcErrorCode err = ReceiveLine(L, h, HEADER_LINE, &line)) return err;
        // The progress count is of body bytes: the framing does not count.
        DropFramingBytes(h, int64_t(line.size()) + 2);
        int64_t size;
        if (!ParseChunkSize(line, &size)) return ErrorWithNumber(ERR_HTTPERROR, HTTPSUB_BADNUMBER);
        if (size == 0) return 0;
        if (vcErrorCode err = ReceiveIntoSink(L, h, sink, size)) return err;
        vcReceiveTarget target;
        target.fixed = lineEnd;
        target.fixedSize = sizeof lineEnd;
        vcReceiveResult r;
        char* text = nullptr;
        vcErrorCode err = ReceiveBuffered(L, h, RECEIVEMODE_BYTES, 2, 1, target, &text, &r);
        std::free(text);
        if (err) return err;
        // Data longer than its size says would be taken for the next size.
        if (lineEnd[0] != '\r' || lineEnd[1] != '\n') return ErrorWithNumber(ERR_HTTPERROR, HTTPSUB_BADNUMBER);
        DropFramingBytes(h, 2);
    }
}
