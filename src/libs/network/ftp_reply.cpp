/*
 * Reads replies from an FTP control connection and picks numbers out of their text. ReadFtpReply
 * leaves the code and the last line in a vcFtpReply; the other functions then parse such a text
 * without touching the connection. For the two size functions, 0 stands for an unusable number as
 * well as a real zero.
 */
#include "libs/network/ftp_reply.h"

#include <strings.h>

#include <cctype>

#include "libs/network/transfer_io.h"

namespace {

constexpr vcLineLimit REPLY_LINE = {1023, ERR_FTPERROR, FTPSUB_BADREPLY};

bool StartsWithCode(const std::string& line) {
    return line.size() >= 3 && std::isdigit(uint8_t(line[0])) && std::isdigit(uint8_t(line[1])) &&
           std::isdigit(uint8_t(line[2]));
}

}  // namespace

vcErrorCode ReadFtpReply(vcState* L, vcConnectionHandle* h, vcFtpReply* reply) {
    std::string line;
    if (vcErrorCode err = ReceiveLine(L, h, REPLY_LINE, &line)) return err;
    reply->code = 0;
    // The bound on the code stops a long run of digits at six, well before int32_t could overflow.
    for (size_t i = 0; i < line.size() && std::isdigit(uint8_t(line[i])) && reply->code < 100000; ++i)
        reply->code = reply->code * 10 + (line[i] - '0');
    if (line.size() >= 4 && line[3] == '-') {
        std::string code = line.substr(0, 3);
        for (;;) {
            if (vcErrorCode err = ReceiveLine(L, h, REPLY_LINE, &line)) return err;
            // Lines of plain text may stand between the first and the last.
            if (!StartsWithCode(line)) continue;
            if (line.compare(0, 3, code) != 0) return ErrorWithNumber(ERR_FTPERROR, FTPSUB_BADREPLY);
            // The same code without a dash ends the reply: "220-Hi", "notes", "220 Ready" leaves
            // "220 Ready" as the text.
            if (line.size() < 4 || line[3] != '-') break;
        }
    }
    reply->text = line;
    return 0;
}

vcErrorCode PassivePort(const std::string& text, int32_t* port) {
    int32_t numbers[6];
    int count = 0;
    // Skips the three-digit code and its separator, which would otherwise count as the first
    // number.
    size_t i = 4;
    while (i < text.size()) {
        if (!std::isdigit(uint8_t(text[i]))) {
            ++i;
            continue;
        }
        if (count == 6) return ErrorWithNumber(ERR_FTPERROR, FTPSUB_BADPASV);
        int32_t value = 0;
        // Taking the remainder at every digit keeps the value within 0 to 255 however many digits
        // follow.
        for (; i < text.size() && std::isdigit(uint8_t(text[i])); ++i) value = (value * 10 + (text[i] - '0')) % 256;
        numbers[count++] = value;
        size_t comma = text.find(',', i);
        if (comma == std::string::npos) break;
        i = comma + 1;
    }
    // "227 ok (10,0,0,5,4,1)" fills all six, and the last two give 4 * 256 + 1 = 1025.
    if (count != 6) return ErrorWithNumber(ERR_FTPERROR, FTPSUB_BADPASV);
    *port = numbers[4] * 256 + numbers[5];
    return 0;
}

int64_t LeadingSize(const std::string& text, size_t start) {
    int64_t value = 0;
    for (size_t i = start; i < text.size() && std::isdigit(uint8_t(text[i])); ++i) {
        int d = text[i] - '0';
        // Tested before the multiplication, since signed overflow would be undefined.
        if (value > (INT64_MAX - d) / 10) return 0;
        value = value * 10 + d;
    }
    return value;
}

int64_t SizeInReply(const std::string& text) {
    size_t last = std::string::npos, end = 0;
    for (size_t i = 0; i < text.size();) {
        if (!std::isdigit(uint8_t(text[i]))) {
            ++i;
            continue;
        }
        last = i;
        while (i < text.size() && std::isdigit(uint8_t(text[i]))) ++i;
        end = i;
    }
    // In "150 x (1234 bytes)" the last run of digits is 1234 and end points at " bytes", so the
    // result is 1234.
    if (last == std::string::npos || strncasecmp(text.c_str() + end, " bytes", 6) != 0) return 0;
    return LeadingSize(text, last);
}
