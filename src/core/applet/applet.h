// The applet descriptor: one per run, reachable program-wide. It holds the
// compiled script, the descriptive strings, the version of the compiler that
// made the applet, the lists the applet body fills, and the display settings
// given on the command line that override the applet's own.
#pragma once

#include <cstddef>
#include <cstdint>

// Backfill of a full-screen display; the same record holds the command-line
// BACKFILL settings.
struct vcBackfillOptions {
    uint32_t kind;        // 0 none, 1 color, 2 gradient, 3 texture, 4 picture
    uint32_t startColor;
    uint32_t endColor;
    int32_t pictureX;
    int32_t pictureY;
    int32_t brush;
    uint32_t scalePicture;
    int32_t pictureTransparency;  // -1: none
    char brushFile[1024];
    uint32_t hideTitleBar;
    uint32_t smoothScale;
};

constexpr int32_t VC_CENTER = -100000;

struct vcScreenSettings {
    uint32_t mode;  // 1 windowed, 2 fullscreen, 3 ask, 4 mode requester, 6 fake, 7 scaled, 8 system scale
    int32_t screenWidth;
    int32_t screenHeight;
    int32_t screenDepth;
    int32_t desktop;
    vcBackfillOptions backfill;
};

void InitBackfillOptions(vcBackfillOptions* options);
void InitScreenSettings(vcScreenSettings* settings);

// Display flag bits shared by display declarations and command-line overrides.
enum : uint32_t {
    DISPF_BORDERLESS = 0x1,
    DISPF_SIZEABLE = 0x2,
    DISPF_FIXED = 0x4,
    DISPF_NOMODESWITCH = 0x8,
    DISPF_HIDEPOINTER = 0x10,
    DISPF_NOHIDE = 0x20,
    DISPF_AUTOSCALE = 0x40,
    DISPF_SMOOTHSCALE = 0x80,
    DISPF_LAYERSCALE = 0x100,
    DISPF_KEEPPROPORTIONS = 0x8000,
    DISPF_FITSCALE = 0x10000,
    DISPF_NOLIVERESIZE = 0x20000,
    DISPF_ALWAYSONTOP = 0x400000,
    DISPF_DISABLEBLANKER = 0x1000000,
    DISPF_MAXIMIZED = 0x10000000,
    DISPF_NOSCALEENGINE = 0x40000000,
    DISPF_NATIVEUNITS = 0x80000000,
};

// Display modes of the command line (0: not given).
enum : uint32_t {
    DISPMODE_WINDOW = 1,
    DISPMODE_FULLSCREEN = 2,
    DISPMODE_ASK = 3,
    DISPMODE_MODEREQUESTER = 4,
    DISPMODE_FAKEFULLSCREEN = 6,
    DISPMODE_FULLSCREENSCALE = 7,
    DISPMODE_SYSTEMSCALE = 8,
};

struct vcPreloadEntry;
struct vcIncludeEntry;
struct vcLinkedFile;

struct vcApplet {
    uint8_t* scriptData;
    uint32_t scriptSize;
    char title[256];
    char versionString[256];
    char copyright[256];
    char author[256];
    char description[256];
    char identifier[256];
    vcPreloadEntry* preloadList;
    vcIncludeEntry* includeMap;
    vcLinkedFile* linkedFiles;
    int32_t compiledMajor;
    int32_t compiledMinor;
    // Command-line overrides of the declared displays.
    int32_t winWidth;   // 0: not given; negative: percent of the screen
    int32_t winHeight;
    int32_t scaleWidth;  // 0: not given; negative: percent
    int32_t scaleHeight;
    double scaleFactor;  // 1.0: not given
    // MONITOR, stored from 0. -1 means not given, so that an explicit
    // "monitor 1" still overrides what the applet declares.
    int32_t monitor;
    uint32_t displayMode;  // 0: not given
    int32_t screenWidth;   // -1: not given
    int32_t screenHeight;
    int32_t screenDepth;
    int32_t desktop;
    vcBackfillOptions backfill;
    uint32_t displayFlags;
    uint32_t displayFlags2;
    uint32_t versionCheck;  // nonzero once the body is being read
    char xServer[256];
};

// Presets the command-line display settings (none given).
void PresetDisplayOverrides(vcApplet* applet);

// A zero-filled record of `header` bytes followed by a copy of `text`, and
// of `second` unless it equals `shared` (a text an earlier record of the
// same list holds; lists free their records together). *secondOut points at
// the copy or at `shared`. Null when memory is short. The lists of the
// applet size each record this way: an applet may hold a million entries.
void* AllocTextRecord(size_t header, const char* text, const char* second, const char* shared,
                      const char** secondOut);
