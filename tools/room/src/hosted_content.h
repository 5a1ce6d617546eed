#pragma once

// What one room host keeps, whichever application it hosts: the host's loop (host.cc) asks it
// to take a typed line, fold in a peer's state, save itself and show itself, and leaves the
// rest (answering, publishing, saving on every way out) to the loop.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host_options.h"
#include "quen/base/error.h"

namespace quen::room {

// Differs whenever the heads differ.
template <typename Hashes>
std::string state_of_heads(const Hashes& heads) {
  std::string state;
  for (const auto& hash : heads) state.append(reinterpret_cast<const char*>(hash.data()), 32);
  return state;
}

class HostedContent {
 public:
  virtual ~HostedContent() = default;

  // "the document", "the conversation", "the photo library": for log lines.
  virtual std::string_view what() const = 0;

  // A line the person at the keyboard (or a --say) typed; an error is a refusal of that line,
  // which the loop logs, not an end of the hosting.
  virtual Status type(std::string_view person, std::string_view line) = 0;

  // Folds in a peer's snapshot or changes; true when the content changed.
  virtual Result<bool> merge_snapshot(std::span<const std::uint8_t> bytes) = 0;
  virtual Result<bool> merge_changes(std::span<const std::uint8_t> bytes) = 0;

  // The whole saved document, and the host's own changes since the last call.
  virtual std::vector<std::uint8_t> snapshot() = 0;
  virtual std::vector<std::uint8_t> take_own_changes() = 0;
  // Differs whenever the document differs (its heads), without saving it.
  virtual std::string state() const = 0;

  // The readable form printed after every change; none while there is nothing to show (a
  // word-processor document whose layout a peer took away).
  virtual std::optional<std::string> readable() = 0;
  // Whether the readable form holds `needle`; none while that cannot be judged.
  virtual std::optional<bool> shows(std::string_view needle) const = 0;
  // The Markdown written for --save-markdown, or why there is none.
  virtual Result<std::string> markdown() const = 0;

  // The chat host hears the whole room: it offers its conversation to every participant that
  // announces itself and answers only requests for its own application.
  virtual bool hears_the_room() const { return false; }
};

// Content kept as one hosted document (a HostedDocument, a HostedChat): merging, snapshots, own
// changes and the state are the document's own; the kinds differ in what they show and take.
template <typename Hosted>
class ContentKeptAs : public HostedContent {
 public:
  explicit ContentKeptAs(Hosted kept) : kept_(std::move(kept)) {}

  Result<bool> merge_snapshot(std::span<const std::uint8_t> bytes) override {
    return kept_.merge_snapshot(bytes);
  }
  Result<bool> merge_changes(std::span<const std::uint8_t> bytes) override {
    return kept_.merge_changes(bytes);
  }
  std::vector<std::uint8_t> snapshot() override { return kept_.snapshot(); }
  std::vector<std::uint8_t> take_own_changes() override { return kept_.take_own_changes(); }
  std::string state() const override { return state_of_heads(kept_.doc().heads()); }

 protected:
  Hosted kept_;
};

// The content for `options.app`, started as the options say (--markdown, --load or empty).
Result<std::unique_ptr<HostedContent>> starting_content(const HostOptions& options);

}  // namespace quen::room
