#pragma once
// Where tests find the reference CRDT library (npm, installed under tests/interop).

#include <filesystem>

namespace quen::test_support {

// tests/interop in the source tree, where `npm ci` installs the reference library.
std::filesystem::path reference_dir();
// The reference library is installed and Node runs.
bool reference_available();

}  // namespace quen::test_support
