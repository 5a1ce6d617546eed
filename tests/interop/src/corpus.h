// The corpus of random reference histories that gen.mjs writes. It is made once per version
// of the generator and shared by every test process through the build folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace interop {

struct CorpusCase {
  std::string name;
  std::filesystem::path dir;
  bool reference_resave_identical = false;
  std::vector<std::filesystem::path> change_files;  // causal order
};

struct Corpus {
  std::string error;  // why generation failed; empty when it worked
  std::filesystem::path root;
  std::vector<CorpusCase> cases;

  // Made on first use with a fixed seed (same corpus every run).
  static const Corpus& shared();
};

}  // namespace interop
