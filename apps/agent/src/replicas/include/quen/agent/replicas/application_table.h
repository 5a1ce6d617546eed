#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

namespace quen::agent::replicas {

// Does a document belong to an application?
using ClaimTest = std::function<bool(const automerge::Document&)>;

// One application whose documents the agent keeps replicas of.
struct AppEntry {
  std::string app_id;       // "so.quen.word-processor"
  std::string description;  // "the word processor"
  std::string short_name;   // "word-processor"
  bool tried_last = false;
  ClaimTest claims;
};

inline constexpr std::string_view kWordProcessorApp = "so.quen.word-processor";
inline constexpr std::string_view kChatApp = "so.quen.chat";
inline constexpr std::string_view kPhotosApp = "so.quen.photos";

// The applications in the order claims are tried: entries not tried last in table order, then
// those tried last. Adapters replace the claim tests of their application through set_claim.
class ApplicationTable {
 public:
  // The three applications with their built-in claim tests: the word processor claims what opens
  // under the word-processor schema; chat claims a root "seeded" = true; photos claims a root
  // holding "photos_library" (a map) or the older "library" key.
  static ApplicationTable standard();

  void set_claim(std::string_view short_name, ClaimTest claims);

  // Entries in preference order.
  const std::vector<AppEntry>& in_preference_order() const { return ordered_; }
  // The first entry, in preference order, whose claim test accepts the document; null when none.
  const AppEntry* claimant(const automerge::Document& doc) const;
  const AppEntry* by_short_name(std::string_view short_name) const;
  const AppEntry* by_app_id(std::string_view app_id) const;

 private:
  explicit ApplicationTable(std::vector<AppEntry> table);
  std::vector<AppEntry> ordered_;
};

// The word processor's claim test: the document opens under the word-processor schema.
bool claims_word_processor(const automerge::Document& doc);

}  // namespace quen::agent::replicas
