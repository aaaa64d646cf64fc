// Writing anims to files: anim streams (object type ANIMSTREAM), open
// files to which frames are added one by one from brushes, and the writers
// behind them and SaveAnim: GIF, Motion-JPEG AVI, or an anim-saver
// plugin's format.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBitMap;
struct vcNamedReplace;
struct vcPluginInfo;
struct vcState;

enum : int32_t { ANMFMT_GIF = 0, ANMFMT_MJPEG = 1 };

// An open writer of one of the three kinds.
struct vcAnimWriter {
    int32_t width, height;
    int32_t format;
    int32_t quantise;  // frames are reduced to a palette before writing
    int32_t useAlpha;
    void* writer;      // vcGifWriter, vcAviWriter or the plugin's handle
    vcPluginInfo* plugin;
    uint32_t formatFlags;  // the plugin format's flags
    vcNamedReplace* target;  // the file a plugin writes, put in place at the end
};

struct vcAnimStream : vcObjectHeader {
    vcAnimWriter w;
};

struct vcAnimStreamState {
    vcObjectList streamList;
};
vcAnimStreamState* GetAnimStreamState();

struct vcAnimWriterOptions {
    int32_t quality = 90, fps = 25, useAlpha = 0;
};

// How a frame is written.
struct vcAnimFrameOptions {
    int32_t dither = 0, colors = 256, transparency = -1, optimize = 1, delay = 0;
};

// Opens the writer of the format. 0, ERR_UNKNOWNANMOUT, ERR_SAVERALPHA,
// ERR_SAVEANIM, or the GIF or AVI writer's error.
vcErrorCode BeginAnimWriter(const char* file, int32_t width, int32_t height, int32_t format,
                            const vcAnimWriterOptions& options, vcAnimWriter* out);
// Writes one frame of the writer's size (an index buffer of width x height
// bytes for quantised writers). 0, ERR_LOCKBMAP, ERR_MEM or the writer's
// error.
vcErrorCode WriteAnimWriterFrame(vcAnimWriter* w, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha,
                                 const vcAnimFrameOptions& options, uint8_t* indexes);
// Completes the file and puts it in place of the old one: 0 or the
// writer's error (ERR_WRITE, the close's). With err set (the caller's own
// failure) the new file is dropped and err returned.
vcErrorCode CloseAnimWriter(vcAnimWriter* w, vcErrorCode err = 0);

// Unlinks the stream of the id, completes its file and frees it: 0,
// ERR_FINDARRAY or ERR_FINDANIMSTREAM.
vcErrorCode FinishAnimStreamById(vcObjectId id);
// Shutdown: every stream still open is completed.
void FinishAllAnimStreams();

// The commands.
int CmdBeginAnimStream(vcState* L);
int CmdWriteAnimFrame(vcState* L);
int CmdFinishAnimStream(vcState* L);
int CmdSaveAnim(vcState* L);
