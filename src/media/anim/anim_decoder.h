// One interface over every source of anim frames: the built-in readers,
// anim-loader plugins and the platform's own back end. OpenAnimDecoder
// picks the source for a file; the rest dispatch by the decoder's kind.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcPluginInfo;

enum vcAnimDecoderKind : int32_t {
    ANIMDECODER_IFFANIM = 1,
    ANIMDECODER_GIF = 2,
    ANIMDECODER_AVI = 3,
    ANIMDECODER_NATIVE = 4,
    ANIMDECODER_PLUGIN = 5,
};

struct vcAnimDecoder {
    void* state;           // the reader's state, the plugin's or the native handle
    int32_t kind;          // vcAnimDecoderKind
    int32_t reserved;
    vcPluginInfo* plugin;  // ANIMDECODER_PLUGIN: the plugin that opened the file
};

// Opens the file with the first anim-loader plugin the loader list lets
// serve, else the built-in readers (by the file's first 12 bytes), else the
// native back end. *loaderKind (may be null): LOADER_INBUILT, LOADER_NATIVE
// or the plugin's info record. 0, ERR_READFILE (name in the message
// buffer), ERR_SEEKFILE, ERR_READ, ERR_MEM or ERR_OPENANIM2 (name in the
// message buffer).
vcErrorCode OpenAnimDecoder(const char* fileName, const char* loaders, const char* adapters, int32_t deinterlace,
                            int32_t loadTransparency, vcAnimDecoder** out, int32_t* width, int32_t* height,
                            int32_t* frames, int32_t* alpha, intptr_t* loaderKind);
// A new width x height array of 0xAARRGGBB words for the 0-based frame, to
// be released with FreeAnimDecoderFrame; null when it cannot be made.
// *transparency (may be null): the frame carries transparency.
uint32_t* LoadAnimDecoderFrame(vcAnimDecoder* decoder, int32_t frame, int32_t loadAlpha, int32_t* transparency);
void FreeAnimDecoderFrame(vcAnimDecoder* decoder, uint32_t* frame);
// Milliseconds.
int32_t GetAnimDecoderFrameDelay(vcAnimDecoder* decoder, int32_t frame);
// Closes the reader or plugin handle and frees the decoder (null: nothing).
void CloseAnimDecoder(vcAnimDecoder* decoder);
int IsIffAnimDecoder(const vcAnimDecoder* decoder);
// 1 when the file opens as an anim of more than one frame (a one-frame GIF
// is a picture), else 0.
int IsAnimFile(const char* fileName, const char* loaders, const char* adapters);
