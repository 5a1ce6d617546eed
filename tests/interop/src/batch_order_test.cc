// Change chunks that arrive in any order and in several batches apply in the reference's order:
// after every batch, our document lists the same changes in the same order as the reference's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <random>

#include "corpus.h"
#include "interop_support.h"

namespace interop {
namespace {

using automerge::Bytes;
using automerge::Document;
using nlohmann::json;

TEST(BatchOrder, ShuffledBatchesApplyInTheReferencesOrder) {
  SKIP_WITHOUT_REFERENCE();
  const Corpus& corpus = Corpus::shared();
  ASSERT_TRUE(corpus.error.empty()) << corpus.error;
  std::mt19937 rng(7);
  json runs = json::object();
  json ours = json::object();
  for (const auto& c : corpus.cases) {
    // Shuffled, then cut into three batches at random points (a batch may be empty), so
    // changes wait in the queue across batches and become ready in the middle of one.
    auto files = c.change_files;
    std::shuffle(files.begin(), files.end(), rng);
    std::vector<std::size_t> cuts{0, rng() % (files.size() + 1), rng() % (files.size() + 1),
                                  files.size()};
    std::sort(cuts.begin(), cuts.end());
    Document doc;
    for (std::size_t b = 0; b + 1 < cuts.size(); ++b) {
      json names = json::array();
      std::vector<Bytes> chunks;
      for (std::size_t i = cuts[b]; i < cuts[b + 1]; ++i) {
        names.push_back(files[i].string());
        chunks.push_back(read_bytes(files[i]));
      }
      runs[c.name].push_back(names);
      ASSERT_TRUE(doc.apply_changes(std::span<const Bytes>(chunks)).has_value()) << c.name;
      json hashes = json::array();
      for (const auto& change : doc.changes()) hashes.push_back(change.hash.hex());
      ours[c.name].push_back(hashes);
    }
    EXPECT_EQ(doc.queued_changes(), 0u) << c.name;
  }
  TempDir dir;
  std::ofstream(dir / "runs.json") << runs.dump();
  auto reference = run_node("apply_batches.mjs", {(dir / "runs.json").string()});
  ASSERT_EQ(reference.status, 0) << reference.err;
  const json theirs = json::parse(reference.out);
  for (const auto& c : corpus.cases) EXPECT_EQ(theirs.at(c.name), ours.at(c.name)) << c.name;
}

}  // namespace
}  // namespace interop
