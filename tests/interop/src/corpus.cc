#include "corpus.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace interop {
namespace {

constexpr int kSeed = 1;
constexpr int kCases = 24;

Corpus generate() {
  Corpus corpus;
  corpus.dir = std::make_unique<TempDir>();
  const auto root = corpus.dir->path() / "corpus";
  const auto run = run_node("gen.mjs", {"--out", root.string(), "--seed", std::to_string(kSeed),
                                        "--cases", std::to_string(kCases)});
  if (run.status != 0) {
    corpus.error = "gen.mjs failed (status " + std::to_string(run.status) + "): " + run.err;
    return corpus;
  }
  const auto manifest = nlohmann::json::parse(read_text(root / "manifest.json"));
  for (const auto& entry : manifest.at("cases")) {
    CorpusCase c;
    c.name = entry.at("name").get<std::string>();
    c.dir = root / c.name;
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
  static const Corpus corpus = generate();
  return corpus;
}

}  // namespace interop
