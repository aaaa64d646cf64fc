// The options of DownloadFile and UploadFile, read once from the script's
// table into plain values (the table may change while a progress function
// runs), with the files an upload sends already open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors/error_codes.h"

struct vcFileStream;
struct vcState;

constexpr int32_t FTPMODE_BINARY = 105;  // FTPBINARY
constexpr int32_t FTPMODE_ASCII = 97;    // FTPASCII

// One part of a multipart form.
struct vcFormPart {
    std::string name;
    std::string data;            // a data part's bytes, or a small file's, read whole
    vcFileStream* file = nullptr;  // a larger file part's stream (owned by the request)
    int64_t fileSize = 0;          // the bytes the file part sends
    bool hasFileName = false;    // file parts, and data parts with an alias
    std::string fileName;
    std::string mimeType;
};

struct vcTransferRequest {
    bool upload = false;
    char transferType = 'i';  // FTP: 'i' binary, 'a' ASCII
    bool hasFile = false;
    std::string file;
    // An upload's `file`, open for reading; a small file is read whole
    // into `data` instead (and this stays null).
    vcFileStream* uploadFile = nullptr;
    int64_t uploadFileSize = 0;
    bool encoded = false;
    bool ssl = false;
    bool silentFail = false;
    bool fail404 = false;
    bool redirect = true;
    int32_t protocol = 0;
    std::string adapter;        // empty: none given
    bool adapterNamed = false;  // a list naming more than "inbuilt" and "default"
    bool hasProxy = false;
    std::string proxy;
    std::string customHeaders;
    bool hasPost = false;
    std::string post;
    std::string postType = "application/x-www-form-urlencoded";
    std::string userAgent = "Vellacort 8.0";
    bool hasData = false;
    std::string data;
    bool hasForm = false;
    std::vector<vcFormPart> form;
    // Stack indexes of the progress function and its user value (0: none).
    int32_t callbackIndex = 0;
    int32_t userDataIndex = 0;

    vcTransferRequest() = default;
    vcTransferRequest(const vcTransferRequest&) = delete;
    vcTransferRequest& operator=(const vcTransferRequest&) = delete;
    ~vcTransferRequest();
};

// Reads `silentfail` alone, so that the errors of the other options can be
// silenced too.
bool ReadSilentFail(vcState* L, int tableIndex);
// Reads the table at tableIndex (none when absent or nil). 0, or the code
// with its name or value in the message buffer: ERR_NUMTABLEARG and
// ERR_STRTABLEARG for fields of the wrong type, ERR_WRONGUSAGE for misuse,
// ERR_READFILE for files to send (ERR_READ, ERR_MEM or ERR_USERABORT for
// one read whole first), ERR_TABEXPECTED2, ERR_STRINGEXPECTED and
// ERR_MISSINGFIELD for form parts.
vcErrorCode ReadTransferOptions(vcState* L, int tableIndex, bool upload, vcTransferRequest* out);
