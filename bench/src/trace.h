// An editing trace: transactions of text patches, read from the gzipped JSON form
// {"startContent", "endContent", "txns": [{"patches": [[pos, deleted, "inserted"], ...]}]}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct Patch {
  std::uint32_t position = 0;  // Unicode scalar values
  std::uint32_t deleted = 0;
  std::string_view inserted;  // UTF-8
};

// The patches of a trace, their inserted texts kept end to end in one buffer: a string per
// patch would cost the replaying process some forty bytes per keystroke, which its peak memory
// would count beside the document's.
class Patches {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Patch operator[](std::size_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : entries_[i - 1].text_end;
    const Entry& e = entries_[i];
    return {e.position, e.deleted, std::string_view(text_).substr(begin, e.text_end - begin)};
  }

  // Starts a patch that deletes and inserts nothing at position 0; the setters fill it in.
  void add() { entries_.push_back({0, 0, static_cast<std::uint32_t>(text_.size())}); }
  void set_position(std::uint32_t v) { entries_.back().position = v; }
  void set_deleted(std::uint32_t v) { entries_.back().deleted = v; }
  // Sets the last patch's inserted text (once per patch).
  void set_inserted(std::string_view v) {
    text_.append(v);
    entries_.back().text_end = static_cast<std::uint32_t>(text_.size());
  }
  void shrink_to_fit() {
    entries_.shrink_to_fit();
    text_.shrink_to_fit();
  }

 private:
  struct Entry {
    std::uint32_t position;
    std::uint32_t deleted;
    std::uint32_t text_end;  // where its inserted text ends in text_ (the last one's end begins it)
  };
  std::vector<Entry> entries_;
  std::string text_;
};

struct Trace {
  std::string start_content;
  std::string end_content;
  Patches patches;
  std::vector<std::uint32_t> txn_ends;  // one past each transaction's last patch
};

// Reads and parses the whole file; the JSON is streamed so no document tree is built.
std::expected<Trace, std::string> read_trace(const std::string& path);

}  // namespace bench
