// Successor and predecessor lists of one live in the op, longer ones in link tables: a local
// transaction that lengthens lists and is rolled back must leave the document exactly as a
// document that never saw it, in its saves and in what later edits do.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "automerge/automerge.h"
#include "change.h"
#include "chunk.h"
#include "reference_fixture.h"

namespace automerge {
namespace {

using fixtures::all_change_chunks;
using fixtures::read_reference_fixture;
using fixtures::WayIn;
using fixtures::ways_in;

const ObjId kRootObj = ObjId::root();

struct Lists {
  Document doc;
  ObjId text, list;
};

// A document whose ops have lists of one and of two: a counter incremented once (one
// successor that does not hide it), a key written concurrently by two actors (two visible
// ops), a character deleted by both actors (two successors), a list element overwritten by
// both (two visible ops on one element).
Lists lists_fixture() {
  Lists f{Document(*ActorId::from_hex("aa")), {}, {}};
  Document& a = f.doc;
  EXPECT_TRUE(a.put(kRootObj, std::string("count"), Counter{10}));
  EXPECT_TRUE(a.increment(kRootObj, std::string("count"), 1));
  EXPECT_TRUE(a.put(kRootObj, std::string("k"), 1));
  f.text = *a.put_object(kRootObj, std::string("t"), ObjType::Text);
  EXPECT_TRUE(a.splice_text(f.text, 0, 0, "abcd"));
  f.list = *a.put_object(kRootObj, std::string("l"), ObjType::List);
  EXPECT_TRUE(a.insert(f.list, 0, "x"));
  a.commit();
  Document b = a.fork(*ActorId::from_hex("bb"));
  EXPECT_TRUE(b.put(kRootObj, std::string("k"), 2));
  EXPECT_TRUE(b.splice_text(f.text, 1, 1, ""));
  EXPECT_TRUE(b.put(f.list, std::size_t{0}, "from b"));
  b.commit();
  EXPECT_TRUE(a.put(kRootObj, std::string("k"), 3));
  EXPECT_TRUE(a.splice_text(f.text, 1, 1, ""));
  EXPECT_TRUE(a.put(f.list, std::size_t{0}, "from a"));
  a.commit();
  EXPECT_TRUE(a.merge(b));
  return f;
}

// What a reader sees of every part of the fixture, conflicts included.
std::string lists_snapshot(const Lists& f) {
  std::string out = f.doc.text(f.text) + "|";
  for (const char* k : {"count", "k"})
    for (const auto& v : f.doc.get_all(kRootObj, std::string(k)))
      out += " " + v.op_id + "=" + v.value.scalar.to_string();
  for (const auto& v : f.doc.get_all(f.list, std::size_t{0}))
    out += " " + v.op_id + "=" + v.value.scalar.to_string();
  return out;
}

TEST(LinkLists, RolledBackTransactionsLeaveListsAsTheyWere) {
  struct Case {
    const char* name;
    std::function<void(Lists&)> edit;
  };
  const std::vector<Case> cases = {
      {"a second increment",
       [](Lists& f) { ASSERT_TRUE(f.doc.increment(kRootObj, std::string("count"), 5)); }},
      {"increments then an overwrite",
       [](Lists& f) {
         ASSERT_TRUE(f.doc.increment(kRootObj, std::string("count"), 5));
         ASSERT_TRUE(f.doc.increment(kRootObj, std::string("count"), 6));
         ASSERT_TRUE(f.doc.put(kRootObj, std::string("count"), "plain"));
       }},
      {"an overwrite of a conflicted key",
       [](Lists& f) {
         ASSERT_TRUE(f.doc.put(kRootObj, std::string("k"), 4));
         ASSERT_TRUE(f.doc.put(kRootObj, std::string("k"), 5));
       }},
      {"a delete of a conflicted key",
       [](Lists& f) { ASSERT_TRUE(f.doc.erase(kRootObj, std::string("k"))); }},
      {"an object over a conflicted key and edits in it",
       [](Lists& f) {
         auto m = f.doc.put_object(kRootObj, std::string("k"), ObjType::Map);
         ASSERT_TRUE(m);
         ASSERT_TRUE(f.doc.put(*m, std::string("inner"), 1));
       }},
      {"an overwrite and a delete of a conflicted element",
       [](Lists& f) {
         ASSERT_TRUE(f.doc.put(f.list, std::size_t{0}, "y"));
         ASSERT_TRUE(f.doc.erase(f.list, std::size_t{0}));
       }},
      {"text deleted and typed around a doubly deleted character",
       [](Lists& f) {
         ASSERT_TRUE(f.doc.splice_text(f.text, 0, 2, "XY"));
         ASSERT_TRUE(f.doc.mark(f.text, Mark{0, 2, "bold", true}, Expand::After));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lists f = lists_fixture();
    const Bytes before = f.doc.save();
    const std::string seen = lists_snapshot(f);
    c.edit(f);
    EXPECT_GT(f.doc.rollback(), 0u);
    EXPECT_EQ(lists_snapshot(f), seen);
    EXPECT_EQ(f.doc.save(), before);

    // The same later edits on the rolled-back document and on one that never had the
    // transaction give the same bytes.
    auto fresh = Document::load(before, *ActorId::from_hex("aa"));
    ASSERT_TRUE(fresh);
    Lists twin{std::move(*fresh), f.text, f.list};
    for (Lists* d : {&f, &twin}) {
      ASSERT_TRUE(d->doc.increment(kRootObj, std::string("count"), 7));
      ASSERT_TRUE(d->doc.put(kRootObj, std::string("k"), "after"));
      ASSERT_TRUE(d->doc.put(d->list, std::size_t{0}, "after"));
      ASSERT_TRUE(d->doc.splice_text(d->text, 0, 1, "z"));
      d->doc.commit();
    }
    EXPECT_EQ(lists_snapshot(f), lists_snapshot(twin));
    EXPECT_EQ(f.doc.save(), twin.doc.save());
    auto reloaded = Document::load(f.doc.save());
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->save(), twin.doc.save());
  }
}

// A reference-made history (testdata/shared_ops.mjs) where two actors delete the same
// characters and list element, overwrite the same key and element and increment one counter,
// after which one op overwrites each conflict: ops with two successors, ops with two
// predecessors, objects made by ops that insert, and marks. Every way in reads what the
// reference read and gives back its bytes.
TEST(LinkLists, ReferenceHistoryOfSharedOpsReadsAndSavesAlike) {
  const Bytes doc = read_reference_fixture("shared-ops.doc");
  const Bytes changes = read_reference_fixture("shared-ops.changes");
  const std::vector<WayIn> ways = ways_in(doc, changes);
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    auto d = way.open();
    ASSERT_TRUE(d) << d.error().message;
    const auto t = *ObjId::from_string("1@aaaa");
    const auto l = *ObjId::from_string("13@aaaa");
    // What the reference reported (testdata/shared-ops.json).
    EXPECT_EQ(d->text(t), "h world");
    EXPECT_EQ(d->marks(t), (std::vector<Mark>{{0, 1, "bold", true}, {0, 2, "italic", "x"}}));
    const auto k = d->get_all(kRootObj, std::string("k"));
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].op_id, "33@aaaa");
    EXPECT_EQ(k[0].value.scalar, ScalarValue("both"));
    EXPECT_EQ(d->get(kRootObj, std::string("c"))->scalar, ScalarValue(Counter{20}));
    EXPECT_EQ(d->length(l), 3u);
    const auto l1 = d->get_all(l, std::size_t{1});
    ASSERT_EQ(l1.size(), 1u);
    EXPECT_EQ(l1[0].op_id, "34@aaaa");

    EXPECT_EQ(d->save(), doc);
    EXPECT_EQ(all_change_chunks(*d), changes);

    // A transaction over the shared ops, rolled back, leaves the same bytes.
    ASSERT_TRUE(d->put(kRootObj, std::string("k"), "again"));
    ASSERT_TRUE(d->increment(kRootObj, std::string("c"), 1));
    ASSERT_TRUE(d->splice_text(t, 0, 3, "H"));
    ASSERT_TRUE(d->put(l, std::size_t{1}, "again"));
    ASSERT_TRUE(d->erase(l, std::size_t{0}));
    d->rollback();
    EXPECT_EQ(d->save(), doc);
  }
}

std::string list_text(const Document& d, const ObjId& list) {
  std::string out;
  for (const auto& v : d.list_items(list)) out += v.scalar.to_string() + ";";
  return out;
}

// No change the reference makes has an op that inserts and names predecessors, but the format
// has room for one and such ops are kept apart from the others'. They apply, save, load and
// give back their change byte for byte, and hide what they name as any successor does.
TEST(LinkLists, InsertOpsWithPredecessorsKeepThem) {
  Document d(*ActorId::from_hex("aa"));
  const auto l = *d.put_object(kRootObj, std::string("l"), ObjType::List);  // 1@aa
  ASSERT_TRUE(d.insert(l, 0, "a"));                                         // 2@aa
  ASSERT_TRUE(d.insert(l, 1, "b"));                                         // 3@aa
  d.commit({.time = 0});
  const Bytes before = d.save();

  // Op refs: actor 0 is the change's author (bb, ops from 10), actor 1 is aa.
  using detail::OpRef;
  auto insert = [](OpRef after, const char* v, std::vector<OpRef> preds) {
    detail::ChangeOp op;
    op.obj = OpRef{1, 1};
    op.key_elem = after;
    op.insert = true;
    op.value = v;
    op.pred = std::move(preds);
    return op;
  };
  detail::StoredChange c;
  c.deps = d.heads();
  c.actors = {std::string("\xbb", 1), std::string("\xaa", 1)};
  c.seq = 1;
  c.start_op = 10;
  c.ops = {insert({2, 1}, "x", {{2, 1}}), insert({3, 1}, "y", {{2, 1}, {3, 1}}),
           insert({10, 0}, "z", {})};
  const Bytes body = detail::encode_change_body(c);
  ChangeHash hash;
  const Bytes chunk = detail::make_chunk(detail::ChunkType::Change, detail::as_view(body), &hash);

  ASSERT_TRUE(d.apply_changes(chunk));
  EXPECT_EQ(list_text(d, l), "\"x\";\"z\";\"y\";");
  EXPECT_EQ(*d.change_bytes(hash), chunk);
  const Bytes saved = d.save();
  auto loaded = Document::load(saved);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(list_text(*loaded, l), list_text(d, l));
  EXPECT_EQ(*loaded->change_bytes(hash), chunk);
  EXPECT_EQ(loaded->save(), saved);

  // A local transaction over them, rolled back, leaves the same bytes; and the change applied
  // to a fresh load of the document before it gives them too.
  for (Document* doc : {&d, &*loaded}) {
    ASSERT_TRUE(doc->erase(l, std::size_t{0}));
    ASSERT_TRUE(doc->insert(l, 0, "w"));
    doc->rollback();
    EXPECT_EQ(doc->save(), saved);
  }
  auto again = Document::load(before);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->apply_changes(chunk));
  EXPECT_EQ(again->save(), saved);
}

}  // namespace
}  // namespace automerge
