/*
 * Starts from libjpeg's standard error manager and replaces its callbacks, so that an error jumps
 * to the caller's setjmp and messages are dropped.
 */
#include "media/codecs/jpeg_errors.h"

namespace {

[[noreturn]] void JumpOnError(j_common_ptr info) {
    // The cast holds because the manager is the record's first member.
    std::longjmp(reinterpret_cast<vcJpegErrorJump*>(info->err)->jump, 1);
}
void IgnoreMessage(j_common_ptr) {}
void IgnoreEmit(j_common_ptr, int) {}
void IgnoreFormat(j_common_ptr, char*) {}
void ResetErrors(j_common_ptr info) {
    info->err->num_warnings = 0;
    info->err->msg_code = 0;
}

}  // namespace

jpeg_error_mgr* InitJpegErrorJump(vcJpegErrorJump* e) {
    jpeg_error_mgr* m = jpeg_std_error(&e->errors);
    m->error_exit = JumpOnError;
    m->output_message = IgnoreMessage;
    m->emit_message = IgnoreEmit;
    m->format_message = IgnoreFormat;
    m->reset_error_mgr = ResetErrors;
    m->trace_level = 0;
    return m;
}
