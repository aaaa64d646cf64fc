// What the HTTP and FTP clients share: where a body goes, protocol lines in
// and out over a connection handle, the progress reports, and the owner of
// the connections a transfer opens (they never join the script's lists, so
// no script code can close them while a progress function runs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/errors/error_codes.h"
#include "libs/network/connections.h"

struct vcFileStream;
struct vcState;
struct vcString;
struct vcTransferRequest;

// A received body: into the file when one is open, else into the script
// string it becomes, which grows as bytes arrive: doubling, and never past
// the body's announced length (never allocated ahead for it either).
struct vcBodySink {
    vcState* L = nullptr;
    vcFileStream* file = nullptr;  // owned; closed by CloseBodyFile or the destructor
    vcString* text = nullptr;      // an unfinished string body
    size_t size = 0;
    size_t capacity = 0;
    char* staging = nullptr;  // malloc'd; bytes on their way to the file
    int64_t count = 0;  // body bytes received
    int64_t expected = -1;  // the body's length when the reply gives it

    vcBodySink() = default;
    vcBodySink(const vcBodySink&) = delete;
    vcBodySink& operator=(const vcBodySink&) = delete;
    ~vcBodySink();
};

// Pushes the received bytes as a string (the body is finished, not copied).
void PushBodyString(vcBodySink* sink);
// Opens the `file` option for writing. 0 or ERR_WRITEFILE with the name.
vcErrorCode OpenBodyFile(vcBodySink* sink, const std::string& name);
// Puts the received file in place of the old one: 0, ERR_CLOSEFILE when it
// would not close (or flush), ERR_WRITEFILE when it cannot be put there. A
// sink that goes without this drops the file; the old one stays.
vcErrorCode CloseBodyFile(vcBodySink* sink);

// limit ≥ 0: exactly that many bytes (a close before them is
// ERR_RECVCLOSED); -1: everything until the peer closes. The engine's
// errors otherwise (ERR_USERABORT when a progress function stops it).
vcErrorCode ReceiveIntoSink(vcState* L, vcConnectionHandle* h, vcBodySink* sink, int64_t limit);

// What a protocol takes as one line: at most maxLength bytes; a longer
// one is a bad reply, reported as `code` with `number` as the message's
// number.
struct vcLineLimit {
    size_t maxLength;
    vcErrorCode code;
    int32_t number;
};
// One line without its line end (carriage returns dropped); the engine's
// errors, or the limit's for a line longer than it allows.
vcErrorCode ReceiveLine(vcState* L, vcConnectionHandle* h, const vcLineLimit& limit, std::string* line);
vcErrorCode SendText(vcState* L, vcConnectionHandle* h, const std::string& text);

// Progress reports through the handle's transfer fields: the request's
// function (if any) gets {action, count, total, userdata}; count starts at
// 0. Bytes already in the handle's buffer count as they are taken: a body
// through ReceiveIntoSink, framing through DropFramingBytes.
void BeginProgress(vcConnectionHandle* h, const vcTransferRequest& q, int32_t action, int64_t total);
void EndProgress(vcConnectionHandle* h);
// n bytes of framing (chunk sizes and line ends) were taken: they leave
// the count of body bytes.
void DropFramingBytes(vcConnectionHandle* h, int64_t n);

// Closes its connection handle when it goes.
struct vcHandleOwner {
    vcConnectionHandle* h = nullptr;
    vcHandleOwner() = default;
    vcHandleOwner(const vcHandleOwner&) = delete;
    vcHandleOwner& operator=(const vcHandleOwner&) = delete;
    ~vcHandleOwner() { Close(); }
    void Close() {
        CloseConnectionHandle(h);
        h = nullptr;
    }
};

// The progress actions.
enum : int32_t {
    TRANSFERACTION_STATUS = 0,    // DOWNLOADFILE_STATUS, UPLOADFILE_STATUS
    TRANSFERACTION_RESPONSE = 1,  // UPLOADFILE_RESPONSE
};

// Sets the message buffer or the number of the next error message and
// returns the code.
vcErrorCode ErrorWithText(vcErrorCode code, const std::string& text);
vcErrorCode ErrorWithNumber(vcErrorCode code, int32_t number);
