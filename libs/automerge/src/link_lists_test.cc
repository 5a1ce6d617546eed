// Successor and predecessor lists of one live in the op, longer ones in link tables: a local
// transaction that lengthens lists and is rolled back must leave the document exactly as a
// document that never saw it, in its saves and in what later edits do.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "automerge/automerge.h"

namespace automerge {
namespace {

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
std::string snapshot(const Lists& f) {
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
    const std::string seen = snapshot(f);
    c.edit(f);
    EXPECT_GT(f.doc.rollback(), 0u);
    EXPECT_EQ(snapshot(f), seen);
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
    EXPECT_EQ(snapshot(f), snapshot(twin));
    EXPECT_EQ(f.doc.save(), twin.doc.save());
    auto reloaded = Document::load(f.doc.save());
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->save(), twin.doc.save());
  }
}

}  // namespace
}  // namespace automerge
