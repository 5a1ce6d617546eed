// Document model semantics: conflicts, deletes, counters, nesting, text, marks,
// transactions, sync between replicas.
#include <gtest/gtest.h>

#include <map>

#include "automerge/automerge.h"

namespace automerge {
namespace {

ActorId actor(std::string_view hex) { return *ActorId::from_hex(hex); }
const ObjId kRoot = ObjId::root();
std::string key(const char* k) { return k; }

TEST(Document, ConcurrentWritesKeepConflictsAndTheHighestOpWins) {
  Document a(actor("aa")), b(actor("bb"));
  ASSERT_TRUE(a.put(kRoot, key("k"), 1));
  a.commit();
  ASSERT_TRUE(b.merge(a));
  ASSERT_TRUE(a.put(kRoot, key("k"), "from a"));
  ASSERT_TRUE(b.put(kRoot, key("k"), "from b"));
  a.commit();
  b.commit();
  ASSERT_TRUE(a.merge(b));
  ASSERT_TRUE(b.merge(a));
  // Same counter (2): the larger actor bytes win.
  EXPECT_EQ(a.get(kRoot, key("k"))->scalar, ScalarValue("from b"));
  EXPECT_EQ(b.get(kRoot, key("k"))->scalar, ScalarValue("from b"));
  auto all = a.get_all(kRoot, key("k"));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].op_id, "2@bb");
  EXPECT_EQ(all[1].op_id, "2@aa");
  EXPECT_EQ(a.heads(), b.heads());
  // Overwriting resolves the conflict.
  ASSERT_TRUE(a.put(kRoot, key("k"), 3));
  EXPECT_EQ(a.get_all(kRoot, key("k")).size(), 1u);
}

TEST(Document, DeletesCountersAndNestedObjects) {
  Document d(actor("01"));
  auto m = *d.put_object(kRoot, key("m"), ObjType::Map);
  auto l = *d.put_object(m, key("l"), ObjType::List);
  ASSERT_TRUE(d.insert(l, 0, 1));
  ASSERT_TRUE(d.insert(l, 1, 2));
  auto inner = *d.insert_object(l, 1, ObjType::Map);
  ASSERT_TRUE(d.put(inner, key("x"), true));
  ASSERT_TRUE(d.put(kRoot, key("c"), Counter{5}));
  ASSERT_TRUE(d.increment(kRoot, key("c"), 3));
  ASSERT_TRUE(d.increment(kRoot, key("c"), -1));
  d.commit();
  EXPECT_EQ(d.get(kRoot, key("c"))->scalar, ScalarValue(Counter{7}));
  EXPECT_EQ(d.length(l), 3u);
  EXPECT_EQ(d.get(l, std::size_t{1})->obj_id, inner);
  EXPECT_EQ(d.object_type(inner), ObjType::Map);
  EXPECT_EQ(d.put(l, std::size_t{9}, 1).error().code, ErrorCode::InvalidIndex);
  ASSERT_TRUE(d.erase(l, std::size_t{0}));
  EXPECT_EQ(d.length(l), 2u);
  ASSERT_TRUE(d.erase(m, key("l")));
  d.commit();
  EXPECT_FALSE(d.get(m, key("l")));
  EXPECT_TRUE(d.keys(m).empty());
  EXPECT_FALSE(d.increment(kRoot, key("nope"), 1));
  // Concurrent increments add up; they do not conflict.
  Document e = d.fork(actor("02"));
  ASSERT_TRUE(d.increment(kRoot, key("c"), 10));
  ASSERT_TRUE(e.increment(kRoot, key("c"), 100));
  ASSERT_TRUE(d.merge(e));
  EXPECT_EQ(d.get(kRoot, key("c"))->scalar, ScalarValue(Counter{117}));

  auto loaded = Document::load(d.save());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->get(kRoot, key("c"))->scalar, ScalarValue(Counter{117}));
  EXPECT_EQ(loaded->save(), d.save());
}

// map_entries must say exactly what keys() and get() say, key by key: conflicts resolve to the
// winner, deleted keys are absent, nested objects and counters read as get() reads them.
TEST(Document, MapEntriesAgreeWithKeysAndGet) {
  Document a(actor("aa")), b(actor("bb"));
  auto m = *a.put_object(kRoot, key("m"), ObjType::Map);
  ASSERT_TRUE(a.put(m, key("conflict"), 1));
  ASSERT_TRUE(a.put(m, key("deleted"), "gone"));
  ASSERT_TRUE(a.put(m, key("deleted later"), "kept a while"));
  ASSERT_TRUE(a.put(m, key("counter"), Counter{2}));
  ASSERT_TRUE(a.put(m, key("plain"), "text"));
  auto nested = *a.put_object(m, key("nested"), ObjType::List);
  ASSERT_TRUE(a.insert(nested, 0, "item"));
  ASSERT_TRUE(a.erase(m, key("deleted")));
  a.commit();
  ASSERT_TRUE(b.merge(a));
  ASSERT_TRUE(a.put(m, key("conflict"), "from a"));
  ASSERT_TRUE(b.put(m, key("conflict"), "from b"));
  ASSERT_TRUE(b.put_object(m, key("replaced by a map"), ObjType::Map));
  ASSERT_TRUE(a.put(m, key("replaced by a map"), false));
  ASSERT_TRUE(b.increment(m, key("counter"), 5));
  ASSERT_TRUE(b.erase(m, key("deleted later")));
  a.commit();
  b.commit();
  ASSERT_TRUE(a.merge(b));
  ASSERT_EQ(a.get_all(m, key("conflict")).size(), 2u);

  auto entries = a.map_entries(m);
  std::vector<std::string> entry_keys;
  for (const auto& [k, value] : entries) {
    entry_keys.push_back(k);
    EXPECT_EQ(std::optional<Value>(value), a.get(m, k)) << k;
  }
  EXPECT_EQ(entry_keys, a.keys(m));
  EXPECT_EQ(entry_keys, (std::vector<std::string>{"conflict", "counter", "nested", "plain",
                                                  "replaced by a map"}));
  EXPECT_EQ(entries[0].second.scalar, ScalarValue("from b"));
  EXPECT_EQ(entries[1].second.scalar, ScalarValue(Counter{7}));
  EXPECT_TRUE(entries[2].second.is_object);
  EXPECT_EQ(entries[2].second.obj_type, ObjType::List);
  // Neither a list, text nor an unknown object has map entries.
  EXPECT_TRUE(a.map_entries(nested).empty());
  EXPECT_TRUE(a.map_entries(ObjId(999, actor("cc"))).empty());
  EXPECT_FALSE(a.map_entries(kRoot).empty());
}

// Keys arrive in increasing order (ids from a counter), in decreasing order, or repeat the
// greatest key; the map must come out sorted with the latest value per key, also once saved
// and loaded (a load adds the keys in sorted order).
TEST(Document, MapKeysInAnyOrderComeOutSorted) {
  const std::vector<std::vector<std::string>> orders = {{"a", "b", "c", "d"},
                                                        {"d", "c", "b", "a"},
                                                        {"b", "d", "d", "a", "d", "c"},
                                                        {"k-9", "k-10", "k-11", "k-8"},
                                                        {"", "x", "", "x"}};
  for (const auto& order : orders) {
    Document d(actor("0c"));
    auto m = *d.put_object(kRoot, key("m"), ObjType::Map);
    std::map<std::string, std::int64_t> model;
    std::int64_t n = 0;
    for (const auto& k : order) {
      ASSERT_TRUE(d.put(m, k, ++n));
      model[k] = n;
    }
    d.commit();
    auto loaded = Document::load(d.save());
    ASSERT_TRUE(loaded);
    for (const Document* doc : {&d, &*loaded}) {
      std::vector<std::string> keys;
      for (const auto& [k, v] : model) {
        keys.push_back(k);
        EXPECT_EQ(doc->get(m, k)->scalar, ScalarValue(v)) << k;
        EXPECT_EQ(doc->get_all(m, k).size(), 1u) << k;
      }
      EXPECT_EQ(doc->keys(m), keys);
    }
  }
}

TEST(Document, EveryScalarTypeRoundTrips) {
  Document d;
  std::vector<ScalarValue> values = {
      ScalarValue(), true, false, std::int64_t{-5}, std::uint64_t{1} << 63, 2.5, "str",
      Bytes{0, 1, 2}, Timestamp{-12345}, Counter{-2}, std::string(40, 'x'),
      // Strings and bytes up to 8 bytes are held in the op
      // itself, longer ones apart: both sides of the line.
      "", "12345678", "123456789", Bytes{}, Bytes(8, 0xff), Bytes(9, 0xfe),
      UnknownValue{13, Bytes{}}, UnknownValue{15, Bytes(9, 7)}};
  auto l = *d.put_object(kRoot, key("l"), ObjType::List);
  ASSERT_TRUE(d.splice(l, 0, 0, values));
  d.commit();
  Document applied;
  ASSERT_TRUE(applied.apply_changes(d.change_chunks_since({})));
  auto loaded = Document::load(d.save());
  ASSERT_TRUE(loaded);
  for (const Document* copy : {&d, &applied, &*loaded}) {
    auto items = copy->list_items(l);
    ASSERT_EQ(items.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(items[i].scalar, values[i]) << i;
  }
}

TEST(Document, TextSplicesCountScalarValues) {
  Document d;
  auto t = *d.put_object(kRoot, key("t"), ObjType::Text);
  ASSERT_TRUE(d.splice_text(t, 0, 0, "a😀c"));
  EXPECT_EQ(d.length(t), 3u);
  ASSERT_TRUE(d.splice_text(t, 1, 1, "bé"));
  EXPECT_EQ(d.text(t), "abéc");
  EXPECT_EQ(d.splice_text(t, 9, 0, "x").error().code, ErrorCode::InvalidIndex);
  EXPECT_EQ(d.splice_text(t, 0, 0, "\xff").error().code, ErrorCode::InvalidArgument);
  EXPECT_EQ(d.text_objects_changed(), std::vector<ObjId>{t});
  d.commit();
  EXPECT_TRUE(d.text_objects_changed().empty());
  EXPECT_EQ(d.last_commit_text_objects_changed(), std::vector<ObjId>{t});
}

// A change of more than a megabyte (a long paste) is written through buffers that move to
// mappings of their own as they grow; its hash, its chunk and the saved document must all
// hold every byte, so the document loads again with the same heads and text, and another
// replica takes the change as it is.
TEST(Document, AChangeOfMegabytesLoadsAgainWithItsHash) {
  Document d(actor("0a"));
  auto t = *d.put_object(kRoot, key("t"), ObjType::Text);
  d.commit();
  std::string text;
  for (int i = 0; text.size() < (std::size_t{3} << 19); ++i)
    text += "line " + std::to_string(i) + (i % 5 == 0 ? " é😀\n" : "\n");
  ASSERT_TRUE(d.splice_text(t, 0, 0, text));
  ASSERT_TRUE(d.splice_text(t, 1000, 50000, "pasted over"));  // deletes in the same change
  ASSERT_TRUE(d.put(kRoot, key("after"), "a key"));
  const ChangeHash big = *d.commit();
  EXPECT_EQ(d.last_commit_text_objects_changed(), std::vector<ObjId>{t});
  // The next transaction lists the text again.
  ASSERT_TRUE(d.splice_text(t, 0, 0, "x"));
  EXPECT_EQ(d.text_objects_changed(), std::vector<ObjId>{t});
  d.commit();

  auto loaded = Document::load(d.save());
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->heads(), d.heads());
  EXPECT_EQ(loaded->text(t), d.text(t));
  EXPECT_EQ(loaded->change_bytes(big), d.change_bytes(big));

  Document other(actor("0b"));
  std::vector<Bytes> chunks;
  for (const auto& c : d.changes()) chunks.push_back(*d.change_bytes(c.hash));
  ASSERT_TRUE(other.apply_changes(chunks));
  EXPECT_EQ(other.heads(), d.heads());
  EXPECT_EQ(other.text(t), d.text(t));
}

// A paste goes into the text as one run; it must leave the same document as typing the same
// characters one by one, wherever it lands (start, middle of a leaf, end) and whatever follows.
TEST(Document, APasteEqualsTypingTheSameCharacters) {
  struct Case {
    const char* name;
    std::size_t base;    // characters already there
    std::size_t at;      // where the paste goes
    std::size_t length;  // characters pasted
  };
  const Case cases[] = {
      {"into empty text", 0, 0, 500},     {"short, mid leaf", 300, 150, 5},
      {"long, at start", 1000, 0, 2000},  {"long, mid text", 1000, 517, 3000},
      {"long, at end", 1000, 1000, 3000}, {"astral characters", 200, 77, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text_of = [&](std::size_t n, char first) {
      std::string s;
      for (std::size_t i = 0; i < n; ++i) {
        if (std::string_view(c.name) == "astral characters" && i % 3 == 0)
          s += "\xF0\x9F\x98\x80";  // one scalar value of four bytes
        else
          s += static_cast<char>(first + i % 26);
      }
      return s;
    };
    const std::string base = text_of(c.base, 'a');
    const std::string paste = text_of(c.length, 'A');
    Document pasted(actor("0a")), typed(actor("0a"));
    for (Document* d : {&pasted, &typed}) {
      auto t = *d->put_object(kRoot, key("t"), ObjType::Text);
      ASSERT_TRUE(d->splice_text(t, 0, 0, base));
      d->commit(CommitOptions{std::nullopt, 0});
    }
    auto t = *pasted.get(kRoot, key("t"));
    ASSERT_TRUE(pasted.splice_text(t.obj_id, c.at, 0, paste));
    std::size_t pos = c.at;
    for (std::size_t i = 0; i < paste.size();) {
      const std::size_t n = (static_cast<unsigned char>(paste[i]) >= 0xF0) ? 4 : 1;
      ASSERT_TRUE(typed.splice_text(t.obj_id, pos++, 0, paste.substr(i, n)));
      i += n;
    }
    // Positions inside the run and after it resolve the same in both.
    for (Document* d : {&pasted, &typed}) {
      ASSERT_TRUE(d->splice_text(t.obj_id, c.at + c.length / 2, 1, "|"));
      ASSERT_TRUE(d->splice_text(t.obj_id, d->length(t.obj_id), 0, "$"));
      d->commit(CommitOptions{std::nullopt, 0});
    }
    EXPECT_EQ(pasted.text(t.obj_id), typed.text(t.obj_id));
    if (paste.size() == c.length) {  // one byte per character: the expected text by hand
      std::string expected = base.substr(0, c.at) + paste + base.substr(c.at);
      expected.replace(c.at + c.length / 2, 1, "|");
      EXPECT_EQ(pasted.text(t.obj_id), expected + "$");
    }
    EXPECT_EQ(pasted.length(t.obj_id), typed.length(t.obj_id));
    EXPECT_EQ(pasted.save(), typed.save());
  }
}

// Received pastes enter the sequence as runs; concurrent ones at one place must still order
// as the insertion rule says (the larger actor's first when counters tie) on every replica.
TEST(Document, ConcurrentPastesAtOnePlaceConverge) {
  Document a(actor("0a"));
  auto t = *a.put_object(kRoot, key("t"), ObjType::Text);
  ASSERT_TRUE(a.splice_text(t, 0, 0, std::string(200, '.')));
  a.commit();
  Document b = a.fork(actor("0b"));
  const std::string from_a(300, 'a'), from_b(300, 'b');
  ASSERT_TRUE(a.splice_text(t, 100, 0, from_a));
  ASSERT_TRUE(b.splice_text(t, 100, 0, from_b));
  a.commit();
  b.commit();
  ASSERT_TRUE(a.merge(b));
  ASSERT_TRUE(b.merge(a));
  const std::string expected = std::string(100, '.') + from_b + from_a + std::string(100, '.');
  EXPECT_EQ(a.text(t), expected);
  EXPECT_EQ(b.text(t), expected);
  // Typing on inside the received run lands where asked.
  ASSERT_TRUE(b.splice_text(t, 250, 0, "|"));
  EXPECT_EQ(b.text(t).substr(249, 3), "b|b");
}

TEST(Document, ARolledBackPasteLeavesNoTrace) {
  Document d(actor("0b"));
  auto t = *d.put_object(kRoot, key("t"), ObjType::Text);
  ASSERT_TRUE(d.splice_text(t, 0, 0, std::string(700, 'x')));
  d.commit();
  const Bytes before = d.save();
  ASSERT_TRUE(d.splice_text(t, 350, 0, std::string(5000, 'y')));
  EXPECT_EQ(d.length(t), 5700u);
  d.rollback();
  EXPECT_EQ(d.text(t), std::string(700, 'x'));
  EXPECT_EQ(d.save(), before);
  ASSERT_TRUE(d.splice_text(t, 699, 0, "z"));
  EXPECT_EQ(d.text(t), std::string(699, 'x') + "zx");
}

TEST(Document, ConcurrentTextInsertsInterleaveTheSameEverywhere) {
  Document a(actor("aa")), b(actor("bb"));
  auto t = *a.put_object(kRoot, key("t"), ObjType::Text);
  ASSERT_TRUE(a.splice_text(t, 0, 0, "ac"));
  a.commit();
  ASSERT_TRUE(b.merge(a));
  ASSERT_TRUE(a.splice_text(t, 1, 0, "X"));
  ASSERT_TRUE(b.splice_text(t, 1, 0, "Y"));
  ASSERT_TRUE(b.splice_text(t, 0, 1, ""));
  ASSERT_TRUE(a.merge(b));
  ASSERT_TRUE(b.merge(a));
  EXPECT_EQ(a.text(t), b.text(t));
  EXPECT_EQ(a.text(t), "YXc");  // equal counters: the larger actor goes first
}

// Changes applied in a row that edit texts in turn each land in their own text, also when two
// texts were made at the same counter by different actors.
TEST(Document, ChangesEditingTextsInTurnLandInTheirOwn) {
  Document a(actor("aa")), b(actor("bb"));
  std::vector<Bytes> chunks;
  auto commit = [&](Document& d) {
    auto hash = d.commit();
    ASSERT_TRUE(hash);
    chunks.push_back(*d.change_bytes(*hash));
  };
  const ObjId first = *a.put_object(kRoot, key("first"), ObjType::Text);
  const ObjId second = *a.put_object(kRoot, key("second"), ObjType::Text);
  commit(a);
  const ObjId other = *b.put_object(kRoot, key("other"), ObjType::Text);  // the same counter
  commit(b);
  const struct {
    Document* doc;
    ObjId text;
    const char* typed;
  } edits[] = {{&a, first, "1"}, {&b, other, "x"}, {&a, first, "2"},  {&a, second, "p"},
               {&b, other, "y"}, {&a, first, "3"}, {&a, second, "q"}, {&b, other, "z"}};
  for (const auto& e : edits) {
    ASSERT_TRUE(e.doc->splice_text(e.text, e.doc->text(e.text).size(), 0, e.typed));
    commit(*e.doc);
  }
  Document c;
  ASSERT_TRUE(c.apply_changes(chunks));
  EXPECT_EQ(c.text(first), "123");
  EXPECT_EQ(c.text(second), "pq");
  EXPECT_EQ(c.text(other), "xyz");
}

// Expand behaviour, as the reference shows it: text typed at a mark's start joins it when the
// mark expands before; at its end when it expands after.
TEST(Document, MarksExpandAsConfigured) {
  struct Case {
    Expand expand;
    std::size_t start, end;
  };
  for (auto [expand, start, end] : std::vector<Case>{{Expand::Before, 1, 4},
                                                     {Expand::After, 2, 5},
                                                     {Expand::Both, 1, 5},
                                                     {Expand::None, 2, 4}}) {
    Document d;
    auto t = *d.put_object(kRoot, key("t"), ObjType::Text);
    ASSERT_TRUE(d.splice_text(t, 0, 0, "abcd"));
    ASSERT_TRUE(d.mark(t, Mark{1, 3, "bold", true}, expand));
    ASSERT_TRUE(d.splice_text(t, 3, 0, "Y"));  // at the end
    ASSERT_TRUE(d.splice_text(t, 1, 0, "X"));  // at the start
    EXPECT_EQ(d.text(t), "aXbcYd");
    EXPECT_EQ(d.marks(t), (std::vector<Mark>{{start, end, "bold", true}}))
        << static_cast<int>(expand);
    auto loaded = Document::load(d.save());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->marks(t), d.marks(t));
  }
}

TEST(Document, UnmarkAndOverlappingMarks) {
  Document d;
  auto t = *d.put_object(kRoot, key("t"), ObjType::Text);
  ASSERT_TRUE(d.splice_text(t, 0, 0, "abcdef"));
  ASSERT_TRUE(d.mark(t, Mark{0, 6, "b", true}, Expand::None));
  ASSERT_TRUE(d.mark(t, Mark{2, 4, "b", "x"}, Expand::None));
  ASSERT_TRUE(d.mark(t, Mark{1, 2, "i", 1}, Expand::None));
  ASSERT_TRUE(d.unmark(t, "b", 5, 6, Expand::None));
  EXPECT_EQ(
      d.marks(t),
      (std::vector<Mark>{{0, 2, "b", true}, {2, 4, "b", "x"}, {4, 5, "b", true}, {1, 2, "i", 1}}));
}

TEST(Document, RollbackRestoresTheCommittedState) {
  Document d;
  auto t = *d.put_object(kRoot, key("t"), ObjType::Text);
  ASSERT_TRUE(d.splice_text(t, 0, 0, "hello"));
  ASSERT_TRUE(d.put(kRoot, key("k"), 1));
  d.commit();
  Bytes before = d.save();
  ASSERT_TRUE(d.splice_text(t, 1, 3, "EY"));
  ASSERT_TRUE(d.put(kRoot, key("k"), 2));
  ASSERT_TRUE(d.put(kRoot, key("new"), 2));
  ASSERT_TRUE(d.put_object(kRoot, key("obj"), ObjType::List));
  EXPECT_EQ(d.pending_ops(), 8u);
  EXPECT_EQ(d.rollback(), 8u);
  EXPECT_EQ(d.pending_ops(), 0u);
  EXPECT_EQ(d.text(t), "hello");
  EXPECT_EQ(d.get(kRoot, key("k"))->scalar, ScalarValue(1));
  EXPECT_FALSE(d.get(kRoot, key("new")));
  EXPECT_FALSE(d.commit());
  EXPECT_EQ(d.save(), before);
}

TEST(Document, ChangesWithMissingDependenciesWaitInTheQueue) {
  Document a(actor("aa"));
  std::vector<Bytes> chunks;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(a.put(kRoot, key("k"), i));
    auto h = a.commit({.message = "step " + std::to_string(i), .time = 1000 + i});
    chunks.push_back(*a.change_bytes(*h));
  }
  Document b;
  ASSERT_TRUE(b.apply_changes(std::span<const Bytes>(&chunks[2], 1)));
  ASSERT_TRUE(b.apply_changes(std::span<const Bytes>(&chunks[1], 1)));
  EXPECT_EQ(b.queued_changes(), 2u);
  EXPECT_EQ(b.missing_deps().size(), 1u);
  EXPECT_FALSE(b.get(kRoot, key("k")));
  ASSERT_TRUE(b.apply_changes(std::span<const Bytes>(&chunks[0], 1)));
  EXPECT_EQ(b.queued_changes(), 0u);
  EXPECT_EQ(b.get(kRoot, key("k"))->scalar, ScalarValue(2));
  EXPECT_EQ(b.heads(), a.heads());
  auto changes = b.changes();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[1].message, "step 1");
  EXPECT_EQ(changes[1].time, 1001);
  EXPECT_EQ(changes[1].seq, 2u);
  EXPECT_EQ(changes[1].deps, std::vector<ChangeHash>{changes[0].hash});
  std::vector<ChangeHash> since{changes[0].hash};
  EXPECT_EQ(b.changes_since(since).size(), 2u);
  EXPECT_TRUE(b.has_change(changes[2].hash));
}

TEST(Document, IncrementalSavesCarryOnlyNewChanges) {
  Document a(actor("aa"));
  ASSERT_TRUE(a.put(kRoot, key("x"), 1));
  Bytes full = a.save();
  ASSERT_TRUE(a.put(kRoot, key("y"), 2));
  a.commit();
  ASSERT_TRUE(a.put(kRoot, key("z"), 3));
  Bytes inc = a.save_incremental();
  EXPECT_TRUE(a.save_incremental().empty());
  auto b = Document::load(full);
  ASSERT_TRUE(b);
  auto n = b->load_incremental(inc);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 2u);
  EXPECT_EQ(b->save(), a.save());
  // A document chunk and change chunks concatenated load as one.
  Bytes both = full;
  both.insert(both.end(), inc.begin(), inc.end());
  auto c = Document::load(both);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->heads(), a.heads());
}

}  // namespace
}  // namespace automerge
