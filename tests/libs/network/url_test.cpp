// URLs of the transfer commands: escaping, normalising escaped URLs, the
// parts a transfer takes from a URL, and redirect references.
#include <gtest/gtest.h>

#include "libs/network/url.h"

namespace {

// Checks the URL functions as plain text in and text or error code out, with no connection made.
// Each test walks a table of cases and prints the URL or reference of a row that fails. Rows that
// expect an error from normalising or splitting compare the code alone.
TEST(UrlTest, EscapesUnsafeBytesAndNormalisesEscapedOnes) {
    EXPECT_EQ(EscapeUrl("http://h/a b?x=1&y=\"<>%\\^[]`+$,{|}~\x01\xe9"),
              "http://h/a%20b?x=1&y=%22%3c%3e%25%5c%5e%5b%5d%60%2b%24%2c%7b%7c%7d%7e%01%e9");
    struct Case {
        const char* url;
        vcErrorCode err;
        const char* normal;
    };
    // Valid escapes are decoded and whatever needs it is escaped again in lower case: %41 becomes
    // A and %2F a plain slash, while %2b stays. A percent sign without two hex digits after it is
    // refused.
    const Case cases[] = {
        {"http://h/%41%20", 0, "http://h/A%20"},
        {"http://h/%7e%2F%2b", 0, "http://h/%7e/%2b"},
        {"http://h/a%4", ERR_WRONGUSAGE, ""},
        {"http://h/a%zz", ERR_WRONGUSAGE, ""},
        {"http://h/%", ERR_WRONGUSAGE, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(NormaliseEscapedUrl(c.url, &out), c.err) << c.url;
        if (!c.err) {
            EXPECT_EQ(out, c.normal) << c.url;
        }
    }
}

TEST(UrlTest, SplitsSchemeCredentialsHostPortAndPath) {
    struct Case {
        const char* url;
        vcErrorCode err;
        // The defaults let the error rows below name just a URL and its code.
        int32_t scheme = 0;
        const char* user = "";
        const char* password = "";
        const char* host = "";
        int32_t port = 0;
        const char* hostPort = "";
        const char* path = "";
    };
    // The user ends at the first colon and the host begins after the last @, so a:b:c@x@host gives
    // user a and password b:c@x. Without a port the scheme's own is used and hostPort leaves it
    // out; IPv6 brackets go from host but stay in hostPort. Credentials need both a user and a
    // password. Line breaks are refused, since they would start a new line in a request or
    // command.
    const Case cases[] = {
        {"http://u:p@127.0.0.1:8080/a b?x=1", 0, URLSCHEME_HTTP, "u", "p", "127.0.0.1", 8080, "127.0.0.1:8080",
         "/a b?x=1"},
        {"HTTPS://host", 0, URLSCHEME_HTTPS, "", "", "host", 443, "host", "/"},
        {"ftp://a:b:c@x@host/f", 0, URLSCHEME_FTP, "a", "b:c@x", "host", 21, "host", "/f"},
        {"ftps://[::1]:2121/", 0, URLSCHEME_FTPS, "", "", "::1", 2121, "[::1]:2121", "/"},
        {"gopher://host/", ERR_UNKPROTOCOL},
        {"host/path", ERR_UNKPROTOCOL},
        {"http://u@host/", ERR_BADURL},
        {"http://:p@host/", ERR_BADURL},
        {"http://u:@host/", ERR_BADURL},
        {"http://host:x/", ERR_BADURL},
        {"http://host:/", ERR_BADURL},
        {"http://host:99999/", ERR_BADURL},
        {"http:///path", ERR_BADURL},
        {"http://127.0.0.1\r\nX: y/", ERR_BADURL},
        {"ftp://u\n:p@host/", ERR_BADURL},
    };
    for (const Case& c : cases) {
        vcUrlParts p;
        // A wrong code ends the test, because the parts compared below mean nothing then.
        ASSERT_EQ(SplitUrl(c.url, &p), c.err) << c.url;
        if (c.err) continue;
        EXPECT_EQ(p.scheme, c.scheme) << c.url;
        EXPECT_EQ(p.hasCredentials, c.user[0] != '\0') << c.url;
        EXPECT_EQ(p.user, c.user) << c.url;
        EXPECT_EQ(p.password, c.password) << c.url;
        EXPECT_EQ(p.host, c.host) << c.url;
        EXPECT_EQ(p.port, c.port) << c.url;
        EXPECT_EQ(p.hostPort, c.hostPort) << c.url;
        EXPECT_EQ(p.path, c.path) << c.url;
    }
    vcUrlParts longUser;
    // A user name of 300 characters is no error; it is cut to 255.
    ASSERT_EQ(SplitUrl("http://" + std::string(300, 'u') + ":p@h/", &longUser), 0);
    EXPECT_EQ(longUser.user.size(), 255u);
}

TEST(UrlTest, ResolvesRedirectReferencesTheStandardWay) {
    struct Case {
        const char* base;
        const char* reference;
        const char* expected;
    };
    // A relative path replaces what follows the base's last slash, so c on /a/b gives /a/c, and
    // ../c on /a/b/ gives /a/c too. A lone query keeps the path, a leading // keeps just the
    // scheme, and a path on the same host keeps port and credentials.
    const Case cases[] = {
        {"http://h:81/a/b", "/login", "http://h:81/login"},
        {"http://h/a/b", "c", "http://h/a/c"},
        {"http://h/a/b/", "../c?q=1", "http://h/a/c?q=1"},
        {"http://h/a/b?x", "?y", "http://h/a/b?y"},
        {"http://h", "x", "http://h/x"},
        {"http://u:p@h/a", "/b", "http://u:p@h/b"},
        {"http://h/a", "//other/x", "http://other/x"},
        {"http://h/a", "ftp://f/x/./y", "ftp://f/x/y"},
        // An empty reference keeps the base's path as written; the same URL
        // as a reference loses its dot segments.
        {"http://h/./a/../b?q#f", "", "http://h/./a/../b?q"},
        {"http://h/./a/../b?q", "http://h/./a/../b?q", "http://h/b?q"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveUrlReference(c.base, c.reference), c.expected) << c.reference;
}

}  // namespace
