// DownloadFile and UploadFile: a URL fetched or sent over HTTP/1.1 or
// passive FTP, with the body delivered into a string or a file. Everything
// runs on the main thread through the network engines, so the event loop
// stays alive and a quit request ends the transfer.
#pragma once

#include <string>

#include "core/errors/error_codes.h"
#include "libs/network/transfer_io.h"
#include "libs/network/transfer_options.h"
#include "libs/network/url.h"

struct vcState;

// One transfer while it runs.
struct vcTransferRun {
    vcState* L;
    vcTransferRequest& q;
    vcBodySink body;
    bool aborted = false;     // a progress function asked to stop: what arrived counts
    bool noResults = false;   // an FTP upload returns nothing
    vcTransferRun(vcState* state, vcTransferRequest& request) : L(state), q(request) { body.L = state; }
};

// A progress function's stop is no failure (unless the program quits): the
// run is marked aborted and the code becomes 0.
vcErrorCode AbortedIsDone(vcTransferRun& run, vcErrorCode err);

// One HTTP request and its reply for the URL. `escaped` is what the request
// line is taken from; `parts` come from the URL as given. Credentials and
// the custom headers go only where `trusted` says. When the reply redirects
// and redirects are still allowed, *location gets the next URL and no body
// is read.
struct vcHttpHop {
    std::string escaped;
    vcUrlParts parts;
    bool sendCredentials;
    std::string user;
    std::string password;
    bool sendCustomHeaders;
    bool mayRedirect;
};
vcErrorCode RunHttpExchange(vcTransferRun& run, const vcHttpHop& hop, std::string* location);

// The whole FTP conversation for a download or an upload.
vcErrorCode RunFtpTransfer(vcTransferRun& run, const vcUrlParts& parts);

// The handlers' common core: arguments URL, options, progress function,
// user value. The results pushed, or an error code.
int TransferUrl(vcState* L, bool upload);
