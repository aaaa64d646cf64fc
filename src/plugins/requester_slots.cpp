/*
 * Runs the host's requesters for plugins and turns their answers into plain integers and text in
 * the caller's buffer. Text is copied whole or not at all, so a plugin never receives a shortened
 * path.
 */
#include "plugins/requester_slots.h"

#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/run_state.h"
#include "core/streams/paths.h"
#include "core/text/strings_bounded.h"
#include "display/requesters.h"

namespace {

vcState* MainState() { return GetRunState()->vmState; }

// 1 when the whole text fits the buffer.
int32_t CopyWhole(char* buffer, int32_t size, const char* text) {
    // The terminating zero needs a place too: with a size of 8, seven characters fit and eight are
    // refused.
    if (!buffer || size <= 0 || std::strlen(text) >= size_t(size)) return 0;
    std::memcpy(buffer, text, std::strlen(text) + 1);
    return 1;
}

}  // namespace

int32_t RequesterSystem(const char* title, const char* body, const char* buttons) {
    int32_t choice = 0;
    if (ShowSystemRequester(MainState(), nullptr, title, body, buttons, 0, 0, &choice) != 0) return 0;
    return choice;
}

int32_t RequesterFile(const char* title, char* buffer, int32_t size) {
    vcFileChoice choice = {};
    // No pattern: every file may be chosen.
    if (ShowFileRequester(MainState(), nullptr, title, nullptr, 0, nullptr, nullptr, 0, 0, &choice) != 0 ||
        !choice.ok)
        return 0;
    char path[4096];
    CopyStringBounded(path, sizeof path, choice.directory ? choice.directory : "");
    // The 2 stands for the separator and the terminating zero.
    const bool fits = std::strlen(path) + std::strlen(choice.names) + 2 <= sizeof path;
    int32_t result = 0;
    if (fits && JoinPath(path, choice.names, sizeof path)) result = CopyWhole(buffer, size, path);
    // The requester's strings are freed here whether or not the path fitted; the result is already
    // in the caller's buffer.
    FreeHostMem(choice.directory);
    FreeHostMem(choice.names);
    return result;
}

int32_t RequesterPath(const char* title, char* buffer, int32_t size) {
    char* path = nullptr;
    if (ShowPathRequester(MainState(), nullptr, title, 0, nullptr, 0, &path) != 0 || !path) return 0;
    const int32_t result = CopyWhole(buffer, size, path);
    // CopyWhole has made the plugin's copy, so the requester's string can go.
    FreeHostMem(path);
    return result;
}
