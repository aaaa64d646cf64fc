// docs/reference.md is written by the build from the player's registration
// tables (tools/reference); the copy in the checkout must be the one the
// build writes, so the document never falls behind the commands.
#include <gtest/gtest.h>

#include <string>

#include "support/paths.h"

TEST(Reference, TheCommittedReferenceIsTheOneTheBuildWrites) {
    const std::string built = vctest::ReadFile(vctest::BinaryDir() + "/docs/reference.md");
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(built == vctest::ReadFile(vctest::SourceDir() + "/docs/reference.md"))
        << "docs/reference.md is out of date: copy " << vctest::BinaryDir() << "/docs/reference.md over it";
}
