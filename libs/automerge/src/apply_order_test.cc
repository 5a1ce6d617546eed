// The order in which batches of change chunks apply, which is the order a save lists them:
// waiting changes first, then the batch in input order; ready changes first in, first out, each
// followed by the changes it makes ready. The expected orders were checked with the reference.
#include <gtest/gtest.h>

#include <map>

#include "automerge/automerge.h"
#include "chunk.h"

namespace automerge {
namespace {

using Batch = std::vector<std::string>;

// A history of five changes after an initial one: A; B and C on A (two actors); D on B; E on C.
class ApplyOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    Document a(*ActorId::from_hex("aa"));
    commit(a, "x", "init");
    commit(a, "x", "A");
    Document b = a.fork(*ActorId::from_hex("bb"));
    Document c = a.fork(*ActorId::from_hex("cc"));
    commit(b, "b", "B");
    commit(b, "d", "D");
    commit(c, "c", "C");
    commit(c, "e", "E");
  }

  void commit(Document& doc, const char* key, const std::string& name) {
    ASSERT_TRUE(doc.put(ObjId::root(), std::string(key), name));
    auto hash = doc.commit({.message = name, .time = 0});
    chunks_[name] = *doc.change_bytes(*hash);
  }

  std::vector<Bytes> chunks(const Batch& names) const {
    std::vector<Bytes> out;
    for (auto& n : names) out.push_back(chunks_.at(n));
    return out;
  }
  Bytes concatenated(const Batch& names) const {
    Bytes out;
    for (auto& c : chunks(names)) out.insert(out.end(), c.begin(), c.end());
    return out;
  }

  static std::string order(const Document& doc) {
    std::string out;
    // Appended piece by piece: GCC 12 at -O3 reports a false overlap for `"," + std::string`.
    for (auto& c : doc.changes()) {
      if (!out.empty()) out += ',';
      out += c.message.value_or("?");
    }
    return out;
  }

  std::map<std::string, Bytes> chunks_;
};

TEST_F(ApplyOrder, BatchesApplyInTheSharedOrder) {
  struct Case {
    std::vector<Batch> batches;
    std::string order;
  };
  const std::vector<Case> cases = {
      // One by one these would apply B, D, C.
      {{{"init", "A"}, {"B", "D", "C"}}, "init,A,B,C,D"},
      // Already causal, yet C (ready since A) goes before D (ready since B).
      {{{"init", "A", "B", "D", "C"}}, "init,A,B,C,D"},
      {{{"init", "A", "B", "C", "E", "D"}}, "init,A,B,C,D,E"},
      {{{"E", "D", "C", "B", "A", "init"}}, "init,A,C,B,E,D"},
      {{{"init", "A"}, {"D", "B", "C", "E"}}, "init,A,B,C,D,E"},
      // A waiting change comes before the batch in the pending order...
      {{{"init", "A"}, {"D"}, {"E", "B", "C"}}, "init,A,B,C,D,E"},
      // ...but is only ready once its dependency applies.
      {{{"init", "A"}, {"D"}, {"C", "B"}}, "init,A,C,B,D"},
      // Waiting changes made ready by a later batch apply in their order of arrival.
      {{{"init"}, {"B"}, {"D"}, {"C"}, {"A"}}, "init,A,B,C,D"},
      {{{"init"}, {"C", "E", "B"}, {"D", "A"}}, "init,A,C,B,E,D"},
      // Duplicates, within a batch and of applied or waiting changes, are skipped.
      {{{"init", "A", "A", "init"}, {"D", "A"}, {"D", "B", "B"}}, "init,A,B,D"},
  };
  // Three ways to hand over a batch: a list of chunks, their concatenation, load_incremental.
  for (int way = 0; way < 3; ++way) {
    for (auto& c : cases) {
      SCOPED_TRACE("way " + std::to_string(way) + ", expected " + c.order);
      Document doc;
      for (auto& batch : c.batches) {
        if (way == 0) {
          ASSERT_TRUE(doc.apply_changes(std::span<const Bytes>(chunks(batch))));
        } else if (way == 1) {
          ASSERT_TRUE(doc.apply_changes(concatenated(batch)));
        } else {
          ASSERT_TRUE(doc.load_incremental(concatenated(batch)));
        }
      }
      EXPECT_EQ(order(doc), c.order);
      EXPECT_EQ(doc.queued_changes(), 0u);
      // The save lists the changes in that order, and loading it keeps the order.
      auto loaded = Document::load(doc.save());
      ASSERT_TRUE(loaded);
      EXPECT_EQ(order(*loaded), c.order);
    }
  }
}

TEST_F(ApplyOrder, LoadOfAConcatenationIsOneBatch) {
  auto loaded = Document::load(concatenated({"init", "A", "B", "D", "C"}));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(order(*loaded), "init,A,B,C,D");
  // A document chunk first loads in its own order; the chunks after it are one batch.
  Document applied;
  ASSERT_TRUE(applied.apply_changes(std::span<const Bytes>(chunks({"init", "A", "B", "D"}))));
  ASSERT_EQ(order(applied), "init,A,B,D");
  Bytes input = applied.save();
  for (auto& c : chunks({"E", "C"})) input.insert(input.end(), c.begin(), c.end());
  auto both = Document::load(input);
  ASSERT_TRUE(both);
  EXPECT_EQ(order(*both), "init,A,B,D,C,E");
  // Anywhere else, a document chunk's changes join the batch where it stands.
  Document partial;
  ASSERT_TRUE(partial.apply_changes(std::span<const Bytes>(chunks({"init", "A"}))));
  Bytes later = concatenated({"E"});
  const Bytes saved = applied.save();
  later.insert(later.end(), saved.begin(), saved.end());
  ASSERT_TRUE(partial.load_incremental(later));
  EXPECT_EQ(order(partial), "init,A,B,D");
  EXPECT_EQ(partial.queued_changes(), 1u);  // E waits for C
}

TEST_F(ApplyOrder, ChangesStillMissingDependenciesWaitAcrossBatches) {
  Document doc;
  ASSERT_TRUE(doc.apply_changes(std::span<const Bytes>(chunks({"D", "E", "init"}))));
  EXPECT_EQ(order(doc), "init");
  EXPECT_EQ(doc.queued_changes(), 2u);
  // D waits for B, E for C; the hashes named are those nothing queued provides.
  auto missing = doc.missing_deps();
  EXPECT_EQ(missing.size(), 2u);
  ASSERT_TRUE(doc.apply_changes(std::span<const Bytes>(chunks({"A"}))));
  EXPECT_EQ(doc.queued_changes(), 2u);
  // C and B are ready first, in batch order; E (made ready by C) then D (by B).
  ASSERT_TRUE(doc.apply_changes(std::span<const Bytes>(chunks({"C", "B"}))));
  EXPECT_EQ(order(doc), "init,A,C,B,E,D");
  EXPECT_EQ(doc.queued_changes(), 0u);
  EXPECT_TRUE(doc.missing_deps().empty());
}

// Bytes that do not parse leave the document as it was; a change refused while applying stops
// the batch after the changes before it.
TEST_F(ApplyOrder, ErrorsInABatch) {
  Bytes bad = chunks_.at("B");
  bad[bad.size() - 1] ^= 1;  // checksum no longer matches
  Document doc;
  ASSERT_TRUE(doc.apply_changes(std::span<const Bytes>(chunks({"init"}))));
  ASSERT_TRUE(doc.apply_changes(std::span<const Bytes>(chunks({"D"}))));
  auto batch = chunks({"A", "C"});
  batch.push_back(bad);
  auto st = doc.apply_changes(std::span<const Bytes>(batch));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code, ErrorCode::BadChecksum);
  EXPECT_EQ(order(doc), "init");
  EXPECT_EQ(doc.queued_changes(), 1u);

  // Changes whose headers parse but whose columns are cut short.
  auto cut = [&](const std::string& name) {
    auto parsed = detail::parse_chunk(detail::as_view(chunks_.at(name)));
    std::string body(parsed->body);
    body.resize(body.size() - 2);
    return detail::make_chunk(detail::ChunkType::Change, body, nullptr);
  };
  // One that has to wait (for B) is checked on arrival, so nothing of its batch applies.
  batch = chunks({"A", "C", "E"});
  batch.push_back(cut("D"));
  EXPECT_FALSE(doc.apply_changes(std::span<const Bytes>(batch)));
  EXPECT_EQ(order(doc), "init");
  EXPECT_EQ(doc.queued_changes(), 1u);

  // One that is ready is refused when it is reached: the changes applied before it stay, the
  // rest of its batch is dropped, and the change that was waiting before still waits.
  batch = chunks({"A", "C", "E"});
  batch.insert(batch.begin() + 1, cut("B"));
  EXPECT_FALSE(doc.apply_changes(std::span<const Bytes>(batch)));
  EXPECT_EQ(order(doc), "init,A");
  EXPECT_EQ(doc.queued_changes(), 1u);
  ASSERT_TRUE(doc.apply_changes(std::span<const Bytes>(chunks({"B", "C", "E"}))));
  EXPECT_EQ(order(doc), "init,A,B,C,D,E");
}

// Changes arriving one at a time, newest first, wait until the first arrives; repeats and
// malformed ones are handled as in any batch, and the order is the one a single batch of the
// same changes in that order gives.
TEST_F(ApplyOrder, SingleChangesInReverseWaitThenApplyTogether) {
  Document doc;
  const Batch reverse = {"E", "D", "C", "B", "A"};
  for (const auto& name : reverse) {
    ASSERT_TRUE(doc.apply_changes(std::span<const Bytes>(chunks({name}))));
    ASSERT_TRUE(doc.apply_changes(std::span<const Bytes>(chunks({name}))));  // a repeat
  }
  EXPECT_EQ(doc.queued_changes(), 5u);
  EXPECT_TRUE(doc.changes().empty());

  // A malformed change that would wait is refused and leaves the queue as it was.
  auto parsed = detail::parse_chunk(detail::as_view(chunks_.at("D")));
  std::string body(parsed->body);
  body.resize(body.size() - 2);
  const Bytes cut = detail::make_chunk(detail::ChunkType::Change, body, nullptr);
  EXPECT_FALSE(doc.apply_changes(std::span<const Bytes>(&cut, 1)));
  EXPECT_EQ(doc.queued_changes(), 5u);

  ASSERT_TRUE(doc.apply_changes(std::span<const Bytes>(chunks({"init"}))));
  EXPECT_EQ(doc.queued_changes(), 0u);
  Document together;
  ASSERT_TRUE(together.apply_changes(std::span<const Bytes>(chunks({"E", "D", "C", "B", "A"}))));
  ASSERT_TRUE(together.apply_changes(std::span<const Bytes>(chunks({"init"}))));
  EXPECT_EQ(order(doc), order(together));
  EXPECT_EQ(order(doc), "init,A,C,B,E,D");
}

// A batch stopped by an error can leave a waiting change whose dependency did apply; the next
// batch applies it even when that batch itself brings nothing ready.
TEST_F(ApplyOrder, AChangeMadeReadyBeforeAnErrorAppliesWithTheNextBatch) {
  Document doc;
  ASSERT_TRUE(doc.apply_changes(std::span<const Bytes>(chunks({"init", "D"}))));
  auto cut = [&](const std::string& name) {
    auto parsed = detail::parse_chunk(detail::as_view(chunks_.at(name)));
    std::string body(parsed->body);
    body.resize(body.size() - 2);
    return detail::make_chunk(detail::ChunkType::Change, body, nullptr);
  };
  // A and B apply, D becomes ready, and the cut C (ready) stops the batch before D applies.
  auto batch = chunks({"A", "B"});
  batch.push_back(cut("C"));
  EXPECT_FALSE(doc.apply_changes(std::span<const Bytes>(batch)));
  EXPECT_EQ(order(doc), "init,A,B");
  EXPECT_EQ(doc.queued_changes(), 1u);
  // E waits for C; D, ready since B, applies now.
  ASSERT_TRUE(doc.apply_changes(std::span<const Bytes>(chunks({"E"}))));
  EXPECT_EQ(order(doc), "init,A,B,D");
  EXPECT_EQ(doc.queued_changes(), 1u);
}

}  // namespace
}  // namespace automerge
