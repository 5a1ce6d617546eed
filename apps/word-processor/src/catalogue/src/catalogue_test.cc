// The word-processor resource tree: the view-dependent commands, every resource built from the
// document, the caps, and the labels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apply_test_support.h"
#include "catalogue_test_support.h"
#include "quen/actions/door.h"
#include "quen/qdoc/model.h"
#include "quen/wp/catalogue.h"
#include "quen/wp/short_label.h"

namespace quen::wp {
namespace {

using testing::action_names;
using testing::child_ids;
using testing::child_labels;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::fixed_record;
using testing::TestDoc;
using testing::window_operation;
using A = WordProcessorAction;
using Op = WordProcessorOperation;

const std::vector<std::string> kViewOnlyOperations = {
    "open",       "save",   "save-as", "find",  "zoom-in", "zoom-out", "zoom-reset",
    "spellcheck", "markup", "styles",  "ruler", "outline", "history",  "insert-table"};
const std::vector<std::string> kCaretOperations = {"place-image", "insert-page-break",
                                                   "align-left",  "align-center",
                                                   "align-right", "align-justify"};

actions::Resource build(const WriterView& view, const automerge::Document& doc) {
  auto tree = build_writer_resources(view, doc);
  EXPECT_EQ(tree.size(), 1u);
  return tree.empty() ? actions::Resource() : tree.front();
}

const actions::Resource* child(const actions::Resource& parent, std::string_view id) {
  for (const auto& c : parent.children) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

TEST(ShortLabel, CollapsesWhiteSpaceAndCutsLongTexts) {
  EXPECT_EQ(short_label("  two\t\nwords\u00a0here ", "x"), "two words here");
  EXPECT_EQ(short_label(" \u3000\n", "Empty"), "Empty");
  EXPECT_EQ(short_label("", "Empty"), "Empty");
  const std::string exactly48(48, 'a');
  EXPECT_EQ(short_label(exactly48, "x"), exactly48);
  EXPECT_EQ(short_label(std::string(60, 'b'), "x"), std::string(45, 'b') + "\u2026");
  // Characters, not bytes.
  std::string accented;
  for (int i = 0; i < 49; ++i) accented += "\u00e9";
  std::string kept;
  for (int i = 0; i < 45; ++i) kept += "\u00e9";
  EXPECT_EQ(short_label(accented, "x"), kept + "\u2026");
}

TEST(Catalogue, AnUnopenableDocumentGivesOnlyTheViewCommands) {
  automerge::Document empty(testing::actor("x"));
  const auto document = build(WriterView{}, empty);
  EXPECT_EQ(document.id, "word-processor.document");
  EXPECT_EQ(document.kind, "word_processor.document");
  EXPECT_EQ(document.label, "Document");
  EXPECT_THAT(action_names(document), ElementsAreArray(kViewOnlyOperations));
  EXPECT_TRUE(document.children.empty());
}

TEST(Catalogue, AFreshDocumentWithoutSelection) {
  TestDoc t;
  const auto a = t.add("paragraph", "A");
  const auto view = writer_view_for_focus(t.doc(), std::nullopt);
  const auto document = build(view, t.doc());
  std::vector<std::string> expected = kViewOnlyOperations;
  expected.insert(expected.end(), kCaretOperations.begin(), kCaretOperations.end());
  EXPECT_THAT(action_names(document), ElementsAreArray(expected));
  // History (genesis + one block) and the built-in styles.
  EXPECT_THAT(child_ids(document),
              ElementsAre("word-processor.revisions", "word-processor.styles"));
  EXPECT_EQ(fixed_record(*document.find_action("insert-table")), A(A::InsertTable{a, 2, 2}));
}

TEST(Catalogue, ContractsFollowThePresets) {
  TestDoc t;
  t.add("paragraph", "A");
  const auto document = build(writer_view_for_focus(t.doc(), std::nullopt), t.doc());
  const auto& open = *document.find_action("save-as");
  EXPECT_EQ(open.contract.permission, actions::Permission::Write);
  EXPECT_EQ(open.contract.risk, actions::Risk::Destructive);
  EXPECT_EQ(open.contract.execution, actions::Execution::background(false));
  EXPECT_EQ(open.contract.result, actions::ResultKind::job());
  EXPECT_FALSE(open.contract.reversible);
  EXPECT_EQ(actions::payload_kind(open.payload), "word-processor.operation");
  ASSERT_EQ(open.params.size(), 1u);
  EXPECT_EQ(open.params[0].name, "path");
  EXPECT_FALSE(open.params[0].required);

  const auto& zoom = *document.find_action("zoom-reset");
  EXPECT_EQ(zoom.label, "Reset zoom to 100%");
  EXPECT_EQ(zoom.contract.permission, actions::Permission::Read);
  EXPECT_EQ(zoom.contract.risk, actions::Risk::None);
  EXPECT_EQ(zoom.contract.retry, actions::Retry::Idempotent);
  EXPECT_EQ(window_operation(zoom), Op(Op::ZoomReset{}));

  const auto& table = *document.find_action("insert-table");
  EXPECT_EQ(table.contract.risk, actions::Risk::Low);
  EXPECT_EQ(table.contract.retry, actions::Retry::AtMostOnce);
  EXPECT_TRUE(table.contract.reversible);
  EXPECT_FALSE(table.is_destructive());

  const auto& place = *document.find_action("place-image");
  EXPECT_TRUE(place.consumes_content());
  EXPECT_EQ(place.description,
            "Place the single content result of the immediately preceding action at the caret");
  EXPECT_TRUE(place.contract.reversible);
  ASSERT_EQ(place.params.size(), 1u);
  EXPECT_EQ(place.params[0].prompt, "Image content produced by the preceding action");
}

TEST(Catalogue, SelectionAcrossBlocksHasNoComment) {
  TestDoc t;
  const auto a = t.add("paragraph", "alpha");
  const auto b = t.add("paragraph", "bravo");
  WriterView view;
  view.caret_block = a;
  view.selection = Selection{a, b, 2, 5};
  const auto document = build(view, t.doc());
  const auto names = action_names(document);
  EXPECT_THAT(std::vector<std::string>(names.begin() + 14, names.begin() + 15),
              ElementsAre("replace-selection"));
  EXPECT_EQ(document.find_action("add-comment"), nullptr);
  const auto* selection = child(document, fmt::format("word-processor.selection:{}:2:{}:5", a, b));
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->kind, "word_processor.selection");
  EXPECT_EQ(selection->label, "Current selection");
  EXPECT_THAT(action_names(*selection), ElementsAre("replace"));
  // The selection child comes first among the children.
  EXPECT_EQ(document.children.front().id, selection->id);
}

TEST(Catalogue, SelectionInsideOneBodyBlockCanBeCommented) {
  TestDoc t;
  const auto a = t.add("paragraph", "alpha");
  WriterView view;
  view.selection = Selection{a, a, 2, 5};
  auto document = build(view, t.doc());
  const auto names = action_names(document);
  EXPECT_THAT(std::vector<std::string>(names.begin() + 14, names.begin() + 16),
              ElementsAre("replace-selection", "add-comment"));
  const auto& comment = *document.find_action("add-comment");
  ASSERT_EQ(comment.params.size(), 3u);
  EXPECT_EQ(comment.params[2].name, "date");
  EXPECT_FALSE(comment.params[2].required);

  view.selection = Selection{a, a, 3, 3};
  EXPECT_EQ(build(view, t.doc()).find_action("add-comment"), nullptr);
  view.selection = Selection{a, a, 2, 5};
  view.region = Region::Header;
  EXPECT_EQ(build(view, t.doc()).find_action("add-comment"), nullptr);
  EXPECT_NE(build(view, t.doc()).find_action("replace-selection"), nullptr);
}

TEST(Catalogue, LinkSpansOfferTheHyperlink) {
  TestDoc t;
  const auto a = t.add("paragraph", "alpha");
  WriterView view;
  view.link_spans = {Span{a, 0, 5}};
  const auto document = build(view, t.doc());
  const auto* link = document.find_action("set-hyperlink");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(action_names(document)[14], "set-hyperlink");
  EXPECT_EQ(link->label, "Add or change hyperlink");
  EXPECT_FALSE(link->contract.reversible);
}

TEST(Catalogue, SearchHitsAreDistinctNumberedAndCapped) {
  TestDoc t;
  const auto a = t.add("paragraph", std::string(100, 'x') + "   ");
  WriterView view;
  for (uint64_t i = 0; i < 70; ++i) view.search_hits.push_back({a, i, i + 1});
  auto results = *child(build(view, t.doc()), "word-processor.search-results");
  EXPECT_EQ(results.kind, "word_processor.search-results");
  EXPECT_EQ(results.label, "Search results");
  ASSERT_EQ(results.children.size(), 64u);
  EXPECT_EQ(results.children[63].id, fmt::format("word-processor.search-hit:{}:63:64", a));

  view.search_hits = {
      {"missing", 0, 1}, {"missing", 0, 1}, {a, 100, 103}, {a, 5, 5}, {"other", 1, 2}};
  results = *child(build(view, t.doc()), "word-processor.search-results");
  EXPECT_THAT(child_labels(results),
              ElementsAre("Result 1", "Result: Empty match", "Result: Empty match", "Result 4"));
  EXPECT_EQ(window_operation(results.children[1].actions[0]), Op(Op::NavigateTo{a, 100, 103}));
  EXPECT_EQ(results.children[1].kind, "word_processor.search-hit");

  // A hit is labelled with the text it found, in whatever kind of block.
  const auto quote = t.add("quote", "find the needle here");
  view.search_hits = {{quote, 9, 15}, {a, 0, 2}};
  results = *child(build(view, t.doc()), "word-processor.search-results");
  EXPECT_THAT(child_labels(results), ElementsAre("Result: needle", "Result: xx"));
}

TEST(Catalogue, HeadingsBecomeSectionsWithShortLabels) {
  TestDoc t;
  const auto long_heading = t.add("heading", std::string(60, 'h'));
  const auto exact = t.add("heading", std::string(48, 'e'));
  const auto empty = t.add("heading", "  ");
  const auto document = build(WriterView{}, t.doc());
  const auto* section = child(document, "word-processor.section:" + long_heading);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->label, std::string(45, 'h') + "\u2026");
  EXPECT_EQ(child(document, "word-processor.section:" + exact)->label, std::string(48, 'e'));
  EXPECT_EQ(child(document, "word-processor.section:" + empty)->label, "Heading");
  EXPECT_THAT(action_names(*section), ElementsAre("align-left", "align-center", "align-right"));
  EXPECT_EQ(fixed_record(section->actions[1]),
            A(A::SetBlockAttr{Region::Body, {long_heading}, "align", AttrValue::Str("center")}));
}

TEST(Catalogue, ImageCropOperationsDependOnTheInsets) {
  TestDoc t;
  const auto img = t.add("image", "");
  auto image_ops = [&] {
    return *child(build(WriterView{}, t.doc()), "word-processor.image:" + img);
  };
  auto plain = image_ops();
  EXPECT_EQ(plain.label, "Image");
  EXPECT_THAT(action_names(plain),
              ElementsAre("delete", "crop-inset", "free-position", "flow-left", "flow-right"));
  EXPECT_TRUE(plain.actions[0].is_destructive());

  t.attr(img, "crop_left", int64_t{4'300});
  t.attr(img, "crop_right", int64_t{4'200});
  auto cropped = image_ops();
  EXPECT_THAT(action_names(cropped), ElementsAre("delete", "crop-inset", "reset-crop",
                                                 "free-position", "flow-left", "flow-right"));
  EXPECT_EQ(fixed_record(*cropped.find_action("crop-inset")),
            A(A::SetImageCrop{img, 4'550, 250, 4'450, 250}));
  EXPECT_EQ(fixed_record(*cropped.find_action("flow-left")),
            A(A::SetImagePlacement{img, "paragraph", "left", 0, 0, 0}));

  t.attr(img, "crop_right", int64_t{4'201});
  EXPECT_EQ(image_ops().find_action("crop-inset"), nullptr);

  // Out-of-range insets are clamped; a non-integer counts as 0.
  t.attr(img, "crop_left", int64_t{12'000});
  t.attr(img, "crop_right", int64_t{-5});
  t.attr(img, "crop_top", std::string("9"));
  auto clamped = image_ops();
  EXPECT_EQ(clamped.find_action("crop-inset"), nullptr);
  EXPECT_EQ(fixed_record(*clamped.find_action("reset-crop")), A(A::SetImageCrop{img, 0, 0, 0, 0}));
}

TEST(Catalogue, TablesOfferRowsColumnsAndCells) {
  TestDoc t;
  const auto a = t.add("paragraph", "before");
  ASSERT_TRUE(t.apply(A::InsertTable{a, 3, 2}).has_value());
  const auto document = build(WriterView{}, t.doc());
  const actions::Resource* table = nullptr;
  for (const auto& c : document.children) {
    if (c.kind == "word_processor.table") table = &c;
  }
  ASSERT_NE(table, nullptr);
  const std::string id = table->id.substr(std::string("word-processor.table:").size());
  EXPECT_EQ(table->label, "Table");
  EXPECT_THAT(action_names(*table), ElementsAre("append-row", "append-column", "delete"));
  EXPECT_EQ(fixed_record(table->actions[0]), A(A::EditTable{id, TableEdit::InsertRow{3}}));
  EXPECT_EQ(fixed_record(table->actions[1]), A(A::EditTable{id, TableEdit::InsertColumn{2}}));
  EXPECT_TRUE(table->actions[2].is_destructive());
  EXPECT_THAT(child_labels(*table), ElementsAre("Cell 1, 1", "Cell 1, 2", "Cell 2, 1", "Cell 2, 2",
                                                "Cell 3, 1", "Cell 3, 2"));
  const auto& cell = table->children[3];
  EXPECT_EQ(cell.kind, "word_processor.table-cell");
  EXPECT_THAT(action_names(cell), ElementsAre("delete-row", "delete-column", "go-to"));
  EXPECT_FALSE(cell.actions[0].is_destructive());
  EXPECT_EQ(fixed_record(cell.actions[0]), A(A::EditTable{id, TableEdit::DeleteRow{1}}));
  EXPECT_EQ(fixed_record(cell.actions[1]), A(A::EditTable{id, TableEdit::DeleteColumn{1}}));
}

TEST(Catalogue, StylesToggleBoldAndOnlyCustomOnesCanBeDeleted) {
  TestDoc t;
  const auto a = t.add("paragraph", "a");
  const auto b = t.add("paragraph", "b");
  {
    auto c = t.ctx();
    ASSERT_TRUE(qdoc::DocMut::set_style(c, "custom", {{"bold", std::string("true")}}));
    t.doc().commit();
  }
  t.attr(b, "style", std::string("custom"));
  t.attr(a, "style", std::string("custom"));
  const auto styles = *child(build(WriterView{}, t.doc()), "word-processor.styles");
  EXPECT_EQ(styles.label, "Paragraph styles");
  EXPECT_THAT(child_ids(styles),
              ElementsAre("word-processor.style:body", "word-processor.style:custom",
                          "word-processor.style:heading1", "word-processor.style:heading2",
                          "word-processor.style:heading3", "word-processor.style:list",
                          "word-processor.style:quote"));
  const auto& custom = styles.children[1];
  EXPECT_THAT(action_names(custom), ElementsAre("toggle-bold", "delete"));
  // The text "true" is not the boolean true.
  EXPECT_EQ(custom.actions[0].label, "Make bold");
  EXPECT_EQ(fixed_record(custom.actions[0]),
            A(A::SetStyleProperty{"custom", "bold", AttrValue::Bool(true)}));
  EXPECT_EQ(fixed_record(custom.actions[1]), A(A::DeleteStyle{"custom", {a, b}}));
  EXPECT_TRUE(custom.actions[1].is_destructive());
  const auto& heading1 = styles.children[2];
  EXPECT_THAT(action_names(heading1), ElementsAre("toggle-bold"));
  EXPECT_EQ(heading1.actions[0].label, "Remove bold");
}

TEST(Catalogue, RevisionsListTheLast64Changes) {
  TestDoc t;
  const auto a = t.add("paragraph", "");  // genesis + this = 2 changes
  for (int i = 0; i < 98; ++i) {
    auto c = t.ctx();
    ASSERT_TRUE(qdoc::DocMut::splice_text(c, a, 0, 0, "x"));
    t.doc().commit();
  }
  ASSERT_EQ(t.doc().changes().size(), 100u);
  const auto revisions = *child(build(WriterView{}, t.doc()), "word-processor.revisions");
  EXPECT_EQ(revisions.label, "Revision history");
  ASSERT_EQ(revisions.children.size(), 64u);
  EXPECT_EQ(revisions.children.front().label, "Revision 37");
  EXPECT_EQ(revisions.children.back().label, "Revision 100");
  EXPECT_EQ(window_operation(revisions.children.front().actions[0]), Op(Op::ShowRevision{36}));
  EXPECT_EQ(revisions.children.back().id,
            "word-processor.revision:" + t.doc().changes().back().hash.hex());

  // A change with a message is labelled by it.
  auto c = t.ctx();
  ASSERT_TRUE(qdoc::DocMut::splice_text(c, a, 0, 0, "y"));
  t.doc().commit(automerge::CommitOptions{std::string("  Fix\n typo  "), std::nullopt});
  const auto latest = *child(build(WriterView{}, t.doc()), "word-processor.revisions");
  EXPECT_EQ(latest.children.back().label, "Fix typo");
}

TEST(Catalogue, ReviewListsCommentsRepliesAndChanges) {
  TestDoc t;
  const auto p = t.add("paragraph", "some commented text");
  ASSERT_TRUE(t.apply(A::AddComment{p, 5, 14, "Ann", "", "Please  check"}).has_value());
  const auto comment_id = t.view().comments[0].id;
  {
    // Replies straight through the model: an empty author is stored as it comes.
    auto c = t.ctx();
    for (int i = 0; i < 70; ++i) {
      ASSERT_TRUE(qdoc::DocMut::add_comment_reply(c, comment_id, i == 0 ? "" : "Bob", "",
                                                  fmt::format("r{}", i)));
    }
    t.doc().commit();
  }
  auto document = build(WriterView{}, t.doc());
  auto review = *child(document, "word-processor.review");
  EXPECT_EQ(review.label, "Review");
  // Comments only: no accept-all or reject-all.
  EXPECT_TRUE(review.actions.empty());
  ASSERT_EQ(review.children.size(), 1u);
  const auto& comment = review.children[0];
  EXPECT_EQ(comment.id, "word-processor.comment:" + comment_id);
  EXPECT_EQ(comment.label, "Comment by Ann: Please check");
  EXPECT_THAT(action_names(comment), ElementsAre("resolve", "go-to-anchor", "reply"));
  EXPECT_EQ(window_operation(comment.actions[1]), Op(Op::NavigateTo{p, 5, 14}));
  ASSERT_EQ(comment.children.size(), 64u);
  EXPECT_EQ(comment.children[0].label, "Reply by Unknown author: r0");
  EXPECT_EQ(comment.children[63].label, "Reply by Bob: r63");
  EXPECT_TRUE(comment.children[0].actions.empty());

  {
    auto c = t.ctx();
    ASSERT_TRUE(qdoc::DocMut::track_change(c, qdoc::Region::Body, p, 0, 4,
                                           qdoc::ChangeKind::Deletion, "  ", ""));
    t.doc().commit();
  }
  review = *child(build(WriterView{}, t.doc()), "word-processor.review");
  EXPECT_THAT(action_names(review), ElementsAre("accept-all", "reject-all"));
  EXPECT_EQ(fixed_record(review.actions[0]), A(A::AcceptChanges{std::nullopt}));
  ASSERT_EQ(review.children.size(), 2u);
  EXPECT_EQ(review.children[1].label, "Deletion by Unknown author");
  EXPECT_THAT(action_names(review.children[1]), ElementsAre("accept", "reject"));
}

TEST(FocusView, NoFocusUsesTheFirstBodyBlock) {
  TestDoc t;
  const auto a = t.add("paragraph", "A");
  t.add("paragraph", "B");
  const auto view = writer_view_for_focus(t.doc(), std::nullopt);
  EXPECT_EQ(view.caret_block, a);
  EXPECT_THAT(view.target_blocks, ElementsAre(a));
  EXPECT_EQ(view.caret_offset, 0u);
  EXPECT_FALSE(view.selection.has_value());
  const auto named = writer_view_for_focus(t.doc(), std::string_view("chosen"));
  EXPECT_EQ(named.caret_block, "chosen");
  EXPECT_THAT(named.target_blocks, ElementsAre("chosen"));
  const auto document = build(view, t.doc());
  EXPECT_EQ(fixed_record(*document.find_action("align-right")),
            A(A::SetBlockAttr{Region::Body, {a}, "align", AttrValue::Str("right")}));
  EXPECT_EQ(fixed_record(*document.find_action("insert-page-break")),
            A(A::InsertPageBreak{Region::Body, a, 0}));
}

TEST(FocusView, AnEmptyBodyGivesRecordsThatApplyRefuses) {
  TestDoc t;
  const auto view = writer_view_for_focus(t.doc(), std::nullopt);
  EXPECT_EQ(view.caret_block, "");
  EXPECT_TRUE(view.target_blocks.empty());
  auto registry = writer_registry(t.doc(), std::nullopt);
  for (const char* name : {"insert-table", "align-left"}) {
    auto outcome = actions::door::invoke_json(registry, "word-processor.document", name,
                                              Json::object(), actions::DocumentRef(t.doc()));
    ASSERT_FALSE(outcome.has_value()) << name;
    EXPECT_EQ(outcome.error().message, kActionRefused) << name;
  }
}

TEST(WriterRegistry, InvokesOperationsOnTheDocument) {
  TestDoc t;
  const auto a = t.add("heading", "Title");
  t.add("paragraph", "second");
  auto registry = writer_registry(t.doc(), std::nullopt);
  ASSERT_EQ(registry.resources().size(), 1u);
  // Without a focus the caret is in the first Body block.
  EXPECT_EQ(fixed_record(*registry.resources()[0].find_action("insert-table")),
            A(A::InsertTable{a, 2, 2}));
  auto focused = writer_registry(t.doc(), std::string_view("elsewhere"));
  EXPECT_EQ(fixed_record(*focused.resources()[0].find_action("align-left")),
            A(A::SetBlockAttr{Region::Body, {"elsewhere"}, "align", AttrValue::Str("left")}));
  auto outcome = actions::door::invoke_json(registry, "word-processor.section:" + a, "align-center",
                                            Json::object(), actions::DocumentRef(t.doc()));
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  t.doc().commit();
  EXPECT_EQ(testing::attr_of(*t.block(a), "align"), qdoc::AttrValue(std::string("center")));
}

}  // namespace
}  // namespace quen::wp
