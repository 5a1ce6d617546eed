#include "quen/actions/record_json.h"

#include <gtest/gtest.h>

namespace quen::actions::record {
namespace {

constexpr std::string_view kNames[] = {"Alpha", "Beta", "Gamma"};

TEST(RecordParse, KeepsRepeatedMembersVisible) {
  auto parsed = parse(R"({"a":1,"b":{"x":1,"x":2},"a":3})");
  ASSERT_TRUE(parsed.has_value());
  const auto& members = parsed->get_ref<const Json::object_t&>();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members.begin()[0].first, "a");
  EXPECT_EQ(members.begin()[2].first, "a");
  EXPECT_EQ((*parsed)["b"].get_ref<const Json::object_t&>().size(), 2u);
}

TEST(RecordParse, RefusesMalformedAndDeepInput) {
  EXPECT_FALSE(parse(R"({"a":)").has_value());
  EXPECT_FALSE(parse("").has_value());
  EXPECT_FALSE(parse("[1] 2").has_value());
  std::string deep(100000, '[');
  auto refused = parse(deep);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message().find("nests too deeply"), std::string::npos);
}

TEST(RecordTag, UnknownVariantListsNamesInOrder) {
  auto tag = read_tag(Json("Delta"), "E", kNames);
  ASSERT_FALSE(tag.has_value());
  EXPECT_EQ(tag.error().message(),
            "unknown variant `Delta`, expected one of `Alpha`, `Beta`, `Gamma`");
  constexpr std::string_view two[] = {"A", "B"};
  EXPECT_EQ(read_tag(Json("C"), "E", two).error().message(),
            "unknown variant `C`, expected `A` or `B`");
  constexpr std::string_view one[] = {"A"};
  EXPECT_EQ(read_tag(Json("C"), "E", one).error().message(), "unknown variant `C`, expected `A`");
}

TEST(RecordTag, StringAndObjectForms) {
  auto bare = read_tag(Json("Beta"), "E", kNames);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->index, 1u);
  EXPECT_EQ(bare->body, nullptr);
  Json object = Json::parse(R"({"Gamma":{"x":1}})");
  auto tagged = read_tag(object, "E", kNames);
  ASSERT_TRUE(tagged.has_value());
  EXPECT_EQ(tagged->index, 2u);
  EXPECT_EQ(*tagged->body, Json::parse(R"({"x":1})"));
  EXPECT_EQ(read_tag(Json::parse(R"({"Alpha":1,"Beta":2})"), "E", kNames).error().message(),
            "invalid type: map with 2 members, expected enum E");
  EXPECT_EQ(read_tag(Json(3), "E", kNames).error().message(),
            "invalid type: integer `3`, expected enum E");
}

TEST(RecordFields, ObjectFormMessages) {
  auto body = parse(R"({"b":1,"zzz":true,"a":2})");
  auto fields = Fields::open(&*body, "struct S", {"a", "b", "c"});
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(**fields->required(0), Json(2));
  EXPECT_EQ(fields->required(2).error().message(), "missing field `c`");
  EXPECT_EQ(*fields->optional(2), nullptr);
  EXPECT_EQ(fields->defaulted(2), nullptr);

  auto twice = parse(R"({"a":1,"a":1})");
  EXPECT_EQ(Fields::open(&*twice, "struct S", {"a"}).error().message(), "duplicate field `a`");
  // A repeated member nobody reads is ignored like any unknown member.
  auto unknown_twice = parse(R"({"q":1,"q":1,"a":1})");
  EXPECT_TRUE(Fields::open(&*unknown_twice, "struct S", {"a"}).has_value());
}

TEST(RecordFields, ArrayFormMessages) {
  Json body = Json::parse(R"([1])");
  auto fields = Fields::open(&body, "struct variant E::V", {"a", "b"});
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(fields->required(1).error().message(),
            "invalid length 1, expected struct variant E::V with 2 elements");
  EXPECT_EQ(fields->optional(1).error().message(),
            "invalid length 1, expected struct variant E::V with 2 elements");
  EXPECT_EQ(fields->defaulted(1), nullptr);
  Json one = Json::parse(R"([])");
  EXPECT_EQ(Fields::open(&one, "struct S", {"a"})->required(0).error().message(),
            "invalid length 0, expected struct S with 1 element");
  Json long_array = Json::parse(R"([1,2,3])");
  EXPECT_EQ(Fields::open(&long_array, "struct S", {"a"}).error().message(),
            "invalid length 3, expected struct S with 1 element");
  EXPECT_EQ(Fields::open(nullptr, "struct variant E::V", {"a"}).error().message(),
            "invalid type: unit variant, expected struct variant E::V");
  Json text("x");
  EXPECT_EQ(Fields::open(&text, "struct S", {"a"}).error().message(),
            "invalid type: string \"x\", expected struct S");
}

TEST(RecordReads, TypedReadMessages) {
  EXPECT_EQ(read_u64(Json(-1)).error().message(), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(read_u64(Json(1.5)).error().message(),
            "invalid type: floating point `1.5`, expected u64");
  EXPECT_EQ(read_u64(Json("3")).error().message(), "invalid type: string \"3\", expected u64");
  EXPECT_EQ(*read_i64(Json(-4)), -4);
  EXPECT_EQ(read_i64(Json(UINT64_MAX)).error().message(),
            "invalid value: integer `18446744073709551615`, expected i64");
  EXPECT_EQ(*read_f64(Json(3)), 3.0);
  EXPECT_EQ(read_f64(Json(nullptr)).error().message(), "invalid type: null, expected f64");
  EXPECT_EQ(read_bool(Json(1)).error().message(), "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(read_string(Json::array()).error().message(),
            "invalid type: sequence, expected a string");
  EXPECT_EQ(read_u8(Json(256)).error().message(), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(*read_u8(Json(255)), 255);
  EXPECT_EQ(read_strings(Json::parse(R"(["a",1])")).error().message(),
            "invalid type: integer `1`, expected a string");
}

TEST(RecordWrite, FloatsAndOptionals) {
  EXPECT_EQ(f64(1.5), Json(1.5));
  EXPECT_EQ(f64(std::numeric_limits<double>::infinity()), Json(nullptr));
  EXPECT_EQ(f64(std::nan("")), Json(nullptr));
  EXPECT_EQ(optional(std::optional<int>()), Json(nullptr));
  EXPECT_EQ(to_json_text(variant("V", Json{{"a", 1}})), R"({"V":{"a":1}})");
}

}  // namespace
}  // namespace quen::actions::record
