/*
 * Redirects ALSA to a capture configuration through two environment variables for the lifetime of
 * one object, then reads back the files that playback left. The constructor saves the old values
 * and the destructor restores them, so captures must be nested, not interleaved.
 */
#include "support/alsa_capture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/x11/runtime_libs.h"

namespace vctest {

namespace {

// An unset variable is kept apart from an empty one, so Restore can unset it again.
void Remember(const char* name, std::string* value, bool* had) {
    const char* old = std::getenv(name);
    *had = old != nullptr;
    if (old) *value = old;
}

void Restore(const char* name, const std::string& value, bool had) {
    if (had) setenv(name, value.c_str(), 1);
    else unsetenv(name);
}

}  // namespace

AlsaCapture::AlsaCapture() {
    Remember("ALSA_CONFIG_PATH", &oldConfig_, &hadConfig_);
    Remember("VC_ALSA_CAPTURE", &oldCapture_, &hadCapture_);
    setenv("ALSA_CONFIG_PATH", (SourceDir() + "/tests/fixtures/alsa/asound.conf").c_str(), 1);
    setenv("VC_ALSA_CAPTURE", dir_.file("capture").c_str(), 1);
    if (!IsRuntimeLibraryBound(VCLIB_ALSA)) LoadRuntimeLibraries();
}

AlsaCapture::~AlsaCapture() {
    Restore("ALSA_CONFIG_PATH", oldConfig_, hadConfig_);
    Restore("VC_ALSA_CAPTURE", oldCapture_, hadCapture_);
}

std::vector<uint8_t> AlsaCapture::Read(const std::string& name) const {
    std::ifstream in(dir_.file("capture-" + name + ".raw"), std::ios::binary);
    // A missing file gives an empty vector, just like an empty file; Exists tells them apart.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool AlsaCapture::Exists(const std::string& name) const {
    struct stat st;
    return stat(dir_.file("capture-" + name + ".raw").c_str(), &st) == 0;
}

}  // namespace vctest
