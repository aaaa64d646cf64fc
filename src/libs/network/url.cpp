/*
 * Turns URL text into the pieces a transfer needs and back again, through functions that keep no
 * state beyond a constant scheme table. SplitUrl looks up the scheme, strips the user information
 * and hands the rest of the authority to SplitHostPort, which fills the same vcUrlParts. EscapeUrl
 * and NormaliseEscapedUrl share one test for unsafe bytes, so they agree on what must stay
 * escaped. ResolveUrlReference takes a looser route: it parses base and reference into components,
 * picks from each and joins the result, without checking scheme, host or port.
 */
#include "libs/network/url.h"

#include <cctype>
#include <cstring>

namespace {

// A longer user name or password is cut to this many bytes, not refused.
constexpr size_t CREDENTIAL_LIMIT = 255;

// The value 0 to 15, or -1 for any other character, so callers test the sign.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The cast matters: std::tolower is undefined for negative values, which a plain char can hold for
// bytes above 127.
std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(uint8_t(c)));
    return text;
}

struct SchemeRow {
    const char* name;
    int32_t scheme;
    int32_t port;
};
// Names are in lower case because SplitUrl lowers the scheme before comparing. Both FTP schemes
// start from port 21.
constexpr SchemeRow kSchemes[] = {
    {"http", URLSCHEME_HTTP, 80},
    {"https", URLSCHEME_HTTPS, 443},
    {"ftp", URLSCHEME_FTP, 21},
    {"ftps", URLSCHEME_FTPS, 21},
};

// Host and port of an authority without user information.
vcErrorCode SplitHostPort(const std::string& text, vcUrlParts* out) {
    // Index of the ":" before the port, or the text's size when no port follows.
    size_t rest = 0;
    if (!text.empty() && text[0] == '[') {
        // For "[::1]:8080" the bracket closes at 4, so the host is "::1" and rest is 5, the colon
        // before the port. Colons inside the brackets are never taken for the port's.
        size_t close = text.find(']');
        if (close == std::string::npos) return ERR_BADURL;
        out->host = text.substr(1, close - 1);
        out->bracketed = true;
        rest = close + 1;
        if (rest < text.size() && text[rest] != ':') return ERR_BADURL;
    } else {
        // The first colon ends an unbracketed host, so a bare IPv6 address fails: "fe80::1" leaves
        // ":1" where the port's digits should start.
        rest = text.find(':');
        if (rest == std::string::npos) rest = text.size();
        out->host = text.substr(0, rest);
    }
    // Catches "[]", ":80" and an empty authority alike.
    if (out->host.empty()) return ERR_BADURL;
    if (rest < text.size()) {
        size_t i = rest + 1;
        // A colon commits to a port: "host:" is malformed and does not fall back to the default.
        if (i >= text.size() || !std::isdigit(uint8_t(text[i]))) return ERR_BADURL;
        int32_t port = 0;
        for (; i < text.size() && std::isdigit(uint8_t(text[i])); ++i) {
            port = port * 10 + (text[i] - '0');
            // Checking inside the loop keeps the sum from overflowing on a long run of digits: it
            // never passes 655359 before being refused.
            if (port > 65535) return ERR_BADURL;
        }
        // Stopping short of the end means trailing characters, as in "80x". Port 0 is refused,
        // while leading zeros are harmless: "0080" gives 80.
        if (i != text.size() || port == 0) return ERR_BADURL;
        out->port = port;
    }
    return 0;
}

// A URL reference in its five components (RFC 3986 appendix B).
struct Reference {
    // The flags tell an absent component from an empty one: "a?" has a query of no characters, and
    // Compose must write its "?" again.
    bool hasScheme = false;
    std::string scheme;
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

// Accepts any string and cannot fail; what fits no other component ends up in the path. pos moves
// past each component as it is recognised, so the order of the steps is that of the URL.
Reference ParseReference(const std::string& s) {
    Reference r;
    size_t pos = 0;
    size_t colon = s.find(':');
    size_t stop = s.find_first_of("/?#");
    // A colon ends a scheme only when it comes before the first "/", "?" or "#": in "a/b:c" the
    // slash is at 1 and the colon at 3, so the whole text is a path.
    if (colon != std::string::npos && colon > 0 && (stop == std::string::npos || colon < stop) &&
        std::isalpha(uint8_t(s[0]))) {
        bool valid = true;
        for (size_t i = 0; i < colon; ++i) {
            char c = s[i];
            if (!std::isalnum(uint8_t(c)) && c != '+' && c != '-' && c != '.') valid = false;
        }
        if (valid) {
            r.hasScheme = true;
            r.scheme = s.substr(0, colon);
            pos = colon + 1;
        }
    }
    // pos is at most the string's size here, even for "x:", so compare cannot throw.
    if (s.compare(pos, 2, "//") == 0) {
        size_t end = s.find_first_of("/?#", pos + 2);
        if (end == std::string::npos) end = s.size();
        r.hasAuthority = true;
        r.authority = s.substr(pos + 2, end - pos - 2);
        pos = end;
    }
    size_t end = s.find_first_of("?#", pos);
    if (end == std::string::npos) end = s.size();
    r.path = s.substr(pos, end - pos);
    pos = end;
    if (pos < s.size() && s[pos] == '?') {
        // Only "#" ends the query, so further "?" characters belong to it.
        end = s.find('#', pos);
        if (end == std::string::npos) end = s.size();
        r.hasQuery = true;
        r.query = s.substr(pos + 1, end - pos - 1);
        pos = end;
    }
    if (pos < s.size() && s[pos] == '#') {
        r.hasFragment = true;
        r.fragment = s.substr(pos + 1);
    }
    return r;
}

// Moves segments from the front of `in` to the end of `out`, and a ".." takes the last one off
// again. With "/a/b/../c", "/a" and "/b" move over, "/../c" becomes "/c" and drops "/b", and the
// result is "/a/c".
std::string RemoveDotSegments(std::string in) {
    std::string out;
    while (!in.empty()) {
        if (in.compare(0, 3, "../") == 0) {
            in.erase(0, 3);
        } else if (in.compare(0, 2, "./") == 0) {
            in.erase(0, 2);
        } else if (in.compare(0, 3, "/./") == 0) {
            // Two characters, not three: the second slash stays to begin the next segment.
            in.erase(0, 2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.compare(0, 4, "/../") == 0 || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            // With nothing left to drop, `out` just stays empty, so "/../a" gives "/a" and never
            // climbs above the root.
            size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // A leading slash travels with its segment, so the search starts behind it. At least
            // one character moves each time, even for "//", which guarantees that the loop ends.
            size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            if (next == std::string::npos) next = in.size();
            out += in.substr(0, next);
            in.erase(0, next);
        }
    }
    return out;
}

// The reverse of ParseReference: delimiters are not stored in the components, so each is put back
// according to its flag.
std::string Compose(const Reference& r) {
    std::string out;
    if (r.hasScheme) out += r.scheme + ":";
    if (r.hasAuthority) out += "//" + r.authority;
    out += r.path;
    if (r.hasQuery) out += "?" + r.query;
    if (r.hasFragment) out += "#" + r.fragment;
    return out;
}

}  // namespace

bool IsUnsafeUrlByte(uint8_t c) {
    // The range test must come first: strchr also finds the terminating zero, though a zero byte
    // has already matched as below 33.
    return c < 33 || c > 122 || std::strchr("\"<>%\\^[]`+$,", c) != nullptr;
}

// "%" is itself unsafe, so this is for text not yet escaped: "a b" becomes "a%20b", but "a%20b"
// would become "a%2520b".
std::string EscapeUrl(const std::string& url) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(url.size());
    for (char ch : url) {
        uint8_t c = uint8_t(ch);
        if (IsUnsafeUrlByte(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// `url` must not be the string `out` points to, which is emptied first. "%41" becomes "A", while
// "%20" stays because a space is unsafe. After an error `out` holds only the part before the bad
// escape.
vcErrorCode NormaliseEscapedUrl(const std::string& url, std::string* out) {
    out->clear();
    out->reserve(url.size());
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] != '%') {
            out->push_back(url[i]);
            continue;
        }
        // The bounds tests turn an escape cut off by the end of the text into -1, the same as a
        // wrong digit.
        int high = i + 1 < url.size() ? HexDigit(url[i + 1]) : -1;
        int low = i + 2 < url.size() ? HexDigit(url[i + 2]) : -1;
        if (high < 0 || low < 0) return ERR_WRONGUSAGE;
        uint8_t c = uint8_t(high << 4 | low);
        if (IsUnsafeUrlByte(c)) {
            // Copied from the source, so the hex digits keep their case.
            out->append(url, i, 3);
        } else {
            out->push_back(char(c));
        }
        // Skips the two digits; the loop's own step passes the "%".
        i += 2;
    }
    return 0;
}

// `out` is reset at the start and filled step by step, so after an error it may be partly filled
// and only a return of 0 makes it usable.
vcErrorCode SplitUrl(const std::string& url, vcUrlParts* out) {
    *out = {};
    size_t mark = url.find("://");
    if (mark == std::string::npos) return ERR_UNKPROTOCOL;
    out->schemeText = url.substr(0, mark);
    std::string scheme = Lower(out->schemeText);
    const SchemeRow* row = nullptr;
    for (const SchemeRow& r : kSchemes) {
        if (scheme == r.name) row = &r;
    }
    if (!row) return ERR_UNKPROTOCOL;
    out->scheme = row->scheme;
    out->port = row->port;
    size_t start = mark + 3;
    size_t slash = url.find('/', start);
    std::string authority = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    out->path = slash == std::string::npos ? "/" : url.substr(slash);
    // The last "@" and, below, the first ":" are the separators, so a password may contain both:
    // "u:p@q:r@h" gives user "u", password "p@q:r" and host "h".
    size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        std::string info = authority.substr(0, at);
        size_t colon = info.find(':');
        // A name without a password, as in "user@host", is an error.
        if (colon == std::string::npos || colon == 0 || colon + 1 == info.size()) return ERR_BADURL;
        out->hasCredentials = true;
        out->user = info.substr(0, colon).substr(0, CREDENTIAL_LIMIT);
        out->password = info.substr(colon + 1).substr(0, CREDENTIAL_LIMIT);
        authority.erase(0, at + 1);
    }
    // Stored before the split, so it keeps the brackets and a port as written.
    out->hostPort = authority;
    if (vcErrorCode err = SplitHostPort(authority, out)) return err;
    if (HasControlBytes(out->host) || HasControlBytes(out->user) || HasControlBytes(out->password))
        return ERR_BADURL;
    return 0;
}

bool SameOrigin(const vcUrlParts& a, const vcUrlParts& b) {
    return a.scheme == b.scheme && a.port == b.port && Lower(a.host) == Lower(b.host);
}

std::string ResolveUrlReference(const std::string& base, const std::string& reference) {
    Reference b = ParseReference(base);
    Reference r = ParseReference(reference);
    Reference t;
    if (r.hasScheme) {
        t = r;
        t.path = RemoveDotSegments(r.path);
    } else {
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            t.path = RemoveDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            // An empty path means the same document: the base's path stays, and its query too
            // unless the reference brings one.
            if (r.path.empty()) {
                t.path = b.path;
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                if (r.path[0] == '/') {
                    t.path = RemoveDotSegments(r.path);
                } else if (b.hasAuthority && b.path.empty()) {
                    t.path = RemoveDotSegments("/" + r.path);
                } else {
                    // The base's last segment is replaced: "/a/b" with "c" merges to "/a/c".
                    size_t last = b.path.rfind('/');
                    std::string merged = last == std::string::npos ? r.path : b.path.substr(0, last + 1) + r.path;
                    t.path = RemoveDotSegments(merged);
                }
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
        }
        t.hasScheme = b.hasScheme;
        t.scheme = b.scheme;
    }
    // The fragment comes from the reference alone; the base's is dropped.
    t.hasFragment = r.hasFragment;
    t.fragment = r.fragment;
    return Compose(t);
}

bool HasControlBytes(const std::string& text) {
    for (char c : text) {
        // Without the cast, bytes above 127 would be negative where char is signed and count as
        // control bytes.
        if (uint8_t(c) < 32) return true;
    }
    return false;
}
