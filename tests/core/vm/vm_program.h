// Assembled test programs: text through the assembler, the chunk through
// LoadChunk, the main function pushed.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/vm/api.h"
#include "vcasm/vcasm.h"

namespace vmtest {

struct ChunkReader {
    const std::string* bytes;
    bool done;
};

inline const char* ReadWholeChunk(vcState*, void* data, size_t* size) {
    auto* r = static_cast<ChunkReader*>(data);
    if (r->done) {
        *size = 0;
        return nullptr;
    }
    r->done = true;
    *size = r->bytes->size();
    return r->bytes->data();
}

// Pushes the main function of the assembled text; false (with a test
// failure) when it does not assemble or load.
inline bool PushProgram(vcState* L, std::string_view text, const char* name = "=test") {
    vcAsmResult r = AssembleVcb(text, "test.vcs");
    if (!r.ok()) {
        ADD_FAILURE() << r.ErrorText();
        return false;
    }
    ChunkReader reader{&r.bytes, false};
    vcErrorCode code = LoadChunk(L, ReadWholeChunk, &reader, name);
    if (code != 0) {
        ADD_FAILURE() << "LoadChunk failed with " << code;
        return false;
    }
    return true;
}

}  // namespace vmtest
