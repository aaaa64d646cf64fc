// Screenshots of what tests draw, for a person to look at: saved as PNG
// files into the folder VC_SCREENSHOT_DIR names, and only when it is set.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vctest {

// width x height 0xAARRGGBB words as an RGBA PNG (an RGB one without
// withAlpha); false on failure.
bool WritePngFile(const std::string& path, const uint32_t* argb, int width, int height, bool withAlpha = true);
// The drawable's pixels (depth 16, 24 or 32) as 0xAARRGGBB words; a depth-32
// drawable's premultiplied pixels are composed over a checkerboard, the way
// a compositing manager would show them. Empty on failure.
std::vector<uint32_t> ReadDrawableArgb(Display* display, Drawable drawable, int width, int height);
// Saves width x height 0xAARRGGBB words as <VC_SCREENSHOT_DIR>/<name>.png
// when that is set.
void SavePicture(const uint32_t* argb, int width, int height, const std::string& name);
// Saves the drawable as <VC_SCREENSHOT_DIR>/<name>.png when that is set.
void SaveScreenshot(Display* display, Drawable drawable, int width, int height, const std::string& name);

}  // namespace vctest
