// Shared pieces of the interop tests: where the reference scripts live, temporary folders,
// files, running the scripts and comparing canonical JSON texts.
#pragma once

#include <gtest/gtest.h>

#include <automerge/automerge.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quen/test_support/process.h"

namespace interop {

std::filesystem::path interop_dir();  // tests/interop in the source tree
bool reference_installed();           // node_modules holds the reference library

// Skips the current test when `npm ci` has not been run in tests/interop.
#define SKIP_WITHOUT_REFERENCE()                                                \
  do {                                                                          \
    if (!::interop::reference_installed())                                      \
      GTEST_SKIP() << "reference library missing: run npm ci in tests/interop"; \
  } while (0)

using quen::test_support::ProcessResult;
using quen::test_support::run_process;

// A fresh folder removed with everything in it when the object goes.
class TempDir : public quen::test_support::TempDir {
 public:
  TempDir() : quen::test_support::TempDir("automerge-interop") {}
};

automerge::Bytes read_bytes(const std::filesystem::path& file);
std::string read_text(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const automerge::Bytes& bytes);

// Runs `node <script> args...` from tests/interop.
ProcessResult run_node(const std::string& script, const std::vector<std::string>& args);

// Passes when the two texts are equal; otherwise shows where they first differ.
::testing::AssertionResult same_text(const std::string& expected, const std::string& actual);

}  // namespace interop
