// Plugins linked into the program file: behind the player's own image, the
// "VCP!" container holds named plugin files (plain or packed "PLPK"), ended
// by an empty name; the applet follows. They are unpacked into a fresh
// private directory, which the plugin scan reads first, and removed with
// it at shutdown.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcApplet;
struct vcStartup;

constexpr uint32_t LINKEDPLUGINS_PACKED = 0x1;  // every entry is a packed stream

struct vcCreatedPluginFile;

struct vcLinkedPluginState {
    char linkedPluginDir[1024];  // empty until the first plugin is unpacked
    vcCreatedPluginFile* files;  // the files this run created there
};
vcLinkedPluginState* GetLinkedPluginState();

// Reads the container at `offset` of the program file. Without "VCP!" the
// applet starts at the offset and nothing happens. Otherwise every entry
// becomes "<dir>/<name>.vcp" (mode 0755, created exclusively; a second entry
// of a name keeps the first) and startup->linkedDataOffset moves behind the
// end marker. 0, ERR_READFILE (program path), ERR_MEM, ERR_READ (the file
// ends inside an entry, or a name is over 255 bytes), ERR_WRITEFILE (a name
// with "/" or equal to "..", or a file that cannot be made), ERR_WRITE, or
// the packed stream's error.
vcErrorCode UnpackLinkedPlugins(const char* programPath, vcStartup* startup, vcApplet* applet, int64_t offset);

// The run's private directory (mode 0700) that also holds copies of linked
// programs, made when first needed; null when it cannot be made.
const char* GetRunPrivateDir();

// Removes the files this run unpacked and then the directory (shutdown).
void RemoveLinkedPlugins();
