#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quen/qdoc/types.h"

namespace quen::wp::detail {

// The materialized document with lookups by id, so that records naming thousands of blocks are
// checked without scanning the document once per id. The view is the document as it stood
// before the first write of an apply.
class IndexedView {
 public:
  explicit IndexedView(qdoc::View view);

  const qdoc::View& view() const { return view_; }
  const std::vector<qdoc::Block>& blocks(qdoc::Region region) const { return view_.region(region); }
  // The block's position in its region's document order, or none.
  std::optional<size_t> position(qdoc::Region region, std::string_view id) const;
  const qdoc::Block* find(qdoc::Region region, std::string_view id) const;
  // The block's length in characters.
  static uint64_t length(const qdoc::Block& block);

  bool has_comment(std::string_view id) const;
  bool has_change(std::string_view id) const;

 private:
  using Index = std::unordered_map<std::string, size_t>;
  const Index& index(qdoc::Region region) const;

  qdoc::View view_;
  mutable std::optional<Index> indexes_[3];
};

}  // namespace quen::wp::detail
