// An editing trace: transactions of text patches, read from the gzipped JSON form
// {"startContent", "endContent", "txns": [{"patches": [[pos, deleted, "inserted"], ...]}]}.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace bench {

struct Patch {
  std::uint32_t position = 0;  // Unicode scalar values
  std::uint32_t deleted = 0;
  std::string inserted;  // UTF-8
};

struct Trace {
  std::string start_content;
  std::string end_content;
  std::vector<Patch> patches;
  std::vector<std::uint32_t> txn_ends;  // one past each transaction's last patch
};

// Reads and parses the whole file; the JSON is streamed so no document tree is built.
std::expected<Trace, std::string> read_trace(const std::string& path);

}  // namespace bench
