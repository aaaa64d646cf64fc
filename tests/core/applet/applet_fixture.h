// Reads applets written by the builder through the body reader, each test
// with fresh reader, settings and encoding state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/applet/applet.h"
#include "core/applet/applet_body.h"
#include "core/applet/applet_version.h"
#include "core/errors/error_state.h"
#include "core/runtime/player_settings.h"
#include "core/runtime/startup.h"
#include "core/runtime/temp_files.h"
#include "core/streams/file_stream.h"
#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "support/paths.h"
#include "vcapplet/vcapplet.h"

struct AppletReadFixture {
    vctest::TempDir dir;
    vcStartup startup{};
    vcApplet applet{};
    vcapplet::BuildResult built;
    std::string path;

    AppletReadFixture() {
        ResetAppletBodyState();
        ResetPlayerSettings();
        PlayerSettings()->noChdir = 1;  // the test process keeps its directory
        ResetEncodingState();
        ResetErrorState();
        PresetDisplayOverrides(&applet);
        applet.compiledMajor = 8;
        startup.quiet = 1;
        path = dir.file("test.vca");
    }
    ~AppletReadFixture() {
        FreeAppletBody(&applet);
        ResetAppletBodyState();
        SetVersionCheckApplet(nullptr);
        DeleteTempFiles();
        ResetEncodingState();
        ResetPlayerSettings();
    }

    vcErrorCode ReadBytes(const std::string& bytes, vcState* L = nullptr) {
        vctest::WriteFile(path, bytes);
        CopyStringBounded(startup.appletPath, sizeof startup.appletPath, path.c_str());
        return ReadAppletBody(L, &startup, &applet);
    }
    vcErrorCode Read(const vcapplet::Applet& a, vcState* L = nullptr) {
        built = vcapplet::BuildApplet(a);
        return ReadBytes(built.bytes, L);
    }
    const char* Message() const { return GetErrorState()->messageBuffer; }
};

// The whole content of a file opened through the stream layer.
inline std::string ReadAll(const char* name) {
    vcFileStream* s = OpenFileStream(name, FILESTREAM_READ, nullptr);
    if (!s) return "<cannot open>";
    std::string out;
    char buffer[256];
    size_t n;
    while ((n = ReadFileStream(s, buffer, sizeof buffer)) > 0) out.append(buffer, n);
    CloseFileStream(s);
    return out;
}

// An applet of the given version whose sections are followed by a script.
inline vcapplet::Applet AppletOf(int major, int minor, std::vector<vcapplet::Section> sections) {
    vcapplet::Applet a;
    a.sections.push_back(vcapplet::Version(major, minor));
    for (auto& s : sections) a.sections.push_back(std::move(s));
    a.sections.push_back(vcapplet::Script("VCB-chunk"));
    return a;
}
