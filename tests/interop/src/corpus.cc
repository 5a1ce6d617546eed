#include "corpus.h"

#include <stdlib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "interop_support.h"

namespace interop {
namespace {

constexpr int kSeed = 1;
constexpr int kCases = 24;

// Names the corpus after everything that shapes it, so a changed generator makes a new one.
std::string corpus_key() {
  std::string inputs = std::to_string(kSeed) + "/" + std::to_string(kCases);
  for (const char* file :
       {"gen.mjs", "history.mjs", "rng.mjs", "chunks.mjs", "canonical.mjs", "package-lock.json"})
    inputs += read_text(interop_dir() / file);
  char key[32];
  std::snprintf(key, sizeof key, "%016zx", std::hash<std::string>{}(inputs));
  return key;
}

// Generates into a private folder and renames it into place, so concurrent test processes
// never see half a corpus; the loser of a race drops its copy.
std::string ensure_generated(const std::filesystem::path& root) {
  if (std::filesystem::exists(root / "manifest.json")) return {};
  std::filesystem::create_directories(root.parent_path());
  std::string scratch = root.string() + ".tmp-XXXXXX";
  if (!::mkdtemp(scratch.data())) return "cannot make a folder beside " + root.string();
  const auto run = run_node("gen.mjs", {"--out", scratch, "--seed", std::to_string(kSeed),
                                        "--cases", std::to_string(kCases)});
  std::error_code ec;
  if (run.status != 0) {
    std::filesystem::remove_all(scratch, ec);
    return "gen.mjs failed (status " + std::to_string(run.status) + "): " + run.err;
  }
  std::filesystem::rename(scratch, root, ec);
  if (ec) std::filesystem::remove_all(scratch, ec);
  if (!std::filesystem::exists(root / "manifest.json")) return "corpus missing after generation";
  return {};
}

Corpus load() {
  Corpus corpus;
  corpus.root =
      std::filesystem::path(QUEN_BINARY_DIR) / "tests" / "interop" / ("corpus-" + corpus_key());
  corpus.error = ensure_generated(corpus.root);
  if (!corpus.error.empty()) return corpus;
  const auto manifest = nlohmann::json::parse(read_text(corpus.root / "manifest.json"));
  for (const auto& entry : manifest.at("cases")) {
    CorpusCase c;
    c.name = entry.at("name").get<std::string>();
    c.dir = corpus.root / c.name;
    c.reference_resave_identical = entry.at("reference_resave_identical").get<bool>();
    for (const auto& file : std::filesystem::directory_iterator(c.dir / "changes"))
      c.change_files.push_back(file.path());
    std::sort(c.change_files.begin(), c.change_files.end());
    corpus.cases.push_back(std::move(c));
  }
  return corpus;
}

}  // namespace

const Corpus& Corpus::shared() {
  static const Corpus corpus = load();
  return corpus;
}

}  // namespace interop
