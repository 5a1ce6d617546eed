// A peer's change is taken only in the form this library rebuilds it in when a saved document
// loads: anything else would give the change another hash after a save, and the save would
// not load. Every refused variant below decodes to the same ops as the accepted one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "automerge/automerge.h"
#include "change.h"
#include "chunk.h"
#include "leb.h"

namespace automerge::detail {
namespace {

std::span<const std::uint8_t> span_of(const Bytes& b) { return {b.data(), b.size()}; }

struct Column {
  std::uint32_t spec;
  Bytes bytes;
};

Bytes column(const std::function<void(Writer&)>& write) {
  Writer w;
  write(w);
  return w.take();
}

// A change chunk of the actor 0102..08 with the given columns, other actors, dependency,
// sequence number and start op.
Bytes change_chunk(const std::vector<Column>& columns, const std::vector<std::string>& others,
                   std::span<const ChangeHash> deps, std::uint64_t seq, std::uint64_t start_op) {
  Writer w;
  w.uleb(deps.size());
  for (const auto& d : deps) w.bytes(d.data(), 32);
  w.prefixed(std::string_view("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  w.uleb(seq);
  w.uleb(start_op);
  w.sleb(0);  // time
  w.prefixed(std::string_view());
  w.uleb(others.size());
  for (auto& a : others) w.prefixed(a);
  w.uleb(columns.size());
  for (auto& c : columns) {
    w.uleb(c.spec);
    w.uleb(c.bytes.size());
  }
  for (auto& c : columns) w.bytes(c.bytes.data(), c.bytes.size());
  const Bytes body = w.take();
  return make_chunk(ChunkType::Change, as_view(body), nullptr);
}

// Three ops that each set root key "k" to null, with the given columns and other actors.
Bytes three_sets(const std::vector<Column>& columns, const std::vector<std::string>& others = {},
                 const ChangeHash* dependency = nullptr) {
  return change_chunk(columns, others,
                      dependency ? std::span(dependency, 1) : std::span<const ChangeHash>(), 1, 1);
}

const Bytes kKeys = column([](Writer& w) {
  w.sleb(3);
  w.prefixed(std::string_view("k"));
});
const Bytes kNoInserts = column([](Writer& w) { w.uleb(3); });
const Bytes kSets = column([](Writer& w) {
  w.sleb(3);
  w.uleb(kSet);
});
const Bytes kNulls = column([](Writer& w) {
  w.sleb(3);
  w.uleb(0);
});
const Bytes kNoPreds = column([](Writer& w) {
  w.sleb(3);
  w.uleb(0);
});

std::vector<Column> canonical_columns() {
  return {{kColKeyString, kKeys},
          {kColInsert, kNoInserts},
          {kColAction, kSets},
          {kColValueMeta, kNulls},
          {kColPredGroup, kNoPreds}};
}

std::vector<Column> with(std::vector<Column> cols, std::uint32_t spec, Bytes bytes) {
  std::erase_if(cols, [&](const Column& c) { return c.spec == spec; });
  cols.push_back({spec, std::move(bytes)});
  std::sort(cols.begin(), cols.end(), [](auto& a, auto& b) { return a.spec < b.spec; });
  return cols;
}

std::vector<Column> without(std::vector<Column> cols, std::uint32_t spec) {
  std::erase_if(cols, [&](const Column& c) { return c.spec == spec; });
  return cols;
}

TEST(CanonicalChanges, OnlyTheFormASavedDocumentRebuildsIsTaken) {
  struct Case {
    std::string name;
    Bytes chunk;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"canonical", three_sets(canonical_columns()), true},
      {"insert column missing", three_sets(without(canonical_columns(), kColInsert)), false},
      {"insert column short",
       three_sets(with(canonical_columns(), kColInsert, column([](Writer& w) { w.uleb(2); }))),
       false},
      {"unknown column", three_sets(with(canonical_columns(), 0x101, Bytes{0x03, 0x00})), false},
      {"run written as a literal run",
       three_sets(with(canonical_columns(), kColAction, column([](Writer& w) {
                         w.sleb(-3);
                         for (int i = 0; i < 3; ++i) w.uleb(kSet);
                       }))),
       false},
      {"run split in two",
       three_sets(with(canonical_columns(), kColValueMeta, column([](Writer& w) {
                         w.sleb(2);
                         w.uleb(0);
                         w.sleb(1);
                         w.uleb(0);
                       }))),
       false},
      {"expand column of all false",
       three_sets(with(canonical_columns(), kColExpand, column([](Writer& w) { w.uleb(3); }))),
       false},
      {"other actor no op names",
       three_sets(canonical_columns(), {std::string("\x09\x09\x09\x09", 4)}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    auto applied = doc.apply_changes(span_of(c.chunk));
    EXPECT_EQ(applied.has_value(), c.taken) << (applied ? "" : applied.error().message);
    if (!c.taken) {
      // Refused whole, and said why.
      EXPECT_TRUE(doc.heads().empty());
      EXPECT_TRUE(doc.keys(ObjId::root()).empty());
      continue;
    }
    auto reloaded = Document::load(span_of(doc.save()));
    ASSERT_TRUE(reloaded) << reloaded.error().message;
    EXPECT_EQ(reloaded->heads(), doc.heads());
    EXPECT_EQ(reloaded->get_all(ObjId::root(), std::string("k")).size(), 3u);
  }
}

TEST(CanonicalChanges, AChangeThatWouldWaitIsRefusedOnArrival) {
  const ChangeHash missing(std::span<const std::uint8_t, 32>(Bytes(32, 0x11).data(), 32));
  Document doc;
  ASSERT_TRUE(doc.apply_changes(span_of(three_sets(canonical_columns(), {}, &missing))));
  EXPECT_EQ(doc.queued_changes(), 1u);
  Document other;
  auto refused = other.apply_changes(
      span_of(three_sets(without(canonical_columns(), kColInsert), {}, &missing)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::MalformedChange) << refused.error().message;
  EXPECT_EQ(other.queued_changes(), 0u);
}

// A batch reads the column layout of a change that has the same layout bytes as the change
// before without parsing it again. Each second change below follows a canonical first one
// with the same column ids (and mostly the same lengths): it must be taken or refused, with
// the same error, as when it comes alone.
TEST(CanonicalChanges, AChangeLaidOutAsTheOneBeforeIsCheckedWhole) {
  // Three ops setting the keys `keys` (one byte each) to the values whose metadata column is
  // `metas`; no value bytes (null, false and true have none).
  auto sets = [](std::string_view keys, Bytes metas, std::vector<Column> extra = {}) {
    Writer k;
    k.sleb(-3);
    for (char c : keys) k.prefixed(std::string_view(&c, 1));
    std::vector<Column> cols = {{kColKeyString, k.take()},
                                {kColInsert, kNoInserts},
                                {kColAction, kSets},
                                {kColValueMeta, std::move(metas)},
                                {kColPredGroup, kNoPreds}};
    for (auto& c : extra) cols = with(cols, c.spec, c.bytes);
    return cols;
  };
  const Bytes null_false_true = {0x7d, kValNull, kValFalse, kValTrue};
  const Bytes first = change_chunk(sets("abc", null_false_true), {}, {}, 1, 1);
  const ChangeHash first_hash = parse_chunk(as_view(first))->hash;
  auto second = [&](std::vector<Column> cols, std::vector<std::string> others = {}) {
    return change_chunk(cols, others, std::span(&first_hash, 1), 2, 4);
  };
  struct Case {
    std::string name;
    Bytes chunk;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"same layout, canonical", second(sets("def", {0x7d, kValTrue, kValNull, kValFalse})), true},
      // false, false, true: a run of two then a literal, in as many bytes as the literal.
      {"same layout, a literal that is a run",
       second(sets("def", {0x7d, kValFalse, kValFalse, kValTrue})), false},
      {"same layout, columns of different op counts",
       second(sets("def", {0x7e, kValFalse, kValTrue, 0x00})), false},
      {"same layout, an other actor no op names",
       second(sets("def", null_false_true), {std::string("\x09\x09\x09\x09", 4)}), false},
      {"one column longer", second(sets("def", {0x7d, kValNull, kValFalse, 0x7f + 1, 0x01})),
       false},
      {"one column shorter, canonical", second(sets("def", {0x03, kValTrue})), true},
      {"one column id changed: expand for insert",
       second(without(sets("def", null_false_true, {{kColExpand, kNoInserts}}), kColInsert)),
       false},
      {"one column id changed: an unknown one for insert",
       second(with(without(sets("def", null_false_true), kColInsert), kColInsert + 1, kNoInserts)),
       false},
      {"an unknown column added",
       second(sets("def", null_false_true, {{kColMarkName + 16, Bytes{0x03, 0x00}}})), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Alone: the first change applied in its own batch, the second read by a fresh reader.
    Document alone;
    ASSERT_TRUE(alone.apply_changes(span_of(first)));
    auto alone_applied = alone.apply_changes(span_of(c.chunk));
    EXPECT_EQ(alone_applied.has_value(), c.taken)
        << (alone_applied ? "" : alone_applied.error().message);
    // In one batch after the first change.
    Bytes both = first;
    both.insert(both.end(), c.chunk.begin(), c.chunk.end());
    Document batched;
    auto batch_applied = batched.apply_changes(span_of(both));
    ASSERT_EQ(batch_applied.has_value(), alone_applied.has_value());
    EXPECT_EQ(batched.heads(), alone.heads());
    if (!c.taken) {
      EXPECT_EQ(batch_applied.error().code, alone_applied.error().code);
      EXPECT_EQ(batch_applied.error().message, alone_applied.error().message);
      EXPECT_EQ(batched.heads(), std::vector<ChangeHash>{first_hash});
      continue;
    }
    EXPECT_EQ(batched.keys(ObjId::root()).size(), 6u);
    auto reloaded = Document::load(span_of(batched.save()));
    ASSERT_TRUE(reloaded) << reloaded.error().message;
    EXPECT_EQ(reloaded->heads(), batched.heads());
  }
  // The second change cut short inside its columns: the cached layout says more data than
  // follows.
  Bytes cut = second(sets("def", {0x7d, kValTrue, kValNull, kValFalse}));
  {
    auto parsed = parse_chunk(as_view(cut));
    ASSERT_TRUE(parsed);
    std::string_view body = parsed->body;
    body.remove_suffix(2);
    cut = make_chunk(ChunkType::Change, body, nullptr);
  }
  Document alone;
  ASSERT_TRUE(alone.apply_changes(span_of(first)));
  auto alone_refused = alone.apply_changes(span_of(cut));
  ASSERT_FALSE(alone_refused);
  Bytes both = first;
  both.insert(both.end(), cut.begin(), cut.end());
  Document batched;
  auto batch_refused = batched.apply_changes(span_of(both));
  ASSERT_FALSE(batch_refused);
  EXPECT_EQ(batch_refused.error().code, ErrorCode::Truncated);
  EXPECT_EQ(batch_refused.error().code, alone_refused.error().code);
  EXPECT_EQ(batch_refused.error().message, alone_refused.error().message);
}

// The other actors a change lists must be exactly those its ops name, each once, sorted by
// their bytes. One op here overwrites the values two actors set, naming both.
TEST(CanonicalChanges, OtherActorsAreTheNamedOnesInOrder) {
  const std::string a_id(16, '\x0a'), b_id(16, '\x0b');
  Document base;
  std::vector<ChangeHash> deps;
  for (const auto& id : {a_id, b_id}) {
    Document writer(ActorId::from_raw(id));
    ASSERT_TRUE(writer.put(ObjId::root(), std::string("k"), ScalarValue(std::int64_t{1})));
    const ChangeHash h = *writer.commit();
    ASSERT_TRUE(base.apply_changes(span_of(*writer.change_bytes(h))));
    deps.push_back(h);
  }
  std::sort(deps.begin(), deps.end());
  const Bytes before = base.save();
  // Set "k" to null over the ops (1, a) and (1, b), with the local indices of a and b given.
  auto overwrite = [&](std::vector<std::string> others, std::uint8_t a_index,
                       std::uint8_t b_index) {
    const std::vector<Column> cols = {
        {kColKeyString, Bytes{0x7f, 0x01, 'k'}},   {kColInsert, Bytes{0x01}},
        {kColAction, Bytes{0x7f, kSet}},           {kColValueMeta, Bytes{0x7f, kValNull}},
        {kColPredGroup, Bytes{0x7f, 0x02}},        {kColPredActor, Bytes{0x7e, a_index, b_index}},
        {kColPredCounter, Bytes{0x7e, 0x01, 0x00}}};
    return change_chunk(cols, others, deps, 1, 2);
  };
  struct Case {
    std::string name;
    Bytes chunk;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"both, in order", overwrite({a_id, b_id}, 1, 2), true},
      {"both, out of order", overwrite({b_id, a_id}, 2, 1), false},
      {"one listed twice", overwrite({a_id, b_id, b_id}, 1, 2), false},
      {"one more that no op names", overwrite({a_id, b_id, std::string(16, '\x0c')}, 1, 2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Document::load(span_of(before));
    ASSERT_TRUE(doc);
    auto applied = doc->apply_changes(span_of(c.chunk));
    EXPECT_EQ(applied.has_value(), c.taken) << (applied ? "" : applied.error().message);
    if (!c.taken) {
      EXPECT_EQ(applied.error().code, ErrorCode::MalformedChange);
      EXPECT_NE(applied.error().message.find("canonical form"), std::string::npos);
      EXPECT_EQ(doc->heads(), deps);
      continue;
    }
    EXPECT_EQ(doc->get_all(ObjId::root(), std::string("k")).size(), 1u);
    auto reloaded = Document::load(span_of(doc->save()));
    ASSERT_TRUE(reloaded) << reloaded.error().message;
    EXPECT_EQ(reloaded->heads(), doc->heads());
  }
}

// Fields outside the op columns: the op table keeps dependencies and predecessors sorted, and
// keeps a name only on a mark op.
TEST(CanonicalChanges, FieldsTheOpTableDoesNotKeepAsWrittenAreRefused) {
  Document source;
  ASSERT_TRUE(source.put(ObjId::root(), std::string("a"), ScalarValue(std::int64_t{1})));
  source.commit();
  Document other = source.fork();
  ASSERT_TRUE(other.put(ObjId::root(), std::string("a"), ScalarValue(std::int64_t{2})));
  other.commit();
  ASSERT_TRUE(source.put(ObjId::root(), std::string("a"), ScalarValue(std::int64_t{3})));
  source.commit();
  ASSERT_TRUE(source.merge(other));
  const Bytes before = source.save();
  // The next change has two dependencies and one op that overwrites two concurrent values.
  ASSERT_TRUE(source.put(ObjId::root(), std::string("a"), ScalarValue(std::int64_t{4})));
  const ChangeHash last = *source.commit();
  const Bytes written = *source.change_bytes(last);
  auto decoded = decode_change_body(parse_chunk(as_view(written))->body);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->deps.size(), 2u);
  ASSERT_EQ(decoded->ops.at(0).pred.size(), 2u);

  struct Case {
    std::string name;
    std::function<void(StoredChange&)> edit;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"as written", [](StoredChange&) {}, true},
      {"dependencies out of order", [](StoredChange& c) { std::swap(c.deps[0], c.deps[1]); },
       false},
      {"predecessors out of order",
       [](StoredChange& c) { std::swap(c.ops[0].pred[0], c.ops[0].pred[1]); }, false},
      {"a mark name on a plain set", [](StoredChange& c) { c.ops[0].mark_name = "bold"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoredChange change = *decoded;
    c.edit(change);
    const Bytes chunk = make_chunk(ChunkType::Change, as_view(encode_change_body(change)), nullptr);
    auto doc = Document::load(span_of(before));
    ASSERT_TRUE(doc);
    const auto heads_before = doc->heads();
    auto applied = doc->apply_changes(span_of(chunk));
    EXPECT_EQ(applied.has_value(), c.taken) << (applied ? "" : applied.error().message);
    if (!c.taken) {
      EXPECT_EQ(doc->heads(), heads_before);
      continue;
    }
    auto reloaded = Document::load(span_of(doc->save()));
    ASSERT_TRUE(reloaded) << reloaded.error().message;
    EXPECT_EQ(reloaded->heads(), doc->heads());
  }
}

// Text typed in one change is checked through the run encoders: runs that move to another
// text, start after an element, break, or follow deletes are each taken as written.
TEST(CanonicalChanges, TextTypedInOneChangeIsTaken) {
  struct Edit {
    int text;  // 0 or 1
    std::size_t pos, del;
    std::string insert;
  };
  struct Case {
    std::string name;
    std::vector<Edit> edits;
  };
  const std::vector<Case> cases = {
      {"one run", {{0, 2, 0, "xyz"}}},
      {"a run in each text, after an element", {{0, 1, 0, "xy"}, {1, 1, 0, "zw"}}},
      {"back to the first text", {{0, 1, 0, "xy"}, {1, 0, 0, "z"}, {0, 4, 0, "uv"}}},
      {"a run broken within its text", {{0, 2, 0, "xy"}, {0, 0, 0, "uv"}}},
      {"deletes between runs", {{0, 0, 1, "xy"}, {1, 1, 1, "zw"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document source;
    ObjId texts[2];
    for (int i = 0; i < 2; ++i) {
      auto text = source.put_object(ObjId::root(), std::string(i == 0 ? "a" : "b"), ObjType::Text);
      ASSERT_TRUE(text);
      texts[i] = *text;
      ASSERT_TRUE(source.splice_text(texts[i], 0, 0, i == 0 ? "ab" : "cd"));
    }
    source.commit();
    const Bytes before = source.save();
    for (const auto& e : c.edits)
      ASSERT_TRUE(source.splice_text(texts[e.text], e.pos, e.del, e.insert));
    const ChangeHash last = *source.commit();

    auto peer = Document::load(span_of(before));
    ASSERT_TRUE(peer);
    auto applied = peer->apply_changes(span_of(*source.change_bytes(last)));
    ASSERT_TRUE(applied) << applied.error().message;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(peer->text(texts[i]), source.text(texts[i]));
  }
}

}  // namespace
}  // namespace automerge::detail
