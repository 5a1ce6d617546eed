#include "quen/wp/apply.h"

#include <cstdlib>
#include <string>
#include <type_traits>

#include "checks.h"
#include "edits.h"
#include "indexed_view.h"
#include "quen/qdoc/model.h"
#include "quen/wp/encoding.h"

namespace quen::wp {
namespace {

Status refused() { return fail(std::string(kActionRefused)); }

// A document call failed after every check had passed (a document a peer wrote in a shape the
// model cannot edit, for one). The action is all or nothing: what it wrote is taken back when
// the caller opened no transaction of its own before, and the failure is reported.
Status failed_after_checks(automerge::Document& doc, size_t pending_before, const Error& error) {
  if (pending_before == 0) doc.rollback();
  return fail("{}: {}", kEditFailed, error.message());
}

// Whole-system tests need an edit that fails after its checks and its writes, as one on a
// document in a shape the model cannot edit does, to see that nothing of it stays. The variant
// named in QUEN_WP_FAIL_AFTER_CHECKS fails so; no real use sets it.
bool forced_to_fail(const WordProcessorAction& action) {
  static const char* const named = std::getenv("QUEN_WP_FAIL_AFTER_CHECKS");
  return named != nullptr && action.variant_name() == named;
}

const Error kForcedFailure("the edit was made to fail after its checks");

}  // namespace

Status apply(const WordProcessorAction& action, automerge::Document& doc) {
  auto handle = qdoc::model::open(doc);
  if (!handle) return fail(std::string(kDocumentUnavailable));

  const size_t pending_before = doc.pending_ops();
  if (const auto* splice = action.get_if<WordProcessorAction::SpliceText>()) {
    if (!detail::passes_splice(*splice, doc, *handle)) return refused();
    qdoc::IdGen ids = qdoc::model::seeded_id_gen(doc, *handle);
    qdoc::MutCtx ctx{doc, *handle, ids};
    if (auto done = detail::perform_splice(*splice, ctx); !done) {
      return failed_after_checks(doc, pending_before, done.error());
    }
    if (forced_to_fail(action)) return failed_after_checks(doc, pending_before, kForcedFailure);
    return {};
  }

  const detail::IndexedView view(qdoc::model::materialize(doc, *handle));
  const detail::CheckInput check{doc, *handle, view};
  const bool ok = std::visit(
      [&](const auto& variant) {
        if constexpr (std::is_same_v<std::decay_t<decltype(variant)>,
                                     WordProcessorAction::SpliceText>) {
          return false;  // handled above
        } else {
          return detail::passes(variant, check);
        }
      },
      action.value);
  if (!ok) return refused();

  qdoc::IdGen ids = qdoc::model::seeded_id_gen(doc, *handle);
  qdoc::MutCtx ctx{doc, *handle, ids};
  detail::EditInput edit{ctx, view};
  Status done = std::visit(
      [&](const auto& variant) -> Status {
        if constexpr (!std::is_same_v<std::decay_t<decltype(variant)>,
                                      WordProcessorAction::SpliceText>) {
          return detail::perform(variant, edit);
        } else {
          return {};  // handled above
        }
      },
      action.value);
  if (!done) return failed_after_checks(doc, pending_before, done.error());
  if (forced_to_fail(action)) return failed_after_checks(doc, pending_before, kForcedFailure);
  return {};
}

Status apply_to_document(const WordProcessorAction& action, actions::DocumentRef document) {
  automerge::Document* doc = document.get<automerge::Document>();
  if (doc == nullptr) return fail(std::string(kDocumentUnavailable));
  return apply(action, *doc);
}

void register_word_processor_actions(actions::ActionRegistry& registry) {
  register_decoder(registry, &apply_to_document);
}

}  // namespace quen::wp
