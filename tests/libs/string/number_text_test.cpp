// Numbers as text and raw bytes, checksums and Base64: the fixed forms of
// the commands, and byte strings and digests checked against Debian's
// python3 (struct, zlib, hashlib, base64) over the same values.
#include "libs/library_fixture.h"

#include <cstring>

#include "support/python.h"

namespace libtest {
namespace {

using vctest::PythonBytesList;

// Runs the commands that turn numbers into text and bytes, then checks them against fixed values
// or against answers computed by Python. Fixed cases are rows given to RunCases: a command, its
// arguments, and the results or the error expected. Where Python is the judge, a test builds a
// flat list of expressions, gets the answers back in the same order from one PythonBytesList call,
// and walks its cases again, finding each answer by index. The list and that second walk must
// therefore keep the same order and the same number of expressions per case.
class NumberText : public LibraryTest {};

TEST_F(NumberText, NumbersFromText) {
    // With a base, one bad digit spoils the whole text: "19" in base 8 gives 0, not 1. Bases 1 and
    // 37 are refused, while 36 works, with "Zz" as 35 * 36 + 35 = 1295. Unlike tonumber, val stops
    // at the first character that does not fit and also returns how many it used, so "12abc" gives
    // 12 and 2.
    RunCases({
        {"tonumber", {"ff", 16}, {255}},
        {"tonumber", {"  1010 ", 2}, {10}},
        {"tonumber", {"Zz", 36}, {35 * 36 + 35}},
        {"tonumber", {"12", 8}, {10}},
        {"tonumber", {"19", 8}, {0}},
        {"tonumber", {"", 16}, {0}},
        {"tonumber", {"-ff", 16}, {0}},
        {"tonumber", {"12abc"}, {0}},
        {"tonumber", {"12.5"}, {12.5}},
        {"tonumber", {42}, {42}},
        {"tonumber", {Nil{}}, {0}},
        {"tonumber", {"ff", 37}, {Err{ERR_WRONGUSAGE}}},
        {"tonumber", {"1", 1}, {Err{ERR_WRONGUSAGE}}},
        {"val", {"12abc"}, {12, 2}},
        {"val", {"$1F"}, {31, 3}},
        {"val", {"%101"}, {5, 4}},
        {"val", {"-0x10"}, {-16, 5}},
        {"val", {"abc"}, {0, 0}},
        {"val", {"$"}, {0, 0}},
    });
}

TEST_F(NumberText, NumbersAsText) {
    // strstr cuts digits and does not round, so 2.999 with one digit is "2.9"; -1 digits keeps the
    // bare point that 0 removes. hexstr wraps above 32 bits, 4294967300 - 4294967296 = 4, but a
    // number below the smallest 32-bit integer stays at that limit: -2147483649 gives $80000000,
    // where wrapping would give $7FFFFFFF.
    RunCases({
        {"strstr", {3.14159}, {"3.14"}},
        {"strstr", {3.14159, 0}, {"3"}},
        {"strstr", {3.14159, -1}, {"3."}},
        {"strstr", {3.14159, 10}, {"3.14159"}},
        {"strstr", {7}, {"7"}},
        {"strstr", {-2.5, 3}, {"-2.5"}},
        {"strstr", {2.999, 1}, {"2.9"}},
        // The exponent stays when digits are cut.
        {"strstr", {1.23456e-07, 2}, {"1.23e-07"}},
        {"strstr", {1.5e-07, 0}, {"1e-07"}},
        {"strstr", {1e20}, {"1e+20"}},
        {"hexstr", {-1}, {"$FFFFFFFF"}},
        {"hexstr", {255}, {"$FF"}},
        {"hexstr", {2147483648.0}, {"$80000000"}},
        {"hexstr", {4294967295.0}, {"$FFFFFFFF"}},
        {"hexstr", {4294967296.0}, {"$0"}},
        {"hexstr", {4294967300.0}, {"$4"}},
        {"hexstr", {-2147483649.0}, {"$80000000"}},
        {"binstr", {5, BYTE}, {"00000101"}},
        {"binstr", {5, SHORT}, {"0000000000000101"}},
        {"binstr", {-1}, {std::string(32, '1')}},
        {"binstr", {5, 3}, {""}},
        {"padnum", {7, 3}, {"007"}},
        {"padnum", {1234, 2}, {"1234"}},
        {"padnum", {12.9, 4}, {"0012"}},
        {"padnum", {-1, 3}, {Err{ERR_WRONGUSAGE}}},
        {"padnum", {5, 0}, {Err{ERR_WRONGUSAGE}}},
    });
}

TEST_F(NumberText, Formatting) {
    // Longer than 99, the largest width or precision that two digits can ask for.
    const std::string longText(150, 'x');
    // Width and precision take at most two digits, so %99.99f passes and %123d is an error. A
    // width never shortens a string; only a precision does. A missing argument is reported by the
    // type its conversion wanted, a number for %d and a string for %s. The text with a zero byte
    // is built with an explicit length, since a plain literal would end at that byte.
    RunCases({
        {"formatstr", {"%5.2f", 3.14159}, {" 3.14"}},
        {"formatstr", {"%-4d|", 7}, {"7   |"}},
        {"formatstr", {"%05d", -42}, {"-0042"}},
        {"formatstr", {"%+d %i", 5, 2.9}, {"+5 2"}},
        {"formatstr", {"%x %X %o %u", 255, 255, 8, -1}, {"ff FF 10 4294967295"}},
        {"formatstr", {"%c%c", 72, 105}, {"Hi"}},
        {"formatstr", {"%e", 12345.678}, {"1.234568e+04"}},
        {"formatstr", {"%g|%G", 0.0001, 1e20}, {"0.0001|1E+20"}},
        {"formatstr", {"[%5s][%-3s]", "ab", "c"}, {"[   ab][c  ]"}},
        {"formatstr", {"%.3s", longText}, {"xxx"}},
        {"formatstr", {"%5s", longText}, {longText}},
        {"formatstr", {"%q", "a\"b\\c\nd"}, {"\"a\\\"b\\\\c\\\nd\""}},
        {"formatstr", {"%q", std::string("a\0b", 3)}, {"\"a\\000b\""}},
        {"formatstr", {"100%%"}, {"100%"}},
        {"formatstr", {"%.0f", 2.5}, {"2"}},
        {"formatstr", {"%99.99f", 1}, {"1." + std::string(99, '0')}},
        {"formatstr", {"%123d", 1}, {Err{ERR_WRONGUSAGE}}},
        {"formatstr", {"%1.123f", 1}, {Err{ERR_WRONGUSAGE}}},
        {"formatstr", {"%-+ #0-+ #0-+ #0-+ #0d", 1}, {Err{ERR_WRONGUSAGE}}},
        {"formatstr", {"%k", 1}, {Err{ERR_WRONGUSAGE}}},
        {"formatstr", {"%ld", 1}, {Err{ERR_WRONGUSAGE}}},
        {"formatstr", {"abc%"}, {Err{ERR_WRONGUSAGE}}},
        {"formatstr", {"%n", 1}, {Err{ERR_WRONGUSAGE}}},
        {"formatstr", {"%d"}, {Err{ERR_NUMEXPECTED}}},
        {"formatstr", {"%s %s", "a"}, {Err{ERR_STREXPECTED}}},
    });
}

TEST_F(NumberText, BytesOfValuesAgreeWithPythonStruct) {
    struct Packed {
        double value;
        int type;
        int littleEndian;
        const char* pack;    // python's bytes for the value
        const char* unpack;  // what ByteVal reads back, as a python number
    };
    // Integers read back as unsigned whatever sign was packed: -2 as SHORT returns 65534. A value
    // too wide keeps its low bits, 70000 & 0xFFFF = 4464. 0.1 as FLOAT comes back as the nearest
    // single-precision value, so its expected number goes through Python's own float packing as
    // well.
    const Packed cases[] = {
        {1, INTEGER, 0, "struct.pack('>I', 1)", "1"},
        {1, INTEGER, 1, "struct.pack('<I', 1)", "1"},
        {-1, INTEGER, 0, "struct.pack('>i', -1)", "4294967295"},
        {-2, SHORT, 0, "struct.pack('>h', -2)", "65534"},
        {258, SHORT, 1, "struct.pack('<H', 258)", "258"},
        {70000, SHORT, 0, "struct.pack('>H', 70000 & 0xFFFF)", "70000 & 0xFFFF"},
        {200, BYTE, 0, "struct.pack('B', 200)", "200"},
        {-1, BYTE, 1, "struct.pack('b', -1)", "255"},
        {3.5, FLOAT, 0, "struct.pack('>f', 3.5)", "3.5"},
        {0.1, FLOAT, 1, "struct.pack('<f', 0.1)", "struct.unpack('<f', struct.pack('<f', 0.1))[0]"},
        {-2.25, DOUBLE, 0, "struct.pack('>d', -2.25)", "-2.25"},
        {0.1, DOUBLE, 1, "struct.pack('<d', 0.1)", "0.1"},
    };
    std::vector<std::string> expressions;
    for (const Packed& c : cases) {
        expressions.push_back(c.pack);
        // Sent as the eight bytes of a double, so no digits are lost in printing and parsing. The
        // memcpy below needs a host that stores doubles little-endian, as "<d" does.
        expressions.push_back(std::string("struct.pack('<d', ") + c.unpack + ")");
    }
    std::vector<std::string> python = PythonBytesList(expressions);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Packed& c = cases[i];
        Ok("bytestrstr", {c.value, c.type, c.littleEndian});
        EXPECT_EQ(Str(1), python[2 * i]) << c.pack;
        // Feeds Python's bytes rather than the output of bytestrstr, so that an error shared by
        // both commands cannot cancel itself out.
        Ok("byteval", {python[2 * i], c.type, c.littleEndian});
        double expected;
        std::memcpy(&expected, python[2 * i + 1].data(), sizeof expected);
        EXPECT_EQ(Num(1), expected) << c.pack;
    }
    // Bytes beyond the size of the type are ignored: INTEGER takes "abcd" from the nine given,
    // high byte first by default. Three bytes are too few for the default type.
    RunCases({
        {"bytestrstr", {1, 2}, {Err{ERR_WRONGUSAGE}}},
        {"byteval", {"abc"}, {Err{ERR_MEMRANGE}}},
        {"byteval", {"abcd", 3}, {Err{ERR_WRONGUSAGE}}},
        {"byteval", {"abcdefgh!", INTEGER}, {0x61626364}},
    });
}

TEST_F(NumberText, ChecksumsAndBase64AgreeWithPython) {
    // The lengths 9, 1, 768 and 5 leave remainders 0, 1, 0 and 2 when divided by three, so Base64
    // output with no, two and one "=" is covered. The third input holds every byte value.
    const std::vector<std::string> inputs = PythonBytesList({
        "b'123456789'",
        "b'a'",
        "bytes(range(256)) * 3",
        "'\u00e9t\u00e9'.encode()",
    });
    std::vector<std::string> expressions;
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string hex;
        // Unsigned, because a signed char above 127 would be widened to a negative int and print
        // as more than two digits. Hex keeps quotes and zero bytes out of the Python source.
        for (unsigned char c : inputs[i]) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", c);
            hex += two;
        }
        std::string data = "bytes.fromhex('" + hex + "')";
        expressions.push_back("struct.pack('<d', zlib.crc32(" + data + "))");
        expressions.push_back("hashlib.md5(" + data + ").hexdigest().encode()");
        expressions.push_back("base64.b64encode(" + data + ")");
    }
    std::vector<std::string> python = PythonBytesList(expressions);
    // Three expressions were added per input, so its CRC, MD5 and Base64 answers lie at 3 * i, 3 *
    // i + 1 and 3 * i + 2.
    for (size_t i = 0; i < inputs.size(); ++i) {
        double crc;
        std::memcpy(&crc, python[3 * i].data(), sizeof crc);
        Ok("crc32str", {inputs[i]});
        EXPECT_EQ(Num(1), crc) << i;
        Ok("md5str", {inputs[i]});
        EXPECT_EQ(Str(1), python[3 * i + 1]) << i;
        Ok("base64str", {inputs[i], 0});
        EXPECT_EQ(Str(1), python[3 * i + 2]) << i;
        Ok("base64str", {python[3 * i + 2], 1});
        EXPECT_EQ(Str(1), inputs[i]) << i;
    }
    RunCases({
        {"crc32str", {""}, {Err{ERR_WRONGUSAGE}}},
        {"md5str", {""}, {Err{ERR_WRONGUSAGE}}},
        {"base64str", {"a$b=", 1}, {Err{ERR_BADBASE64}}},
        {"base64str", {"", 0}, {""}},
    });
}

TEST_F(NumberText, AddressesGoBothWays) {
    int local = 0;
    Ok("tonumber", {vctest::Pointer{&local}});
    // A double holds whole numbers exactly up to 2^53, so the round trip needs an address below
    // that.
    EXPECT_EQ(Num(1), static_cast<double>(reinterpret_cast<uintptr_t>(&local)));
    const double address = Num(1);
    Ok("touserdata", {address});
    EXPECT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    EXPECT_EQ(GetUserData(L, 1), static_cast<void*>(&local));
    // A negative number is taken as a signed integer, so -1 becomes the pointer with all bits set.
    Ok("touserdata", {-1});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetUserData(L, 1)), UINTPTR_MAX);
}

}  // namespace
}  // namespace libtest
