// The HTTP/1.1 side of the transfers: one request (GET, POST or a
// multipart upload) and its reply (read by http_reply), with a plain,
// sized or chunked body.
#include <strings.h>

#include <cstdio>
#include <vector>

#include "core/host/time.h"
#include "core/vm/interp.h"
#include "display/events/system_clock.h"
#include "libs/dos/base64.h"
#include "libs/network/http_reply.h"
#include "libs/network/network_state.h"
#include "libs/network/transfer.h"
#include "libs/network/url_transfer.h"

namespace {

// The progress total of a body with neither a length nor chunks.
constexpr int64_t UNSIZED_TOTAL = 16384;

std::string Base64Of(const std::string& text) {
    // Four characters for every started group of three bytes: 5 bytes need 4 * (7 / 3) = 8.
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
        // A raw quote would end the quoted name, and a raw line end would end the header line and
        // let the rest of the name pass as another header.
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

// The multipart body: each part's head (boundary and headers) and the
// closing boundary, built before the request so its length is known.
struct Multipart {
    // Kept with its two leading dashes, as it stands in the body; the Content-Type header gives it
    // without them.
    std::string boundary;
    // One head per entry of the request's form, at the same index, which SendMultipart relies on.
    std::vector<std::string> heads;
    std::string closing;
    int64_t length = 0;
};

Multipart BuildMultipart(const vcTransferRequest& q) {
    Multipart m;
    vcTimeVal now{};
    SystemClock().now(&now);
    char boundary[64];
    // The clock's seconds and microseconds, eight hexadecimal digits each, make the boundary
    // differ from one request to the next.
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
        // The 2 is the line end SendMultipart puts after each part: a head of 100 bytes with 5
        // bytes of data adds 107. This sum has to match what is sent byte for byte, because it
        // becomes the Content-Length.
        m.length += int64_t(head.size()) + (part.file ? part.fileSize : int64_t(part.data.size())) + 2;
        m.heads.push_back(std::move(head));
    }
    m.closing = m.boundary + "--\r\n";
    m.length += int64_t(m.closing.size());
    return m;
}

// Sends the pieces in the order BuildMultipart counted them: head, data and line end for each
// part, then the closing boundary. Any change to what is sent here needs the same change in that
// count.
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
    // A failed split is reported as wrong usage too, since the proxy is an option of the call and
    // not the URL asked for.
    if (SplitUrl(proxy, out) || out->scheme != URLSCHEME_HTTP) return ERR_WRONGUSAGE;
    return 0;
}

vcErrorCode ReceiveBody(vcTransferRun& run, vcConnectionHandle* h, const vcHttpReply& reply) {
    const vcTransferRequest& q = run.q;
    // On an upload the reply is still read into the sink, but q.file is not opened for it.
    if (q.hasFile && !q.upload)
        if (vcErrorCode err = OpenBodyFile(&run.body, q.file)) return err;
    // A known length is the total even for a chunked reply; chunks alone give 0, as their sum
    // isn't known beforehand.
    int64_t total = reply.contentLength >= 0 ? reply.contentLength : reply.chunked ? 0 : UNSIZED_TOTAL;
    BeginProgress(h, q, q.upload ? TRANSFERACTION_RESPONSE : TRANSFERACTION_STATUS, total);
    vcErrorCode err;
    // Chunked framing decides how the body is read even when a length was sent as well, because
    // the chunk lines would otherwise end up in the content.
    if (reply.chunked) {
        err = ReceiveHttpChunks(run.L, h, &run.body);
    } else if (reply.contentLength >= 0) {
        run.body.expected = reply.contentLength;
        err = ReceiveIntoSink(run.L, h, &run.body, reply.contentLength);
    } else {
        err = ReceiveIntoSink(run.L, h, &run.body, -1);
        // Without a length or chunks, the closing of the connection marks the end. Nothing at all
        // before it counts as a lost connection, whereas an explicit length of 0 is a valid empty
        // body.
        if (!err && run.body.count == 0) err = ERR_RECVCLOSED;
    }
    EndProgress(h);
    // A stopped download commits nothing: the sink drops the file's new
    // content and the old file stays.
    if ((err = AbortedIsDone(run, err)) || run.aborted) return err;
    return CloseBodyFile(&run.body);
}

}  // namespace

// Performs one hop: builds the whole head, connects, sends, and reads the reply. A redirect
// returns 0 with *location set and no body read, so the caller tells it from a finished transfer
// by that string and starts the next hop itself.
vcErrorCode RunHttpExchange(vcTransferRun& run, const vcHttpHop& hop, std::string* location) {
    const vcTransferRequest& q = run.q;
    const vcUrlParts& p = hop.parts;
    vcUrlParts proxy;
    if (q.hasProxy)
        if (vcErrorCode err = ProxyParts(q.proxy, &proxy)) return err;
    // A proxy needs the absolute URL to know where to go; the origin server gets only the path.
    // User information is cut out so that it doesn't travel in the request line.
    std::string target = q.hasProxy ? WithoutCredentials(hop.escaped) : PathOf(hop.escaped);
    // A line end in the target would break the request line and start a header of its own.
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
        // Drops the two dashes that the multipart format puts in front of the boundary within the
        // body.
        head += "Content-Type: multipart/form-data; boundary=" + form.boundary.substr(2) +
                "\r\nContent-Length: " + std::to_string(form.length) + "\r\n";
    } else if (q.hasPost) {
        head += "Content-Type: " + q.postType + "\r\nContent-Length: " + std::to_string(q.post.size()) + "\r\n";
    }
    // Added as they stand, so they have to bring their own line ends; the next line adds only the
    // empty line that closes the head.
    if (hop.sendCustomHeaders) head += q.customHeaders;
    head += "\r\n";

    // The connection goes to the proxy when there is one, while the request line and Host header
    // keep naming the real target.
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
        // An upload reports progress twice: here for the form being sent, and in ReceiveBody for
        // the response.
        BeginProgress(h, q, TRANSFERACTION_STATUS, form.length);
        vcErrorCode err = SendMultipart(run, h, form);
        EndProgress(h);
        if ((err = AbortedIsDone(run, err)) || run.aborted) return err;
    } else if (q.hasPost) {
        // The line end after the data is not part of the announced Content-Length.
        if (vcErrorCode err = SendText(run.L, h, q.post + "\r\n")) return err;
    }

    vcHttpReply reply;
    if (vcErrorCode err = ReadHttpReply(run.L, h, &reply)) return err;
    // Asks for credentials only when none were sent. A 401 despite credentials goes on like any
    // other reply, and its body is received.
    if (reply.status == 401 && !hop.sendCredentials) return ERR_REQAUTH;
    if (reply.status == 404 && q.fail404 && !q.upload) return ErrorWithText(ERR_FILENOTFOUND, p.path);
    // A redirect that may not be followed, or that names no location, falls through and its body
    // is delivered.
    if ((reply.status == 301 || reply.status == 302) && reply.hasLocation && hop.mayRedirect) {
        *location = ResolveUrlReference(hop.escaped, reply.location);
        return 0;
    }
    // These replies carry no body, so waiting for one would end in a misleading error; the status
    // itself is reported. Replies of 100 were already skipped by ReadHttpReply.
    if (reply.status == 204 || reply.status == 304 || (reply.status >= 100 && reply.status <= 199))
        return ErrorWithNumber(ERR_HTTPERROR, reply.status);
    return ReceiveBody(run, h, reply);
}
