#include "interop_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace interop {

std::filesystem::path interop_dir() {
  return std::filesystem::path(QUEN_SOURCE_DIR) / "tests" / "interop";
}

bool reference_installed() {
  return std::filesystem::exists(interop_dir() / "node_modules" / "@automerge" / "automerge" /
                                 "package.json");
}

automerge::Bytes read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return automerge::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string read_text(const std::filesystem::path& file) {
  const auto bytes = read_bytes(file);
  return std::string(bytes.begin(), bytes.end());
}

void write_bytes(const std::filesystem::path& file, const automerge::Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

ProcessResult run_node(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"node", (interop_dir() / script).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, interop_dir());
}

::testing::AssertionResult same_text(const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  const auto mismatch =
      std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const std::size_t at = static_cast<std::size_t>(mismatch.first - expected.begin());
  const std::size_t from = at > 160 ? at - 160 : 0;
  return ::testing::AssertionFailure()
         << "texts differ at byte " << at << " (lengths " << expected.size() << " and "
         << actual.size() << ")\n  expected: ..." << expected.substr(from, 320)
         << "\n  actual:   ..." << actual.substr(from, 320);
}

}  // namespace interop
