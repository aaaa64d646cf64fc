/*
 * Carries out the two URL commands from script arguments to pushed results. TransferUrl reads the
 * arguments and options, then RunTransfer handles one URL after another: an FTP URL goes to
 * RunFtpTransfer and ends the loop, an HTTP one to RunHttpExchange, which may hand back a location
 * to go to next. The vcTransferRun passed along refers to the options and collects the body that
 * TransferUrl finally pushes.
 */
#include "libs/network/url_transfer.h"

#include "core/errors/error_messages.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/interp.h"
#include "libs/network/network_commands.h"
#include "libs/network/network_state.h"

namespace {

// Redirect replies followed before one is delivered as it stands.
constexpr int REDIRECT_LIMIT = 5;

// Keeps two forms of the URL: `given` is split into parts, `escaped` goes into the request.
vcErrorCode RunTransfer(vcTransferRun& run, const std::string& url) {
    const vcTransferRequest& q = run.q;
    std::string given = url;
    std::string escaped;
    if (q.encoded) {
        if (vcErrorCode err = NormaliseEscapedUrl(url, &given)) return err;
        escaped = given;
    } else {
        escaped = EscapeUrl(url);
    }
    // Stays the first URL throughout, so a chain that leaves its server and comes back gets the
    // credentials and custom headers again.
    vcUrlParts origin;
    if (vcErrorCode err = SplitUrl(given, &origin)) return err;
    for (int redirects = 0;; ++redirects) {
        vcHttpHop hop;
        if (vcErrorCode err = SplitUrl(given, &hop.parts)) return err;
        const vcUrlParts& p = hop.parts;
        // Tested on each round, so a redirect to an FTP URL is carried out here as well.
        if (p.scheme == URLSCHEME_FTP || p.scheme == URLSCHEME_FTPS) return RunFtpTransfer(run, p);
        if (q.upload && !q.hasForm) return ERR_WRONGUSAGE;
        // Credentials and custom headers stay with the server they were
        // given for; a redirect elsewhere sends neither.
        bool sameOrigin = SameOrigin(p, origin);
        // Credentials in the current URL win; those of the first URL serve only on the same
        // origin.
        const vcUrlParts* credentials = p.hasCredentials ? &p : sameOrigin && origin.hasCredentials ? &origin : nullptr;
        hop.escaped = escaped;
        hop.sendCredentials = credentials != nullptr;
        if (credentials) {
            hop.user = credentials->user;
            hop.password = credentials->password;
        }
        hop.sendCustomHeaders = sameOrigin;
        // Rounds 0 to 4 may redirect and round 5 may not, so six requests are the most one call
        // makes.
        hop.mayRedirect = !q.upload && q.redirect && redirects < REDIRECT_LIMIT;
        std::string location;
        if (vcErrorCode err = RunHttpExchange(run, hop, &location)) return err;
        if (location.empty()) return 0;
        // A location is used as received for both forms and is not escaped again.
        given = escaped = location;
    }
}

}  // namespace

vcErrorCode AbortedIsDone(vcTransferRun& run, vcErrorCode err) {
    if (err != ERR_USERABORT || IsQuitRequested()) return err;
    run.aborted = true;
    return 0;
}

int TransferUrl(vcState* L, bool upload) {
    CheckArgCount(L, upload ? 2 : 1, 4, 0, 0);
    size_t length;
    const char* text = CheckLString(L, 1, &length);
    std::string url(text, length);
    if (upload || ArgGiven(L, 2)) CheckTable(L, 2);
    vcTransferRequest q;
    if (ArgGiven(L, 3)) {
        CheckFunction(L, 3);
        q.callbackIndex = 3;
        if (GetStackTop(L) >= 4) q.userDataIndex = 4;
    }
    // Read ahead of the other options so that `silent` is already known if reading them fails.
    bool silent = ReadSilentFail(L, 2);
    // `run` holds a reference to `q`, so options filled in below are seen through it, and `q` must
    // outlive it.
    vcTransferRun run{L, q};
    vcErrorCode err = StartSocketLayer();
    if (!err) err = ReadTransferOptions(L, 2, upload, &q);
    if (!err) err = RunTransfer(run, url);
    if (err) {
        // A user abort is returned even when silent. Other errors become two results, the message
        // and -1.
        if (!silent || err == ERR_USERABORT) return err;
        char message[1024];
        FormatErrorMessage(err, message, sizeof message);
        PushString(L, message);
        PushNumber(L, -1);
        return 2;
    }
    if (run.noResults) return 0;
    // An upload's file is the one being sent, so its reply is still returned as a string.
    if (q.hasFile && !upload) PushString(L, "");
    else PushBodyString(&run.body);
    PushNumber(L, double(run.body.count));
    return 2;
}

int CmdDownloadFile(vcState* L) { return TransferUrl(L, false); }
int CmdUploadFile(vcState* L) { return TransferUrl(L, true); }
