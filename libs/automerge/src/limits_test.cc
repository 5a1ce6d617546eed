// What bytes from a peer may cost and what they may name: compressed data inflates within a
// budget per load, and op counters stay within 32 bits as every other implementation keeps them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "automerge/automerge.h"
#include "change.h"
#include "chunk.h"
#include "doc_impl.h"
#include "leb.h"

namespace automerge::detail {
namespace {

std::span<const std::uint8_t> span_of(const Bytes& b) { return {b.data(), b.size()}; }

Bytes concat(std::initializer_list<const Bytes*> parts) {
  Bytes out;
  for (const auto* p : parts) out.insert(out.end(), p->begin(), p->end());
  return out;
}

// Raw DEFLATE of `n` zero bytes: about a thousandth of `n`.
Bytes deflated_zeros(std::size_t n) { return deflate_raw(std::string(n, '\0')); }

TEST(InflationBudget, GrowsWithTheInputWithinAFloorAndACeiling) {
  EXPECT_EQ(inflation_budget(0), std::size_t{16} << 20);
  EXPECT_EQ(inflation_budget(1 << 20), std::size_t{64} << 20);
  EXPECT_EQ(inflation_budget(std::size_t{1} << 40), std::size_t{512} << 20);
}

TEST(InflationBudget, ACompressedChangeBombIsRefusedBeforeItInflates) {
  // 64 MiB of zeros in about 64 KiB: the budget for that input is 16 MiB.
  auto body = deflated_zeros(std::size_t{64} << 20);
  auto chunk = make_chunk(ChunkType::CompressedChange, as_view(body), nullptr);
  Document doc;
  auto loaded = doc.load_incremental(span_of(chunk));
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().code, ErrorCode::OversizedLength) << loaded.error().message;
  EXPECT_TRUE(doc.heads().empty());
}

TEST(InflationBudget, TheBudgetIsSharedByEveryChunkOfALoad) {
  // Each chunk alone fits the budget of the whole input; together they do not. Their contents
  // start like a change (no dependencies, actor "a", seq 1, start op 1) so that the first is
  // read as one before the second is inflated.
  std::string contents(
      "\x00\x01"
      "a\x01\x01",
      5);
  contents.resize(contents.size() + (std::size_t{12} << 20), '\0');
  auto body = deflate_raw(contents);
  auto chunk = make_chunk(ChunkType::CompressedChange, as_view(body), nullptr);
  auto twice = concat({&chunk, &chunk});
  Document doc;
  auto loaded = doc.load_incremental(span_of(twice));
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().code, ErrorCode::OversizedLength) << loaded.error().message;
}

TEST(InflationBudget, ADocumentChunkWithBombColumnsIsRefused) {
  // No actors, no heads, no change columns, two compressed op columns of 24 MiB each.
  auto column = deflated_zeros(std::size_t{24} << 20);
  Writer w;
  w.uleb(0);
  w.uleb(0);
  w.uleb(0);
  w.uleb(2);
  w.uleb(static_cast<std::uint64_t>(kColIdActor) | kDeflateBit);
  w.uleb(column.size());
  w.uleb(static_cast<std::uint64_t>(kColIdCounter) | kDeflateBit);
  w.uleb(column.size());
  Bytes body = w.take();
  body.insert(body.end(), column.begin(), column.end());
  body.insert(body.end(), column.begin(), column.end());
  auto chunk = make_chunk(ChunkType::Document, as_view(body), nullptr);
  auto loaded = Document::load(span_of(chunk));
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().code, ErrorCode::OversizedLength) << loaded.error().message;
}

// A one-op change re-encoded with other counters.
Bytes change_with(const std::function<void(StoredChange&)>& edit) {
  Document source;
  EXPECT_TRUE(source.put(ObjId::root(), std::string("x"), ScalarValue(std::int64_t{1})));
  source.commit();
  auto bytes = source.save_incremental();
  auto chunk = parse_chunk(as_view(bytes));
  EXPECT_TRUE(chunk);
  auto change = decode_change_body(chunk->body);
  EXPECT_TRUE(change);
  edit(*change);
  return make_chunk(ChunkType::Change, as_view(encode_change_body(*change)), nullptr);
}

struct CounterCase {
  std::string name;
  std::function<void(StoredChange&)> edit;
  bool accepted;
};

// Matches what the reference implementation does with the same changes: it refuses any op
// counter of 2^32 or more ("counter too large").
TEST(OpCounters, CountersOfThirtyTwoBitsOrMoreAreRefused) {
  const std::uint64_t k32 = std::uint64_t{1} << 32;
  ChangeOp second;
  const std::vector<CounterCase> cases = {
      {"largest start", [&](StoredChange& c) { c.start_op = k32 - 1; }, true},
      {"start of 2^32", [&](StoredChange& c) { c.start_op = k32; }, false},
      {"second op at 2^32",
       [&](StoredChange& c) {
         c.start_op = k32 - 1;
         c.ops.push_back(c.ops.front());
         c.ops.back().key_string = "y";
       },
       false},
      {"predecessor at 2^32",
       [&](StoredChange& c) {
         c.ops.front().pred.push_back(OpRef{k32, 0});
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = change_with(c.edit);
    Document doc;
    auto loaded = doc.load_incremental(span_of(bytes));
    EXPECT_EQ(loaded.has_value(), c.accepted) << (loaded ? "" : loaded.error().message);
    if (!c.accepted && !loaded) {
      EXPECT_NE(loaded.error().message.find("op counter too large"), std::string::npos);
    }
  }
}

// An op at the largest counter reads back whole, and the document it is in makes no op past it:
// such a change would be refused by every peer.
TEST(OpCounters, AfterTheLargestCounterLocalEditsAreRefused) {
  const std::uint64_t largest = (std::uint64_t{1} << 32) - 1;
  auto bytes = change_with([&](StoredChange& c) { c.start_op = largest; });
  Document doc;
  ASSERT_TRUE(doc.load_incremental(span_of(bytes)));
  auto value = doc.get(ObjId::root(), std::string("x"));
  ASSERT_TRUE(value);
  EXPECT_EQ(value->scalar, ScalarValue(std::int64_t{1}));
  auto reloaded = Document::load(span_of(doc.save()));
  ASSERT_TRUE(reloaded) << reloaded.error().message;
  EXPECT_EQ(reloaded->save(), doc.save());

  auto put = doc.put(ObjId::root(), std::string("y"), ScalarValue(std::int64_t{2}));
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error().code, ErrorCode::InvalidArgument);
  EXPECT_FALSE(doc.commit());
}

// Changes whose first dependency never comes: the queue keeps as many as its bound allows and
// refuses the rest; once the dependency comes, those it kept apply. Each change sets a key of
// its own (a key written over a hundred thousand times makes every write to it slow).
TEST(WaitingChanges, AreBoundedInCount) {
  Document source;
  ASSERT_TRUE(source.put(ObjId::root(), std::string("x"), ScalarValue(std::int64_t{0})));
  source.commit();
  const Bytes first = source.save_incremental();
  const auto bound = static_cast<std::int64_t>(kMaxQueuedChanges);
  auto key = [](std::int64_t i) { return "k" + std::to_string(i); };
  for (std::int64_t i = 1; i <= bound + 1; ++i) {
    ASSERT_TRUE(source.put(ObjId::root(), key(i), ScalarValue(i)));
    source.commit();
  }
  const Bytes rest = source.save_incremental();

  Document doc;
  auto waiting = doc.load_incremental(span_of(rest));
  ASSERT_FALSE(waiting);
  EXPECT_EQ(waiting.error().code, ErrorCode::OversizedLength) << waiting.error().message;
  EXPECT_TRUE(doc.heads().empty());
  ASSERT_TRUE(doc.load_incremental(span_of(first)));
  EXPECT_EQ(doc.length(ObjId::root()), static_cast<std::size_t>(bound) + 1);
  EXPECT_TRUE(doc.get(ObjId::root(), key(bound)));
  EXPECT_FALSE(doc.get(ObjId::root(), key(bound + 1)));
}

// A change of `ops` ops, each setting the root's key "k" to null, in a few bytes: every column
// is one run. `dependency` is listed when given; extra bytes pad the chunk so that its size
// allows as many ops as the cap on a change. Each op names `preds` predecessors, all the op
// 1@author, when given.
Bytes many_op_change(std::size_t ops, const ChangeHash* dependency, std::uint64_t preds = 0) {
  auto run = [&](auto&& value) {
    Writer col;
    col.sleb(static_cast<std::int64_t>(ops));
    value(col);
    return col.take();
  };
  const Bytes keys = run([](Writer& w) { w.prefixed(std::string_view("k")); });
  const Bytes actions = run([](Writer& w) { w.uleb(kSet); });
  const Bytes nulls = run([](Writer& w) { w.uleb(0); });
  const Bytes groups = run([&](Writer& w) { w.uleb(preds); });
  auto pred_run = [&](std::int64_t value) {
    Writer col;
    col.sleb(static_cast<std::int64_t>(ops * preds));
    col.sleb(value);
    return col.take();
  };
  const Bytes pred_actors = pred_run(0);
  Writer pred_counters;  // 1, then as many again
  pred_counters.sleb(-1);
  pred_counters.sleb(1);
  pred_counters.sleb(static_cast<std::int64_t>(ops * preds - 1));
  pred_counters.sleb(0);
  const Bytes counters = pred_counters.take();
  Writer no_inserts;
  no_inserts.uleb(ops);  // one run of `false`
  const Bytes falses = no_inserts.take();
  Writer w;
  w.uleb(dependency ? 1 : 0);
  if (dependency) w.bytes(dependency->data(), 32);
  w.prefixed(
      std::string_view("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 16));
  w.uleb(1);  // seq
  w.uleb(1);  // start op
  w.sleb(0);  // time
  w.prefixed(std::string_view());
  w.uleb(0);  // other actors
  const std::pair<std::uint32_t, const Bytes*> cols[] = {
      {kColKeyString, &keys},      {kColInsert, &falses},    {kColAction, &actions},
      {kColValueMeta, &nulls},     {kColPredGroup, &groups}, {kColPredActor, &pred_actors},
      {kColPredCounter, &counters}};
  const std::size_t ncols = preds > 0 ? std::size(cols) : std::size(cols) - 2;
  w.uleb(ncols);
  for (std::size_t i = 0; i < ncols; ++i) {
    w.uleb(cols[i].first);
    w.uleb(cols[i].second->size());
  }
  for (std::size_t i = 0; i < ncols; ++i) w.bytes(cols[i].second->data(), cols[i].second->size());
  w.bytes(std::string(kMaxOpsPerChange / 256 + 1, '\0'));
  const Bytes body = w.take();
  return make_chunk(ChunkType::Change, as_view(body), nullptr);
}

// One change may cost every peer at most kMaxOpsPerChange ops, however few bytes say them.
TEST(ChangeSize, AChangeBeyondTheCapIsRefusedAndChangesNothing) {
  Document doc;
  auto refused = doc.apply_changes(span_of(many_op_change(kMaxOpsPerChange + 1, nullptr)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::OversizedLength) << refused.error().message;
  EXPECT_TRUE(doc.heads().empty());
  EXPECT_TRUE(doc.keys(ObjId::root()).empty());
}

TEST(ChangeSize, AWaitingChangeBeyondTheCapIsRefusedOnArrival) {
  const ChangeHash missing(std::span<const std::uint8_t, 32>(Bytes(32, 0x11).data(), 32));
  Document doc;
  auto refused = doc.apply_changes(span_of(many_op_change(kMaxOpsPerChange + 1, &missing)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::OversizedLength) << refused.error().message;
  EXPECT_EQ(doc.queued_changes(), 0u);
}

TEST(ChangeSize, AChangeOfSomeOpsInTheSameFewBytesApplies) {
  Document doc;
  ASSERT_TRUE(doc.apply_changes(span_of(many_op_change(1000, nullptr))));
  EXPECT_EQ(doc.get_all(ObjId::root(), std::string("k")).size(), 1000u);
}

// Run-length columns hold any number of predecessors in a few bytes; naming more than there
// are ops is refused before they are read, applied or waiting.
TEST(ChangeSize, MorePredecessorsThanThereAreOpsAreRefused) {
  const ChangeHash missing(std::span<const std::uint8_t, 32>(Bytes(32, 0x11).data(), 32));
  for (const ChangeHash* dependency : {static_cast<const ChangeHash*>(nullptr), &missing}) {
    SCOPED_TRACE(dependency ? "waiting" : "applied");
    Document doc;
    auto refused =
        doc.apply_changes(span_of(many_op_change(2, dependency, std::uint64_t{1} << 40)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::MalformedColumn) << refused.error().message;
    EXPECT_TRUE(doc.heads().empty());
    EXPECT_EQ(doc.queued_changes(), 0u);
  }
}

TEST(ChangeSize, ATransactionRefusesEditsBeyondTheCap) {
  Document doc;
  auto text = doc.put_object(ObjId::root(), std::string("text"), ObjType::Text);
  ASSERT_TRUE(text);
  const std::string too_long(kMaxOpsPerChange, 'a');  // one more op than room is left for
  auto refused = doc.splice_text(*text, 0, 0, too_long);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::InvalidArgument) << refused.error().message;
  EXPECT_EQ(doc.pending_ops(), 1u);  // the text object, nothing of the refused splice
  doc.commit();
  ASSERT_TRUE(doc.splice_text(*text, 0, 0, "fits"));
  EXPECT_EQ(doc.text(*text), "fits");
}

}  // namespace
}  // namespace automerge::detail
