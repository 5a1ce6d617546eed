// Applying the records that format paragraphs, styles, pages and images.
#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apply_test_support.h"
#include "quen/qdoc/model.h"

namespace quen::wp {
namespace {

using testing::attr_of;
using testing::expect_applied;
using testing::expect_refused;
using testing::TestDoc;
using A = WordProcessorAction;
using V = qdoc::AttrValue;

TEST(ApplyParagraphStyle, SetsKindLevelAndOrdering) {
  TestDoc t;
  const auto a = t.add("paragraph", "one");
  const auto b = t.add("paragraph", "two");
  expect_applied(t, A::SetParagraphStyle{Region::Body, {a, b}, "list_item", 1, true});
  for (const auto& id : {a, b}) {
    const auto block = *t.block(id);
    EXPECT_EQ(block.kind, "list_item");
    EXPECT_EQ(attr_of(block, "level"), V(int64_t{1}));
    EXPECT_EQ(attr_of(block, "ordered"), V(true));
  }
}

TEST(ApplyParagraphStyle, WorksInTheFooterToo) {
  TestDoc t;
  const auto f = t.add("paragraph", "page", qdoc::Region::Footer);
  expect_applied(t, A::SetParagraphStyle{Region::Footer, {f}, "heading", 2, std::nullopt});
  const auto block = *t.block(f, qdoc::Region::Footer);
  EXPECT_EQ(block.kind, "heading");
  EXPECT_EQ(attr_of(block, "level"), V(int64_t{2}));
}

TEST(ApplyParagraphStyle, RefusesEmptyDuplicateOrOutOfRangeInput) {
  TestDoc t;
  const auto a = t.add("paragraph", "one");
  expect_refused(t, A::SetParagraphStyle{Region::Body, {}, "heading", 1, std::nullopt});
  expect_refused(t, A::SetParagraphStyle{Region::Body, {a, a}, "heading", 1, std::nullopt});
  expect_refused(t, A::SetParagraphStyle{Region::Body, {a}, "heading", 10, std::nullopt});
  expect_refused(t, A::SetParagraphStyle{Region::Body, {a}, "heading", -1, std::nullopt});
  expect_refused(t, A::SetParagraphStyle{Region::Body, {a}, "", std::nullopt, std::nullopt});
  expect_refused(t, A::SetParagraphStyle{Region::Header, {a}, "heading", 1, std::nullopt});
}

TEST(ApplyNamedStyle, LevelNeedsAKindAndStyleIsAlwaysSet) {
  TestDoc t;
  const auto a = t.add("paragraph", "one");
  const auto b = t.add("paragraph", "two");
  expect_applied(t, A::ApplyNamedStyle{Region::Body, {a}, "quote", std::nullopt, 3, true});
  EXPECT_EQ(t.block(a)->kind, "paragraph");
  EXPECT_EQ(attr_of(*t.block(a), "level"), V(std::string("<missing>")));
  EXPECT_EQ(attr_of(*t.block(a), "style"), V(std::string("quote")));
  expect_applied(t, A::ApplyNamedStyle{Region::Body, {b}, "heading2", "heading", 2, std::nullopt});
  EXPECT_EQ(t.block(b)->kind, "heading");
  EXPECT_EQ(attr_of(*t.block(b), "level"), V(int64_t{2}));
  expect_refused(t, A::ApplyNamedStyle{Region::Body, {a}, "", std::nullopt, {}, {}});
  expect_refused(t, A::ApplyNamedStyle{Region::Body, {a}, std::string(129, 's'), {}, {}, {}});
  expect_refused(t, A::ApplyNamedStyle{Region::Body, {a}, "s", "not a token", {}, {}});
}

struct AttrCase {
  const char* key;
  AttrValue value;
  bool accepted;
};

TEST(ApplyBlockAttr, AcceptsExactlyTheAttributeTable) {
  const double inf = std::numeric_limits<double>::infinity();
  const AttrCase cases[] = {
      {"align", AttrValue::Str("justify"), true},
      {"align", AttrValue::Str("middle"), false},
      {"align", AttrValue::Bool(true), false},
      {"page_break_before", AttrValue::Bool(true), true},
      {"flip_h", AttrValue::Bool(false), true},
      {"flip_v", AttrValue::Int(1), false},
      {"indent", AttrValue::Float(0), true},
      {"indent", AttrValue::Float(10'000), true},
      {"indent", AttrValue::Float(-0.5), false},
      {"line_spacing", AttrValue::Float(inf), false},
      {"line_spacing", AttrValue::Int(2), false},
      {"first_line_indent", AttrValue::Float(-10'000), true},
      {"first_line_indent", AttrValue::Float(-10'000.5), false},
      {"tab_stops", AttrValue::Str(std::string(4096, 'x')), true},
      {"style", AttrValue::Str(std::string(4097, 'x')), false},
      {"width", AttrValue::Int(0), false},
      {"width", AttrValue::Int(100'000), true},
      {"height", AttrValue::Int(100'001), false},
      {"height", AttrValue::Float(10), false},
      {"color", AttrValue::Str("#000000"), false},
  };
  for (const AttrCase& c : cases) {
    TestDoc t;
    const auto a = t.add("paragraph", "text");
    A::SetBlockAttr action{Region::Body, {a}, c.key, c.value};
    if (c.accepted) {
      expect_applied(t, action);
      EXPECT_EQ(attr_of(*t.block(a), c.key),
                std::visit([](const auto& v) { return V(v); }, c.value.value))
          << c.key;
    } else {
      expect_refused(t, action);
    }
  }
}

TEST(ApplyPageMargins, StoresShortestDecimalTexts) {
  TestDoc t;
  t.add("paragraph", "x");
  expect_applied(t, A::SetPageMargins{72.0, 4.0, 10'000.0, 36.5});
  const auto meta = t.view().meta;
  EXPECT_EQ(meta.at("page_margin_top"), "72");
  EXPECT_EQ(meta.at("page_margin_right"), "4");
  EXPECT_EQ(meta.at("page_margin_bottom"), "10000");
  EXPECT_EQ(meta.at("page_margin_left"), "36.5");
  expect_refused(t, A::SetPageMargins{3.5, 72, 72, 72});
  expect_refused(t, A::SetPageMargins{72, 72, 72, std::numeric_limits<double>::infinity()});
  expect_refused(t, A::SetPageMargins{72, std::nan(""), 72, 72});
  expect_refused(t, A::SetPageMargins{72, 72, 10'000.5, 72});
}

TEST(ApplyStyleProperty, AcceptsExactlyTheStyleTable) {
  const AttrCase cases[] = {
      {"name", AttrValue::Str(std::string(256, 'n')), true},
      {"name", AttrValue::Str(std::string(257, 'n')), false},
      {"font", AttrValue::Str("sans"), true},
      {"font", AttrValue::Str("comic"), false},
      {"size", AttrValue::Float(6), true},
      {"size", AttrValue::Float(5.5), false},
      {"size", AttrValue::Float(200.5), false},
      {"bold", AttrValue::Bool(true), true},
      {"italic", AttrValue::Str("true"), false},
      {"color", AttrValue::Str("#zz\xc3\xa9!x"), true},  // any 7 bytes after '#'
      {"color", AttrValue::Str("#12345"), false},
      {"color", AttrValue::Str("0123456"), false},
      {"align", AttrValue::Str("center"), true},
      {"space_before", AttrValue::Float(10'000), true},
      {"space_after", AttrValue::Float(-1), false},
      {"indent", AttrValue::Float(12), true},
      {"underline", AttrValue::Bool(true), false},
  };
  for (const AttrCase& c : cases) {
    TestDoc t;
    A::SetStyleProperty action{"heading1", c.key, c.value};
    if (c.accepted) {
      expect_applied(t, action);
      const auto view = t.view();
      auto style = std::find_if(view.styles.begin(), view.styles.end(),
                                [](const qdoc::Style& s) { return s.id == "heading1"; });
      ASSERT_NE(style, view.styles.end());
      EXPECT_EQ(style->props.at(c.key),
                std::visit([](const auto& v) { return V(v); }, c.value.value))
          << c.key;
    } else {
      expect_refused(t, action);
    }
  }
}

TEST(ApplyStyleProperty, RefusesADeletedStyle) {
  TestDoc t;
  expect_applied(t, A::SetStyleProperty{"custom", "bold", AttrValue::Bool(true)});
  expect_applied(t, A::DeleteStyle{"custom", {}});
  expect_refused(t, A::SetStyleProperty{"custom", "bold", AttrValue::Bool(false)});
  expect_refused(t, A::SetStyleProperty{"bad name", "bold", AttrValue::Bool(false)});
}

TEST(ApplyDeleteStyle, ResetsFallbackBlocksThenDeletes) {
  TestDoc t;
  const auto a = t.add("paragraph", "a");
  const auto b = t.add("paragraph", "b");
  expect_applied(t, A::SetStyleProperty{"fancy", "italic", AttrValue::Bool(true)});
  expect_applied(t, A::SetStyleProperty{"other", "italic", AttrValue::Bool(true)});
  t.attr(a, "style", std::string("fancy"));
  t.attr(b, "style", std::string("other"));
  // Built-in, unknown, or a fallback block that carries another style: refused.
  expect_refused(t, A::DeleteStyle{"heading1", {}});
  expect_refused(t, A::DeleteStyle{"nowhere", {}});
  expect_refused(t, A::DeleteStyle{"fancy", {b}});
  expect_refused(t, A::DeleteStyle{"fancy", {"gone"}});
  expect_applied(t, A::DeleteStyle{"fancy", {a}});
  EXPECT_EQ(attr_of(*t.block(a), "style"), V(std::string()));
  EXPECT_TRUE(qdoc::model::style_is_tombstoned(t.doc(), t.handle(), "fancy"));
  const auto ids = qdoc::model::style_ids(t.doc(), t.handle());
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "fancy"), 0);
}

TEST(ApplyImage, CropSizeAndPlacementWithinLimits) {
  TestDoc t;
  const auto text = t.add("paragraph", "not an image");
  const auto img = t.add("image", "");
  expect_applied(t, A::SetImageCrop{img, 5'000, 0, 4'500, 9'500});
  const auto cropped = *t.block(img);
  EXPECT_EQ(attr_of(cropped, "crop_left"), V(int64_t{5'000}));
  EXPECT_EQ(attr_of(cropped, "crop_right"), V(int64_t{4'500}));
  EXPECT_EQ(attr_of(cropped, "crop_bottom"), V(int64_t{9'500}));
  expect_refused(t, A::SetImageCrop{img, 5'000, 0, 4'501, 0});
  expect_refused(t, A::SetImageCrop{img, -1, 0, 0, 0});
  expect_refused(t, A::SetImageCrop{img, 0, 9'501, 0, 0});
  expect_refused(t, A::SetImageCrop{text, 0, 0, 0, 0});

  expect_applied(t, A::SetImageSize{img, 16, 100'000});
  EXPECT_EQ(attr_of(*t.block(img), "width"), V(int64_t{16}));
  EXPECT_EQ(attr_of(*t.block(img), "height"), V(int64_t{100'000}));
  expect_refused(t, A::SetImageSize{img, 15, 100});
  expect_refused(t, A::SetImageSize{img, 100, 100'001});

  expect_applied(t, A::SetImagePlacement{img, "page", "both", -100'000, 100'000, 10'000});
  const auto placed = *t.block(img);
  EXPECT_EQ(attr_of(placed, "anchor"), V(std::string("page")));
  EXPECT_EQ(attr_of(placed, "wrap"), V(std::string("both")));
  EXPECT_EQ(attr_of(placed, "offset_x"), V(int64_t{-100'000}));
  EXPECT_EQ(attr_of(placed, "offset_y"), V(int64_t{100'000}));
  EXPECT_EQ(attr_of(placed, "page"), V(int64_t{10'000}));
  expect_refused(t, A::SetImagePlacement{img, "float", "none", 0, 0, 0});
  expect_refused(t, A::SetImagePlacement{img, "page", "around", 0, 0, 0});
  expect_refused(t, A::SetImagePlacement{img, "page", "none", 100'001, 0, 0});
  expect_refused(t, A::SetImagePlacement{img, "page", "none", 0, 0, -1});
}

}  // namespace
}  // namespace quen::wp
