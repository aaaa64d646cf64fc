/*
 * Loads a compiled chunk in a temporary VM and returns either the loader's error text or one
 * include-map entry spanning the chunk's line numbers. The loader pulls the bytes through
 * ReadOnce, and on success SourceEntry walks the prototype of the function left on the stack. That
 * walk has to happen before CloseVM, and the entry holds its own copies of the strings.
 */
#include "vcapplet/script_check.h"

#include <algorithm>
#include <climits>

#include "core/errors/error_messages.h"
#include "core/vm/api.h"
#include "core/vm/object.h"
#include "core/vm/state.h"

namespace vcapplet {

namespace {

struct ChunkReader {
    const std::string* chunk;
    bool delivered;
};

// Hands over the whole chunk on the first call and reports the end with null and size 0
// afterwards. The bytes are lent, not copied.
const char* ReadOnce(vcState*, void* data, size_t* size) {
    auto* reader = static_cast<ChunkReader*>(data);
    if (reader->delivered) {
        *size = 0;
        return nullptr;
    }
    reader->delivered = true;
    *size = reader->chunk->size();
    return reader->chunk->data();
}

// The lowest and highest line above 0 of a function and its nested ones.
void CollectLines(const vcProto* p, int32_t* first, int32_t* last) {
    for (int32_t i = 0; i < p->lineInfoCount; ++i) {
        if (p->lineInfo[i] <= 0) continue;
        *first = std::min(*first, p->lineInfo[i]);
        *last = std::max(*last, p->lineInfo[i]);
    }
    for (int32_t i = 0; i < p->protoCount; ++i) CollectLines(p->protos[i], first, last);
}

std::optional<IncludeEntry> SourceEntry(const vcProto* main) {
    if (!main->source) return std::nullopt;
    std::string source(StringData(main->source), main->source->length);
    // "=" and "?" names are no files: the player never reports them.
    if (source.empty() || source[0] == '=' || source[0] == '?') return std::nullopt;
    int32_t first = INT32_MAX, last = 0;
    CollectLines(main, &first, &last);
    // Lines above 0 are the only ones that raise last, so 0 means none was found and first is
    // still INT32_MAX.
    if (last == 0) return std::nullopt;
    IncludeEntry entry;
    entry.firstLine = first;
    entry.lastLine = last;
    entry.lineOffset = first - 1;  // line L of the chunk is line L of the file
    entry.fileName = source;
    entry.chunkName = source;
    return entry;
}

}  // namespace

ScriptCheck CheckScriptChunk(const std::string& chunk) {
    ScriptCheck check;
    vcState* L = OpenVM();
    if (!L) {
        check.error = "out of memory";
        return check;
    }
    ChunkReader reader{&chunk, false};
    if (vcErrorCode err = LoadChunk(L, ReadOnce, &reader, nullptr)) {
        char message[1024];
        FormatErrorMessage(err, message, sizeof message);
        check.error = message;
    } else {
        const vcValue* loaded = L->top - 1;
        check.sourceEntry = SourceEntry(static_cast<vcClosure*>(loaded->v.gc)->proto);
    }
    CloseVM(L);
    return check;
}

}  // namespace vcapplet
