#include "quen/base/json.h"

#include <gtest/gtest.h>

namespace quen {
namespace {

TEST(JsonTest, KeepsInsertionOrder) {
  Json object;
  object["name"] = "x";
  object["description"] = "y";
  object["input_schema"] = Json::object();
  EXPECT_EQ(to_json_text(object), R"({"name":"x","description":"y","input_schema":{}})");
}

TEST(JsonTest, StrictParsingNamesTheDuplicatedMember) {
  EXPECT_TRUE(parse_json_strict(R"({"a":1,"b":{"a":2}})"));
  auto dup = parse_json_strict(R"({"a":1,"b":{"c":2,"c":3}})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(), "duplicate member `c`");
}

TEST(JsonTest, MalformedInputIsAnErrorNotAThrow) {
  for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "nul"}) {
    EXPECT_FALSE(parse_json(text)) << text;
    EXPECT_FALSE(parse_json_strict(text)) << text;
  }
}

TEST(JsonTest, TypedAccessorsNeverThrow) {
  auto value = *parse_json(R"({"s":"t","n":5,"neg":-1,"b":true})");
  EXPECT_EQ(json_string(value, "s"), "t");
  EXPECT_EQ(json_string(value, "n"), std::nullopt);
  EXPECT_EQ(json_u64(value, "n"), 5u);
  EXPECT_EQ(json_u64(value, "neg"), std::nullopt);
  EXPECT_EQ(json_bool(value, "b"), true);
  EXPECT_EQ(json_bool(Json::array(), "b"), std::nullopt);
}

}  // namespace
}  // namespace quen
