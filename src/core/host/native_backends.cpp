/*
 * Answers each native media call and start-up hook with a constant and keeps no state. Only the
 * picture and video loaders write anything: they clear the caller's result pointer, and the video
 * one also records the name as the error text.
 */
#include "core/host/native_backends.h"

#include "core/errors/error_state.h"

// Zero reports that nothing was opened; the size and frame outputs stay unwritten.
int32_t OpenNativeAnim(const char*, vcFileStream*, int32_t*, int32_t*, int32_t*) { return 0; }
int32_t GetNativeAnimFrameDelay(void*, int32_t) { return 0; }
void CloseNativeAnim(void*) {}

vcErrorCode LoadNativeImage(vcFileStream*, const char*, void** image) {
    // The result pointer is optional; when given it is cleared, so no stale handle survives the
    // error.
    if (image) *image = nullptr;
    return ERR_LOADPICTURE2;
}
void* GetNativeImage(void*) { return nullptr; }
void FreeNativeImage(void*) {}

// Success, although OpenNativeFont then gives null for whatever name it gets.
vcErrorCode InitNativeFonts() { return 0; }
void FreeNativeFonts() {}
void* OpenNativeFont(const char*, int32_t) { return nullptr; }
void CloseNativeFont(void*) {}

vcErrorCode OpenNativeVideo(const char* name, void** video) {
    if (video) *video = nullptr;
    // A null name is recorded as an empty string.
    SetErrorString(name ? name : "");
    return ERR_LOADVIDEO;
}
void CloseNativeVideo(void*) {}
int32_t PlayNativeVideo(void*) { return 0; }
void StopNativeVideo(void*) {}
void PauseNativeVideo(void*) {}
void ResumeNativeVideo(void*) {}
int32_t SeekNativeVideo(void*, int64_t) { return 0; }
int64_t GetNativeVideoAttrA(void*) { return 0; }
const char* GetNativeVideoAttrB(void*) { return nullptr; }
int32_t GetNativeVideoAttrC(void*) { return 0; }
void SetNativeVideoGeometry(void*, int32_t, int32_t, int32_t, int32_t) {}
void SetNativeVideoVolume(void*, int32_t) {}
void* GetNativeVideoFrame(void*) { return nullptr; }
void HideNativeVideo(void*) {}
void RedrawNativeVideo(void*) {}
vcErrorCode DumpNativeVideo(void*, const char*) { return ERR_WRONGUSAGE; }

vcErrorCode ApplyNativeStartupHook(vcStartup*, vcApplet*) { return 0; }
int32_t QueryNativeStartupHook() { return 0; }
int32_t CanOpenFirstDisplay() { return 1; }
void ShutdownNativeHook() {}
