// URLs of the transfer commands: percent-escaping, the parts a transfer
// needs (scheme, credentials, host, port, path) and the resolution of a
// redirect's reference against the URL it came from.
#pragma once

#include <cstdint>
#include <string>

#include "core/errors/error_codes.h"

enum : int32_t {
    URLSCHEME_HTTP = 0,
    URLSCHEME_HTTPS = 1,
    URLSCHEME_FTP = 2,
    URLSCHEME_FTPS = 3,
};

// Bytes a URL never carries as they are: below 33, above 122, and
// " < > % \ ^ [ ] ` + $ ,
bool IsUnsafeUrlByte(uint8_t c);
// Every unsafe byte as "%" and two lower-case hex digits.
std::string EscapeUrl(const std::string& url);
// An already escaped URL with each "%XY" whose byte is safe written as that
// byte; unsafe ones stay escaped. ERR_WRONGUSAGE for a "%" without two hex
// digits.
vcErrorCode NormaliseEscapedUrl(const std::string& url, std::string* out);

struct vcUrlParts {
    int32_t scheme;          // URLSCHEME_*
    std::string schemeText;  // as written, without "://"
    bool hasCredentials;
    std::string user;        // each at most 255 bytes
    std::string password;
    std::string host;        // without the brackets of an IPv6 literal
    bool bracketed;          // the host was written "[...]"
    int32_t port;            // the scheme's default unless given
    std::string hostPort;    // the authority as written, less its user information
    std::string path;        // "/" when the URL has none
};

// The parts of an absolute URL: the authority runs from "//" to the first
// "/"; its last "@" ends "user:password" (both non-empty); ":" and digits
// give the port (1..65535). ERR_UNKPROTOCOL for a scheme other than http,
// https, ftp and ftps; ERR_BADURL for anything malformed, and for bytes below
// 32 in the user, password or host.
vcErrorCode SplitUrl(const std::string& url, vcUrlParts* out);

// Scheme, host and port are those of the other URL (case-insensitively for
// scheme and host).
bool SameOrigin(const vcUrlParts& a, const vcUrlParts& b);

// The reference resolved against an absolute base URL the standard way
// (RFC 3986 section 5.2, dot segments removed).
std::string ResolveUrlReference(const std::string& base, const std::string& reference);

// Whether any byte of the text is below 32.
bool HasControlBytes(const std::string& text);
