// The sfnt name reader: which name records count (English names, the
// Macintosh platform only in language 0), later records replacing earlier
// ones, and faces that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/sfnt_writer.h"
#include "text/fonts/sfnt_names.h"

namespace {

// One name record before encoding. The text holds the raw bytes to be stored, so 16-bit names must
// be passed with their zero bytes.
struct Record {
    uint16_t platform, language, id;
    std::string text;
};

std::string BE16(uint32_t v) { return std::string{char(v >> 8), char(v)}; }
std::string BE32(uint32_t v) { return BE16(v >> 16) + BE16(v & 0xFFFF); }

// One "name" table with the records; tag as written in the directory.
std::string Face(const std::vector<Record>& records, const std::string& tag = "name") {
    // The strings start behind the 6-byte header and the 12-byte records, so for one record the
    // storage offset is 18.
    std::string strings, table = BE16(0) + BE16(uint32_t(records.size())) + BE16(uint32_t(6 + 12 * records.size()));
    for (const Record& r : records) {
        table += BE16(r.platform) + BE16(0) + BE16(r.language) + BE16(r.id) + BE16(uint32_t(r.text.size())) +
                 BE16(uint32_t(strings.size()));
        // Appended only after the record is written, because the size before appending is this
        // string's offset in the storage.
        strings += r.text;
    }
    table += strings;
    // The directory is a 12-byte header and one 16-byte entry, hence the table offset 28. The
    // checksum is left at 0.
    return std::string("\0\1\0\0", 4) + BE16(1) + BE16(16) + BE16(0) + BE16(0) + tag + BE32(0) + BE32(28) +
           BE32(uint32_t(table.size())) + table;
}

// Copies without looking at the size, so ReadSfntNames must keep every range within the size given
// in vcSfntSource.
bool ReadString(void* context, int64_t offset, void* buffer, size_t n) {
    std::memcpy(buffer, static_cast<const std::string*>(context)->data() + offset, n);
    return true;
}

TEST(SfntNames, RecordsThatCount) {
    const std::string wide = std::string("\0W\0i\0d\0e", 8);
    struct Case {
        const char* what;
        std::string face;
        int result;
        std::string family, style;
    };
    // For Windows the low byte of the language decides: 0x0409, 0x0809 and 0x4009 end in 9,
    // English, and 0x0407 does not. The face named "Cut" is 28 + 6 + 12 + 3 = 49 bytes long, so 48
    // loses the last letter and 40 ends inside the record.
    const Case cases[] = {
        {"Windows English, 16-bit text made 8-bit", Face({{3, 0x0409, 1, wide}, {3, 0x0809, 2, std::string("\0B", 2)}}), 1,
         "Wide", "B"},
        {"other Windows languages skipped", Face({{3, 0x0407, 1, "De"}, {3, 0x4009, 1, "En"}}), 1, "En", ""},
        {"Macintosh only in language 0", Face({{1, 5, 1, "Five"}, {1, 0, 2, "Zero"}}), 1, "", "Zero"},
        {"other platforms in any language", Face({{0, 77, 1, "Uni"}, {2, 9, 2, "Iso"}}), 1, "Uni", "Iso"},
        {"later records replace earlier ones", Face({{3, 0x0409, 1, "One"}, {1, 0, 1, "Two"}}), 1, "Two", ""},
        {"the walk stops once both are set", Face({{1, 0, 1, "F"}, {1, 0, 2, "S"}, {1, 0, 1, "Late"}}), 1, "F", "S"},
        {"name tag in any case", Face({{1, 0, 1, "Upper"}}, "NAME"), 1, "Upper", ""},
        {"no name table", Face({{1, 0, 1, "x"}}, "cmap"), 0, "", ""},
        {"a string above 511 bytes", Face({{1, 0, 1, std::string(512, 'a')}}), 0, "", ""},
        {"string cut short", Face({{1, 0, 1, "Cut"}}).substr(0, 48), 0, "", ""},
        {"records cut short", Face({{1, 0, 1, "Cut"}}).substr(0, 40), 0, "", ""},
        {"not an sfnt", "wOFF" + Face({{1, 0, 1, "x"}}).substr(4), 0, "", ""},
        {"OpenType name-only face", vctest::MakeNameOnlyFace("OTTO", "Otto", "Bold"), 1, "Otto", "Bold"},
    };
    for (const Case& c : cases) {
        const vcSfntSource source{const_cast<std::string*>(&c.face), int64_t(c.face.size()), ReadString};
        // The buffers start with junk so that an expected empty name proves the reader cleared
        // them.
        char family[64] = "junk", style[64] = "junk";
        EXPECT_EQ(ReadSfntNames(&source, 0, family, sizeof family, style, sizeof style, 0), c.result) << c.what;
        if (c.result) {
            EXPECT_EQ(std::string(family), c.family) << c.what;
            EXPECT_EQ(std::string(style), c.style) << c.what;
        }
    }
    // Names longer than the buffer are cut and stay terminated.
    const std::string face = Face({{1, 0, 1, std::string(300, 'n')}});
    const vcSfntSource source{const_cast<std::string*>(&face), int64_t(face.size()), ReadString};
    char family[8], style[8];
    ASSERT_EQ(ReadSfntNames(&source, 0, family, sizeof family, style, sizeof style, 0), 1);
    EXPECT_EQ(std::string(family), "nnnnnnn");
}

}  // namespace
