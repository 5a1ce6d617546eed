#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quen/qdoc/model.h"
#include "quen/qdoc/reading.h"
#include "test_support.h"

namespace quen::qdoc {
namespace {

using test_support::Editor;
using ::testing::ElementsAreArray;

// A Body with marks, attributes, a cell, a block written without an order key and one whose
// text is a plain string (as simpler peers write it), and a Header block.
class Partial : public ::testing::Test {
 protected:
  void SetUp() override {
    heading = e.append("heading", "Title of it");
    paragraph = e.append("paragraph", "see the docs");
    cell = e.append("cell", "r0c0");
    auto c = e.ctx();
    ASSERT_TRUE(DocMut::stage_mark(c, Region::Body, heading, 0, 5, "bold", true));
    ASSERT_TRUE(DocMut::stage_mark(c, Region::Body, paragraph, 8, 12, "link",
                                   std::string("https://example.org")));
    ASSERT_TRUE(DocMut::stage_attr(c, Region::Body, cell, "table", std::string("t1")));
    ASSERT_TRUE(DocMut::stage_attr(c, Region::Body, paragraph, "align", std::string("center")));
    auto header = DocMut::insert_block_in(c, Region::Header, std::nullopt, "paragraph");
    ASSERT_TRUE(header);
    ASSERT_TRUE(DocMut::splice_text_in(c, Region::Header, *header, 0, 0, "Running head"));

    // Written by hand: a block without "order" and a block with a plain string text.
    auto& doc = e.doc;
    auto unkeyed =
        doc.put_object(e.handle.body(), std::string("a-unkeyed"), automerge::ObjType::Map);
    ASSERT_TRUE(unkeyed);
    ASSERT_TRUE(doc.put(*unkeyed, std::string("kind"), "paragraph"));
    auto text = doc.put_object(*unkeyed, std::string("text"), automerge::ObjType::Text);
    ASSERT_TRUE(text && doc.splice_text(*text, 0, 0, "no key"));
    auto plain = doc.put_object(e.handle.body(), std::string("b-plain"), automerge::ObjType::Map);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(doc.put(*plain, std::string("order"), automerge::Bytes{0x01}));
    ASSERT_TRUE(doc.put(*plain, std::string("text"), "plain words"));
    e.commit();
  }

  Editor e = Editor::fresh("alice");
  std::string heading, paragraph, cell;
};

TEST_F(Partial, ReadsWhatWasAskedAndKeepsTheRestOfEveryBlock) {
  const View whole = model::materialize(e.doc, e.handle);
  ASSERT_EQ(whole.body.size(), 5u);
  ASSERT_EQ(whole.body.back().id, "a-unkeyed");            // blocks without a key come last
  EXPECT_THAT(whole.body[0].marks, ::testing::IsEmpty());  // the plain string block, key 0x01

  auto only = [](std::string_view kind) {
    return [kind](const Block& block) { return block.kind == kind; };
  };
  struct Case {
    const char* name;
    model::Reading reading;
  };
  const Case cases[] = {
      {"whole", {}},
      {"without marks", {.marks = false}},
      {"outline", model::Reading::outline()},
      {"headings' text and marks", {.text_wanted = only(kHeading)}},
      {"cells' text", {.marks = false, .text_wanted = only(kCell)}},
      {"cells' attributes", {.attrs_wanted = only(kCell)}},
      {"no attributes, paragraphs' text",
       {.text_wanted = only(kParagraph), .attrs_wanted = [](const Block&) { return false; }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const View read = model::materialize(e.doc, e.handle, c.reading);
    ASSERT_EQ(read.body.size(), whole.body.size());
    for (std::size_t i = 0; i < read.body.size(); ++i) {
      const Block& got = read.body[i];
      const Block& full = whole.body[i];
      SCOPED_TRACE(full.id);
      EXPECT_EQ(got.id, full.id);
      EXPECT_EQ(got.kind, full.kind);
      EXPECT_EQ(got.order, full.order);
      EXPECT_EQ(got.attrs, c.reading.wants_attrs(full) ? full.attrs : Attrs{});
      const bool text = c.reading.wants_text(full);
      EXPECT_EQ(got.text, text ? full.text : "");
      EXPECT_EQ(got.marks, text && c.reading.marks ? full.marks : std::vector<InlineMark>{});
    }
    ASSERT_EQ(read.header.size(), 1u);
    EXPECT_EQ(read.header[0].text, c.reading.wants_text(whole.header[0]) ? "Running head" : "");
  }
}

TEST_F(Partial, RecordsWhereEveryTextObjectItReadLives) {
  model::TextObjects texts;
  model::Reading reading;
  reading.text_objects = &texts;
  const View view = model::materialize(e.doc, e.handle, reading);
  // Every text object of the regions, and nothing for the block whose text is a plain string.
  EXPECT_EQ(texts.size(), 5u);
  for (const auto& [obj, owner] : texts) {
    const Block& block = view.region(owner.region)[owner.index];
    EXPECT_EQ(e.doc.text(obj), block.text) << block.id;
    EXPECT_NE(block.id, "b-plain");
  }
  auto c = e.ctx();
  auto head_obj = DocMut::region_text_obj(c, Region::Header, view.header[0].id);
  ASSERT_TRUE(head_obj);
  EXPECT_EQ(texts.at(*head_obj), (model::TextOwner{Region::Header, 0}));

  // Blocks whose text is not read have no entry.
  texts.clear();
  model::Reading headings{.marks = false,
                          .text_wanted = [](const Block& b) { return b.kind == kHeading; },
                          .text_objects = &texts};
  model::materialize(e.doc, e.handle, headings);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(e.doc.text(texts.begin()->first), "Title of it");
}

TEST_F(Partial, FirstBlockIsTheFirstOfDocumentOrder) {
  EXPECT_EQ(model::first_block(e.doc, e.handle), model::blocks_in_order(e.doc, e.handle).front());
  auto c = e.ctx();
  auto top = DocMut::insert_block(c, std::nullopt, "paragraph");
  ASSERT_TRUE(top);
  EXPECT_EQ(model::first_block(e.doc, e.handle), *top);
  EXPECT_THAT(model::blocks_in_order(e.doc, e.handle),
              ElementsAreArray({*top, std::string("b-plain"), heading, paragraph, cell,
                                std::string("a-unkeyed")}));
}

TEST(FirstBlock, OfAnEmptyBodyIsNoneAndABlockWithoutKeyStillCounts) {
  auto e = Editor::fresh("alice");
  EXPECT_EQ(model::first_block(e.doc, e.handle), std::nullopt);
  auto unkeyed = e.doc.put_object(e.handle.body(), std::string("only"), automerge::ObjType::Map);
  ASSERT_TRUE(unkeyed);
  EXPECT_EQ(model::first_block(e.doc, e.handle), "only");
}

}  // namespace
}  // namespace quen::qdoc
