// The HTTP/1.1 side of the transfers: one request (GET, POST or a
// multipart upload) and its reply (status, headers, a plain, sized or
// chunked body).
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/vm/interp.h"
#include "libs/dos/base64.h"
#include "libs/network/network_state.h"
#include "libs/network/transfer.h"
#include "libs/network/url_transfer.h"
#include "libs/system/system_clock.h"
#include "platform/time.h"

namespace {

// Longest status or header line taken.
constexpr size_t HEADER_LINE_LIMIT = 32767;
// The progress total of a body with neither a length nor chunks.
constexpr int64_t UNSIZED_TOTAL = 16384;

// Sub-codes of ERR_HTTPERROR.
enum : int32_t {
    HTTPSUB_NOHTTP = 1001,
    HTTPSUB_NOVERSION = 1002,
    HTTPSUB_NOSPACE = 1003,
    HTTPSUB_BADNUMBER = 3000,
};

std::string Base64Of(const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3), '\0');
    EncodeBase64(nullptr, nullptr, out.data(), text.data(), text.size(), nullptr, 1);
    return out;
}

// Where the path starts in an absolute URL ("/" when it has none).
std::string PathOf(const std::string& url) {
    size_t mark = url.find("://");
    size_t slash = mark == std::string::npos ? std::string::npos : url.find('/', mark + 3);
    return slash == std::string::npos ? "/" : url.substr(slash);
}

// The absolute URL without its user information, for a proxy's request
// line.
std::string WithoutCredentials(const std::string& url) {
    size_t mark = url.find("://");
    if (mark == std::string::npos) return url;
    size_t start = mark + 3;
    size_t slash = url.find('/', start);
    size_t end = slash == std::string::npos ? url.size() : slash;
    size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start) return url;
    return url.substr(0, start) + url.substr(at + 1);
}

// Form names and file names sit inside quotes of a header line.
std::string QuotedFormText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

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

struct Reply {
    int32_t status = 0;
    int64_t contentLength = -1;
    bool chunked = false;
    bool hasLocation = false;
    std::string location;
};

vcErrorCode ReadStatusLine(vcState* L, vcConnectionHandle* h, int32_t* status) {
    std::string line;
    if (vcErrorCode err = ReceiveLine(L, h, HEADER_LINE_LIMIT, &line)) return err;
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
vcErrorCode ReadHeaders(vcState* L, vcConnectionHandle* h, Reply* reply) {
    std::string line;
    std::string value;
    for (;;) {
        if (vcErrorCode err = ReceiveLine(L, h, HEADER_LINE_LIMIT, &line)) return err;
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

// The multipart body: each part's head (boundary and headers) and the
// closing boundary, built before the request so its length is known.
struct Multipart {
    std::string boundary;
    std::vector<std::string> heads;
    std::string closing;
    int64_t length = 0;
};

Multipart BuildMultipart(const vcTransferRequest& q) {
    Multipart m;
    vcTimeVal now{};
    SystemClock().now(&now);
    char boundary[64];
    std::snprintf(boundary, sizeof boundary, "-----------Vellacort%.8x%.8x", now.seconds, now.microseconds);
    m.boundary = boundary;
    for (const vcFormPart& part : q.form) {
        std::string head = m.boundary + "\r\nContent-Disposition: form-data; name=\"" + QuotedFormText(part.name) + "\"";
        if (part.hasFileName) {
            head += "; filename=\"" + QuotedFormText(part.fileName) + "\"\r\nContent-Type: " + part.mimeType + "\r\n";
        } else {
            // The header line ends before the empty line, as for file parts.
            head += "\r\n";
        }
        head += "\r\n";
        m.length += int64_t(head.size()) + (part.file ? part.fileSize : int64_t(part.data.size())) + 2;
        m.heads.push_back(std::move(head));
    }
    m.closing = m.boundary + "--\r\n";
    m.length += int64_t(m.closing.size());
    return m;
}

vcErrorCode SendMultipart(vcTransferRun& run, vcConnectionHandle* h, const Multipart& m) {
    for (size_t i = 0; i < m.heads.size(); ++i) {
        const vcFormPart& part = run.q.form[i];
        if (vcErrorCode err = SendText(run.L, h, m.heads[i])) return err;
        vcErrorCode err = part.file ? SendDataOrFile(run.L, h, nullptr, 0, part.file, part.fileSize)
                                    : SendAllData(run.L, h, part.data.data(), part.data.size());
        if (err) return err;
        if ((err = SendText(run.L, h, "\r\n"))) return err;
    }
    return SendText(run.L, h, m.closing);
}

// The proxy's parts: an "http://" URL.
vcErrorCode ProxyParts(const std::string& proxy, vcUrlParts* out) {
    if (strncasecmp(proxy.c_str(), "http://", 7) != 0) return ERR_WRONGUSAGE;
    if (SplitUrl(proxy, out) || out->scheme != URLSCHEME_HTTP) return ERR_WRONGUSAGE;
    return 0;
}

vcErrorCode ReceiveChunkedBody(vcTransferRun& run, vcConnectionHandle* h) {
    std::string line;
    char lineEnd[4];
    for (;;) {
        if (vcErrorCode err = ReceiveLine(run.L, h, HEADER_LINE_LIMIT, &line)) return err;
        // The progress count is of body bytes: the framing does not count.
        DropFramingBytes(h, int64_t(line.size()) + 2);
        int64_t size;
        if (!ParseChunkSize(line, &size)) return ErrorWithNumber(ERR_HTTPERROR, HTTPSUB_BADNUMBER);
        if (size == 0) return 0;
        if (vcErrorCode err = ReceiveIntoSink(run.L, h, &run.body, size)) return err;
        vcReceiveTarget target;
        target.fixed = lineEnd;
        target.fixedSize = sizeof lineEnd;
        vcReceiveResult r;
        char* text = nullptr;
        vcErrorCode err = ReceiveBuffered(run.L, h, RECEIVEMODE_BYTES, 2, 1, target, &text, &r);
        std::free(text);
        if (err) return err;
        DropFramingBytes(h, 2);
    }
}

vcErrorCode ReceiveBody(vcTransferRun& run, vcConnectionHandle* h, const Reply& reply) {
    const vcTransferRequest& q = run.q;
    if (q.hasFile && !q.upload)
        if (vcErrorCode err = OpenBodyFile(&run.body, q.file)) return err;
    int64_t total = reply.contentLength >= 0 ? reply.contentLength : reply.chunked ? 0 : UNSIZED_TOTAL;
    BeginProgress(h, q, q.upload ? TRANSFERACTION_RESPONSE : TRANSFERACTION_STATUS, total);
    vcErrorCode err;
    if (reply.chunked) {
        err = ReceiveChunkedBody(run, h);
    } else if (reply.contentLength >= 0) {
        err = ReceiveIntoSink(run.L, h, &run.body, reply.contentLength);
    } else {
        err = ReceiveIntoSink(run.L, h, &run.body, -1);
        if (!err && run.body.count == 0) err = ERR_RECVCLOSED;
    }
    EndProgress(h);
    if ((err = AbortedIsDone(run, err))) return err;
    return CloseBodyFile(&run.body);
}

}  // namespace

vcErrorCode RunHttpExchange(vcTransferRun& run, const vcHttpHop& hop, std::string* location) {
    const vcTransferRequest& q = run.q;
    const vcUrlParts& p = hop.parts;
    vcUrlParts proxy;
    if (q.hasProxy)
        if (vcErrorCode err = ProxyParts(q.proxy, &proxy)) return err;
    std::string target = q.hasProxy ? WithoutCredentials(hop.escaped) : PathOf(hop.escaped);
    if (HasControlBytes(target)) return ERR_BADURL;
    bool ssl = p.scheme == URLSCHEME_HTTPS || q.ssl;
    if (ssl && !q.adapterNamed) return ERR_UNKPROTOCOL;

    std::string host = p.bracketed ? "[" + p.host + "]" : p.host;
    std::string head = std::string(q.upload || q.hasPost ? "POST" : "GET") + " " + target +
                       " HTTP/1.1\r\nTE: trailers\r\nConnection: close, TE\r\nHost: " +
                       (q.hasProxy ? p.hostPort : host) + "\r\nUser-Agent: " + q.userAgent + "\r\n";
    if (hop.sendCredentials) head += "Authorization: Basic " + Base64Of(hop.user + ":" + hop.password) + "\r\n";
    if (q.hasProxy && proxy.hasCredentials)
        head += "Proxy-Authorization: Basic " + Base64Of(proxy.user + ":" + proxy.password) + "\r\n";
    Multipart form;
    if (q.upload) {
        form = BuildMultipart(q);
        head += "Content-Type: multipart/form-data; boundary=" + form.boundary.substr(2) +
                "\r\nContent-Length: " + std::to_string(form.length) + "\r\n";
    } else if (q.hasPost) {
        head += "Content-Type: " + q.postType + "\r\nContent-Length: " + std::to_string(q.post.size()) + "\r\n";
    }
    if (hop.sendCustomHeaders) head += q.customHeaders;
    head += "\r\n";

    const vcUrlParts& peer = q.hasProxy ? proxy : p;
    std::string connectHost = ssl ? "https://" + peer.host + "/" : peer.host;
    vcHandleOwner connection;
    if (vcErrorCode err =
            OpenConnectionHandle(run.L, connectHost.c_str(), peer.port, q.protocol,
                                 q.adapter.empty() ? nullptr : q.adapter.c_str(), 0, &connection.h))
        return err;
    vcConnectionHandle* h = connection.h;
    if (vcErrorCode err = SendText(run.L, h, head)) return err;
    if (q.upload) {
        BeginProgress(h, q, TRANSFERACTION_STATUS, form.length);
        vcErrorCode err = SendMultipart(run, h, form);
        EndProgress(h);
        if ((err = AbortedIsDone(run, err)) || run.aborted) return err;
    } else if (q.hasPost) {
        if (vcErrorCode err = SendText(run.L, h, q.post + "\r\n")) return err;
    }

    Reply reply;
    do {
        if (vcErrorCode err = ReadStatusLine(run.L, h, &reply.status)) return err;
        if (reply.status == 100)
            if (vcErrorCode err = ReadHeaders(run.L, h, nullptr)) return err;
    } while (reply.status == 100);
    if (reply.status == 401 && !hop.sendCredentials) return ERR_REQAUTH;
    if (reply.status == 404 && q.fail404 && !q.upload) return ErrorWithText(ERR_FILENOTFOUND, p.path);
    if (vcErrorCode err = ReadHeaders(run.L, h, &reply)) return err;
    if ((reply.status == 301 || reply.status == 302) && reply.hasLocation && hop.mayRedirect) {
        *location = ResolveUrlReference(hop.escaped, reply.location);
        return 0;
    }
    if (reply.status == 204 || reply.status == 304 || (reply.status >= 100 && reply.status <= 199))
        return ErrorWithNumber(ERR_HTTPERROR, reply.status);
    return ReceiveBody(run, h, reply);
}
