#include "quen/wp/apply.h"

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

}  // namespace

Status apply(const WordProcessorAction& action, automerge::Document& doc) {
  auto handle = qdoc::model::open(doc);
  if (!handle) return fail(std::string(kDocumentUnavailable));

  if (const auto* splice = action.get_if<WordProcessorAction::SpliceText>()) {
    if (!detail::passes_splice(*splice, doc, *handle)) return refused();
    qdoc::IdGen ids = qdoc::model::seeded_id_gen(doc, *handle);
    qdoc::MutCtx ctx{doc, *handle, ids};
    detail::perform_splice(*splice, ctx);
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
  std::visit(
      [&](const auto& variant) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(variant)>,
                                      WordProcessorAction::SpliceText>) {
          detail::perform(variant, edit);
        }
      },
      action.value);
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
