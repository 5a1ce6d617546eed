#include "quen/qdoc/incoming_merge.h"

namespace quen::qdoc {
namespace {

Error error_of(const automerge::Error& e) { return Error(e.message); }

bool shares_history(const automerge::Document& target, const automerge::Document& incoming) {
  for (const auto& change : incoming.changes())
    if (target.has_change(change.hash)) return true;
  return false;
}

}  // namespace

Status merge_incoming(automerge::Document& target, std::span<const std::uint8_t> bytes) {
  auto incoming = automerge::Document::load(bytes);
  if (!incoming)
    return std::unexpected(error_of(incoming.error()).context("the bytes hold no document"));
  if (incoming->heads().empty()) return fail("the incoming document is empty");
  if (!target.heads().empty() && !shares_history(target, *incoming))
    return fail("the incoming state is a different document");
  if (auto merged = target.merge(*incoming); !merged)
    return std::unexpected(error_of(merged.error()).context("merge the incoming document"));
  return {};
}

Result<bool> take_incoming_changes(automerge::Document& target,
                                   std::span<const std::uint8_t> bytes) {
  automerge::Document scratch;
  if (auto loaded = scratch.load_incremental(bytes); !loaded)
    return std::unexpected(error_of(loaded.error()).context("load the changes"));
  for (const auto& dep : scratch.missing_deps()) {
    if (!target.has_change(dep)) return fail("the changes depend on changes this replica lacks");
  }
  auto before = target.heads();
  if (auto loaded = target.load_incremental(bytes); !loaded)
    return std::unexpected(error_of(loaded.error()).context("apply the changes"));
  return target.heads() != before;
}

}  // namespace quen::qdoc
