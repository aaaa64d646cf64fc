// The platform's own media facilities and start-up hooks. This platform has
// none: every native back-end operation gives a fixed answer, so a loader
// list naming "native" behaves the same everywhere (whatever reaches the
// native back end is refused), and every start-up hook lets the start-up
// go on. Arguments the answers do not depend on are left unnamed.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcApplet;
struct vcFileStream;
struct vcStartup;

// Anims: no native decoder (the anim library then gives ERR_OPENANIM2).
int32_t OpenNativeAnim(const char* name, vcFileStream* stream, int32_t* width, int32_t* height, int32_t* frames);
int32_t GetNativeAnimFrameDelay(void* anim, int32_t frame);
void CloseNativeAnim(void* anim);

// Pictures: ERR_LOADPICTURE2 for everything; the caller names the file.
vcErrorCode LoadNativeImage(vcFileStream* stream, const char* name, void** image);
void* GetNativeImage(void* image);
void FreeNativeImage(void* image);

// Fonts: the engine starts (nothing to start) and opens nothing.
vcErrorCode InitNativeFonts();
void FreeNativeFonts();
void* OpenNativeFont(const char* name, int32_t size);
void CloseNativeFont(void* font);

// Videos: ERR_LOADVIDEO with the name in the message buffer; dumping is a
// wrong usage.
vcErrorCode OpenNativeVideo(const char* name, void** video);
void CloseNativeVideo(void* video);
int32_t PlayNativeVideo(void* video);
void StopNativeVideo(void* video);
void PauseNativeVideo(void* video);
void ResumeNativeVideo(void* video);
int32_t SeekNativeVideo(void* video, int64_t position);
int64_t GetNativeVideoAttrA(void* video);
const char* GetNativeVideoAttrB(void* video);
int32_t GetNativeVideoAttrC(void* video);
void SetNativeVideoGeometry(void* video, int32_t x, int32_t y, int32_t width, int32_t height);
void SetNativeVideoVolume(void* video, int32_t volume);
void* GetNativeVideoFrame(void* video);
void HideNativeVideo(void* video);
void RedrawNativeVideo(void* video);
vcErrorCode DumpNativeVideo(void* video, const char* name);

// Start-up: 0 (go on), 0 (nobody stopped the start-up), 1 (the first
// display may open); the shutdown hook does nothing.
vcErrorCode ApplyNativeStartupHook(vcStartup* startup, vcApplet* applet);
int32_t QueryNativeStartupHook();
int32_t CanOpenFirstDisplay();
void ShutdownNativeHook();
