/*
 * Keeps the run's encoding mode in one unlocked variable that starts as UTF-8.
 */
#include "core/encoding.h"

namespace {

vcEncodingState encodingState = {1};

}  // namespace

vcEncodingState* GetEncodingState() { return &encodingState; }

void ResetEncodingState() { encodingState.utf8Mode = 1; }

int GetUtf8Mode() { return encodingState.utf8Mode; }

void SetUtf8Mode(int utf8Mode) { encodingState.utf8Mode = utf8Mode; }
