// BSD socket primitives of the network library. Every blocking operation is
// a non-blocking attempt followed by a bounded wait; results follow one
// convention: 0 done, -1 timed out, -2 the peer closed the connection (or
// there is no socket), any positive value the errno of the failure.
// Nothing is printed; the library turns results into script errors.
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "platform/socket_record.h"

struct vcState;

// Waits at most this descriptor: the library's sets stop at 1023.
constexpr int VC_SOCKET_MAX_DESCRIPTOR = 1023;

enum : int {
    SOCKWAIT_READ = 1,
    SOCKWAIT_WRITE = 2,
    SOCKWAIT_CONNECT = 3,  // both; readable then means "ask the connection"
};

// Writes to a closed peer fail with EPIPE instead of ending the process. 1.
int InitSocketLayer();

// socket(), close-on-exec; the descriptor is stored (also -1). 0 or errno.
int CreateSocket(vcSocket* s, int domain, int type, int protocol);
// Closes the descriptor unless it is -1, then stores -1.
void DestroySocket(vcSocket* s);
// Set or clear O_NONBLOCK; the result of the second fcntl.
int SetSocketNonBlocking(vcSocket* s);
int SetSocketBlocking(vcSocket* s);
// bind() with the socket blocking meanwhile. 0 or errno.
int BindSocket(vcSocket* s, const struct sockaddr* address, socklen_t length);
int ListenSocket(vcSocket* s, int backlog);
int ShutdownSocket(vcSocket* s, int how);

// Waits until the socket is ready in `mode` (SOCKWAIT_*), within the
// timeout's remaining time (none: no limit). A descriptor above 1023 gives
// 22 (EINVAL), as it always has for the library; a termination signal
// ends the wait with EINTR.
int WaitSocket(vcSocket* s, int mode, const vcTimeout* timeout);

// Transfers. The out count starts at 0 and receives the bytes moved.
int ReceiveSocket(vcSocket* s, void* buffer, size_t length, size_t* count, const vcTimeout* timeout);
int ReceiveFromSocket(vcSocket* s, void* buffer, size_t length, size_t* count, struct sockaddr* address,
                      socklen_t* addressLength, const vcTimeout* timeout);
int SendSocket(vcSocket* s, const void* buffer, size_t length, size_t* count, const vcTimeout* timeout);
int SendToSocket(vcSocket* s, const void* buffer, size_t length, size_t* count, const struct sockaddr* address,
                 socklen_t addressLength, const vcTimeout* timeout);
// Waits until one byte can be peeked: 0 data waiting, -2 closed, -1
// timeout, or errno. Datagram sockets peek with recvfrom.
int PeekSocket(vcSocket* s, const vcTimeout* timeout, int datagram);
// accept() into the new record's descriptor (close-on-exec).
int AcceptSocket(vcSocket* listener, vcSocket* accepted, struct sockaddr* address, socklen_t* addressLength,
                 const vcTimeout* timeout);
// Non-blocking connect, then a wait within the timeout.
int ConnectSocket(vcSocket* s, const struct sockaddr* address, socklen_t length, const vcTimeout* timeout);
// Non-blocking connect that runs an event pass (no script code) between
// waits of 10 ms: -1 after timeoutMs, or at once with the pass's error in
// *error when the script must stop. Main thread.
int ConnectSocketPolled(vcState* L, vcSocket* s, const struct sockaddr* address, socklen_t length, int32_t timeoutMs,
                        vcErrorCode* error);
// select() over the given sets, retried after signals with the time that
// is left; the result of select (-1 on other errors and once a termination
// signal came). Waits through poll(),
// so no descriptor above 1023 is ever written into a set.
int SelectWithTimeout(int count, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const vcTimeout* timeout);

// Name resolution: 0, h_errno when set, else errno when set, else -3.
int ResolveHostByName(const char* name, struct hostent** entry);
int ResolveHostByAddr(const void* address, socklen_t length, struct hostent** entry);

// Texts. A getaddrinfo code (null for 0); a socket status; a resolver code.
const char* GetAddrInfoErrorText(int code);
const char* GetSocketErrorText(int code);
const char* GetSocketErrorTextAlias(void* unused, int code);
const char* GetResolverErrorText(int code);

// "%02X:%02X:%02X:%02X:%02X:%02X" of the first interface that is not a
// loopback into buffer (18 bytes; untouched when there is none). The result
// of closing the probe socket, or -1 without one.
int GetMacAddress(char* buffer);
