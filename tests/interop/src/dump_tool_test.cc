// automerge-dump against the reference script on the same bytes, its re-save, and its refusals.
#include <gtest/gtest.h>

#include "corpus.h"
#include "interop_support.h"

namespace interop {
namespace {

using automerge::Bytes;

ProcessResult run_dump(const std::vector<std::string>& args, const std::string& input = {}) {
  std::vector<std::string> argv{AUTOMERGE_DUMP_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, interop_dir(), input);
}

class DumpTool : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_REFERENCE();
    corpus_ = &Corpus::shared();
    ASSERT_TRUE(corpus_->error.empty()) << corpus_->error;
  }
  const Corpus* corpus_ = nullptr;
};

// The corpus's .json files are dump.mjs's output for those bytes; a few cases also run the
// script itself.
TEST_F(DumpTool, PrintsWhatTheReferenceScriptPrints) {
  for (std::size_t i = 0; i < corpus_->cases.size(); ++i) {
    const auto& c = corpus_->cases[i];
    for (const std::string file : {"save", "incremental"}) {
      const auto path = (c.dir / (file + ".bin")).string();
      auto ours = run_dump({path});
      ASSERT_EQ(ours.status, 0) << c.name << "/" << file << ": " << ours.err;
      EXPECT_TRUE(same_text(read_text(c.dir / (file + ".json")), ours.out))
          << c.name << "/" << file;
      if (i < 3) {
        auto reference = run_node("dump.mjs", {path});
        ASSERT_EQ(reference.status, 0) << reference.err;
        EXPECT_TRUE(same_text(reference.out, ours.out)) << c.name << "/" << file << " (dump.mjs)";
      }
    }
  }
}

TEST_F(DumpTool, PrettyFormAndStandardInputMatchTheReferenceScript) {
  const auto& c = corpus_->cases.back();
  const auto path = (c.dir / "save.bin").string();
  auto reference = run_node("dump.mjs", {"--pretty", path});
  ASSERT_EQ(reference.status, 0) << reference.err;
  const Bytes bytes = read_bytes(path);
  auto ours = run_dump({"--pretty"}, std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(ours.status, 0) << ours.err;
  EXPECT_TRUE(same_text(reference.out, ours.out));
}

TEST_F(DumpTool, ResavesTheDocument) {
  TempDir dir;
  const auto& c = corpus_->cases.front();
  auto ours =
      run_dump({"--save", (dir / "out.bin").string(), (c.dir / "incremental.bin").string()});
  ASSERT_EQ(ours.status, 0) << ours.err;
  // The re-save holds the same document as the input.
  auto reference = run_node("dump.mjs", {(dir / "out.bin").string()});
  ASSERT_EQ(reference.status, 0) << reference.err;
  EXPECT_TRUE(same_text(read_text(c.dir / "incremental.json"), reference.out));
}

TEST_F(DumpTool, RefusesBadInputWithStatusOneAndAMessage) {
  TempDir dir;
  const Bytes good = read_bytes(corpus_->cases.front().dir / "save.bin");
  Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  Bytes bad_checksum = good;
  bad_checksum[5] ^= 0x01;
  Bytes flipped_body = good;
  flipped_body[good.size() - 3] ^= 0x40;
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"truncated", truncated},
      {"bad_checksum", bad_checksum},
      {"flipped_body", flipped_body},
  };
  for (const auto& bad : cases) {
    write_bytes(dir / bad.name, bad.bytes);
    auto run = run_dump({(dir / bad.name).string()});
    EXPECT_EQ(run.status, 1) << bad.name;
    EXPECT_TRUE(run.out.empty()) << bad.name;
    EXPECT_NE(run.err.find("automerge-dump: cannot load " + (dir / bad.name).string() + ": "),
              std::string::npos)
        << bad.name << ": " << run.err;
  }
  auto missing = run_dump({(dir / "no-such-file").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("automerge-dump: cannot read"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace interop
