// The FTP side of the transfers: a passive-mode conversation that logs in,
// opens the data connection, and retrieves or stores one file.
#include <netdb.h>

#include "core/vm/interp.h"
#include "libs/network/endpoints.h"
#include "libs/network/ftp_reply.h"
#include "libs/network/network_state.h"
#include "libs/network/transfer.h"
#include "libs/network/url_transfer.h"

namespace {

// Adds the line end itself and waits for the complete reply, so commands and replies stay in step.
// The line must not contain a line end of its own, or the server would see two commands.
vcErrorCode Command(vcState* L, vcConnectionHandle* h, const std::string& line, vcFtpReply* reply) {
    if (vcErrorCode err = SendText(L, h, line + "\r\n")) return err;
    return ReadFtpReply(L, h, reply);
}

vcErrorCode Unexpected() { return ErrorWithNumber(ERR_FTPERROR, FTPSUB_UNEXPECTED); }

// Where the data connection goes: the control connection's own peer (a
// reply naming another host is not followed), through the same adapter.
vcErrorCode DataHost(vcConnectionHandle* control, const std::string& controlHost, std::string* out) {
    // An adapter's connection is addressed by the string it was opened with, URL form included. A
    // plain socket is asked for its peer's numeric address instead, so a name with several
    // addresses still leads to the machine that answered.
    if (control->adapter) {
        *out = controlHost;
        return 0;
    }
    char text[NI_MAXHOST];
    int32_t port;
    if (vcErrorCode err = SocketEndText(&control->socket, 1, text, sizeof text, &port)) return err;
    *out = text;
    return 0;
}

// Splits ";type=a" or ";type=i" off the path.
vcErrorCode TypeSuffix(std::string* path, char* type) {
    constexpr size_t SUFFIX = 7;  // ";type=" and the letter
    // "/a.txt;type=I" has 13 characters: the comparison starts at 6, the letter becomes 'i' and
    // the path shrinks to "/a.txt". Without the suffix, path and type stay as the caller set them.
    if (path->size() < SUFFIX || path->compare(path->size() - SUFFIX, 6, ";type=") != 0) return 0;
    char letter = char(std::tolower(uint8_t(path->back())));
    if (letter != 'a' && letter != 'i') return ERR_BADURL;
    *type = letter;
    path->resize(path->size() - SUFFIX);
    return 0;
}

// One control connection with its data connection. The steps build on each other: control must be
// open before LogIn, then OpenData, then Move. The single reply is overwritten by each command, so
// anything needed from it has to be taken before the next one.
struct Conversation {
    vcTransferRun& run;
    vcHandleOwner control;
    vcHandleOwner data;
    vcFtpReply reply;

    vcErrorCode LogIn(const vcUrlParts& p) {
        vcState* L = run.L;
        if (vcErrorCode err = ReadFtpReply(L, control.h, &reply)) return err;
        // A 1xx greeting announces a delay; the real greeting follows as a second reply.
        if (reply.Preliminary())
            if (vcErrorCode err = ReadFtpReply(L, control.h, &reply)) return err;
        if (!reply.Positive()) return Unexpected();
        std::string user = p.hasCredentials ? p.user : "anonymous";
        std::string password = p.hasCredentials ? p.password : GetNetworkState()->anonymousPassword;
        if (vcErrorCode err = Command(L, control.h, "user " + user, &reply)) return err;
        // 331 asks for a password. A server that accepts the user name alone answers with a 2xx
        // code, and the password is then never sent.
        if (reply.code == 331) {
            if (vcErrorCode err = Command(L, control.h, "pass " + password, &reply)) return err;
            if (reply.code == 530) return ERR_FTPAUTH;
        }
        return reply.Positive() ? 0 : Unexpected();
    }

    vcErrorCode OpenData(const std::string& controlHost, int ssl) {
        vcState* L = run.L;
        // In passive mode the server names a port and waits there, so the data connection is
        // opened before the transfer command that uses it.
        if (vcErrorCode err = Command(L, control.h, "pasv", &reply)) return err;
        if (!reply.Positive()) return Unexpected();
        int32_t port = 0;
        if (vcErrorCode err = PassivePort(reply.text, &port)) return err;
        std::string host;
        if (vcErrorCode err = DataHost(control.h, controlHost, &host)) return err;
        const std::string& adapter = run.q.adapter;
        return OpenConnectionHandle(L, host.c_str(), port, run.q.protocol, adapter.empty() ? nullptr : adapter.c_str(),
                                    ssl, &data.h);
    }

    vcErrorCode Move(const std::string& path, char type) {
        vcState* L = run.L;
        const vcTransferRequest& q = run.q;
        if (vcErrorCode err = Command(L, control.h, std::string("type ") + type, &reply)) return err;
        if (reply.code != 200) return Unexpected();
        int64_t size = 0;
        if (!q.upload) {
            if (vcErrorCode err = Command(L, control.h, "size " + path, &reply)) return err;
            // Only a 213 reply carries the size, after "213 ". Servers without this command answer
            // otherwise, which is no error: the size only feeds the progress total.
            if (reply.code == 213) size = LeadingSize(reply.text, 4);
        }
        if (vcErrorCode err = Command(L, control.h, (q.upload ? "stor " : "retr ") + path, &reply)) return err;
        // Checked before the general range test so that a refused file gets an error naming the
        // path, with the code depending on the direction.
        if (reply.code == 550)
            return ErrorWithText(q.upload ? ERR_UPLOADFORBIDDEN : ERR_FILENOTFOUND, path);
        // 1xx means the transfer starts and a final reply comes later; 2xx is accepted as already
        // final.
        if (reply.code < 100 || reply.code > 299) return Unexpected();
        vcErrorCode err;
        if (q.upload) {
            int64_t length = q.uploadFile ? q.uploadFileSize : int64_t(q.data.size());
            BeginProgress(data.h, q, TRANSFERACTION_STATUS, length);
            // The data connection's end ends the file: it is sent to the
            // end it gives, whatever size it told.
            err = SendDataOrFile(L, data.h, q.data.data(), q.data.size(), q.uploadFile, -1);
        } else {
            // Second source for the total, for servers that announce it as "(1234 bytes)" when the
            // transfer starts.
            if (reply.code == 150 && size == 0) size = SizeInReply(reply.text);
            // Opened only once the server has accepted the command, so a refused download never
            // gets as far as the local file.
            if (q.hasFile && (err = OpenBodyFile(&run.body, q.file))) return err;
            BeginProgress(data.h, q, TRANSFERACTION_STATUS, size);
            err = ReceiveIntoSink(L, data.h, &run.body, -1);
        }
        EndProgress(data.h);
        // Has to precede the wait for the final reply: on an upload the server learns from this
        // close that the file is complete, and both sides would otherwise wait for each other.
        data.Close();
        if ((err = AbortedIsDone(run, err)) || run.aborted) return err;
        if ((err = CloseBodyFile(&run.body))) return err;
        // Only a 1xx answer is followed by another reply; after a direct 2xx this read would wait
        // for a line that isn't due.
        if (reply.Preliminary()) {
            if ((err = ReadFtpReply(L, control.h, &reply))) return err;
            if (!reply.Positive()) return Unexpected();
        }
        // The goodbye is not waited for.
        SendText(L, control.h, "quit\r\n");
        return 0;
    }
};

}  // namespace

vcErrorCode RunFtpTransfer(vcTransferRun& run, const vcUrlParts& p) {
    const vcTransferRequest& q = run.q;
    if (q.hasProxy) return ERR_WRONGUSAGE;
    if (q.upload && !q.hasData && !q.hasFile) return ERR_WRONGUSAGE;
    std::string path = p.path;
    char type = q.transferType;
    // A type in the URL overrides the one in the request.
    if (vcErrorCode err = TypeSuffix(&path, &type)) return err;
    // The path becomes part of command lines, where an embedded line end would start another
    // command.
    if (HasControlBytes(path)) return ERR_BADURL;
    bool sslOption = p.scheme == URLSCHEME_FTP && q.ssl;
    bool ssl = p.scheme == URLSCHEME_FTPS || sslOption;
    // Encryption comes from an adapter, so the request has to name one.
    if (ssl && !q.adapterNamed) return ERR_UNKPROTOCOL;
    std::string host = p.bracketed ? "[" + p.host + "]" : p.host;
    std::string connectHost = !ssl ? p.host : (sslOption ? "ftp://" : "ftps://") + host + "/";
    int sslFlag = sslOption ? 1 : 0;

    run.noResults = q.upload;
    Conversation c{run, {}, {}, {}};
    const char* adapter = q.adapter.empty() ? nullptr : q.adapter.c_str();
    if (vcErrorCode err = OpenConnectionHandle(run.L, connectHost.c_str(), p.port, q.protocol, adapter, sslFlag,
                                               &c.control.h))
        return err;
    if (vcErrorCode err = c.LogIn(p)) return err;
    // The data connection gets the same host string and flag as the control connection, so both
    // are opened in the same way.
    if (vcErrorCode err = c.OpenData(connectHost, sslFlag)) return err;
    return c.Move(path, type);
}
