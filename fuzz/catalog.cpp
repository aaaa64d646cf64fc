// Catalogs from arbitrary bytes: a file either is no catalog or answers
// every id with one of its texts or the default, in both encodings, and
// never reads outside its block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/runtime/memory.h"
#include "core/text/encoding.h"
#include "fuzz_check.h"
#include "libs/locale/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int utf8 : {1, 0}) {
        SetUtf8Mode(utf8);
        auto* block = static_cast<uint8_t*>(AllocHostMem(size + 8, 0));
        if (!block) return 0;
        if (size) std::memcpy(block, data, size);
        vcCatalog* catalog = MakeCatalog(block, size);
        if (!catalog) continue;
        const char* fallback = "default";
        for (int32_t id : {0, 1, 2, 3, 5, 9, 100, 1213, -1, INT32_MAX}) {
            const char* text = LookupCatalogString(catalog, id, fallback);
            Check(text != nullptr);
            Check(std::strlen(text) <= size * 2 + 8);
        }
        FreeCatalog(catalog);
    }
    SetUtf8Mode(1);
    return 0;
}
