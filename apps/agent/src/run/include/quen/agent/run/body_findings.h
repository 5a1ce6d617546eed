#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quen/agent/run/primary_reading.h"
#include "quen/qdoc/types.h"

namespace quen::agent {

// What a reader finds in single Body blocks by a rule of its own (a paragraph addressed to the
// agent, a block the word processor's registry shows), by block id, kept current from what each
// reading changed: a long document is not asked block by block on every look, only the blocks
// that changed are asked again.
template <class Finding>
class BodyFindings {
 public:
  // What an update changed: everything (the findings were made afresh), or the blocks whose
  // finding was made anew and those that lost theirs.
  struct Update {
    bool afresh = false;
    std::vector<std::string> found;
    std::vector<std::string> lost;
  };

  // Brings the findings up to `reading`, given what changed in its Body since the last update.
  // `rule(block)` gives a block's finding or none. When the reading was read whole (or `afresh`
  // asks for it), every finding is made again: `find_all(keep)` calls `keep(block, finding)` for
  // each block that has one, by the same rule, which lets a reader that has a walk over the
  // whole Body of its own use it.
  template <class Rule, class FindAll>
  Update update(const PrimaryView& reading, const PrimaryReading::BodyChanges& changes, bool afresh,
                Rule&& rule, FindAll&& find_all) {
    Update update;
    if (changes.whole || afresh) {
      found_.clear();
      update.afresh = true;
      find_all([this](const qdoc::Block& block, Finding finding) {
        found_.insert_or_assign(block.id, std::move(finding));
      });
      return update;
    }
    for (const auto& id : changes.blocks) {
      const auto* block = reading.block(qdoc::Region::Body, id);
      std::optional<Finding> finding = block ? rule(*block) : std::nullopt;
      if (finding) {
        found_.insert_or_assign(id, std::move(*finding));
        update.found.push_back(id);
      } else if (found_.erase(id) != 0) {
        update.lost.push_back(id);
      }
    }
    return update;
  }

  // The same, making every finding again by asking `rule` of each block.
  template <class Rule>
  Update update(const PrimaryView& reading, const PrimaryReading::BodyChanges& changes,
                Rule&& rule) {
    return update(reading, changes, false, rule, [&](const auto& keep) {
      for (const auto& block : reading.view.body) {
        if (auto finding = rule(block)) keep(block, std::move(*finding));
      }
    });
  }

  const std::unordered_map<std::string, Finding>& all() const { return found_; }
  const Finding* find(const std::string& block_id) const {
    auto it = found_.find(block_id);
    return it == found_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_map<std::string, Finding> found_;
};

}  // namespace quen::agent
