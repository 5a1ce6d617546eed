#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "quen/qdoc/blobstore.h"
#include "quen/qdoc/history.h"
#include "quen/qdoc/model.h"
#include "test_support.h"

namespace quen::qdoc {
namespace {

using test_support::actor;
using test_support::Editor;
using ::testing::ElementsAre;

TEST(Open, AcceptsOnlyWordProcessorDocuments) {
  automerge::Document empty(actor("x"));
  EXPECT_FALSE(model::open(empty).has_value());

  automerge::Document chat(actor("x"));
  ASSERT_TRUE(chat.put(automerge::ObjId::root(), std::string("seeded"), true));
  chat.commit();
  EXPECT_FALSE(model::open(chat).has_value());

  // A marker without a body is not enough.
  automerge::Document half(actor("x"));
  ASSERT_TRUE(half.put(automerge::ObjId::root(), std::string("schema"), "qdoc"));
  half.commit();
  EXPECT_FALSE(model::open(half).has_value());

  auto created = model::new_document(actor("x"));
  ASSERT_TRUE(created);
  EXPECT_TRUE(model::open(*created).has_value());
  // Creating twice is refused: the layout would be written over itself.
  EXPECT_FALSE(model::create(*created).has_value());
}

TEST(Open, SurvivesSaveAndLoad) {
  auto e = Editor::fresh("alice");
  e.append("paragraph", "hello");
  auto bytes = e.doc.save();
  auto loaded = automerge::Document::load(bytes);
  ASSERT_TRUE(loaded);
  auto handle = model::open(*loaded);
  ASSERT_TRUE(handle);
  auto body = model::materialize_region(*loaded, *handle, Region::Body);
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0].text, "hello");
  EXPECT_EQ(body[0].kind, "paragraph");
}

TEST(NewDocument, HasTheBuiltinStylesAndEmptyRegions) {
  auto e = Editor::fresh("alice");
  EXPECT_THAT(model::style_ids(e.doc, e.handle),
              ElementsAre("body", "heading1", "heading2", "heading3", "list", "quote"));
  auto view = model::materialize(e.doc, e.handle);
  EXPECT_TRUE(view.body.empty());
  EXPECT_TRUE(view.header.empty());
  EXPECT_TRUE(model::region_obj(e.doc, e.handle, Region::Header).has_value());
  EXPECT_TRUE(model::region_obj(e.doc, e.handle, Region::Footer).has_value());
  auto h1 = std::find_if(view.styles.begin(), view.styles.end(),
                         [](const Style& s) { return s.id == "heading1"; });
  ASSERT_NE(h1, view.styles.end());
  EXPECT_EQ(h1->props.at("bold"), AttrValue(true));
  EXPECT_EQ(h1->props.at("name"), AttrValue(std::string("Heading 1")));
}

TEST(Blocks, InsertAfterKeepsDocumentOrder) {
  auto e = Editor::fresh("alice");
  auto c = e.ctx();
  auto a = DocMut::insert_block(c, std::nullopt, "paragraph");
  auto b = DocMut::insert_block(c, *a, "paragraph");
  auto between = DocMut::insert_block(c, *a, "heading");
  auto first = DocMut::insert_block(c, std::nullopt, "list_item");
  ASSERT_TRUE(a && b && between && first);
  EXPECT_THAT(model::blocks_in_order(e.doc, e.handle), ElementsAre(*first, *a, *between, *b));
  EXPECT_FALSE(DocMut::insert_block(c, std::string_view("missing"), "paragraph").has_value());

  ASSERT_TRUE(DocMut::tombstone_block_in(c, Region::Body, *between));
  EXPECT_THAT(model::blocks_in_order(e.doc, e.handle), ElementsAre(*first, *a, *b));
  EXPECT_FALSE(DocMut::tombstone_block_in(c, Region::Body, *between).has_value());
}

TEST(Blocks, HeaderAndFooterAreSeparateFlows) {
  auto e = Editor::fresh("alice");
  auto c = e.ctx();
  auto h = DocMut::insert_block_in(c, Region::Header, std::nullopt, "paragraph");
  ASSERT_TRUE(h);
  ASSERT_TRUE(DocMut::splice_text_in(c, Region::Header, *h, 0, 0, "Title"));
  EXPECT_TRUE(model::blocks_in_order(e.doc, e.handle).empty());
  auto header = model::materialize_region(e.doc, e.handle, Region::Header);
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0].text, "Title");
  // A Body call does not reach a Header block.
  EXPECT_FALSE(DocMut::splice_text(c, *h, 0, 0, "x").has_value());
}

TEST(Blocks, TextSplicesCountCharactersAndClamp) {
  auto e = Editor::fresh("alice");
  auto id = e.append("paragraph", "héllo wörld");
  auto c = e.ctx();
  ASSERT_TRUE(DocMut::splice_text(c, id, 6, 5, "ünïcode"));
  EXPECT_EQ(model::block_text(e.doc, e.handle, id), "héllo ünïcode");
  // Offsets past the end append; deletions are cut to what is left.
  ASSERT_TRUE(DocMut::splice_text(c, id, 100, 100, "!"));
  ASSERT_TRUE(DocMut::splice_text(c, id, 12, 100, "?"));
  EXPECT_EQ(model::block_text(e.doc, e.handle, id), "héllo ünïcod?");
  EXPECT_EQ(model::block_text(e.doc, e.handle, "missing"), std::nullopt);
}

TEST(Blocks, AttributesKeepTheirKind) {
  auto e = Editor::fresh("alice");
  auto id = e.append("paragraph", "x");
  auto c = e.ctx();
  ASSERT_TRUE(DocMut::stage_attr(c, Region::Body, id, "page_break_before", true));
  ASSERT_TRUE(DocMut::stage_attr(c, Region::Body, id, "width", std::int64_t{640}));
  ASSERT_TRUE(DocMut::stage_attr(c, Region::Body, id, "indent", 12.5));
  ASSERT_TRUE(DocMut::stage_attr(c, Region::Body, id, "align", std::string("center")));
  ASSERT_TRUE(DocMut::set_kind(c, id, "heading"));
  auto body = model::materialize_region(e.doc, e.handle, Region::Body);
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0].kind, "heading");
  EXPECT_EQ(body[0].attrs.at("page_break_before"), AttrValue(true));
  EXPECT_EQ(body[0].attrs.at("width"), AttrValue(std::int64_t{640}));
  EXPECT_EQ(body[0].attrs.at("indent"), AttrValue(12.5));
  EXPECT_EQ(body[0].attrs.at("align"), AttrValue(std::string("center")));
  ASSERT_TRUE(DocMut::remove_attr(c, Region::Body, id, "width"));
  EXPECT_EQ(model::materialize_region(e.doc, e.handle, Region::Body)[0].attrs.count("width"), 0u);
}

TEST(Marks, SetAndRemoveOverRanges) {
  auto e = Editor::fresh("alice");
  auto id = e.append("paragraph", "see the docs here");
  auto c = e.ctx();
  ASSERT_TRUE(
      DocMut::stage_mark(c, Region::Body, id, 8, 12, "link", std::string("https://example.org")));
  ASSERT_TRUE(DocMut::stage_mark(c, Region::Body, id, 0, 3, "bold", true));
  auto marks = model::materialize_region(e.doc, e.handle, Region::Body)[0].marks;
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0], (InlineMark{"bold", true, 0, 3}));
  EXPECT_EQ(marks[1], (InlineMark{"link", std::string("https://example.org"), 8, 12}));

  ASSERT_TRUE(DocMut::remove_mark(c, id, 0, 17, "link"));
  marks = model::materialize_region(e.doc, e.handle, Region::Body)[0].marks;
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].name, "bold");
}

TEST(Concurrency, BlocksInsertedAtTheSamePlaceConvergeInAStableOrder) {
  auto base = Editor::fresh("base");
  auto anchor = base.append("paragraph", "anchor");
  auto tail = base.append("paragraph", "tail");
  base.commit();

  auto left = Editor::attach(base.doc.fork(actor("left")), "left");
  auto right = Editor::attach(base.doc.fork(actor("right")), "right");
  for (auto* side : {&left, &right}) {
    auto c = side->ctx();
    auto id = DocMut::insert_block(c, anchor, "paragraph");
    ASSERT_TRUE(id);
    ASSERT_TRUE(DocMut::splice_text(c, *id, 0, 0, side == &left ? "from left" : "from right"));
    side->commit();
  }
  ASSERT_TRUE(left.doc.merge(right.doc));
  ASSERT_TRUE(right.doc.merge(left.doc));
  auto l = left.texts();
  auto r = right.texts();
  EXPECT_EQ(l, r);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l.front(), "anchor");
  EXPECT_EQ(l.back(), "tail");
  EXPECT_NE(std::find(l.begin(), l.end(), "from left"), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), "from right"), l.end());
  (void)tail;
}

TEST(Concurrency, EditsToOneParagraphConverge) {
  auto base = Editor::fresh("base");
  auto id = base.append("paragraph", "The cat sat.");
  base.commit();
  auto left = Editor::attach(base.doc.fork(actor("left")), "left");
  auto right = Editor::attach(base.doc.fork(actor("right")), "right");
  {
    auto c = left.ctx();
    ASSERT_TRUE(DocMut::splice_text(c, id, 4, 3, "dog"));
    left.commit();
  }
  {
    auto c = right.ctx();
    ASSERT_TRUE(DocMut::splice_text(c, id, 11, 0, " on the mat"));
    ASSERT_TRUE(DocMut::stage_mark(c, Region::Body, id, 0, 3, "bold", true));
    right.commit();
  }
  ASSERT_TRUE(left.doc.merge(right.doc));
  ASSERT_TRUE(right.doc.merge(left.doc));
  EXPECT_EQ(model::block_text(left.doc, left.handle, id), "The dog sat on the mat.");
  EXPECT_EQ(model::materialize(left.doc, left.handle).body,
            model::materialize(right.doc, right.handle).body);
}

TEST(Styles, SetDeleteAndTheBuiltinsThatStay) {
  auto e = Editor::fresh("alice");
  auto c = e.ctx();
  ASSERT_TRUE(DocMut::set_style(c, "callout", {{"bold", true}, {"size", 14.0}}));
  ASSERT_TRUE(DocMut::set_style(c, "heading1", {{"color", std::string("#ff0000")}}));
  EXPECT_THAT(model::style_ids(e.doc, e.handle), ::testing::Contains("callout"));
  EXPECT_FALSE(model::style_is_tombstoned(e.doc, e.handle, "callout"));
  ASSERT_TRUE(DocMut::tombstone_style(c, "callout"));
  EXPECT_TRUE(model::style_is_tombstoned(e.doc, e.handle, "callout"));
  EXPECT_THAT(model::style_ids(e.doc, e.handle), ::testing::Not(::testing::Contains("callout")));
  // A deleted style does not come back through a property change; built-ins cannot be deleted.
  EXPECT_FALSE(DocMut::set_style(c, "callout", {{"bold", false}}).has_value());
  EXPECT_FALSE(DocMut::tombstone_style(c, "heading1").has_value());
  EXPECT_FALSE(DocMut::tombstone_style(c, "never-made").has_value());
}

TEST(Comments, LifeOfAComment) {
  auto e = Editor::fresh("alice");
  auto block = e.append("paragraph", "a sentence to discuss");
  auto c = e.ctx();
  auto comment = DocMut::insert_comment(c, "Bob", "2026-01-02");
  ASSERT_TRUE(comment);
  auto body = DocMut::insert_comment_block(c, *comment, std::nullopt, "paragraph");
  ASSERT_TRUE(body);
  ASSERT_TRUE(DocMut::splice_comment_text(c, *comment, *body, 0, 0, "Is this right?"));
  ASSERT_TRUE(DocMut::add_comment_mark(c, block, 2, 10, *comment));
  auto reply = DocMut::add_comment_reply(c, *comment, "Alice", "2026-01-03", "Yes.");
  ASSERT_TRUE(reply);

  auto view = model::materialize(e.doc, e.handle);
  ASSERT_EQ(view.comments.size(), 1u);
  const auto& listed = view.comments[0];
  EXPECT_EQ(listed.author, "Bob");
  ASSERT_EQ(listed.blocks.size(), 1u);
  EXPECT_EQ(listed.blocks[0].text, "Is this right?");
  ASSERT_EQ(listed.replies.size(), 1u);
  EXPECT_EQ(listed.replies[0].author, "Alice");
  EXPECT_EQ(listed.replies[0].blocks[0].text, "Yes.");
  EXPECT_EQ(listed.anchor, (TextRange{Region::Body, block, 2, 10}));
  EXPECT_EQ(model::comment_range(e.doc, e.handle, *comment), listed.anchor);
  EXPECT_THAT(model::comment_reply_ids(e.doc, e.handle, *comment), ElementsAre(*reply));

  // Resolving: the comment leaves the view, its anchor and replies stay reachable for cleanup.
  ASSERT_TRUE(DocMut::tombstone_comment(c, *comment));
  EXPECT_TRUE(model::materialize(e.doc, e.handle).comments.empty());
  EXPECT_EQ(model::comment_range(e.doc, e.handle, *comment), listed.anchor);
  ASSERT_TRUE(DocMut::remove_mark(c, block, 2, 10, "comment"));
  ASSERT_TRUE(DocMut::remove_comment_reply(c, *comment, *reply));
  ASSERT_TRUE(DocMut::remove_comment_reply_list(c, *comment));
  EXPECT_EQ(model::comment_range(e.doc, e.handle, *comment), std::nullopt);
  EXPECT_TRUE(model::comment_reply_ids(e.doc, e.handle, *comment).empty());
  EXPECT_FALSE(DocMut::tombstone_comment(c, *comment).has_value());
}

TEST(TrackedChanges, AcceptAndRejectBothKinds) {
  struct Case {
    ChangeKind kind;
    bool accept;
    std::string expected;
  };
  const Case cases[] = {
      {ChangeKind::Insertion, true, "keep NEW text"},
      {ChangeKind::Insertion, false, "keep text"},
      {ChangeKind::Deletion, true, "keep text"},
      {ChangeKind::Deletion, false, "keep NEW text"},
  };
  for (const auto& t : cases) {
    auto e = Editor::fresh("alice");
    auto block = e.append("paragraph", "keep NEW text");
    auto c = e.ctx();
    auto change = DocMut::track_change(c, Region::Body, block, 5, 9, t.kind, "Bob", "today");
    ASSERT_TRUE(change);
    auto view = model::materialize(e.doc, e.handle);
    ASSERT_EQ(view.changes.size(), 1u);
    EXPECT_EQ(view.changes[0].kind, t.kind);
    EXPECT_EQ(view.changes[0].author, "Bob");
    EXPECT_EQ(model::change_range(e.doc, e.handle, *change),
              (TextRange{Region::Body, block, 5, 9}));
    ASSERT_TRUE(t.accept ? DocMut::accept_change(c, *change) : DocMut::reject_change(c, *change));
    EXPECT_EQ(model::block_text(e.doc, e.handle, block), t.expected);
    EXPECT_TRUE(model::change_ids(e.doc, e.handle).empty());
    auto marks = model::materialize_region(e.doc, e.handle, Region::Body)[0].marks;
    EXPECT_TRUE(marks.empty());
    EXPECT_FALSE(DocMut::accept_change(c, *change).has_value());
  }
}

TEST(TrackedChanges, ListedInDocumentOrder) {
  auto e = Editor::fresh("alice");
  auto first = e.append("paragraph", "first block");
  auto second = e.append("paragraph", "second block");
  auto c = e.ctx();
  auto late = DocMut::track_change(c, Region::Body, second, 7, 12, ChangeKind::Insertion, "a", "");
  auto early = DocMut::track_change(c, Region::Body, second, 0, 6, ChangeKind::Deletion, "a", "");
  auto top = DocMut::track_change(c, Region::Body, first, 0, 5, ChangeKind::Insertion, "a", "");
  EXPECT_THAT(model::change_ids(e.doc, e.handle), ElementsAre(*top, *early, *late));
  EXPECT_FALSE(DocMut::track_change(c, Region::Body, first, 3, 3, ChangeKind::Insertion, "a", "")
                   .has_value());
}

TEST(NotesBookmarksFields, AreListedWithTheirAnchors) {
  auto e = Editor::fresh("alice");
  auto block = e.append("paragraph", "Page  of the report");
  auto c = e.ctx();
  auto field = DocMut::insert_page_number_field(c, Region::Body, block, 5);
  ASSERT_TRUE(field);
  auto note = DocMut::insert_note(c, Region::Body, block, 100, "1", "A footnote.");
  ASSERT_TRUE(note);
  ASSERT_TRUE(DocMut::set_bookmark(c, "intro", Region::Body, block, 0, 4));
  auto view = model::materialize(e.doc, e.handle);
  ASSERT_EQ(view.fields.size(), 1u);
  EXPECT_EQ(view.fields[0].kind, "page-number");
  EXPECT_EQ(view.fields[0].range, (TextRange{Region::Body, block, 5, 6}));
  ASSERT_EQ(view.notes.size(), 1u);
  EXPECT_EQ(view.notes[0].marker, "1");
  EXPECT_EQ(view.notes[0].blocks.at(0).text, "A footnote.");
  EXPECT_EQ(view.notes[0].anchor, (TextRange{Region::Body, block, 20, 21}));
  ASSERT_EQ(view.bookmarks.size(), 1u);
  EXPECT_EQ(view.bookmarks[0].name, "intro");
  ASSERT_TRUE(DocMut::remove_bookmark(c, "intro"));
  EXPECT_TRUE(model::materialize(e.doc, e.handle).bookmarks.empty());
}

TEST(BlobsAndMeta, StoredInTheDocument) {
  auto e = Editor::fresh("alice");
  auto c = e.ctx();
  std::vector<std::uint8_t> bytes{1, 2, 3, 4};
  auto hash = DocMut::put_blob(c, bytes);
  ASSERT_TRUE(hash);
  EXPECT_EQ(*hash, blobstore::content_hash(bytes));
  EXPECT_EQ(blobstore::get_from_document(e.doc, *hash), bytes);
  EXPECT_EQ(blobstore::get(*hash), bytes);
  EXPECT_EQ(DocMut::put_blob(c, std::vector<std::uint8_t>{}), std::nullopt);
  ASSERT_TRUE(DocMut::set_meta_str(c, "page_margin_top", "72"));
  EXPECT_EQ(model::meta_str(e.doc, e.handle, "page_margin_top"), "72");
  EXPECT_EQ(model::materialize(e.doc, e.handle).meta.at("page_margin_top"), "72");
}

TEST(IdGen, GeneratorsOfOneActorNeverCollide) {
  auto a = IdGen::from_actor_hex("416c696365");
  auto b = IdGen::from_actor_hex("416c696365");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    EXPECT_TRUE(seen.insert(a.mint()).second);
    EXPECT_TRUE(seen.insert(b.mint()).second);
  }
  for (const auto& id : seen) EXPECT_EQ(id.find(':'), std::string::npos);
}

}  // namespace
}  // namespace quen::qdoc
