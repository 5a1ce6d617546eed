/*
 * Builds the catalogue of actions the agent decides from. Each live record is turned into a
 * brokered record. The word processor is always listed as an open application, and the chat and
 * photos helpers can add theirs. With a kept catalogue, the kept one is updated and returned.
 * Without one, a new catalogue is built. The word-processor registry comes from the surveyed
 * blocks of the primary document, and it needs a primary replica.
 */
#include "quen/agent/run/room_catalogue.h"

#include <vector>

#include "quen/agent/planning/broker_record.h"
#include "quen/agent/run/chat_hooks.h"
#include "quen/agent/run/photos_adapter.h"
#include "quen/wp/catalogue.h"

namespace quen::agent {
namespace {

// The word processor's registry of the primary document around the run's focus; from the kept
// reading it is built from the blocks it shows alone.
actions::ActionRegistry word_processor_registry(DocumentModeState& state) {
  const auto& doc = state.replicas->primary->doc;
  auto reading = read_primary(state);
  if (!reading) return wp::writer_registry(doc, state.focus);
  // A reading other than the current one is given the full view. Only the current reading updates
  // the surveyed blocks, and doing so consumes its body changes for the Surveyed reader.
  if (state.reading.current(doc) != *reading) {
    return wp::writer_registry(doc, (*reading)->view, state.focus, primary_history(state));
  }
  state.surveyed.update(**reading,
                        state.reading.take_body_changes(PrimaryReading::BodyReader::Surveyed));
  return wp::writer_registry(doc, state.surveyed.view_of(**reading), state.focus,
                             primary_history(state));
}

}  // namespace

std::shared_ptr<const ActionCatalogue> room_catalogue(std::span<const collab::ActionRecord> live,
                                                      const collab::PermissionContext& permissions,
                                                      DocumentModeState& state,
                                                      KeptCatalogue* kept) {
  std::vector<BrokeredRecord> records;
  records.reserve(live.size());
  for (const auto& record : live) records.push_back(brokered_record(record));
  std::vector<OpenApplication> open;
  // The word processor always comes first, so it heads the list of open applications ahead of chat
  // and photos.
  open.push_back({"word-processor", word_processor_registry(state), "word-processor.document"});
  add_open_chat(*state.replicas, open, kept);
  add_open_photos(*state.replicas, open, kept);
  const CatalogueSources sources{records, open, permissions, true};
  if (kept) return kept->update(sources);
  return std::make_shared<const ActionCatalogue>(build_catalogue(sources));
}

}  // namespace quen::agent
