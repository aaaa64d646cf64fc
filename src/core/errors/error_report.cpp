/*
 * Joins an error message with the script's position and passes final reports to a requester. The
 * position functions and the requester are replaceable and live in one unlocked static state; the
 * defaults use the recorded traceback info and standard error. Both reporting functions ask for
 * the source name and line only while the runtime state marks script positions as valid.
 */
#include "core/errors/error_report.h"

#include <cstdio>
#include <cstring>

#include "core/errors/error_messages.h"
#include "core/errors/message_text.h"
#include "core/errors/traceback_info.h"
#include "core/runtime/runtime_attrs.h"
#include "core/streams/virtual_names.h"
#include "core/text/strings_bounded.h"

namespace {

int NoFunction(vcState*) { return 0; }
const char* RecordedSourceName(vcState*) { return GetTracebackInfo()->currentSourceName; }
int32_t RecordedLine(vcState*) { return GetTracebackInfo()->errorLine; }

int StandardErrorRequester(vcState*, const char* title, const char* text, int) {
    fprintf(stderr, "%s: %s\n", title, text);
    return 1;
}

constexpr vcScriptPositionServices kDefaultPositions = {NoFunction, RecordedSourceName,
                                                        RecordedLine};

struct vcErrorReportState {
    vcScriptPositionServices positions = kDefaultPositions;
    vcErrorRequesterFn requester = StandardErrorRequester;
};

vcErrorReportState& ReportState() {
    static vcErrorReportState state;
    return state;
}

bool PositionsValid() { return GetRuntimeAttrState()->scriptPositionsValid != 0; }

// A missing word becomes an empty string, because a null pointer for snprintf's %s is undefined.
const char* Word(int32_t id) {
    const char* text = GetMessageText(id);
    return text ? text : "";
}

}  // namespace

void SetScriptPositionServices(const vcScriptPositionServices* services) {
    vcScriptPositionServices& p = ReportState().positions;
    // Starts from the defaults on each call, so null services or a null member undo an earlier
    // replacement.
    p = kDefaultPositions;
    if (!services) return;
    if (services->findCurrentFunctionName) p.findCurrentFunctionName = services->findCurrentFunctionName;
    if (services->currentSourceName) p.currentSourceName = services->currentSourceName;
    if (services->currentSourceLine) p.currentSourceLine = services->currentSourceLine;
}

// Runs whether or not script positions are valid, unlike the two reporting functions.
int FindScriptFunctionName(vcState* state) {
    return ReportState().positions.findCurrentFunctionName(state);
}

void SetErrorRequester(vcErrorRequesterFn requester) {
    ReportState().requester = requester ? requester : StandardErrorRequester;
}

char* GetErrorDetails(vcState* state, vcErrorCode code, char* buffer, size_t size,
                      const char** sourceName, int32_t* line) {
    FormatErrorMessage(code, buffer, size);
    const vcScriptPositionServices& p = ReportState().positions;
    // Read once, so that the source name and the line are either both real or both blank.
    const bool valid = PositionsValid();
    if (sourceName) *sourceName = valid ? p.currentSourceName(state) : nullptr;
    if (line) *line = valid ? p.currentSourceLine(state) : 0;
    return buffer;
}

int ShowErrorRequester(vcState* state, const char* text, int raw, int icon) {
    char out[1024];
    if (!text) text = "";
    // Raw text, or text without a valid position, goes out with nothing added.
    if (raw || !PositionsValid()) {
        CopyStringBounded(out, sizeof out, text);
    } else {
        const vcScriptPositionServices& p = ReportState().positions;
        const char* source = p.currentSourceName(state);
        // The source function may return null, which is shown as an empty name.
        source = GetFileDisplayName(source ? source : "");
        const int32_t line = p.currentSourceLine(state);
        // Comes from the recorded info and not from a position function, so it is only as current
        // as the last recording. The name "----" leaves the function part out.
        const char* function = GetTracebackInfo()->currentFunctionName;
        // Only our literal formats; the texts go in as arguments.
        if (strcmp(function, "----") != 0) {
            // The position stands behind the text, so when the 1024 bytes run out it is the
            // position that is cut first.
            snprintf(out, sizeof out, "%s\n%s: %s (%s: %d - %s: %s)", text, Word(MSG_FILE), source,
                     Word(MSG_CURRENTLINE), line, Word(MSG_INFUNCTION), function);
        } else {
            snprintf(out, sizeof out, "%s\n%s: %s (%s: %d)", text, Word(MSG_FILE), source,
                     Word(MSG_CURRENTLINE), line);
        }
    }
    // The requester's result, the chosen button, goes back to the caller unchanged.
    return ReportState().requester(state, "VellacortPlayer", out, icon);
}
