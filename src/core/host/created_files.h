// Files this run created in the temporary directory, remembered by their
// system name together with the device and inode they were made with. The
// temporary directory may be shared and writable by others, who can swap a
// name for a symlink or another file at any moment; opening or removing a
// remembered name therefore never follows a symlink and acts only when the
// name still leads to the file that was made.
#pragma once

#include <cstddef>

constexpr int CREATEDFILE_NOTOURS = -2;

// Remembers the file open on `fd` under its system name (replacing an older
// record of that name), keeping a descriptor of it until it is removed or
// forgotten. False when memory is short.
bool RememberCreatedFile(const char* systemName, int fd);
// CREATEDFILE_NOTOURS when the name is none of ours (open it as usual).
// Otherwise opens the name with O_NOFOLLOW and without O_CREAT: the
// descriptor when it is the remembered file (truncated afterwards when
// O_TRUNC was asked), else -1 with errno set.
int OpenCreatedFile(const char* systemName, int oflags);
// CREATEDFILE_NOTOURS for other names. Otherwise removes the name when it
// still leads to the remembered file (1) and forgets it; a name that leads
// elsewhere now is left alone (0).
int RemoveCreatedFile(const char* systemName);
// Forgets every record (the files stay); shutdown calls it.
void ForgetCreatedFiles();
