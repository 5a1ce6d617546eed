// The corpus of random reference histories that gen.mjs writes, made once per test process.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "interop_support.h"

namespace interop {

struct CorpusCase {
  std::string name;
  std::filesystem::path dir;
  bool reference_resave_identical = false;
  std::vector<std::filesystem::path> change_files;  // causal order
};

struct Corpus {
  std::string error;  // why generation failed; empty when it worked
  std::vector<CorpusCase> cases;
  std::unique_ptr<TempDir> dir;

  // Generated on first use with a fixed seed (same corpus every run).
  static const Corpus& shared();
};

}  // namespace interop
