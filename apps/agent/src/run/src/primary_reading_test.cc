/*
 * Tests PrimaryReading's caching against a word-processor document with two Body paragraphs, a
 * Header paragraph and a comment. They check that one committed reading is returned until the
 * document changes, and that an open transaction is read afresh and never kept. They check that a
 * reading already handed out keeps its old text after the kept one follows a commit, and that a
 * document without the qdoc schema is refused. They also check that texts_before lends every text
 * the document holds.
 */
#include "quen/agent/run/primary_reading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/model.h"

namespace quen::agent {
namespace {

using replicas::TextSnapshot;
using ::testing::UnorderedElementsAre;

automerge::ActorId actor(std::string_view name) {
  return automerge::ActorId(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
}

// A word-processor document with two Body paragraphs, a Header paragraph and a comment.
struct Document {
  // The document is created with the qdoc schema and opened into handle; ctx bundles both with the
  // id generator for each DocMut call.
  automerge::Document doc{*qdoc::model::new_document(actor("alice"))};
  qdoc::DocMut handle{*qdoc::model::open(doc)};
  qdoc::IdGen ids = qdoc::IdGen::with_prefix("p");
  std::string first, second;

  Document() {
    auto c = ctx();
    first = *qdoc::DocMut::insert_block(c, std::nullopt, "paragraph");
    EXPECT_TRUE(qdoc::DocMut::splice_text(c, first, 0, 0, "first words"));
    second = *qdoc::DocMut::insert_block(c, first, "paragraph");
    EXPECT_TRUE(qdoc::DocMut::splice_text(c, second, 0, 0, "second words"));
    auto head = qdoc::DocMut::insert_block_in(c, qdoc::Region::Header, std::nullopt, "paragraph");
    EXPECT_TRUE(qdoc::DocMut::splice_text_in(c, qdoc::Region::Header, *head, 0, 0, "a header"));
    auto comment = qdoc::DocMut::insert_comment(c, "ann", "");
    auto block = qdoc::DocMut::insert_comment_block(c, *comment, std::nullopt, "paragraph");
    EXPECT_TRUE(qdoc::DocMut::splice_comment_text(c, *comment, *block, 0, 0, "a remark"));
    // Committing here leaves no pending operations, so the first reading can be kept.
    doc.commit();
  }
  qdoc::MutCtx ctx() { return qdoc::MutCtx{doc, handle, ids}; }
  // Splices without committing, leaving an open transaction for the tests to see.
  void type(std::string_view text) {
    auto c = ctx();
    EXPECT_TRUE(qdoc::DocMut::splice_text(c, first, 0, 0, text));
  }
};

std::vector<std::string> body_texts(const PrimaryView& reading) {
  std::vector<std::string> out;
  for (const auto& block : reading.view.body) out.push_back(block.text);
  return out;
}

TEST(PrimaryReading, OneReadingServesUntilTheDocumentChanges) {
  Document d;
  PrimaryReading reading;
  EXPECT_EQ(reading.current(d.doc), nullptr);
  auto first = reading.of(d.doc);
  ASSERT_TRUE(first);
  EXPECT_THAT(body_texts(**first), ::testing::ElementsAre("first words", "second words"));
  // Equal pointers show that the second call returned the kept reading instead of reading again.
  EXPECT_EQ(*reading.of(d.doc), *first);
  EXPECT_EQ(reading.current(d.doc), *first);

  // An open transaction is read afresh every time and never kept.
  d.type("new ");
  EXPECT_EQ(reading.current(d.doc), nullptr);
  auto pending = reading.of(d.doc);
  ASSERT_TRUE(pending);
  EXPECT_EQ(body_texts(**pending).front(), "new first words");
  // Two reads of the same open transaction give different objects, because nothing is kept.
  EXPECT_NE(*reading.of(d.doc), *pending);

  // Once committed the new state is read once and kept; the first reading stays whole for
  // whoever still holds it.
  d.doc.commit();
  auto committed = reading.of(d.doc);
  ASSERT_TRUE(committed);
  EXPECT_EQ(*reading.of(d.doc), *committed);
  EXPECT_EQ(body_texts(**committed).front(), "new first words");
  // first still holds the old reading, so following the commit works on a copy and leaves first
  // unchanged.
  EXPECT_EQ(body_texts(**first).front(), "first words");

  automerge::Document chat(actor("chat"));
  ASSERT_TRUE(chat.put(automerge::ObjId::root(), std::string("seeded"), true));
  chat.commit();
  auto refused = reading.of(chat);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message(), ::testing::HasSubstr("no qdoc schema"));
}

TEST(TextsBefore, LendsEveryTextFromTheReading) {
  Document d;
  PrimaryReading reading;
  auto read = reading.of(d.doc);
  ASSERT_TRUE(read);
  const auto snapshot = texts_before(**read, d.doc);
  EXPECT_TRUE(snapshot.owned.empty());
  std::vector<std::string> found;
  auto all = TextSnapshot{};
  // read_texts fills owned with every text of the document, which is the full list the lent lookup
  // must match.
  replicas::read_texts(d.doc, all);
  for (const auto& [obj, text] : all.owned) {
    auto lent = snapshot.find(obj);
    ASSERT_TRUE(lent) << text;
    EXPECT_EQ(*lent, text);
    found.emplace_back(*lent);
  }
  EXPECT_THAT(found, UnorderedElementsAre("first words", "second words", "a header", "a remark"));

  // Lending brings the reading up to date; an open transaction is read by the caller instead.
  EXPECT_TRUE(lend_texts(reading, d.doc));
  d.type("x");
  // With a splice pending, lend_texts returns an empty function, and the caller reads the texts
  // itself.
  EXPECT_FALSE(lend_texts(reading, d.doc));
}

}  // namespace
}  // namespace quen::agent
