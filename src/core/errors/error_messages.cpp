/*
 * Turns an error code into its finished message, using the shared error state for the text and
 * number to fill in. The code's range decides where the text comes from, and file names are
 * shortened through the virtual name functions. The error state must therefore be set before the
 * call.
 */
#include "core/errors/error_messages.h"

#include <cstring>

#include "core/errors/error_names.h"
#include "core/errors/error_state.h"
#include "core/errors/message_text.h"
#include "core/streams/virtual_names.h"

namespace {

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

void FormatErrorMessage(vcErrorCode code, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    vcErrorState* errors = GetErrorState();
    const char* text;
    // For these codes the buffer is the whole message, so no text is looked up and nothing is
    // filled in.
    if (ShowsMessageBuffer(code)) {
        CopyMessageText(buffer, size, errors->messageBuffer);
        return;
    }
    // Must precede the open-ended range below, which would also match registered codes.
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
    if (!text) text = "";

    const char* str = errors->messageBuffer;
    char stored[VC_MESSAGE_BUFFER_SIZE];
    // Names are worked on only when the text has a place for one.
    if (MessageHasConversion(text, 's')) {
        if (IsChunkFileName(str)) {
            char container[VC_MESSAGE_BUFFER_SIZE];
            // The parse only tells whether the virtual name is well formed. The name shown comes
            // from GetFileDisplayName, which gets the virtual name itself and not the stored one.
            str = ParseChunkFileName(str, nullptr, nullptr, stored, sizeof stored, container,
                                     sizeof container, nullptr, 0, nullptr)
                      ? GetFileDisplayName(str)
                      : "unknown";
        } else if (ShowsFilePart(code)) {
            str = GetFileDisplayName(str);
        }
    }
    FormatMessageText(buffer, size, text, str, errors->errorArgument);
}
