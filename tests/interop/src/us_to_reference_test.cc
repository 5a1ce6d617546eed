// Histories written with our API read back in the reference library: it loads our saves,
// applies our change chunks and our incremental saves, and reports the same values, conflicts,
// marks, heads and changes; its re-save of our save is our bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "automerge_dump/canonical_json.h"
#include "interop_support.h"

namespace interop {
namespace {

using automerge::ActorId;
using automerge::Bytes;
using automerge::CommitOptions;
using automerge::Counter;
using automerge::Document;
using automerge::Expand;
using automerge::Mark;
using automerge::ObjId;
using automerge::ObjType;
using automerge::ScalarValue;
using automerge::Timestamp;

ActorId actor(std::string_view hex) { return ActorId::from_hex(hex).value(); }
std::size_t at(std::size_t i) { return i; }  // a list index as a Prop

// Fails the test on an error value; hands back the value otherwise.
template <class T>
T ok(std::expected<T, automerge::Error> result, const char* what) {
  if (!result) ADD_FAILURE() << what << ": " << result.error().message;
  return std::move(result).value_or(T{});
}
void ok(automerge::Status status, const char* what) {
  if (!status) ADD_FAILURE() << what << ": " << status.error().message;
}

void commit(Document& doc, std::optional<std::string> message, std::int64_t time) {
  ASSERT_TRUE(doc.commit(CommitOptions{std::move(message), time}).has_value())
      << "nothing to commit";
}

std::string numbered(std::size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "%04zu.bin", i);
  return name;
}

// Our canonical JSON must be what the reference reports for our save, for our change chunks
// and for `early_save` followed by `incrementals`; the reference's re-save must be our save.
void expect_reference_agrees(Document& doc, const Bytes& early_save = {},
                             const std::vector<Bytes>& incrementals = {}) {
  TempDir dir;
  const Bytes saved = doc.save();
  const std::string ours = automerge_dump::canonical_json(doc);
  write_bytes(dir / "save.bin", saved);

  // Each reading is checked on its own so one failure does not hide the others.
  auto expect_same = [&](const ProcessResult& run, const char* what) {
    EXPECT_EQ(run.status, 0) << what << ": " << run.err;
    if (run.status == 0) {
      EXPECT_TRUE(same_text(ours, run.out)) << what;
    }
  };

  auto from_save =
      run_node("dump.mjs", {"--save", (dir / "resaved.bin").string(), (dir / "save.bin").string()});
  expect_same(from_save, "reference loading our save");
  if (from_save.status == 0) {
    EXPECT_EQ(read_bytes(dir / "resaved.bin"), saved)
        << "the reference re-saves our save differently";
  }

  std::vector<std::string> args{"--apply"};
  const auto chunks = doc.change_chunks_since({});
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    write_bytes(dir / numbered(i), chunks[i]);
    args.push_back((dir / numbered(i)).string());
  }
  expect_same(run_node("dump.mjs", args), "reference applying our change chunks");

  if (!early_save.empty()) {
    Bytes all = early_save;
    for (const auto& part : incrementals) all.insert(all.end(), part.begin(), part.end());
    write_bytes(dir / "incremental.bin", all);
    expect_same(run_node("dump.mjs", {(dir / "incremental.bin").string()}),
                "reference loading our save and incremental saves");
  }
}

class UsToReference : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_REFERENCE(); }
};

TEST_F(UsToReference, MapsWithEveryScalarTypeAndConcurrentWrites) {
  Document a(actor("aa01"));
  const ObjId root = ObjId::root();
  ok(a.put(root, "null", automerge::Null{}), "put");
  ok(a.put(root, "yes", true), "put");
  ok(a.put(root, "int_min", std::numeric_limits<std::int64_t>::min()), "put");
  ok(a.put(root, "int_max", std::numeric_limits<std::int64_t>::max()), "put");
  ok(a.put(root, "negative", std::int64_t{-42}), "put");
  ok(a.put(root, "uint_max", std::numeric_limits<std::uint64_t>::max()), "put");
  ok(a.put(root, "pi", 3.141592653589793), "put");
  ok(a.put(root, "big_f64", 1e21), "put");
  ok(a.put(root, "tiny_f64", 5e-324), "put");
  ok(a.put(root, "negative_zero", -0.0), "put");
  ok(a.put(root, "str", "h\xc3\xa9llo \xf0\x9f\x98\x80 \"quoted\"\n"), "put");
  ok(a.put(root, "empty", ""), "put");
  ok(a.put(root, "bytes", Bytes{0x00, 0xff, 0x10}), "put");
  ok(a.put(root, "no_bytes", Bytes{}), "put");
  ok(a.put(root, "counter", Counter{7}), "put");
  ok(a.put(root, "when", Timestamp{1700000000123}), "put");
  ok(a.put(root, "before_epoch", Timestamp{-86400000}), "put");
  ok(a.put(root, "\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87", "cyrillic key"), "put");
  ok(a.put(root, "", "empty key"), "put");
  const ObjId nested = ok(a.put_object(root, "nested", ObjType::Map), "put_object");
  ok(a.put(nested, "x", std::int64_t{1}), "put");
  commit(a, "genesis", 1700000000);

  Document b = a.fork(actor("bb02"));
  Document c = a.fork(actor("cc0300"));
  ok(a.put(root, "title", "from a"), "put");
  ok(b.put(root, "title", "from b"), "put");
  ok(c.put(root, "title", std::uint64_t{3}), "put");
  ok(b.erase(root, "negative"), "erase");
  ok(c.put(root, "negative", std::int64_t{-43}),
     "put");  // a write concurrent with a delete survives
  ok(b.put(nested, "x", std::int64_t{2}), "put");
  ok(c.erase(root, "nested"), "erase");
  // Two new objects under one key: both stay as conflicting values.
  ok(b.put_object(root, "made", ObjType::Map), "put_object");
  const ObjId made_c = ok(c.put_object(root, "made", ObjType::List), "put_object");
  ok(c.insert(made_c, 0, "in c's list"), "insert");
  commit(a, "a edits", 1700000100);
  commit(b, "b edits", 1700000200);
  commit(c, std::nullopt, 0);
  ok(a.merge(b), "merge");
  ok(a.merge(c), "merge");
  ASSERT_EQ(a.get_all(root, "title").size(), 3u);
  expect_reference_agrees(a);
}

TEST_F(UsToReference, ListsWithConcurrentInsertsSetsAndDeletes) {
  Document a(actor("0a"));
  const ObjId root = ObjId::root();
  const ObjId list = ok(a.put_object(root, "items", ObjType::List), "put_object");
  const std::vector<ScalarValue> first{"one", "two", "three", std::int64_t{4}, 5.5};
  ok(a.splice(list, 0, 0, first), "splice");
  const ObjId inner = ok(a.insert_object(list, 2, ObjType::List), "insert_object");
  ok(a.insert(inner, 0, true), "insert");
  commit(a, "list", 1);

  Document b = a.fork(actor("0b"));
  Document c = a.fork(actor("0c"));
  ok(a.insert(list, 1, "a at 1"), "insert");
  ok(b.insert(list, 1, "b at 1"), "insert");
  ok(c.insert(list, 1, "c at 1"), "insert");
  ok(a.erase(list, at(0)), "erase");
  ok(b.put(list, at(0), "b sets one"), "put");  // set concurrent with delete
  ok(a.put(list, at(3), "a sets"), "put");
  ok(c.put(list, at(4), "c sets"), "put");
  ok(b.put(list, at(4), "b sets"), "put");  // conflicting sets of one element
  const ObjId map_in_list = ok(c.insert_object(list, 0, ObjType::Map), "insert_object");
  ok(c.put(map_in_list, "k", "v"), "put");
  const std::vector<ScalarValue> more{"x", "y"};
  ok(b.splice(list, 2, 1, more), "splice");
  commit(a, "a", 2);
  commit(b, "b", 3);
  commit(c, "c", 4);
  ok(b.merge(c), "merge");
  ok(a.merge(b), "merge");
  ok(a.insert(list, a.length(list), "appended after merge"), "insert");
  commit(a, "after merge", 5);
  expect_reference_agrees(a);
}

TEST_F(UsToReference, TextWithMarksAndConcurrentEdits) {
  Document a(actor("a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1"));
  const ObjId root = ObjId::root();
  const ObjId text = ok(a.put_object(root, "text", ObjType::Text), "put_object");
  ok(a.splice_text(text, 0, 0, "Hello world \xf0\x9f\x98\x80 caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87"),
     "splice_text");
  ok(a.mark(text, Mark{0, 5, "bold", true}, Expand::After), "mark");
  ok(a.mark(text, Mark{6, 11, "link", "https://example.test"}, Expand::None), "mark");
  ok(a.mark(text, Mark{12, 15, "size", std::int64_t{12}}, Expand::Both), "mark");
  commit(a, "text", 10);

  Document b = a.fork(actor("b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2"));
  ok(a.splice_text(text, 5, 0, "!!"), "splice_text");    // at the end of bold: grows it
  ok(a.splice_text(text, 0, 0, ">"), "splice_text");     // before bold: does not
  ok(b.splice_text(text, 11, 0, "..."), "splice_text");  // at the end of link: does not grow
  ok(b.splice_text(text, 15, 1, "\xf0\x9f\x8e\x89"), "splice_text");  // replace the emoji
  ok(b.mark(text, Mark{2, 9, "italic", Bytes{1, 2}}, Expand::Before), "mark");
  ok(b.unmark(text, "bold", 1, 3, Expand::None), "unmark");
  ok(a.mark(text, Mark{3, 8, "comment", Timestamp{1234}}, Expand::Both), "mark");
  commit(a, "a types", 11);
  commit(b, "b types", 12);
  ok(a.merge(b), "merge");
  ok(a.splice_text(text, a.length(text), 0, " end"), "splice_text");
  ok(a.mark(text, Mark{0, a.length(text), "whole", 0.5}, Expand::None), "mark");
  commit(a, "after merge", 13);
  EXPECT_FALSE(a.marks(text).empty());
  expect_reference_agrees(a);
}

TEST_F(UsToReference, CountersIncrementedConcurrently) {
  Document a(actor("c0"));
  const ObjId root = ObjId::root();
  ok(a.put(root, "hits", Counter{0}), "put");
  const ObjId list = ok(a.put_object(root, "scores", ObjType::List), "put_object");
  ok(a.insert(list, 0, Counter{100}), "insert");
  ok(a.put(root, "clash", Counter{1}), "put");
  commit(a, "counters", 1);

  Document b = a.fork(actor("c1"));
  Document c = a.fork(actor("c2"));
  ok(a.increment(root, "hits", 1), "increment");
  ok(a.increment(root, "hits", 2), "increment");
  ok(b.increment(root, "hits", -10), "increment");
  ok(c.increment(list, at(0), 5), "increment");
  ok(b.increment(list, at(0), 7), "increment");
  ok(a.increment(root, "clash", 3), "increment");
  ok(b.put(root, "clash", "overwritten"), "put");  // concurrent with the increment
  commit(a, "a", 2);
  commit(b, "b", 2);
  commit(c, "c", 2);
  ok(a.merge(b), "merge");
  ok(a.merge(c), "merge");
  EXPECT_EQ(a.get(root, "hits")->scalar, ScalarValue(Counter{-7}));
  EXPECT_EQ(a.get(list, at(0))->scalar, ScalarValue(Counter{112}));
  expect_reference_agrees(a);
}

TEST_F(UsToReference, DeepNestingWithDeletesAndRecreation) {
  Document a(actor("de"));
  ObjId obj = ObjId::root();
  for (int depth = 0; depth < 12; ++depth) {
    const ObjId list =
        ok(a.put_object(obj, "level" + std::to_string(depth), ObjType::List), "put_object");
    obj = ok(a.insert_object(list, 0, ObjType::Map), "insert_object");
  }
  const ObjId leaf_text = ok(a.put_object(obj, "leaf", ObjType::Text), "put_object");
  ok(a.splice_text(leaf_text, 0, 0, "deep"), "splice_text");
  commit(a, "deep", 1);

  Document b = a.fork(actor("df"));
  ok(a.erase(ObjId::root(), "level0"), "erase");
  ok(b.splice_text(leaf_text, 4, 0, "er"), "splice_text");  // edits inside a deleted subtree
  commit(a, "delete", 2);
  commit(b, "edit", 3);
  ok(a.merge(b), "merge");
  const ObjId again = ok(a.put_object(ObjId::root(), "level0", ObjType::Map), "put_object");
  ok(a.put(again, "fresh", true), "put");
  commit(a, "recreate", 4);
  expect_reference_agrees(a);
}

// A save, then an incremental save after each batch of commits: the reference reads the
// concatenation; messages and times of every change come through.
TEST_F(UsToReference, IncrementalSavesAndChangeMetadata) {
  Document doc(actor("1234567890abcdef1234567890abcdef"));
  const ObjId root = ObjId::root();
  const ObjId log = ok(doc.put_object(root, "log", ObjType::List), "put_object");
  commit(doc, "start", 1700000000);
  const Bytes early = doc.save();

  std::vector<Bytes> incrementals;
  const char* messages[] = {"plain", "\xe2\x9c\x93 unicode", "tab\there", "quote \" backslash \\"};
  for (int batch = 0; batch < 4; ++batch) {
    for (int i = 0; i < 3; ++i) {
      ok(doc.insert(log, doc.length(log), std::int64_t{batch * 10 + i}), "insert");
      commit(doc, messages[(batch + i) % 4], 1700000000 + batch * 100 + i);
    }
    ok(doc.put(root, "batch", std::int64_t{batch}), "put");
    commit(doc, std::nullopt, 0);
    incrementals.push_back(doc.save_incremental());
    EXPECT_FALSE(incrementals.back().empty());
  }
  EXPECT_TRUE(doc.save_incremental().empty()) << "nothing new since the last incremental save";
  expect_reference_agrees(doc, early, incrementals);
}

}  // namespace
}  // namespace interop
