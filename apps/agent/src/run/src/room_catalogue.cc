#include "quen/agent/run/room_catalogue.h"

#include <vector>

#include "quen/agent/planning/broker_record.h"
#include "quen/agent/run/chat_hooks.h"
#include "quen/agent/run/photos_adapter.h"
#include "quen/wp/catalogue.h"

namespace quen::agent {

std::shared_ptr<const ActionCatalogue> room_catalogue(std::span<const collab::ActionRecord> live,
                                                      const collab::PermissionContext& permissions,
                                                      DocumentModeState& state,
                                                      KeptCatalogue* kept) {
  std::vector<BrokeredRecord> records;
  records.reserve(live.size());
  for (const auto& record : live) records.push_back(brokered_record(record));
  std::vector<OpenApplication> open;
  const auto& primary = *state.replicas->primary;
  auto reading = read_primary(state);
  open.push_back({"word-processor",
                  reading ? wp::writer_registry(primary.doc, (*reading)->view, state.focus)
                          : wp::writer_registry(primary.doc, state.focus),
                  "word-processor.document"});
  add_open_chat(*state.replicas, open, kept);
  add_open_photos(*state.replicas, open, kept);
  const CatalogueSources sources{records, open, permissions, true};
  if (kept) return kept->update(sources);
  return std::make_shared<const ActionCatalogue>(build_catalogue(sources));
}

}  // namespace quen::agent
