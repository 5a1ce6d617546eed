// Random histories made by the reference library load here with the same values, conflicts,
// marks, heads and changes, and our save of a reference save is the reference's bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include "automerge_dump/canonical_json.h"
#include "corpus.h"
#include "interop_support.h"

namespace interop {
namespace {

using automerge::Bytes;
using automerge::Document;

class ReferenceToUs : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_REFERENCE();
    corpus_ = &Corpus::shared();
    ASSERT_TRUE(corpus_->error.empty()) << corpus_->error;
    ASSERT_FALSE(corpus_->cases.empty());
  }

  // Loads `file` of every case and compares our canonical JSON with the reference's `expected`.
  void expect_loads_like_reference(const std::string& file, const std::string& expected) {
    for (const auto& c : corpus_->cases) {
      auto doc = Document::load(read_bytes(c.dir / file));
      ASSERT_TRUE(doc.has_value()) << c.name << "/" << file << ": " << doc.error().message;
      EXPECT_TRUE(same_text(read_text(c.dir / expected), automerge_dump::canonical_json(*doc)))
          << c.name << "/" << file;
    }
  }

  const Corpus* corpus_ = nullptr;
};

TEST_F(ReferenceToUs, SavedDocumentsLoadWithTheSameValuesAndHistory) {
  expect_loads_like_reference("save.bin", "save.json");
}

// A save followed by incremental saves (change chunks), read with one load.
TEST_F(ReferenceToUs, IncrementalSavesLoadWithTheSameValuesAndHistory) {
  expect_loads_like_reference("incremental.bin", "incremental.json");
}

// Plain and compressed change chunks, one apply per chunk, as a peer would send them.
TEST_F(ReferenceToUs, ChangeChunksAppliedOneByOneGiveTheSameDocument) {
  for (const auto& c : corpus_->cases) {
    Document doc;
    for (const auto& file : c.change_files) {
      auto applied = doc.apply_changes(read_bytes(file));
      ASSERT_TRUE(applied.has_value())
          << c.name << "/" << file.filename() << ": " << applied.error().message;
    }
    EXPECT_EQ(doc.queued_changes(), 0u) << c.name;
    EXPECT_TRUE(same_text(read_text(c.dir / "changes.json"), automerge_dump::canonical_json(doc)))
        << c.name;
  }
}

// Newest first: every change but the first waits for its dependencies, then all apply.
TEST_F(ReferenceToUs, ChangeChunksInReverseOrderWaitForTheirDependencies) {
  for (const auto& c : corpus_->cases) {
    Document doc;
    auto files = c.change_files;
    std::reverse(files.begin(), files.end());
    // Every change descends from the first one, which comes last here.
    bool applied_too_early = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
      auto applied = doc.apply_changes(read_bytes(files[i]));
      ASSERT_TRUE(applied.has_value())
          << c.name << "/" << files[i].filename() << ": " << applied.error().message;
      if (i + 1 < files.size() && (!doc.heads().empty() || doc.missing_deps().empty()))
        applied_too_early = true;
    }
    EXPECT_FALSE(applied_too_early)
        << c.name << ": a change applied before its dependencies arrived";
    EXPECT_EQ(doc.queued_changes(), 0u) << c.name;
    EXPECT_TRUE(doc.missing_deps().empty()) << c.name;
    EXPECT_TRUE(same_text(read_text(c.dir / "changes.json"), automerge_dump::canonical_json(doc)))
        << c.name;
  }
}

// All chunks in one byte string, through load_incremental and through load.
TEST_F(ReferenceToUs, ConcatenatedChangeChunksLoadAsOne) {
  for (const auto& c : corpus_->cases) {
    Bytes all;
    for (const auto& file : c.change_files) {
      const auto bytes = read_bytes(file);
      all.insert(all.end(), bytes.begin(), bytes.end());
    }
    const std::string expected = read_text(c.dir / "changes.json");

    Document incremental;
    auto count = incremental.load_incremental(all);
    ASSERT_TRUE(count.has_value()) << c.name << ": " << count.error().message;
    EXPECT_EQ(*count, c.change_files.size()) << c.name;
    EXPECT_TRUE(same_text(expected, automerge_dump::canonical_json(incremental)))
        << c.name << " (load_incremental)";

    auto loaded = Document::load(all);
    ASSERT_TRUE(loaded.has_value()) << c.name << ": " << loaded.error().message;
    EXPECT_TRUE(same_text(expected, automerge_dump::canonical_json(*loaded)))
        << c.name << " (load)";
  }
}

::testing::AssertionResult same_bytes(const Bytes& expected, const Bytes& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  const auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  return ::testing::AssertionFailure()
         << "sizes " << expected.size() << " (reference) and " << actual.size()
         << " (ours), first difference at byte " << (diff.first - expected.begin());
}

TEST_F(ReferenceToUs, ResavingAReferenceSaveGivesTheSameBytes) {
  for (const auto& c : corpus_->cases) {
    // Only cases the reference itself re-saves unchanged can hold us to its bytes.
    if (!c.reference_resave_identical) {
      ADD_FAILURE()
          << c.name
          << ": the reference does not re-save its own save unchanged; the corpus needs review";
      continue;
    }
    const Bytes original = read_bytes(c.dir / "save.bin");
    auto doc = Document::load(original);
    ASSERT_TRUE(doc.has_value()) << c.name << ": " << doc.error().message;
    EXPECT_TRUE(same_bytes(original, doc->save())) << c.name;
  }
}

// Narrower than the byte test: when the bytes differ this tells whether anything but the
// DEFLATE encoder's output does (columns, their order, what is compressed, the values).
TEST_F(ReferenceToUs, ResavedColumnsEqualTheReferencesOnceInflated) {
  TempDir dir;
  std::vector<std::string> args{"--check"};
  for (const auto& c : corpus_->cases) {
    auto doc = Document::load(read_bytes(c.dir / "save.bin"));
    ASSERT_TRUE(doc.has_value()) << c.name << ": " << doc.error().message;
    write_bytes(dir / (c.name + ".bin"), doc->save());
    args.push_back((c.dir / "save.bin").string());
    args.push_back((dir / (c.name + ".bin")).string());
  }
  auto check = run_node("columns.mjs", args);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// Our own save of a history, built from the change chunks (so nothing of a loaded save can be
// reused), must be the reference's save of the same chunks. Both sides apply the chunks as one
// batch, whose order the save lists. Columns of 256 bytes or more are DEFLATE streams, and zlib
// makes other (equally valid) streams than the reference's compressor: where the bytes differ, the
// saves must still be equal in everything but those streams.
TEST_F(ReferenceToUs, SavingTheSameHistoryGivesTheSameBytes) {
  TempDir dir;
  std::vector<std::string> args{"--check"};
  for (const auto& c : corpus_->cases) {
    std::vector<Bytes> chunks;
    for (const auto& file : c.change_files) chunks.push_back(read_bytes(file));
    Document doc;
    ASSERT_TRUE(doc.apply_changes(std::span<const Bytes>(chunks)).has_value()) << c.name;
    EXPECT_EQ(doc.queued_changes(), 0u) << c.name;
    const Bytes ours = doc.save();
    const auto reference = c.dir / "changes-save.bin";
    if (read_bytes(reference) == ours) continue;
    write_bytes(dir / (c.name + ".bin"), ours);
    args.push_back(reference.string());
    args.push_back((dir / (c.name + ".bin")).string());
  }
  if (args.size() == 1) return;
  auto check = run_node("columns.mjs", args);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

}  // namespace
}  // namespace interop
