#include "quen/base/uuid.h"

#include <gtest/gtest.h>

namespace quen {
namespace {

TEST(UuidTest, ParsesEveryStandardForm) {
  const std::string canonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  for (const char* form :
       {"67e55044-10b1-426f-9247-bb680e5fe0c8", "67E55044-10B1-426F-9247-BB680E5FE0C8",
        "67e5504410b1426f9247bb680e5fe0c8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
        "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
        "URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    auto parsed = Uuid::parse(form);
    ASSERT_TRUE(parsed) << form;
    EXPECT_EQ(parsed->hyphenated(), canonical) << form;
  }
}

TEST(UuidTest, RefusesMalformedText) {
  for (const char* form :
       {"", "not-a-uuid", "67e55044-10b1-426f-9247-bb680e5fe0c",
        "67e55044_10b1_426f_9247_bb680e5fe0c8", "67e5504410b1426f9247bb680e5fe0cg",
        "{67e5504410b1426f9247bb680e5fe0c8}", "67e55044-10b1-426f-9247-bb680e5fe0c8-"}) {
    EXPECT_FALSE(Uuid::parse(form)) << form;
  }
}

TEST(UuidTest, GeneratesVersionFourInBothForms) {
  auto a = Uuid::v4();
  auto b = Uuid::v4();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.bytes()[6] >> 4, 4);
  EXPECT_EQ(a.bytes()[8] >> 6, 2);
  EXPECT_EQ(a.simple().size(), 32u);
  EXPECT_EQ(Uuid::parse(a.simple()), a);
  EXPECT_EQ(Uuid::parse(a.hyphenated()), a);
}

}  // namespace
}  // namespace quen
