/*
 * Holds the single program-wide settings record, created on first use, and can return it to its
 * defaults.
 */
#include "core/runtime/player_settings.h"

#include <cstring>

#include "core/runtime/memory.h"

namespace {

vcPlayerSettings& Settings() {
    static vcPlayerSettings settings = {1, {}, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                        0, 0, 0, 0, {}, 0, 0};
    return settings;
}

}  // namespace

vcPlayerSettings* PlayerSettings() { return &Settings(); }

void ResetPlayerSettings() {
    vcPlayerSettings& s = Settings();
    // The texts are freed before the memset wipes their pointers; encodingOption is then set again
    // because its default is not zero.
    FreeHostMem(s.requirePluginList);
    FreeHostMem(s.skipPluginList);
    FreeHostMem(s.requireTagsText);
    FreeHostMem(s.setConstantsText);
    std::memset(&s, 0, sizeof s);
    s.encodingOption = 1;
}
