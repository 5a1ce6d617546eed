// Keys and list elements written over and over, by several replicas that merge: what a replica
// reads must be what a fresh load of its save reads and what a document built from its change
// chunks reads, after every change, merge and rollback.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "automerge/automerge.h"

namespace automerge {
namespace {

const ObjId kTop = ObjId::root();

std::string describe(const Value& v) {
  return v.is_object ? "object " + v.obj_id.to_string() : v.scalar.to_string();
}

std::string describe_all(const std::vector<ValueWithId>& values) {
  std::string out;
  for (const auto& v : values) out += " " + v.op_id + "=" + describe(v.value);
  return out;
}

// Everything a reader sees of the hot keys and list: winners, conflicts, keys, length.
std::string snapshot(const Document& d, const ObjId& list) {
  std::string out = "keys:";
  for (const auto& k : d.keys(kTop)) out += " " + k;
  for (const char* k : {"hot", "count", "list"}) {
    const auto winner = d.get(kTop, std::string(k));
    out += std::string("\n") + k + ": " + (winner ? describe(*winner) : "none") + " |" +
           describe_all(d.get_all(kTop, std::string(k)));
  }
  out += "\nlength " + std::to_string(d.length(list));
  for (std::size_t i = 0; i < d.length(list); ++i)
    out += "\n[" + std::to_string(i) + "]" + describe_all(d.get_all(list, i));
  return out;
}

// A replica that wrote or merged: its save loads back to what it reads and saves again byte
// for byte; its change chunks applied to an empty document read the same. (They may apply in
// another order than the replica met them, so that document's save may list them otherwise.)
void expect_paths_agree(Document& d, const ObjId& list, const std::string& step) {
  const Bytes saved = d.save();
  const std::string seen = snapshot(d, list);
  auto loaded = Document::load(saved);
  ASSERT_TRUE(loaded) << step << ": " << loaded.error().message;
  EXPECT_EQ(snapshot(*loaded, list), seen) << step << ": a load of the save reads otherwise";
  EXPECT_EQ(loaded->save(), saved) << step << ": a re-save differs";
  Document rebuilt;
  ASSERT_TRUE(rebuilt.apply_changes(d.change_chunks_since({}))) << step;
  EXPECT_EQ(snapshot(rebuilt, list), seen) << step << ": the change chunks read otherwise";
  EXPECT_EQ(rebuilt.heads(), d.heads()) << step;
}

class HotKeys {
 public:
  explicit HotKeys(unsigned seed) : rng_(seed) {
    replicas_.reserve(3);
    replicas_.emplace_back(*ActorId::from_hex("aa"));
    Document& first = replicas_[0];
    list_ = *first.put_object(kTop, std::string("list"), ObjType::List);
    for (std::size_t i = 0; i < 3; ++i) (void)first.insert(list_, i, std::int64_t{0});
    (void)first.put(kTop, std::string("count"), Counter{0});
    first.commit();
    replicas_.push_back(first.fork(*ActorId::from_hex("bb")));
    replicas_.push_back(first.fork(*ActorId::from_hex("cc")));
  }

  // One random edit of a hot key or element on `d`; errors (no counter there, an empty list)
  // are edits that do not apply.
  void edit(Document& d) {
    const auto v = static_cast<std::int64_t>(pick(1000));
    const std::size_t len = d.length(list_);
    switch (pick(9)) {
      case 0:
      case 1:
        (void)d.put(kTop, std::string("hot"), v);
        break;
      case 2:
        (void)d.put(kTop, std::string("hot"), "s" + std::to_string(v));
        break;
      case 3:
        (void)d.erase(kTop, std::string("hot"));
        break;
      case 4:
        (void)d.increment(kTop, std::string("count"), v - 500);
        break;
      case 5:
        if (pick(4) == 0)
          (void)d.put(kTop, std::string("count"), Counter{v});
        else
          (void)d.increment(kTop, std::string("count"), 1);
        break;
      case 6:
        if (len > 0)
          (void)d.put(list_, pick(len), pick(3) == 0 ? ScalarValue(Counter{v}) : ScalarValue(v));
        break;
      case 7:
        if (len > 2 && pick(3) == 0)
          (void)d.erase(list_, pick(len));
        else
          (void)d.insert(list_, pick(len + 1), v);
        break;
      default:
        if (pick(2) == 0 && len > 0)
          (void)d.increment(list_, pick(len), 1);
        else
          (void)d.put_object(kTop, std::string("hot"), ObjType::Map);
    }
  }

  void step(std::size_t n) {
    const std::string name = "step " + std::to_string(n);
    Document& d = replicas_[pick(replicas_.size())];
    switch (pick(6)) {
      case 0: {  // merge another replica
        Document& other = replicas_[pick(replicas_.size())];
        if (&other != &d) {
          ASSERT_TRUE(d.merge(other)) << name;
        }
        break;
      }
      case 1: {  // edits taken back leave the replica as it was, byte for byte
        const Bytes before = d.save();
        const std::string seen = snapshot(d, list_);
        for (std::size_t i = 0, k = 1 + pick(4); i < k; ++i) edit(d);
        d.rollback();
        EXPECT_EQ(snapshot(d, list_), seen) << name << ": rollback";
        EXPECT_EQ(d.save(), before) << name << ": rollback";
        break;
      }
      default:  // one change of a few edits
        for (std::size_t i = 0, k = 1 + pick(3); i < k; ++i) edit(d);
        d.commit();
    }
    expect_paths_agree(d, list_, name);
  }

  // Every replica merges every other: all read the same.
  void converge() {
    for (auto& d : replicas_)
      for (auto& other : replicas_)
        if (&d != &other) {
          ASSERT_TRUE(d.merge(other));
        }
    for (auto& d : replicas_) {
      EXPECT_EQ(snapshot(d, list_), snapshot(replicas_[0], list_));
      EXPECT_EQ(d.heads(), replicas_[0].heads());
    }
    expect_paths_agree(replicas_[0], list_, "after all merges");
  }

 private:
  std::size_t pick(std::size_t n) { return rng_() % n; }

  std::mt19937 rng_;
  std::vector<Document> replicas_;
  ObjId list_;
};

TEST(HotKeys, ReplicasAgreeWithTheirSavesAndChangesAfterEveryStep) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    HotKeys run(seed);
    for (std::size_t n = 0; n < 300 && !testing::Test::HasFatalFailure(); ++n) run.step(n);
    run.converge();
  }
}

// One counter op incremented in each of thousands of changes keeps thousands of successors,
// whose ids take a few bytes in a save: loads and change chunks count them all.
TEST(HotKeys, CounterIncrementedInThousandsOfChanges) {
  Document d(*ActorId::from_hex("01"));
  ASSERT_TRUE(d.put(kTop, std::string("n"), Counter{5}));
  d.commit();
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(d.increment(kTop, std::string("n"), 2));
    d.commit();
  }
  const Bytes saved = d.save();
  auto loaded = Document::load(saved);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->get(kTop, std::string("n"))->scalar, ScalarValue(Counter{6005}));
  EXPECT_EQ(loaded->save(), saved);
  Document rebuilt;
  ASSERT_TRUE(rebuilt.apply_changes(d.change_chunks_since({})));
  EXPECT_EQ(rebuilt.get(kTop, std::string("n"))->scalar, ScalarValue(Counter{6005}));
  // Overwriting the counter hides it with all its increments; taking that back shows it again.
  ASSERT_TRUE(d.put(kTop, std::string("n"), "text"));
  EXPECT_EQ(d.get_all(kTop, std::string("n")).size(), 1u);
  d.rollback();
  EXPECT_EQ(d.get(kTop, std::string("n"))->scalar, ScalarValue(Counter{6005}));
}

}  // namespace
}  // namespace automerge
