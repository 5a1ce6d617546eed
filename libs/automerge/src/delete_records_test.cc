// Nearly every delete is kept as a small record of its own (its id and the one op it deletes)
// rather than as a full op: documents holding them must read, save, rebuild their changes,
// roll back and refuse changes exactly as the reference library's bytes say, and ops that name
// a delete as their predecessor must keep working.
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

const ObjId kDelRoot = ObjId::root();

std::string items_of(const Document& d, const ObjId& list) {
  std::string out;
  for (const auto& v : d.list_items(list)) out += v.scalar.to_string() + ";";
  return out;
}

// Every part of testdata/delete_records.mjs's document a reader sees.
std::string delete_snapshot(const Document& d) {
  const auto t = *ObjId::from_string("1@aaaa");
  const auto l = *ObjId::from_string("13@aaaa");
  std::string out = d.text(t) + "|" + items_of(d, l) + "|";
  for (const auto& k : d.keys(kDelRoot)) out += k + ",";
  if (const auto n = d.get(kDelRoot, std::string("n")); n && n->is_object)
    out += "|" + items_of(d, n->obj_id);
  return out;
}

// A reference-made history (testdata/delete_records.mjs) with deletes of characters, of list
// elements, of a value set on an element, of a key with one value and of a key with two
// concurrent values, the same character deleted by two actors, an element deleted in the
// change that made it, and deletes mixed with inserts in one change. Every way in reads what
// the reference read and gives back its document and its change chunks byte for byte.
TEST(DeleteRecords, ReferenceHistoryReadsSavesAndRebuildsItsChanges) {
  const Bytes doc = read_reference_fixture("delete-records.doc");
  const Bytes changes = read_reference_fixture("delete-records.changes");
  std::vector<WayIn> ways = ways_in(doc, changes);
  ways.push_back({"changes applied one by one to a load of the first", [&]() -> Result<Document> {
                    auto all = Document::load(changes);
                    if (!all) return all;
                    const auto chunks = all->change_chunks_since({});
                    auto d = Document::load(chunks.front());
                    if (!d) return d;
                    for (std::size_t i = 1; i < chunks.size(); ++i)
                      if (auto st = d->apply_changes(chunks[i]); !st)
                        return std::unexpected(st.error());
                    return d;
                  }});
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    auto d = way.open();
    ASSERT_TRUE(d) << d.error().message;
    // What the reference reported (testdata/delete-records.json).
    EXPECT_EQ(delete_snapshot(*d), "lZZ orld|1;3;4;|l,n,t,|\"y\";");
    EXPECT_TRUE(d->get_all(kDelRoot, std::string("k")).empty());
    EXPECT_TRUE(d->get_all(kDelRoot, std::string("m")).empty());

    EXPECT_EQ(d->save(), doc);
    EXPECT_EQ(all_change_chunks(*d), changes);
    // An id that names a delete is no object.
    EXPECT_EQ(d->text(*ObjId::from_string("21@aaaa")), "");
    EXPECT_EQ(d->length(*ObjId::from_string("21@aaaa")), 0u);
  }
}

// A local transaction of deletes (and of edits around them), rolled back, leaves the
// document's bytes as they were, and later edits give the same bytes as on a document that
// never had it.
TEST(DeleteRecords, RolledBackDeletesLeaveNoTrace) {
  const Bytes doc = read_reference_fixture("delete-records.doc");
  const auto t = *ObjId::from_string("1@aaaa");
  const auto l = *ObjId::from_string("13@aaaa");
  struct Case {
    const char* name;
    std::function<void(Document&)> edit;
  };
  const std::vector<Case> cases = {
      {"characters", [&](Document& d) { ASSERT_TRUE(d.splice_text(t, 0, 3, "")); }},
      {"a list element", [&](Document& d) { ASSERT_TRUE(d.erase(l, std::size_t{1})); }},
      {"a key with one value",
       [&](Document& d) { ASSERT_TRUE(d.erase(kDelRoot, std::string("n"))); }},
      {"a value set on an element, then the element",
       [&](Document& d) {
         ASSERT_TRUE(d.put(l, std::size_t{0}, "v"));
         ASSERT_TRUE(d.erase(l, std::size_t{0}));
       }},
      {"text typed between deletes",
       [&](Document& d) {
         ASSERT_TRUE(d.splice_text(t, 1, 3, "ab"));
         ASSERT_TRUE(d.splice_text(t, 0, 1, ""));
         ASSERT_TRUE(d.splice_text(t, 2, 0, "c"));
         ASSERT_TRUE(d.splice_text(t, 2, 2, ""));
       }},
      {"a key set, then deleted", [&](Document& d) {
         ASSERT_TRUE(d.put(kDelRoot, std::string("p"), 1));
         ASSERT_TRUE(d.erase(kDelRoot, std::string("p")));
         ASSERT_TRUE(d.erase(kDelRoot, std::string("l")));
       }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Document::load(doc, *ActorId::from_hex("cccc"));
    ASSERT_TRUE(d);
    const std::string seen = delete_snapshot(*d);
    c.edit(*d);
    EXPECT_GT(d->rollback(), 0u);
    EXPECT_EQ(delete_snapshot(*d), seen);
    EXPECT_EQ(d->save(), doc);

    auto twin = Document::load(doc, *ActorId::from_hex("cccc"));
    ASSERT_TRUE(twin);
    for (Document* x : {&*d, &*twin}) {
      ASSERT_TRUE(x->splice_text(t, 0, 2, "q"));
      ASSERT_TRUE(x->erase(l, std::size_t{0}));
      ASSERT_TRUE(x->put(l, std::size_t{0}, "after"));
      ASSERT_TRUE(x->erase(kDelRoot, std::string("n")));
      x->commit({.time = 0});
    }
    EXPECT_EQ(delete_snapshot(*d), delete_snapshot(*twin));
    EXPECT_EQ(d->save(), twin->save());
    EXPECT_EQ(d->change_chunks_since({}), twin->change_chunks_since({}));
  }
}

// Text "abc" by aa (ops 2..4 after the text object, 1@aa), its first character deleted by
// 5@aa: a document holding one delete record.
Document deleted_first_char() {
  Document d(*ActorId::from_hex("aa"));
  const auto t = *d.put_object(kDelRoot, std::string("t"), ObjType::Text);
  EXPECT_TRUE(d.splice_text(t, 0, 0, "abc"));
  d.commit({.time = 0});
  EXPECT_TRUE(d.splice_text(t, 0, 1, ""));
  d.commit({.time = 0});
  return d;
}

// Op refs of a change by bb: actor 0 is bb, actor 1 is aa.
detail::ChangeOp text_op(detail::OpRef elem, std::uint64_t action, std::vector<detail::OpRef> preds,
                         std::optional<std::string> value = std::nullopt) {
  detail::ChangeOp op;
  op.obj = detail::OpRef{1, 1};
  op.key_elem = elem;
  op.action = action;
  if (value) op.value = *value;
  op.pred = std::move(preds);
  return op;
}

Bytes change_of(const Document& d, std::vector<detail::ChangeOp> ops, ChangeHash* hash) {
  detail::StoredChange c;
  c.deps = d.heads();
  c.actors = {std::string("\xbb", 1), std::string("\xaa", 1)};
  c.seq = 1;
  c.start_op = 10;
  c.ops = std::move(ops);
  const Bytes body = detail::encode_change_body(c);
  return detail::make_chunk(detail::ChunkType::Change, detail::as_view(body), hash);
}

// No change the reference makes names a delete as a predecessor, but the format lets one do
// so: such a change applies, gives back its bytes, and a transaction over it rolls back.
TEST(DeleteRecords, OpsNamingADeleteAsPredecessorApply) {
  const auto t = *ObjId::from_string("1@aa");
  struct Case {
    const char* name;
    detail::ChangeOp op;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"a value set over the delete", text_op({2, 1}, detail::kSet, {{5, 1}}, "x"), "xbc"},
      {"a delete of the delete", text_op({2, 1}, detail::kDel, {{5, 1}}), "bc"},
      {"a delete of the delete and of the next character",
       text_op({3, 1}, detail::kDel, {{3, 1}, {5, 1}}), "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = deleted_first_char();
    const Bytes before = d.save();
    ChangeHash hash;
    const Bytes chunk = change_of(d, {c.op}, &hash);
    ASSERT_TRUE(d.apply_changes(chunk));
    EXPECT_EQ(d.text(t), c.text);
    EXPECT_EQ(*d.change_bytes(hash), chunk);
    const Bytes saved = d.save();

    ASSERT_TRUE(d.splice_text(t, 0, d.text(t).size(), "new"));
    d.rollback();
    EXPECT_EQ(d.save(), saved);
    EXPECT_EQ(d.text(t), c.text);

    // The same change on a load of the document before it.
    auto again = Document::load(before);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->apply_changes(chunk));
    EXPECT_EQ(again->save(), saved);
    EXPECT_EQ(*again->change_bytes(hash), chunk);
  }
}

// A change that holds deletes and is refused leaves the document as it was: the same change
// without its fault then applies as on a document that never saw the refused one.
TEST(DeleteRecords, RefusedChangesHoldingDeletesLeaveNoTrace) {
  const auto t = *ObjId::from_string("1@aa");
  const std::vector<detail::ChangeOp> good = {
      text_op({3, 1}, detail::kDel, {{3, 1}}),
      text_op({4, 1}, detail::kDel, {{4, 1}}),
  };
  struct Case {
    const char* name;
    detail::ChangeOp bad;
  };
  const std::vector<Case> cases = {
      {"an unknown predecessor", text_op({4, 1}, detail::kSet, {{99, 1}}, "x")},
      {"a delete's id as the element", text_op({5, 1}, detail::kSet, {}, "x")},
      {"a delete's id as the object", [] {
         auto op = text_op({4, 1}, detail::kSet, {}, "x");
         op.obj = detail::OpRef{5, 1};
         return op;
       }()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = deleted_first_char();
    const Bytes before = d.save();
    auto ops = good;
    ops.push_back(c.bad);
    ChangeHash hash;
    const auto refused = d.apply_changes(change_of(d, ops, &hash));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::MalformedChange);
    EXPECT_EQ(d.save(), before);
    EXPECT_EQ(d.text(t), "bc");

    const Bytes fine = change_of(d, good, &hash);
    ASSERT_TRUE(d.apply_changes(fine));
    EXPECT_EQ(d.text(t), "");
    auto twin = Document::load(before);
    ASSERT_TRUE(twin);
    ASSERT_TRUE(twin->apply_changes(fine));
    EXPECT_EQ(d.save(), twin->save());
    EXPECT_EQ(*d.change_bytes(hash), fine);
  }
}

}  // namespace
}  // namespace automerge
