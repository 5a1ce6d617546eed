#include "quen/wp/action_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quen::wp {
namespace {

using A = WordProcessorAction;
using O = WordProcessorOperation;

// One record of every variant, in table order, with every optional both ways somewhere.
std::vector<WordProcessorAction> every_action() {
  return {
      A::SpliceText{Region::Body, "b1", 2, 3, "héllo"},
      A::ReplaceSelection{Region::Header, "b1", 1, "b2", 4, "x"},
      A::SetMark{
          Region::Footer, {{"b1", 0, 5}, {"b2", 1, 2}}, "bold", MarkValue::Bool(true), {"italic"}},
      A::SetParagraphStyle{Region::Body, {"b1"}, "heading", 2, std::nullopt},
      A::ApplyNamedStyle{Region::Body, {"b1", "b2"}, "quote", "paragraph", std::nullopt, false},
      A::SetBlockAttr{Region::Body, {"b1"}, "align", AttrValue::Str("center")},
      A::SetPageMargins{72, 54.5, 72, 54.5},
      A::SetStyleProperty{"heading1", "size", AttrValue::Float(14.5)},
      A::DeleteStyle{"mine", {"b3"}},
      A::SetImageCrop{"img", 250, 0, -5, 9500},
      A::SetImageSize{"img", 640, 480},
      A::SetImagePlacement{"img", "page", "none", 0, 0, 1},
      A::InsertTable{"b1", 2, 3},
      A::EditTable{"t1", TableEdit::DeleteColumn{1}},
      A::InsertImage{"b1", 0, {0, 127, 255}, 10, std::nullopt},
      A::InsertPageBreak{Region::Body, "b1", 7},
      A::SplitBlock{Region::Body, "b1", 3, "list_item", true},
      A::InsertField{Region::Footer, "f1", 0, "page"},
      A::GenerateToc{{{"h1", 1, "Intro", 1}, {"h2", 2, "Details", std::nullopt}}},
      A::PasteFragment{Region::Body,
                       "b1",
                       1,
                       "b1",
                       1,
                       {{"paragraph",
                         "one",
                         {{0, 3, "link", MarkValue::Str("#a")}},
                         std::nullopt,
                         std::nullopt,
                         "left"},
                        {"list_item", "two", {}, 1, true, std::nullopt}},
                       true},
      A::InsertParagraph{"b1", "new"},
      A::RemoveBlocks{{"b1", "b2"}},
      A::ReplaceBody{"# Title\n\nText"},
      A::AcceptChanges{std::nullopt},
      A::RejectChanges{"c1"},
      A::ResolveComment{"k1"},
      A::AddComment{"b1", 0, 4, "Ann", "2026-12-13", "nice"},
      A::ReplyToComment{"k1", "Bob", "", "thanks"},
  };
}

TEST(ActionJson, EveryVariantRoundTripsInBothForms) {
  auto actions = every_action();
  ASSERT_EQ(actions.size(), 28u);
  for (size_t i = 0; i < actions.size(); ++i) {
    const auto& action = actions[i];
    EXPECT_EQ(action.index(), i);
    auto read = parse_action(write_json(action));
    ASSERT_TRUE(read.has_value()) << write_json(action) << ": " << read.error().message();
    EXPECT_EQ(*read, action) << write_json(action);
    // The array form: the body's values in declaration order.
    Json object = to_json(action);
    auto& body = object.begin().value();
    Json array = Json::array();
    for (auto& [key, value] : body.items()) array.push_back(value);
    Json array_form = Json::object();
    array_form[std::string(action.variant_name())] = array;
    auto from_array = read_action(array_form);
    ASSERT_TRUE(from_array.has_value()) << to_json_text(array_form);
    EXPECT_EQ(*from_array, action);
  }
}

TEST(ActionJson, WriterEmitsCompactJsonInFieldOrder) {
  EXPECT_EQ(write_json(A::SpliceText{Region::Body, "b1", 2, 3, "x"}),
            R"({"SpliceText":{"region":"Body","block":"b1","at":2,"del":3,"ins":"x"}})");
  EXPECT_EQ(write_json(A::SetMark{Region::Header, {{"b", 0, 1}}, "bold", std::nullopt, {}}),
            R"({"SetMark":{"region":"Header","spans":[{"block":"b","start":0,"end":1}],)"
            R"("name":"bold","value":null,"also_clear":[]}})");
  EXPECT_EQ(write_json(A::EditTable{"t", TableEdit::Delete{}}),
            R"({"EditTable":{"table":"t","edit":"Delete"}})");
  EXPECT_EQ(write_json(A::EditTable{"t", TableEdit::InsertRow{3}}),
            R"({"EditTable":{"table":"t","edit":{"InsertRow":{"at":3}}}})");
  EXPECT_EQ(write_json(A::InsertImage{"b", 0, {1, 255}, std::nullopt, 4}),
            R"({"InsertImage":{"block":"b","at":0,"bytes":[1,255],"width":null,"height":4}})");
  EXPECT_EQ(write_json(A::SetBlockAttr{Region::Body, {}, "k", AttrValue::Int(-2)}),
            R"({"SetBlockAttr":{"region":"Body","blocks":[],"key":"k","value":{"Int":-2}}})");
  EXPECT_EQ(write_json(A::SetStyleProperty{"s", "k", AttrValue::Bool(false)}),
            R"({"SetStyleProperty":{"style":"s","key":"k","value":{"Bool":false}}})");
  EXPECT_EQ(write_json(A::AcceptChanges{}), R"({"AcceptChanges":{"id":null}})");
  EXPECT_EQ(write_json(A::InsertParagraph{"b", "\"q\" é"}),
            R"({"InsertParagraph":{"after":"b","text":"\"q\" é"}})");
  EXPECT_EQ(write_json(A::GenerateToc{{{"h", 1, "T", std::nullopt}}}),
            R"({"GenerateToc":{"entries":[{"heading":"h","level":1,"text":"T","page":null}]}})");
}

TEST(ActionJson, NonFiniteFloatsAreWrittenAsNull) {
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(write_json(A::SetPageMargins{inf, std::nan(""), 1.5, 0}),
            R"({"SetPageMargins":{"top":null,"right":null,"bottom":1.5,"left":0.0}})");
  EXPECT_EQ(write_json(A::SetStyleProperty{"s", "k", AttrValue::Float(-inf)}),
            R"({"SetStyleProperty":{"style":"s","key":"k","value":{"Float":null}}})");
}

// One operation of every variant, in table order.
std::vector<WordProcessorOperation> every_operation() {
  return {O::Open{"/tmp/a.qdoc"},
          O::Save{std::nullopt},
          O::SaveAs{"b"},
          O::Find{},
          O::ZoomIn{},
          O::ZoomOut{},
          O::ZoomReset{},
          O::ToggleSpellcheck{},
          O::ToggleMarkup{},
          O::ToggleStyles{},
          O::ToggleRuler{},
          O::ToggleOutline{},
          O::ToggleHistory{},
          O::NavigateTo{"b1", 2, 5},
          O::ShowRevision{36}};
}

// The writer prints text itself rather than through a JSON tree; it must print exactly what the
// JSON library prints for the same record, whatever the strings and floats hold.
TEST(ActionJson, TextIsTheJsonLibrarysPrinting) {
  std::vector<WordProcessorAction> actions = every_action();
  const std::string texts[] = {"",
                               "plain words",
                               "quote \" and back\\slash",
                               "tab\tnew\nline\x01\x1f",
                               std::string("nul\0byte", 8),
                               "del\x7f",
                               "h\xc3\xa9llo \xe2\x80\xa6 \xf0\x9f\x98\x80",
                               "broken \xc3 \xff\xfe utf-8 \xe2\x80",
                               "/slash {braces} [brackets]"};
  for (const auto& text : texts) {
    actions.push_back(A::InsertParagraph{text, text});
    actions.push_back(A::SetMark{Region::Body, {{text, 0, 1}}, text, MarkValue::Str(text), {text}});
    actions.push_back(A::SetBlockAttr{Region::Header, {text}, text, AttrValue::Str(text)});
  }
  const double floats[] = {0.0,
                           -0.0,
                           0.1,
                           1.0 / 3,
                           1e21,
                           1e-7,
                           -12.5,
                           1e300,
                           5e-324,
                           123456789.0,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
  for (double f : floats) {
    actions.push_back(A::SetPageMargins{f, -f, f * 3, f / 7});
    actions.push_back(A::SetStyleProperty{"s", "k", AttrValue::Float(f)});
  }
  const int64_t integers[] = {0, -1, std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max()};
  for (int64_t i : integers) {
    actions.push_back(A::SetBlockAttr{Region::Footer, {}, "k", AttrValue::Int(i)});
    // The lowest value has no negation; the highest stands in for it.
    const int64_t opposite =
        i == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -i;
    actions.push_back(A::SetImagePlacement{"b", "page", "none", i, opposite, 0});
  }
  actions.push_back(A::InsertTable{"b", std::numeric_limits<uint64_t>::max(), 0});
  for (const auto& action : actions) {
    EXPECT_EQ(write_json(action), to_json_text(to_json(action)));
  }
  for (const auto& operation : every_operation()) {
    EXPECT_EQ(write_json(operation), to_json_text(to_json(operation)));
  }
}

TEST(OperationJson, EveryVariantRoundTrips) {
  const std::vector<WordProcessorOperation> operations = every_operation();
  for (size_t i = 0; i < operations.size(); ++i) {
    EXPECT_EQ(operations[i].index(), i);
    auto read = parse_operation(write_json(operations[i]));
    ASSERT_TRUE(read.has_value()) << write_json(operations[i]);
    EXPECT_EQ(*read, operations[i]);
  }
  EXPECT_EQ(write_json(O::ZoomIn{}), R"("ZoomIn")");
  EXPECT_EQ(write_json(O::Save{}), R"({"Save":{"path":null}})");
  EXPECT_EQ(write_json(O::NavigateTo{"b", 0, 4}),
            R"({"NavigateTo":{"block":"b","start":0,"end":4}})");
  EXPECT_EQ(parse_operation(R"({"ZoomIn":null})"), WordProcessorOperation(O::ZoomIn{}));
  EXPECT_EQ(parse_operation(R"({"Open":{}})"), WordProcessorOperation(O::Open{}));
  EXPECT_EQ(parse_operation(R"({"ZoomIn":{}})").error().message(),
            "invalid type: map, expected unit variant WordProcessorOperation::ZoomIn");
  EXPECT_EQ(parse_operation(R"("Print")").error().message(),
            "unknown variant `Print`, expected one of `Open`, `Save`, `SaveAs`, `Find`, "
            "`ZoomIn`, `ZoomOut`, `ZoomReset`, `ToggleSpellcheck`, `ToggleMarkup`, "
            "`ToggleStyles`, `ToggleRuler`, `ToggleOutline`, `ToggleHistory`, `NavigateTo`, "
            "`ShowRevision`");
  EXPECT_EQ(parse_operation(R"({"ShowRevision":[]})").error().message(),
            "invalid length 0, expected struct variant WordProcessorOperation::ShowRevision "
            "with 1 element");
}

struct DecodeCase {
  const char* name;
  const char* json;
  // Either the record it decodes to (as its canonical JSON) or the exact error.
  const char* decodes_to;
  const char* error;
};

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, DecodesOrFailsWithTheReaderMessage) {
  const DecodeCase& c = GetParam();
  auto read = parse_action(c.json);
  if (c.error != nullptr) {
    ASSERT_FALSE(read.has_value()) << write_json(*read);
    EXPECT_EQ(read.error().message(), c.error);
    return;
  }
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(write_json(*read), c.decodes_to);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTable,
    ::testing::Values(
        DecodeCase{"members_in_any_order",
                   R"({"SpliceText":{"ins":"x","del":0,"at":1,"block":"b","region":"Footer"}})",
                   R"({"SpliceText":{"region":"Footer","block":"b","at":1,"del":0,"ins":"x"}})",
                   nullptr},
        DecodeCase{"unknown_member_ignored",
                   R"({"InsertTable":{"after":"b","rows":2,"cols":3,"style":"grid"}})",
                   R"({"InsertTable":{"after":"b","rows":2,"cols":3}})", nullptr},
        DecodeCase{"page_break_region_default", R"({"InsertPageBreak":{"block":"b","at":4}})",
                   R"({"InsertPageBreak":{"region":"Body","block":"b","at":4}})", nullptr},
        DecodeCase{"splice_region_required",
                   R"({"SpliceText":{"block":"b","at":0,"del":0,"ins":""}})", nullptr,
                   "missing field `region`"},
        DecodeCase{
            "set_mark_defaults", R"({"SetMark":{"region":"Body","spans":[],"name":"bold"}})",
            R"({"SetMark":{"region":"Body","spans":[],"name":"bold","value":null,"also_clear":[]}})",
            nullptr},
        DecodeCase{
            "paragraph_style_default",
            R"({"SetParagraphStyle":{"blocks":["a"],"kind":"heading","level":1}})",
            R"({"SetParagraphStyle":{"region":"Body","blocks":["a"],"kind":"heading","level":1,"ordered":null}})",
            nullptr},
        DecodeCase{
            "named_style_default", R"({"ApplyNamedStyle":{"blocks":[],"style":"quote"}})",
            R"({"ApplyNamedStyle":{"region":"Body","blocks":[],"style":"quote","kind":null,"level":null,"ordered":null}})",
            nullptr},
        DecodeCase{"accept_all", R"({"AcceptChanges":{}})", R"({"AcceptChanges":{"id":null}})",
                   nullptr},
        DecodeCase{"resolve_needs_id", R"({"ResolveComment":{}})", nullptr, "missing field `id`"},
        DecodeCase{"edit_table_delete_string", R"({"EditTable":{"table":"t","edit":"Delete"}})",
                   R"({"EditTable":{"table":"t","edit":"Delete"}})", nullptr},
        DecodeCase{"edit_table_delete_row",
                   R"({"EditTable":{"table":"t","edit":{"DeleteRow":{"row":2}}}})",
                   R"({"EditTable":{"table":"t","edit":{"DeleteRow":{"row":2}}}})", nullptr},
        DecodeCase{"edit_table_array_edit", R"({"EditTable":["t",{"InsertColumn":[1]}]})",
                   R"({"EditTable":{"table":"t","edit":{"InsertColumn":{"at":1}}}})", nullptr},
        DecodeCase{"table_edit_short_array", R"({"EditTable":["t",{"InsertRow":[]}]})", nullptr,
                   "invalid length 0, expected struct variant TableEdit::InsertRow with 1 element"},
        DecodeCase{"table_edit_unknown", R"({"EditTable":["t","Merge"]})", nullptr,
                   "unknown variant `Merge`, expected one of `InsertRow`, `InsertColumn`, "
                   "`DeleteRow`, `DeleteColumn`, `Delete`"},
        DecodeCase{"table_edit_needs_fields", R"({"EditTable":["t","DeleteRow"]})", nullptr,
                   "invalid type: unit variant, expected struct variant TableEdit::DeleteRow"},
        DecodeCase{"paragraph_array", R"({"InsertParagraph":["b","text"]})",
                   R"({"InsertParagraph":{"after":"b","text":"text"}})", nullptr},
        DecodeCase{"paragraph_short_array", R"({"InsertParagraph":["b"]})", nullptr,
                   "invalid length 1, expected struct variant WordProcessorAction::InsertParagraph "
                   "with 2 elements"},
        DecodeCase{"splice_short_array", R"({"SpliceText":["Body","b",0]})", nullptr,
                   "invalid length 3, expected struct variant WordProcessorAction::SpliceText "
                   "with 5 elements"},
        DecodeCase{"remove_blocks_empty_array", R"({"RemoveBlocks":[]})", nullptr,
                   "invalid length 0, expected struct variant WordProcessorAction::RemoveBlocks "
                   "with 1 element"},
        DecodeCase{"array_optional_must_be_present", R"({"SplitBlock":["Body","b",1,"paragraph"]})",
                   nullptr,
                   "invalid length 4, expected struct variant WordProcessorAction::SplitBlock "
                   "with 5 elements"},
        DecodeCase{
            "array_optional_null", R"({"SplitBlock":["Body","b",1,"paragraph",null]})",
            R"({"SplitBlock":{"region":"Body","block":"b","at":1,"kind":"paragraph","ordered":null}})",
            nullptr},
        DecodeCase{
            "array_trailing_default", R"({"SetMark":["Body",[],"bold",null]})",
            R"({"SetMark":{"region":"Body","spans":[],"name":"bold","value":null,"also_clear":[]}})",
            nullptr},
        DecodeCase{"array_too_long", R"({"ReplaceBody":["a","b"]})", nullptr,
                   "invalid length 2, expected struct variant WordProcessorAction::ReplaceBody "
                   "with 1 element"},
        DecodeCase{"span_short_array",
                   R"({"SetMark":{"region":"Body","spans":[["b",0]],"name":"x"}})", nullptr,
                   "invalid length 2, expected struct Span with 3 elements"},
        DecodeCase{
            "span_array_form",
            R"({"SetMark":{"region":"Body","spans":[["b",0,2]],"name":"x","value":{"Int":3}}})",
            R"({"SetMark":{"region":"Body","spans":[{"block":"b","start":0,"end":2}],"name":"x","value":{"Int":3},"also_clear":[]}})",
            nullptr},
        DecodeCase{
            "mark_span_short",
            R"({"PasteFragment":["Body","a",0,"a",0,[["p","t",[[0,1,"b"]],null,null,null]],false]})",
            nullptr, "invalid length 3, expected struct MarkSpan with 4 elements"},
        DecodeCase{"clip_block_short",
                   R"({"PasteFragment":["Body","a",0,"a",0,[["p","t",[]]],false]})", nullptr,
                   "invalid length 3, expected struct ClipBlock with 6 elements"},
        DecodeCase{"toc_target_short", R"({"GenerateToc":[[["h",1,"T"]]]})", nullptr,
                   "invalid length 3, expected struct TocTarget with 4 elements"},
        DecodeCase{"duplicate_member",
                   R"({"SpliceText":{"region":"Body","block":"b","at":1,"at":2,"del":0,"ins":""}})",
                   nullptr, "duplicate field `at`"},
        DecodeCase{
            "duplicate_nested",
            R"({"SetMark":{"region":"Body","spans":[{"block":"b","block":"c","start":0,"end":1}],"name":"x"}})",
            nullptr, "duplicate field `block`"},
        DecodeCase{"duplicate_variant",
                   R"({"ReplaceBody":{"markdown":""},"ReplaceBody":{"markdown":""}})", nullptr,
                   "invalid type: map with 2 members, expected enum WordProcessorAction"},
        DecodeCase{"unknown_variant", R"({"Explode":{}})", nullptr,
                   "unknown variant `Explode`, expected one of `SpliceText`, `ReplaceSelection`, "
                   "`SetMark`, `SetParagraphStyle`, `ApplyNamedStyle`, `SetBlockAttr`, "
                   "`SetPageMargins`, `SetStyleProperty`, `DeleteStyle`, `SetImageCrop`, "
                   "`SetImageSize`, `SetImagePlacement`, `InsertTable`, `EditTable`, "
                   "`InsertImage`, `InsertPageBreak`, `SplitBlock`, `InsertField`, "
                   "`GenerateToc`, `PasteFragment`, `InsertParagraph`, `RemoveBlocks`, "
                   "`ReplaceBody`, `AcceptChanges`, `RejectChanges`, `ResolveComment`, "
                   "`AddComment`, `ReplyToComment`"},
        DecodeCase{"unknown_region",
                   R"({"InsertPageBreak":{"region":"Margin","block":"b","at":0}})", nullptr,
                   "unknown variant `Margin`, expected one of `Body`, `Header`, `Footer`"},
        DecodeCase{"unknown_mark_value",
                   R"({"SetMark":{"region":"Body","spans":[],"name":"x","value":{"Float":1.5}}})",
                   nullptr, "unknown variant `Float`, expected one of `Bool`, `Int`, `Str`"},
        DecodeCase{"attr_float_from_integer",
                   R"({"SetStyleProperty":{"style":"s","key":"k","value":{"Float":3}}})",
                   R"({"SetStyleProperty":{"style":"s","key":"k","value":{"Float":3.0}}})",
                   nullptr},
        DecodeCase{"attr_unit_form",
                   R"({"SetStyleProperty":{"style":"s","key":"k","value":"Bool"}})", nullptr,
                   "invalid type: unit variant, expected newtype variant AttrValue::Bool"},
        DecodeCase{"unit_form_of_struct_variant", R"("ReplaceBody")", nullptr,
                   "invalid type: unit variant, expected struct variant "
                   "WordProcessorAction::ReplaceBody"},
        DecodeCase{"negative_offset",
                   R"({"SpliceText":{"region":"Body","block":"b","at":-1,"del":0,"ins":""}})",
                   nullptr, "invalid value: integer `-1`, expected u64"},
        DecodeCase{"wrong_type", R"({"InsertParagraph":{"after":1,"text":""}})", nullptr,
                   "invalid type: integer `1`, expected a string"},
        DecodeCase{"byte_out_of_range", R"({"InsertImage":{"block":"b","at":0,"bytes":[300]}})",
                   nullptr, "invalid value: integer `300`, expected u8"},
        DecodeCase{
            "body_not_object", R"({"ReplaceBody":"x"})", nullptr,
            "invalid type: string \"x\", expected struct variant WordProcessorAction::ReplaceBody"},
        DecodeCase{"top_level_number", R"(7)", nullptr,
                   "invalid type: integer `7`, expected enum WordProcessorAction"},
        DecodeCase{"null_for_required", R"({"ResolveComment":{"id":null}})", nullptr,
                   "invalid type: null, expected a string"},
        DecodeCase{"region_given_null", R"({"InsertPageBreak":{"region":null,"block":"b","at":0}})",
                   nullptr, "invalid type: null, expected enum Region"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ActionJson, MalformedJsonIsAnErrorNotACrash) {
  for (const char* text : {"", "{", R"({"SpliceText":)", "nul", "[1,]", "\xff"}) {
    auto read = parse_action(text);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_TRUE(read.error().message().starts_with("malformed JSON")) << read.error().message();
  }
}

TEST(ActionDebug, NamesTheVariantAndFields) {
  EXPECT_EQ(WordProcessorAction(A::SpliceText{Region::Body, "b1", 0, 3, "x\"y"}).debug(),
            "SpliceText { region: Body, block: \"b1\", at: 0, del: 3, ins: \"x\\\"y\" }");
  EXPECT_EQ(WordProcessorAction(A::EditTable{"t", TableEdit::Delete{}}).debug(),
            "EditTable { table: \"t\", edit: Delete }");
  EXPECT_EQ(WordProcessorAction(
                A::SetMark{Region::Body, {{"b", 1, 2}}, "link", MarkValue::Str("#top"), {}})
                .debug(),
            "SetMark { region: Body, spans: [Span { block: \"b\", start: 1, end: 2 }], name: "
            "\"link\", value: Some(Str(\"#top\")), also_clear: [] }");
  EXPECT_EQ(WordProcessorAction(A::AcceptChanges{}).debug(), "AcceptChanges { id: None }");
  EXPECT_EQ(WordProcessorAction(A::RemoveBlocks{}).variant_name(), "RemoveBlocks");
}

}  // namespace
}  // namespace quen::wp
