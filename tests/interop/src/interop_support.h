// Shared pieces of the interop tests: where the reference scripts live, temporary folders,
// files, running the scripts and comparing canonical JSON texts.
#pragma once

#include <gtest/gtest.h>

#include <automerge/automerge.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process.h"

namespace interop {

std::filesystem::path interop_dir();  // tests/interop in the source tree
bool reference_installed();           // node_modules holds the reference library

// Skips the current test when `npm ci` has not been run in tests/interop.
#define SKIP_WITHOUT_REFERENCE()                                                \
  do {                                                                          \
    if (!::interop::reference_installed())                                      \
      GTEST_SKIP() << "reference library missing: run npm ci in tests/interop"; \
  } while (0)

// A fresh folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

automerge::Bytes read_bytes(const std::filesystem::path& file);
std::string read_text(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const automerge::Bytes& bytes);

// Runs `node <script> args...` from tests/interop.
ProcessResult run_node(const std::string& script, const std::vector<std::string>& args);

// Passes when the two texts are equal; otherwise shows where they first differ.
::testing::AssertionResult same_text(const std::string& expected, const std::string& actual);

}  // namespace interop
