#include "quen/test_support/reference.h"

#include "quen/test_support/process.h"

namespace quen::test_support {

std::filesystem::path reference_dir() {
  return std::filesystem::path(QUEN_SOURCE_DIR) / "tests" / "interop";
}

bool reference_available() {
  static const bool available =
      std::filesystem::exists(reference_dir() / "node_modules" / "@automerge" / "automerge" /
                              "package.json") &&
      run_process({"node", "--version"}, reference_dir()).status == 0;
  return available;
}

}  // namespace quen::test_support
