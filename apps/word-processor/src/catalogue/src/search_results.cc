// The window's search results.
#include <fmt/format.h>

#include "builders.h"
#include "presets.h"
#include "quen/base/unicode.h"
#include "quen/wp/short_label.h"

namespace quen::wp::detail {
namespace {

// The list grows with every search; a catalogue shows the first 64 distinct hits.
constexpr size_t kMaxHits = 64;

bool same_hit(const SearchHit& a, const SearchHit& b) {
  return a.block == b.block && a.start == b.start && a.end == b.end;
}

std::string hit_label(const SearchHit& hit, size_t number, const qdoc::View& doc) {
  const qdoc::Block* block = doc.find(qdoc::Region::Body, hit.block);
  if (block == nullptr) return fmt::format("Result {}", number);
  const std::string_view text =
      hit.end > hit.start ? unicode::slice(block->text, hit.start, hit.end) : std::string_view();
  return fmt::format("Result: {}", short_label(text, "Empty match"));
}

}  // namespace

std::optional<actions::Resource> search_results(const WriterView& view, const qdoc::View& doc) {
  if (view.search_hits.empty()) return std::nullopt;
  actions::Resource results("word-processor.search-results", "word_processor.search-results",
                            "Search results");
  std::vector<const SearchHit*> listed;
  for (const SearchHit& hit : view.search_hits) {
    if (listed.size() == kMaxHits) break;
    bool seen = false;
    for (const SearchHit* earlier : listed) seen = seen || same_hit(*earlier, hit);
    if (!seen) listed.push_back(&hit);
  }
  for (size_t i = 0; i < listed.size(); ++i) {
    const SearchHit& hit = *listed[i];
    actions::Resource child(
        fmt::format("word-processor.search-hit:{}:{}:{}", hit.block, hit.start, hit.end),
        "word_processor.search-hit", hit_label(hit, i + 1, doc));
    child.with_action(
        window_command("go-to", "Go to result",
                       WordProcessorOperation::NavigateTo{hit.block, hit.start, hit.end}));
    results.with_child(std::move(child));
  }
  return results;
}

}  // namespace quen::wp::detail
