// docs/reference.md is written by the build from the player's registration
// tables (tools/reference); the copy in the checkout must be the one the
// build writes, so the document never falls behind the commands.
#include <gtest/gtest.h>

#include <string>

#include "reference/error_column.h"
#include "support/paths.h"

TEST(Reference, TheCommittedReferenceIsTheOneTheBuildWrites) {
    const std::string built = vctest::ReadFile(vctest::BinaryDir() + "/docs/reference.md");
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(built == vctest::ReadFile(vctest::SourceDir() + "/docs/reference.md"))
        << "docs/reference.md is out of date: copy " << vctest::BinaryDir() << "/docs/reference.md over it";
}

TEST(Reference, ErrorColumnsHoldCodesOfTheErrorTable) {
    struct Case {
        const char* errors;
        bool valid;
    } cases[] = {
        {"", true},
        {"1174", true},
        {"1174, 1218", true},
        {"1045, 1450", true},
        {"9999", false},       // no such error
        {"1174,1218", false},  // the separator is ", "
        {"1174, ", false},
        {"1174 or 1218", false},
        {"#ERR_FINDBRUSH", false},
        {" 1174", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidErrorColumn(c.errors), c.valid) << '"' << c.errors << '"';
}
