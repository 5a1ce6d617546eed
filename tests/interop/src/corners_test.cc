// Corners of the format that random histories rarely reach, each held to fixtures the reference
// makes at test time (corners.mjs): the column size at which saves compress, empty change
// messages inside later document chunks, the order in which a merge applies changes, and ops
// that replace the values of more than a thousand actors at once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>

#include "automerge_dump/canonical_json.h"
#include "interop_support.h"

namespace interop {
namespace {

using automerge::Bytes;
using automerge::Document;

class Corners : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!reference_installed()) return;
    dir_ = std::make_unique<TempDir>();
    const auto run = run_node("corners.mjs", {"--out", dir_->path().string()});
    error_ = run.status == 0 ? "" : "corners.mjs failed: " + run.err;
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    SKIP_WITHOUT_REFERENCE();
    ASSERT_TRUE(error_.empty()) << error_;
  }

  static std::filesystem::path file(const std::string& name) { return dir_->path() / name; }

  static inline std::unique_ptr<TempDir> dir_;
  static inline std::string error_;
};

// A column of exactly 256 bytes is compressed; one byte less is not. Either way our save of
// the reference's save is the same bytes.
TEST_F(Corners, ColumnsAroundTheCompressionThresholdResaveToTheSameBytes) {
  for (const char* name : {"column-255.bin", "column-256.bin", "column-257.bin"}) {
    const Bytes original = read_bytes(file(name));
    auto doc = Document::load(original);
    ASSERT_TRUE(doc.has_value()) << name << ": " << doc.error().message;
    EXPECT_EQ(doc->save(), original) << name;
  }
}

// Our own save of the same history compresses the same columns as the reference's: the
// inflated form of every column and its compression flag match.
TEST_F(Corners, ColumnsAroundTheCompressionThresholdAreCompressedAlike) {
  std::vector<std::string> args{"--check"};
  for (const char* name : {"column-255.bin", "column-256.bin", "column-257.bin"}) {
    auto loaded = Document::load(read_bytes(file(name)));
    ASSERT_TRUE(loaded.has_value()) << name;
    Document rebuilt;
    ASSERT_TRUE(rebuilt.apply_changes(loaded->change_chunks_since({})).has_value()) << name;
    const auto ours = file(std::string("ours-") + name);
    write_bytes(ours, rebuilt.save());
    args.push_back(file(name).string());
    args.push_back(ours.string());
  }
  const auto check = run_node("columns.mjs", args);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// A message "" survives a document chunk wherever it stands in the input, and a local commit.
TEST_F(Corners, EmptyMessagesInDocumentChunksReadAsEmpty) {
  for (const char* name :
       {"empty-message-two-saves", "empty-message-changes-then-save", "empty-message-local"}) {
    const std::string base = name;
    const Bytes bytes = read_bytes(file(base + ".bin"));
    const std::string expected = read_text(file(base + ".json"));
    auto loaded = Document::load(bytes);
    ASSERT_TRUE(loaded.has_value()) << name << ": " << loaded.error().message;
    EXPECT_TRUE(same_text(expected, automerge_dump::canonical_json(*loaded))) << name << " (load)";

    Document incremental;
    ASSERT_TRUE(incremental.load_incremental(bytes).has_value()) << name;
    EXPECT_TRUE(same_text(expected, automerge_dump::canonical_json(incremental)))
        << name << " (load_incremental)";

    // Fork and merge carry the message along; a save keeps it.
    Document merged;
    ASSERT_TRUE(merged.merge(*loaded).has_value()) << name;
    EXPECT_TRUE(same_text(expected, automerge_dump::canonical_json(merged))) << name << " (merge)";
    Document forked = loaded->fork();
    EXPECT_TRUE(same_text(expected, automerge_dump::canonical_json(forked))) << name << " (fork)";
    auto reloaded = Document::load(forked.save());
    ASSERT_TRUE(reloaded.has_value()) << name;
    EXPECT_TRUE(same_text(expected, automerge_dump::canonical_json(*reloaded)))
        << name << " (save)";
  }
}

TEST_F(Corners, EmptyMessageOfALocalCommitIsSavedLikeTheReferences) {
  Document doc(automerge::ActorId::from_hex("aaaa").value());
  ASSERT_TRUE(doc.put(automerge::ObjId::root(), "x", 1).has_value());
  automerge::CommitOptions options;
  options.message = "";
  options.time = 0;
  ASSERT_TRUE(doc.commit(options).has_value());
  EXPECT_EQ(doc.save(), read_bytes(file("empty-message-local.bin")));
}

// A delete and a put over the values 1,500 actors set at once each name 1,500 predecessors,
// in columns of a few bytes. The reference's chunks apply, and the document saves what the
// reference saves for them (the same columns; their DEFLATE streams are the compressor's own);
// its save loads and saves again as the same bytes and gives the same chunks back.
TEST_F(Corners, OpsOverTheValuesOfManyActorsApplyAndSaveLikeTheReferences) {
  const Bytes chunks = read_bytes(file("many-values.bin"));
  const Bytes save = read_bytes(file("many-values.save.bin"));
  const std::string expected = read_text(file("many-values.json"));

  Document applied;
  auto ok = applied.apply_changes(chunks);
  ASSERT_TRUE(ok.has_value()) << ok.error().message;
  EXPECT_EQ(applied.queued_changes(), 0u);
  EXPECT_TRUE(same_text(expected, automerge_dump::canonical_json(applied))) << "applied";
  write_bytes(file("many-values.ours.bin"), applied.save());
  const auto check = run_node("columns.mjs", {"--check", file("many-values.save.bin").string(),
                                              file("many-values.ours.bin").string()});
  EXPECT_EQ(check.status, 0) << check.out << check.err;

  auto loaded = Document::load(save);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_TRUE(same_text(expected, automerge_dump::canonical_json(*loaded))) << "loaded";
  EXPECT_EQ(loaded->save(), save) << "loaded";
  Bytes rebuilt;
  for (const auto& chunk : loaded->change_chunks_since({}))
    rebuilt.insert(rebuilt.end(), chunk.begin(), chunk.end());
  EXPECT_EQ(rebuilt, chunks) << "change chunks rebuilt from the save";
}

// The merged document lists the other's missing changes in the reference's order.
TEST_F(Corners, MergeAppliesTheMissingChangesInTheReferencesOrder) {
  for (int n = 0; std::filesystem::exists(file("merge-" + std::to_string(n))); ++n) {
    const std::string name = "merge-" + std::to_string(n);
    auto self = Document::load(read_bytes(file(name) / "self.bin"));
    auto other = Document::load(read_bytes(file(name) / "other.bin"));
    ASSERT_TRUE(self.has_value() && other.has_value()) << name;
    ASSERT_TRUE(self->merge(*other).has_value()) << name;
    std::vector<std::string> ours;
    for (const auto& change : self->changes()) ours.push_back(change.hash.hex());
    const auto expected = nlohmann::json::parse(read_text(file(name) / "merged.json"));
    EXPECT_EQ(ours, expected.get<std::vector<std::string>>()) << name;
  }
}

}  // namespace
}  // namespace interop
