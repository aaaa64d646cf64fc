/*
 * Turns an error code into its finished message. The text is the message buffer itself, a
 * registered name or an entry of the message table; the buffer and the argument index are then
 * filled in. Shortening file names and parsing chunk names go through two replaceable functions.
 * The shared error state must be set before FormatErrorMessage runs, since it is read there.
 */
#include "core/error_messages.h"

#include <cstring>

#include "core/error_names.h"
#include "core/error_state.h"
#include "core/message_text.h"

namespace {

// The file part: behind the last '/' or '\\', else behind the first ':'.
const char* DefaultDisplayName(const char* name) {
    // Keeps a lone "/" or ":" from becoming an empty name.
    if (strlen(name) < 2) return name;
    const char* slash = nullptr;
    for (const char* p = name; *p; ++p) {
        if (*p == '/' || *p == '\\') slash = p;
    }
    // A separator wins over a colon: "vol:dir/x" and "vol:x" both give "x". A trailing separator
    // gives an empty name.
    if (slash) return slash + 1;
    const char* colon = strchr(name, ':');
    return colon ? colon + 1 : name;
}

// Rejects whatever it gets, so with this default a ":::chunk" name is shown as "unknown".
int NoChunkParser(const char*, char*, size_t) { return 0; }

struct vcErrorMessageState {
    vcErrorFileNameServices files = {DefaultDisplayName, NoChunkParser};
};

vcErrorMessageState& MessageState() {
    static vcErrorMessageState state;
    return state;
}

// Codes whose %s names a file and shows only its file part.
bool ShowsFilePart(vcErrorCode code) {
    static constexpr vcErrorCode kCodes[] = {1044, 1045, 1065, 1170, 1356,
                                             1357, 1358, 1403, 1450, 1574};
    for (vcErrorCode c : kCodes) {
        if (c == code) return true;
    }
    return false;
}

bool ShowsMessageBuffer(vcErrorCode code) {
    return code == ERR_OPENFONT || code == ERR_ERRORCALLED || code == ERR_CONFIG2;
}

}  // namespace

void SetErrorFileNameServices(const vcErrorFileNameServices* services) {
    vcErrorFileNameServices& files = MessageState().files;
    // Both defaults come back first, so a null member restores its default and does not keep the
    // earlier function.
    files = {DefaultDisplayName, NoChunkParser};
    if (services && services->displayName) files.displayName = services->displayName;
    if (services && services->parseChunkName) files.parseChunkName = services->parseChunkName;
}

const char* ErrorFileDisplayName(const char* name) {
    return name ? MessageState().files.displayName(name) : name;
}

void FormatErrorMessage(vcErrorCode code, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    vcErrorState* errors = GetErrorState();
    const char* text;
    if (ShowsMessageBuffer(code)) {
        CopyMessageText(buffer, size, errors->messageBuffer);
        return;
    }
    // Tested before the next range, which has no upper end and would take the registered codes
    // too.
    if (code >= ERR_FIRSTNAMED) {
        text = FindErrorName(code);
        if (!text) text = GetMessageText(MSG_UNKNOWNERROR);
    } else if (code == ERR_NONE || code >= ERR_MEM) {
        text = GetMessageText(code);
        if (!text) text = GetMessageText(MSG_UNKNOWNERROR);
    } else {
        // 1..999 are result counts, never errors.
        text = GetMessageText(MSG_UNKNOWNERROR);
    }
    // The table may lack even the text for unknown codes; the message is then empty.
    if (!text) text = "";

    const char* str = errors->messageBuffer;
    // Declared out here because str may still point into it when the message is formatted at the
    // end.
    char stored[VC_MESSAGE_BUFFER_SIZE];
    if (MessageHasConversion(text, 's')) {
        const vcErrorFileNameServices& files = MessageState().files;
        // Comes before the file codes, so a chunk name is resolved for whatever code has a %s.
        if (strncmp(str, ":::chunk", 8) == 0) {
            if (files.parseChunkName(str, stored, sizeof stored)) {
                str = files.displayName(stored);
            } else {
                str = "unknown";
            }
        } else if (ShowsFilePart(code)) {
            str = files.displayName(str);
        }
    }
    FormatMessageText(buffer, size, text, str, errors->errorArgument);
}
