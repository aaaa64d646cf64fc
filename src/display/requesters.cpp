#include "display/requesters.h"

#include <cstring>

#include "core/errors/error_report.h"
#include "core/errors/error_state.h"
#include "core/startup/read_configuration.h"
#include "core/streams/paths.h"
#include "core/text/strings_bounded.h"
#include "platform/memory.h"

namespace {

// The applet chooser: one ".vca" file; a cancel ends the run quietly.
vcErrorCode RequestAppletFile(const char* title, char* path, size_t size) {
    vcFileChoice choice{};
    if (vcErrorCode err = ShowFileRequester(nullptr, nullptr, title, "vca", REQ_NORMAL, nullptr, nullptr, 0, 0,
                                            &choice))
        return err;
    if (!choice.ok) return ERR_USERABORT;
    vcErrorCode result = 0;
    const size_t directoryLength = std::strlen(choice.directory);
    const bool separator = directoryLength > 0 && choice.directory[directoryLength - 1] != '/';
    if (directoryLength + separator + std::strlen(choice.names) < size) {
        CopyStringBounded(path, size, choice.directory);
        JoinPath(path, choice.names, size);
    } else {
        // A cut path would name another file.
        SetErrorString(choice.names);
        result = ERR_FILEEXIST;
    }
    FreeHostMem(choice.directory);
    FreeHostMem(choice.names);
    return result;
}

int RequestErrorAnswer(vcState* L, const char* title, const char* text, int icon) {
    int32_t choice = 0;
    ShowSystemRequester(L, nullptr, title, text, nullptr, icon, 0, &choice);
    return choice;
}

}  // namespace

vcErrorCode ShowSystemRequester(vcState* L, vcDisplay* display, const char* title, const char* body,
                                const char* buttons, int32_t icon, intptr_t context, int32_t* choice) {
    int32_t answer = 0;
    const vcErrorCode err = SystemRequestX(L, display, title, body, buttons, icon, context, &answer);
    if (choice) *choice = answer;
    return err;
}

vcErrorCode ShowFileRequester(vcState* L, vcDisplay* display, const char* title, const char* pattern,
                              int32_t mode, const char* initialDirectory, const char* initialFile, intptr_t extra,
                              intptr_t context, vcFileChoice* result) {
    return FileRequestX(L, display, title, pattern, mode, initialDirectory, initialFile, extra, context, result);
}

void InstallRequesterFrontEnds() {
    SetAppletRequester(RequestAppletFile);
    SetErrorRequester(RequestErrorAnswer);
}
