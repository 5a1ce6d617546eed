#include "quen/base/unicode.h"

#include <gtest/gtest.h>

namespace quen::unicode {
namespace {

TEST(UnicodeTest, FullLowerCasing) {
  EXPECT_EQ(to_lower("CLAUDE: Turn"), "claude: turn");
  EXPECT_EQ(to_lower("ÉCOLE ΣΟΦΊΑ"), "école σοφία");
  // Full mapping: capital I with dot above lower-cases to two scalars.
  EXPECT_EQ(scalar_count(to_lower("\u0130")), 2u);
}

TEST(UnicodeTest, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim("\u00a0\u2003 Claude: x \u3000\n"), "Claude: x");
  EXPECT_EQ(trim("\u200b"), "\u200b");  // zero width space is not White_Space
  EXPECT_EQ(trim_start("  a "), "a ");
  EXPECT_EQ(trim_end("  a "), "  a");
  EXPECT_EQ(trim(""), "");
}

TEST(UnicodeTest, CharacterClasses) {
  EXPECT_TRUE(is_alphabetic(U'é'));
  EXPECT_TRUE(is_alphabetic(U'字'));
  EXPECT_FALSE(is_alphabetic(U'3'));
  EXPECT_TRUE(is_numeric(U'3'));
  EXPECT_TRUE(is_numeric(U'½'));
  EXPECT_TRUE(is_numeric(U'Ⅻ'));
  EXPECT_FALSE(is_numeric(U'x'));
  EXPECT_TRUE(is_white_space(U'\u2028'));
}

TEST(UnicodeTest, ScalarArithmetic) {
  const std::string text = "a😀é字b";
  EXPECT_EQ(scalar_count(text), 5u);
  EXPECT_EQ(slice(text, 1, 3), "😀é");
  EXPECT_EQ(slice(text, 4, 99), "b");
  EXPECT_EQ(slice(text, 9, 12), "");
  EXPECT_EQ(splice(text, 1, 2, "XY"), "aXY字b");
  EXPECT_EQ(splice(text, 5, 3, "!"), "a😀é字b!");
  EXPECT_EQ(byte_offset(text, 2), 5u);
  EXPECT_EQ(to_utf8(to_utf32(text)), text);
}

TEST(UnicodeTest, MalformedBytesCountOncePerByte) {
  const std::string bad = "a\xff\xc3";
  EXPECT_EQ(scalar_count(bad), 3u);
  EXPECT_EQ(to_utf32(bad), std::u32string({U'a', 0xFFFD, 0xFFFD}));
}

}  // namespace
}  // namespace quen::unicode
