// libjpeg's error manager for our readers and writers: an error longjmps
// back to `jump`, messages are dropped (the caller reports its own code).
#pragma once

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>

struct vcJpegErrorJump {
    jpeg_error_mgr errors;
    std::jmp_buf jump;  // directly behind the error manager
};

// Fills the manager and returns it for cinfo.err.
jpeg_error_mgr* InitJpegErrorJump(vcJpegErrorJump* e);
