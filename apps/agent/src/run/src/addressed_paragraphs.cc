/*
 * Keeps the paragraphs addressed to the agent current from each reading's Body changes, and tracks
 * which of them still need examining. `found_.update` gets two callbacks: one checks a single
 * block for an instruction, the other walks the whole Body with `find_instructions`. The returned
 * update then drives `unsettled_`: rebuilt from every paragraph on a fresh update, then grown by
 * what was found and shrunk by what was lost.
 */
#include "quen/agent/run/addressed_paragraphs.h"

#include <optional>

namespace quen::agent {

AddressedParagraphs::Update AddressedParagraphs::update(const PrimaryView& reading,
                                                        const PrimaryReading::BodyChanges& changes,
                                                        std::string_view agent_name) {
  // The name is compared with the previous call's, since a new name changes which blocks count as
  // addressed; the result is passed on as `renamed`.
  const bool renamed = agent_name != name_;
  name_ = agent_name;
  const auto& body = reading.view.body;
  auto update = found_.update(
      reading, changes, renamed,
      [&](const qdoc::Block& block) -> std::optional<Paragraph> {
        auto instruction = instruction_in(block, agent_name);
        if (!instruction) return std::nullopt;
        // The block's full text is kept with the instruction, so a later look can tell whether the
        // paragraph changed since it was set aside.
        return Paragraph{std::move(*instruction), block.text};
      },
      [&](const auto& keep) {
        for (auto& found : find_instructions(body, agent_name)) {
          const auto& block = body[found.index];
          keep(block, Paragraph{std::move(found.text), block.text});
        }
      });
  // A changed paragraph is examined again, whatever it was set aside for.
  if (update.afresh) {
    // A fresh update drops every earlier set-aside, so all known paragraphs are unsettled again.
    unsettled_.clear();
    for (const auto& [id, paragraph] : found_.all()) unsettled_.insert(id);
  }
  // Found ids join and lost ids leave, which keeps `unsettled_` within the paragraphs currently
  // found.
  for (const auto& id : update.found) unsettled_.insert(id);
  for (const auto& id : update.lost) unsettled_.erase(id);
  return update;
}

}  // namespace quen::agent
