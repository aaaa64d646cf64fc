// MD5, CRC-32 and Base64: the published test values, python's results over
// the same bytes, and the utility slots plugins reach them through.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/streams/fake_adapter.h"
#include "core/vm/buffer.h"
#include "dos_fixture.h"
#include "libs/dos/base64.h"
#include "libs/dos/dos_files.h"
#include "libs/dos/md5.h"
#include "libs/dos/utility_slots.h"
#include "support/python.h"

namespace dostest {
namespace {

using vctest::PythonBytes;
using vctest::PythonBytesList;
using vctest::ReadFile;
using vctest::RunPython;
using vctest::WriteFile;

// Checks MD5, CRC-32 and Base64 at three levels: the functions themselves, the script commands
// that read files, and the utility slots. Expected values are either fixed ones or come from
// Python run over the same bytes. Digest and Encoded wrap the MD5 and Base64 calls for several of
// the tests. The Checksums tests also use a fake file adapter whose state is shared, so it is
// reset after each of them.
std::string Digest(const std::string& data, size_t piece) {
    vcMD5Context context;
    MD5Init(&context);
    // The last piece is cut to what is left: 26 bytes in pieces of 7 go in as 7, 7, 7 and 5. Empty
    // data makes no update call at all. A piece of 0 would never advance.
    for (size_t at = 0; at < data.size(); at += piece)
        MD5Update(&context, data.data() + at, std::min(piece, data.size() - at));
    uint8_t digest[16];
    MD5Final(&context, digest);
    // Sixteen bytes give 32 hex digits, and one more character ends the string.
    char text[33];
    FormatMD5Digest(digest, text);
    return text;
}

TEST(MD5, RFC1321TestSuite) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The two longest inputs need a second block. The 80 bytes exceed 64 by themselves, and the 62
    // bytes leave no room for MD5's padding byte and 8-byte length.
    for (const Case& c : cases) {
        // Fed whole and in pieces that straddle the 64-byte blocks.
        for (size_t piece : {size_t{1000}, size_t{1}, size_t{7}, size_t{63}})
            EXPECT_EQ(Digest(c.input, piece), c.digest) << c.input << " / " << piece;
    }
}

// A file adapter whose files fail to read past their first 1000 bytes.
int32_t FailingRead(void* handle, void* buffer, int32_t count) {
    auto* f = static_cast<fake::OpenFile*>(handle);
    if (f->position >= 1000) return -1;
    // The count is trimmed so that a large request stops exactly at byte 1000. Without this, one
    // big read could pass the limit and the failure would never be seen.
    return fake::FRead(handle, buffer, std::min<int32_t>(count, static_cast<int32_t>(1000 - f->position)));
}

class Checksums : public DosTest {
protected:
    void TearDown() override {
        DosTest::TearDown();
        fake::ResetAll();
    }
};

TEST_F(Checksums, CommandsAgreeWithPythonOverFiles) {
    // The last expression gives 300000 bytes, so a sum over a long file is covered along with the
    // empty one.
    const std::vector<std::string> files = PythonBytesList({
        "b''",
        "b'123456789'",
        "b'abc'",
        "bytes((i * 31 + 7) % 256 for i in range(300000))",
    });
    for (size_t i = 0; i < files.size(); ++i) {
        std::string path = File("f" + std::to_string(i));
        WriteFile(path, files[i]);
        // Python prints the digest, a space, the decimal CRC and a newline, which is the form the
        // results are joined into below.
        std::string expected = RunPython("import sys, hashlib, zlib\nd = open(sys.argv[1], 'rb').read()\n"
                                         "print(hashlib.md5(d).hexdigest(), zlib.crc32(d))",
                                         {path});
        Ok("md5", {path});
        std::string md5 = Str(1);
        Ok("crc32", {path});
        // The CRC arrives as a floating-point number. Converting it to an unsigned 64-bit integer
        // prints it without decimals and leaves room for values above the signed 32-bit range.
        EXPECT_EQ(md5 + " " + std::to_string(static_cast<uint64_t>(Num(1))) + "\n", expected) << i;
    }
    // File f1 holds "123456789" and f2 holds "abc", so these fixed values also hold without
    // Python's results.
    Ok("crc32", {File("f1")});
    EXPECT_EQ(Num(1), 3421780262.0);
    Ok("md5", {File("f2")});
    EXPECT_EQ(Str(1), "900150983cd24fb0d6963f7d28e17f72");

    for (const char* command : {"md5", "crc32"}) {
        // A file that cannot be opened gives ERR_READFILE, which differs from the ERR_READ of one
        // that fails while being read.
        EXPECT_EQ(Call(command, {""}), ERR_WRONGUSAGE) << command;
        EXPECT_EQ(Call(command, {File("missing")}), ERR_READFILE) << command;
    }
    // A file that fails before its end gives no sum of its first part.
    fake::State().files["failing.bin"] = std::string(5000, 'f');
    vcPluginInfo adapter = fake::MakeAdapter("failing");
    // The reading function is replaced before the adapter is registered, so the commands below go
    // through FailingRead.
    adapter.FRead = FailingRead;
    ASSERT_EQ(RegisterAdapter(&adapter, PLUGINCAPS_FILEADAPTER), 0);
    for (const char* command : {"md5", "crc32"}) EXPECT_EQ(Call(command, {"failing.bin"}), ERR_READ) << command;
    // At 500 bytes this file ends before the failing position, which shows that the same adapter
    // still gives a correct sum for a file read to its end.
    fake::State().files["whole.bin"] = std::string(500, 'f');
    Ok("md5", {"whole.bin"});
    EXPECT_EQ(Str(1), Digest(std::string(500, 'f'), 500));
}

std::string Encoded(const std::string& data, vcFileStream* stream = nullptr, int noLineBreaks = 0) {
    // Each started group of 3 bytes takes 4 characters: 4 bytes need 4 * ((4 + 2) / 3) = 8. The
    // buffer has no room for line breaks.
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    uint64_t count = 0;
    // The output goes either to the stream or to the buffer. With a stream the returned string
    // holds only zero bytes.
    EXPECT_EQ(EncodeBase64(stream, nullptr, stream ? nullptr : out.data(), data.data(), data.size(), &count,
                           noLineBreaks),
              0);
    if (!stream) {
        EXPECT_EQ(count, out.size());
    }
    return out;
}

TEST(Base64, EncodesLikePython) {
    std::vector<std::string> inputs = {"", "a", "ab", "abc", "abcd", std::string("\0\xff\xfe", 3)};
    std::vector<std::string> expressions;
    for (const std::string& s : inputs) {
        std::string hex;
        // Every byte is written as a \x escape, so zero bytes and quotes survive in the Python
        // literal. The unsigned type keeps the shift of 0xff from giving a negative index.
        for (unsigned char c : s) hex += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        expressions.push_back("base64.b64encode(b'" + hex + "')");
    }
    std::vector<std::string> expected = PythonBytesList(expressions);
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(Encoded(inputs[i]), expected[i]) << i;
    EXPECT_EQ(Encoded("a"), "YQ==");
    EXPECT_EQ(Encoded("abcd"), "YWJjZA==");
}

TEST(Base64, Decodes) {
    struct Case {
        std::string text;
        vcErrorCode code;
        std::string bytes;
    };
    // White space is skipped, even between padding signs. In "=WJj" the values 0, 22, 9 and 35
    // join into the bytes 01 62 63. A group left incomplete is an error, as are "-" and "_" from
    // the URL variant of the alphabet.
    const Case cases[] = {
        {"YWJjZA==", 0, "abcd"},
        {"YWJj\r\nZA==", 0, "abcd"},
        {" Y W J j\nZ A = = ", 0, "abcd"},
        {"YWI=", 0, "ab"},
        {"", 0, ""},
        {"YQ==YWJj", 0, "a"},  // the rest after a padded group is ignored
        {"=WJj", 0, std::string("\x01\x62\x63", 3)},  // "=" elsewhere counts as 0
        {"YWJ", ERR_BADBASE64, ""},
        {"YW-j", ERR_BADBASE64, ""},
        {"YW_j", ERR_BADBASE64, ""},
        {"YW\xc3\xa4j", ERR_BADBASE64, ""},
        {"@@@@", ERR_BADBASE64, ""},
    };
    for (const Case& c : cases) {
        // Decoding gives at most 3 bytes for 4 characters, so a buffer as long as the text is
        // enough.
        std::string out(c.text.size(), '\0');
        // The odd starting value shows up if a successful decode does not set the count, since
        // zero bytes from the rest of the buffer would then be compared too.
        size_t count = 99;
        EXPECT_EQ(DecodeBase64(c.text.data(), out.data(), nullptr, c.text.size(), &count), c.code) << c.text;
        if (c.code == 0) {
            EXPECT_EQ(out.substr(0, count), c.bytes) << c.text;
        }
    }
    // 5000 bytes are 1666 full groups and 2 bytes more, so the text has 6668 characters and ends
    // in one padding sign.
    std::string random = PythonBytes("bytes((i * 7 + i // 3) % 256 for i in range(5000))");
    std::string text = Encoded(random);
    std::string out(text.size(), '\0');
    size_t count = 0;
    ASSERT_EQ(DecodeBase64(text.data(), out.data(), nullptr, text.size(), &count), 0);
    EXPECT_EQ(out.substr(0, count), random);
}

TEST_F(Checksums, StreamOutputBreaksLinesAt72) {
    std::string source = PythonBytes("bytes(range(144))");
    for (int carriageReturn : {0, 1}) {
        GetDosLibState()->useCarriageReturn = carriageReturn;
        Open(1, File("b64.txt"), 1006);
        vcFile* file;
        ASSERT_EQ(FindFileById({1, nullptr}, &file), 0);
        uint64_t count = 0;
        ASSERT_EQ(EncodeBase64(file->stream, nullptr, nullptr, source.data(), source.size(), &count, 0), 0);
        // The file is closed before it is read back by name.
        Ok("closefile", {1});
        std::string text = ReadFile(File("b64.txt"));
        std::string breakText = carriageReturn ? "\r\n" : "\n";
        std::string plain = Encoded(source);
        // 144 bytes make 192 characters, split into 72, 72 and 48. No break follows the last line.
        // The count includes the breaks: 194 with a newline alone, 196 with carriage returns.
        EXPECT_EQ(text, plain.substr(0, 72) + breakText + plain.substr(72, 72) + breakText + plain.substr(144));
        EXPECT_EQ(count, text.size());
    }
}

TEST(UtilitySlots, BufferForms) {
    char digest[33] = "untouched";
    UtilityMD5("abc", 3, digest);
    EXPECT_STREQ(digest, "900150983cd24fb0d6963f7d28e17f72");
    char untouched[33] = "untouched";
    // A length of 0 leaves the digest buffer as it was.
    UtilityMD5("abc", 0, untouched);
    EXPECT_STREQ(untouched, "untouched");

    EXPECT_EQ(UtilityCRC32("123456789", 9), 3421780262u);
    // The slot gives all bits set for no data, whereas the crc32 command gives 0 for an empty
    // file, as Python does.
    EXPECT_EQ(UtilityCRC32("x", 0), 0xFFFFFFFFu);

    // The 8 characters fill this buffer completely, so there is no terminator and the length has
    // to be used.
    char text[8];
    int32_t length = 0;
    // The slots return 1 for success and 0 for failure, the reverse of the error codes that
    // EncodeBase64 and DecodeBase64 return.
    EXPECT_EQ(UtilityEncodeBase64("abcd", 4, text, &length), 1);
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "YWJjZA==");
    char bytes[8];
    EXPECT_EQ(UtilityDecodeBase64("YWJjZA==", 8, bytes, &length), 1);
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(length)), "abcd");
    EXPECT_EQ(UtilityDecodeBase64("@@@@", 4, bytes, &length), 0);
}

}  // namespace
}  // namespace dostest
