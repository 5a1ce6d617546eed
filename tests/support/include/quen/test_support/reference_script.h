#pragma once
// Tests that hold our documents against the reference CRDT library: a Node script, given the
// folder where the library is installed (tests/interop), writes a document there or checks one
// we wrote. Each such test gets a fresh folder for the files it exchanges with the script, and
// is skipped where the library or Node is missing.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "quen/test_support/process.h"
#include "quen/test_support/reference.h"

namespace quen::test_support {

class ReferenceScriptTest : public ::testing::Test {
 protected:
  explicit ReferenceScriptTest(std::filesystem::path script) : script_(std::move(script)) {}

  void SetUp() override {
    if (!reference_available())
      GTEST_SKIP() << "the reference library or Node is missing (npm ci in tests/interop)";
  }

  // Runs `node <script> <reference dir> <mode> <file>`; its standard output, or a failure that
  // shows what the script said.
  std::optional<std::string> node(const std::string& mode, const std::filesystem::path& file) {
    auto run = run_process(
        {"node", script_.string(), reference_dir().string(), mode, file.string()}, reference_dir());
    if (run.status != 0) {
      ADD_FAILURE() << "node " << mode << " failed (" << run.status << "): " << run.out << run.err;
      return std::nullopt;
    }
    return run.out;
  }

  TempDir dir_{"quen-reference"};

 private:
  std::filesystem::path script_;
};

}  // namespace quen::test_support
