// An applet of tiny entries takes memory in proportion to its size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/applet/applet_fixture.h"
#include "core/applet/big_endian.h"
#include "core/applet/include_map.h"
#include "core/applet/linked_files.h"
#include "support/heap_in_use.h"

namespace {

using vctest::HeapInUse;

// Small entries are the costly case, as a list node is much larger than the few bytes it was read
// from. At 5 bytes each, 5 MiB holds 1048576 linked files, so the limit allows about 50 bytes of
// heap per entry.
TEST(AppletMemory, TinyEntriesTakeMemoryInProportion) {
    constexpr uint32_t kSize = 5 * 1024 * 1024;
    struct Case {
        const char* name;
        uint8_t tag;
        std::string head;   // after the count
        std::string entry;  // one entry with empty names
    };
    const std::string zeros12(12, '\0');
    const Case cases[] = {
        {"linked files", 26, BE32(0), std::string(5, '\0')},
        {"include entries", 8, "", zeros12 + std::string(1, '\0')},
        {"include entries with chunk names", 27, "", zeros12 + std::string(2, '\0')},
        {"scrambled include entries", 33, "", zeros12 + "\xff\xff"},
    };
    for (const Case& c : cases) {
        AppletReadFixture f;
        uint32_t count = kSize / static_cast<uint32_t>(c.entry.size());
        std::string payload = BE32(count) + c.head;
        payload.reserve(payload.size() + count * c.entry.size());
        for (uint32_t i = 0; i < count; ++i) payload += c.entry;
        vcapplet::Applet a = AppletOf(8, 0, {vcapplet::Raw(c.tag, payload)});
        f.built = vcapplet::BuildApplet(a);
        vctest::WriteFile(f.path, f.built.bytes);
        // The test's own large buffers are released before the first measurement, since freeing
        // them later would hide memory that the reader took.
        payload.clear();
        payload.shrink_to_fit();
        f.built = {};
        CopyStringBounded(f.startup.appletPath, sizeof f.startup.appletPath, f.path.c_str());
        size_t before = HeapInUse();
        // The body reader is called directly because the fixture's ReadBytes would also write the
        // file within the measured span.
        ASSERT_EQ(ReadAppletBody(nullptr, &f.startup, &f.applet), 0) << c.name;
        size_t used = HeapInUse() - before;
        EXPECT_LT(used, 10u * kSize) << c.name << ": " << used << " bytes";
        size_t entries = 0;
        // Tag 26 fills its own list and the other three share the include map. Counting shows that
        // memory was not saved by dropping entries.
        if (c.tag == 26) {
            for (const vcLinkedFile* e = f.applet.linkedFiles; e; e = e->next) ++entries;
        } else {
            for (const vcIncludeEntry* e = f.applet.includeMap; e; e = e->next) ++entries;
        }
        EXPECT_EQ(entries, count) << c.name;
    }
}

}  // namespace
