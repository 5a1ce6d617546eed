#include "quen/actions/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quen::actions {
namespace {

struct BindCase {
  const char* name;
  std::vector<ActionParam> params;
  const char* arguments;
  const char* error;  // nullptr when the arguments bind
};

std::vector<ActionParam> author_text_date() {
  return {ActionParam::required_text("author", "Reply author"),
          ActionParam::required_text("text", "Reply text"),
          ActionParam::optional_text("date", "ISO-8601 reply date")};
}

class BindJson : public ::testing::TestWithParam<BindCase> {};

TEST_P(BindJson, RefusesWithPlainMessages) {
  const BindCase& c = GetParam();
  auto bound = ActionArgs::bind_json(c.params, Json::parse(c.arguments));
  if (c.error == nullptr) {
    EXPECT_TRUE(bound.has_value()) << bound.error().message;
  } else {
    ASSERT_FALSE(bound.has_value());
    EXPECT_EQ(bound.error().display(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BindJson,
    ::testing::Values(
        BindCase{"all_given", author_text_date(), R"({"author":"Ann","text":"hi"})", nullptr},
        BindCase{"optional_null", author_text_date(), R"({"author":"Ann","text":"hi","date":null})",
                 nullptr},
        BindCase{"not_an_object", author_text_date(), R"(["Ann"])",
                 "the arguments must be a JSON object, not an array"},
        BindCase{"missing_required", author_text_date(), R"({"text":"hi"})",
                 "the argument `author` is required"},
        BindCase{"required_null", author_text_date(), R"({"author":null,"text":"hi"})",
                 "the argument `author` is required"},
        BindCase{"unknown", author_text_date(), R"({"author":"A","text":"t","autor":"B"})",
                 "`autor` is not an argument of this operation, which takes `author`, `text` "
                 "and `date`"},
        BindCase{"unknown_nullary",
                 {},
                 R"({"x":1})",
                 "`x` is not an argument of this operation, which takes no arguments"},
        BindCase{"nullary_empty", {}, R"({})", nullptr},
        BindCase{"text_wrong_type", author_text_date(), R"({"author":5,"text":"t"})",
                 "the argument `author` must be a text, not a number"},
        BindCase{"integer_from_float",
                 {ActionParam::required_param("n", ParamType::Integer, "")},
                 R"({"n":2.0})",
                 nullptr},
        BindCase{"integer_fraction",
                 {ActionParam::required_param("n", ParamType::Integer, "")},
                 R"({"n":2.5})",
                 "the argument `n` must be an integer, not a number"},
        BindCase{"boolean_as_text",
                 {ActionParam::required_param("b", ParamType::Boolean, "")},
                 R"({"b":"true"})",
                 "the argument `b` must be true or false, not a text"},
        BindCase{"object",
                 {ActionParam::required_param("o", ParamType::Object, "")},
                 R"({"o":[]})",
                 "the argument `o` must be an object, not an array"},
        BindCase{"datetime_ok",
                 {ActionParam::required_param("d", ParamType::Datetime, "")},
                 R"({"d":"2026-12-13T18:30:45.25+01:00"})",
                 nullptr},
        BindCase{"date_ok",
                 {ActionParam::required_param("d", ParamType::Datetime, "")},
                 R"({"d":"2026-12-13"})",
                 nullptr},
        BindCase{"datetime_bad",
                 {ActionParam::required_param("d", ParamType::Datetime, "")},
                 R"({"d":"tomorrow"})",
                 "the argument `d` must be a date or date and time in ISO 8601 form, not a "
                 "text"},
        BindCase{"choice_ok",
                 {ActionParam::required_text("align", "").with_choices({"left", "right"})},
                 R"({"align":"left"})",
                 nullptr},
        BindCase{"choice_bad",
                 {ActionParam::required_text("align", "").with_choices({"left", "right"})},
                 R"({"align":"middle"})",
                 "the argument `align` must be one of left, right, not middle"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SchemaCase {
  const char* name;
  const char* schema;
  const char* value;
  const char* error;
};

class Schema : public ::testing::TestWithParam<SchemaCase> {};

TEST_P(Schema, ChecksTheKeywordSubset) {
  const SchemaCase& c = GetParam();
  auto checked = check_schema("tags", Json::parse(c.schema), Json::parse(c.value));
  if (c.error == nullptr) {
    EXPECT_TRUE(checked.has_value()) << checked.error().message;
  } else {
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().message, c.error);
    EXPECT_EQ(checked.error().param, "tags");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Schema,
    ::testing::Values(
        SchemaCase{"type_ok", R"({"type":"array"})", R"([1])", nullptr},
        SchemaCase{"type_bad", R"({"type":"array"})", R"("x")",
                   "the argument `tags` must be of type array, not a text"},
        SchemaCase{"type_list", R"({"type":["string","null"]})", R"(3)",
                   "the argument `tags` must be of one of the types string, null, not a number"},
        SchemaCase{"integer_type", R"({"type":"integer"})", R"(3.0)", nullptr},
        SchemaCase{"min_items", R"({"minItems":2})", R"([1])",
                   "the argument `tags` must have at least 2 items"},
        SchemaCase{"max_items", R"({"maxItems":1})", R"([1,2])",
                   "the argument `tags` must have at most 1 item"},
        SchemaCase{"unique_ok", R"({"uniqueItems":true})", R"([1,2,"1"])", nullptr},
        SchemaCase{"unique_bad", R"({"uniqueItems":true})", R"([3,1,2,1,3])",
                   "the argument `tags` must not repeat an item: item 4 repeats item 2"},
        SchemaCase{"unique_numbers_equal", R"({"uniqueItems":true})", R"([1,1.0])",
                   "the argument `tags` must not repeat an item: item 2 repeats item 1"},
        SchemaCase{"unique_false", R"({"uniqueItems":false})", R"([1,1])", nullptr},
        SchemaCase{"items", R"({"items":{"type":"string","maxLength":3}})", R"(["ab","abcd"])",
                   "item 2 of the argument `tags` must be at most 3 characters long"},
        SchemaCase{"items_tuple", R"({"items":[{"type":"string"},{"type":"integer"}]})",
                   R"(["a","b"])",
                   "item 2 of the argument `tags` must be of type integer, not a text"},
        SchemaCase{"nested_items", R"({"items":{"items":{"minLength":1}}})", R"([["a",""]])",
                   "item 2 of item 1 of the argument `tags` must be at least 1 character long"},
        SchemaCase{"min_length_counts_characters", R"({"minLength":3})", R"("éé")",
                   "the argument `tags` must be at least 3 characters long"},
        SchemaCase{"max_length_counts_characters", R"({"maxLength":2})", R"("éé")", nullptr},
        SchemaCase{"pattern_unanchored", R"({"pattern":"b+"})", R"("abbc")", nullptr},
        SchemaCase{"pattern_anchored", R"({"pattern":"^[0-9]+$"})", R"("12a")",
                   "the argument `tags` must match the pattern `^[0-9]+$`"},
        SchemaCase{"posix_class", R"({"pattern":"^[[:alpha:]]+$"})", R"("abcXYZ")", nullptr},
        SchemaCase{"posix_class_bad", R"({"pattern":"^[[:alpha:]]+$"})", R"("ab1")",
                   "the argument `tags` must match the pattern `^[[:alpha:]]+$`"},
        SchemaCase{"posix_class_unicode", R"({"pattern":"^[[:alpha:]]+$"})", R"("été")", nullptr},
        SchemaCase{"digit_escape", R"({"pattern":"^\\d{3}-\\d{2}$"})", R"("123-45")", nullptr},
        SchemaCase{"escape_in_brackets", R"({"pattern":"^[\\w.-]+$"})", R"("a_b.c-d")", nullptr},
        SchemaCase{"escape_in_brackets_bad", R"({"pattern":"^[\\w.-]+$"})", R"("a b")",
                   "the argument `tags` must match the pattern `^[\\w.-]+$`"},
        SchemaCase{"lazy_quantifier", R"({"pattern":"^a+?b$"})", R"("aab")", nullptr},
        SchemaCase{"non_capturing", R"({"pattern":"^(?:ab)+$"})", R"("abab")", nullptr},
        SchemaCase{"region_pattern", R"({"pattern":"^[0-9.]+,[0-9.]+,[0-9.]+,[0-9.]+$"})",
                   R"("0.25,0.25,0.5,0.5")", nullptr},
        SchemaCase{"lookahead_refused", R"j({"pattern":"^(?=a)"})j", R"("a")",
                   "the argument `tags` cannot be checked against the pattern `^(?=a)`: "
                   "lookaround and named groups are not supported"},
        SchemaCase{"backreference_refused", R"({"pattern":"(a)\\1"})", R"("aa")",
                   "the argument `tags` cannot be checked against the pattern `(a)\\1`: "
                   "back-references are not supported"},
        SchemaCase{"huge_repeat_refused", R"({"pattern":"((a{999}){999}){999}"})", R"("a")",
                   "the argument `tags` cannot be checked against the pattern "
                   "`((a{999}){999}){999}`: the pattern repeats too much"},
        SchemaCase{"keywords_ignored_on_other_types", R"({"minLength":5,"minItems":3})", R"(7)",
                   nullptr},
        SchemaCase{"malformed_keyword_ignored", R"({"minItems":"3"})", R"([])", nullptr},
        SchemaCase{"false_schema", R"(false)", R"(1)", "the argument `tags` is not allowed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SchemaPattern, BrokenPatternIsRefusedNotIgnored) {
  auto checked = check_schema("p", Json{{"pattern", "(ab"}}, Json("ab"));
  ASSERT_FALSE(checked.has_value());
  EXPECT_TRUE(checked.error().message.starts_with(
      "the argument `p` cannot be checked against the pattern `(ab`: "))
      << checked.error().message;
}

TEST(SchemaPattern, CatastrophicBacktrackingShapeFinishes) {
  // A backtracking engine takes exponential time here; the POSIX engine does not.
  std::string value(5000, 'a');
  value += '!';
  auto checked = check_schema("p", Json{{"pattern", "^(a+)+$"}}, Json(value));
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message, "the argument `p` must match the pattern `^(a+)+$`");
}

TEST(SchemaPattern, LongValuesAndPatternsAreHandled) {
  std::string value(200000, 'x');
  EXPECT_TRUE(check_schema("p", Json{{"pattern", "^x+$"}}, Json(value)).has_value());
  auto too_long = check_schema("p", Json{{"pattern", std::string(2000, 'a')}}, Json("a"));
  ASSERT_FALSE(too_long.has_value());
  EXPECT_TRUE(too_long.error().message.ends_with("the pattern is too long"));
}

TEST(BindJsonSchema, ConstraintsApplyThroughBind) {
  std::vector<ActionParam> params = {
      ActionParam::required_param("tags", ParamType::Array, "Tags")
          .with_schema(Json{{"type", "array"}, {"maxItems", 2}, {"uniqueItems", true}})};
  EXPECT_TRUE(ActionArgs::bind_json(params, Json{{"tags", {"a", "b"}}}).has_value());
  auto bound = ActionArgs::bind_json(params, Json{{"tags", {"a", "a"}}});
  ASSERT_FALSE(bound.has_value());
  EXPECT_EQ(bound.error().message,
            "the argument `tags` must not repeat an item: item 2 repeats item 1");
}

TEST(BindJsonSchema, LongUniqueArrayIsQuick) {
  Json values = Json::array();
  for (int i = 0; i < 200000; ++i) values.push_back(i);
  values.push_back(199999);
  auto checked = check_schema("n", Json{{"uniqueItems", true}}, values);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message,
            "the argument `n` must not repeat an item: item 200001 repeats item 200000");
}

TEST(ActionArgsRead, TypedReadsNeverThrow) {
  ActionArgs args(Json{{"t", "x"},
                       {"n", 2.5},
                       {"i", 7},
                       {"f", 3.0},
                       {"b", true},
                       {"a", {1, "two"}},
                       {"z", nullptr}});
  EXPECT_EQ(args.text("t"), "x");
  EXPECT_EQ(args.text("n"), std::nullopt);
  EXPECT_EQ(args.text("missing"), std::nullopt);
  EXPECT_EQ(args.number("n"), 2.5);
  EXPECT_EQ(args.number("i"), 7.0);
  EXPECT_EQ(args.integer("i"), 7);
  EXPECT_EQ(args.integer("f"), 3);
  EXPECT_EQ(args.integer("n"), std::nullopt);
  EXPECT_EQ(args.boolean("b"), true);
  EXPECT_EQ(args.boolean("t"), std::nullopt);
  ASSERT_TRUE(args.array("a").has_value());
  EXPECT_EQ(args.array("a")->size(), 2u);
  EXPECT_EQ(args.text("z"), std::nullopt);
  EXPECT_EQ(ActionArgs(Json::array()).json(), Json::object());
}

}  // namespace
}  // namespace quen::actions
