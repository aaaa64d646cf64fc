// The receive and send engines of client connections. Both run on the main
// thread and take one event pass per step (a receive of 8 KB at most, a
// send of what the socket takes at once), so windows and a quit request
// stay alive during a transfer; a transfer that cannot go on retries within
// 1 ms until it has been idle longer than the network time-out (0: no
// limit). A line waits no longer than the time-out in all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "libs/network/connections.h"

struct vcFileStream;
struct vcState;

// Receive modes, the script constants.
enum : int32_t {
    RECEIVEMODE_ALL = 0,    // until the peer closes (or, without waiting, what is there)
    RECEIVEMODE_BYTES = 1,  // a count
    RECEIVEMODE_LINE = 2,   // up to a line feed; carriage returns dropped
};

// Where received bytes go: the first destination set, in this order.
struct vcReceiveTarget {
    vcFileStream* file = nullptr;
    char* fixed = nullptr;  // a line is NUL-terminated here (one byte kept for it)
    size_t fixedSize = 0;
    char** growing = nullptr;  // malloc'd, grown with realloc in steps of 16384; freed by the caller
    size_t* growingSize = nullptr;
    int32_t callback = 0;  // stack index of a function called per packet
    int32_t userData = 0;  // stack index of its user value, 0 none
};

struct vcReceiveResult {
    int64_t delivered;  // bytes handed to the destination
    uint32_t closed;    // the peer closed the connection
};

// Receives in the mode (count: bytes wanted in RECEIVEMODE_BYTES) into the
// target; without any destination the bytes are kept in *text (malloc'd,
// freed by the caller). 0 when done, ERR_RECVTIMEOUT, ERR_RECVCLOSED,
// ERR_USERABORT, ERR_SOCKET (socket text), ERR_WRITE, ERR_MEM, an adapter's
// or a callback's error. A line kept in memory (text or growing) holds at
// most 16 MiB: a longer one is dropped, with the rest of it as it comes,
// and gives ERR_INTERNAL1; the next line is received as usual (and what
// comes of the long one meanwhile is dropped by DiscardSkippedLine).
vcErrorCode ReceiveBuffered(vcState* L, vcConnectionHandle* handle, int32_t mode, int64_t count, int wait,
                            const vcReceiveTarget& target, char** text, vcReceiveResult* result);

// Drops what has arrived of a line that went past its limit, up to its line
// feed, without waiting: whether the line still goes on. The event passes
// call it so that the peer is read, and the next line seen, while no
// receive runs.
bool DiscardSkippedLine(vcConnectionHandle* handle);

// Sends the bytes: the last status (0, -1 timeout, -2 closed, errno or an
// adapter's code) and the bytes sent; a progress function's error goes to
// *callbackError and stops the send.
int SendBuffered(vcState* L, vcConnectionHandle* handle, const void* data, size_t length, size_t* sent,
                 vcErrorCode* callbackError);
// SendBuffered, every byte or an error: ERR_USERABORT (quitting), the
// callback's error, ERR_SOCKET (status text), ERR_SENDDATA (fewer sent).
vcErrorCode SendAllData(vcState* L, vcConnectionHandle* handle, const void* data, size_t length);
// From memory (SendAllData), or from the file in 8192-byte blocks until a
// short block: with expected -1 the file must then be at its end, otherwise
// the total must equal expected; else ERR_SENDDATA.
vcErrorCode SendDataOrFile(vcState* L, vcConnectionHandle* handle, const void* data, size_t length,
                           vcFileStream* file, int64_t expected);

// The progress function of the handle with {action, count, total,
// userdata}: its error, ERR_NUMCALLBACK for a result that is no number,
// ERR_USERABORT for 1 or a quit request, else 0.
vcErrorCode CallTransferCallback(vcState* L, vcConnectionHandle* handle);
