// The replies of an FTP control connection as the transfers read them: a
// reply (one line, or the lines of a multi-line reply up to its last), the
// data port of a passive reply and the sizes some replies announce.
#pragma once

#include <cstdint>
#include <string>

#include "core/errors/error_codes.h"

struct vcConnectionHandle;
struct vcState;

// Sub-codes of ERR_FTPERROR.
enum : int32_t {
    FTPSUB_UNEXPECTED = 0,  // a reply other than the one the step needs
    FTPSUB_BADREPLY = 1,    // a multi-line reply broken by another code, or a line past the limit
    FTPSUB_BADPASV = 2,     // a passive reply without exactly six numbers
};

struct vcFtpReply {
    int32_t code = 0;
    std::string text;  // the reply's last line
    bool Positive() const { return code >= 200 && code <= 299; }
    bool Preliminary() const { return code >= 100 && code <= 199; }
};

// 0, ERR_FTPERROR (FTPSUB_BADREPLY) or the engine's errors.
vcErrorCode ReadFtpReply(vcState* L, vcConnectionHandle* h, vcFtpReply* reply);
// The port of a passive reply's text: six numbers after the code, each a
// byte, anything between a number and the next comma ignored. 0 or
// ERR_FTPERROR (FTPSUB_BADPASV).
vcErrorCode PassivePort(const std::string& text, int32_t* port);
// A decimal number from `start` of the text, or 0 (also when it overflows).
int64_t LeadingSize(const std::string& text, size_t start);
// The last number of a reply when " bytes" follows it ("(1234 bytes)"), or 0.
int64_t SizeInReply(const std::string& text);
