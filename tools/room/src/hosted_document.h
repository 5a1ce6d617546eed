#pragma once

// The document a room host keeps: where it comes from, the edits a person makes in it, what it
// takes from peers, and how it is shown and saved.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/base/error.h"

namespace quen::room {

class HostedDocument {
 public:
  // An empty word-processor document authored by `host_actor`.
  static Result<HostedDocument> empty(std::string_view host_actor);
  // A new document holding the Markdown text.
  static Result<HostedDocument> from_markdown(std::string_view host_actor, std::string_view text);
  // A saved document (from --save or any peer), which must be a word-processor document.
  static Result<HostedDocument> from_saved(std::string_view host_actor,
                                           std::span<const std::uint8_t> bytes);
  // Any other application's document, hosted as it is.
  static HostedDocument adopt(std::string_view host_actor, automerge::Document doc);
  static Result<HostedDocument> from_file(std::string_view host_actor,
                                          const std::filesystem::path& path, bool markdown);

  // Appends a paragraph typed by `person`, committed under that person's actor.
  Status say(std::string_view person, std::string_view text);

  // Folds in a peer's snapshot or changes; true when the document changed.
  Result<bool> merge_snapshot(std::span<const std::uint8_t> bytes);
  Result<bool> merge_changes(std::span<const std::uint8_t> bytes);

  // The whole saved document, for answering requests and for --save.
  std::vector<std::uint8_t> snapshot();
  // The host's own changes since the last call (or since the last merge); empty when none.
  std::vector<std::uint8_t> take_own_changes();

  // False while the document lacks the word-processor layout (a peer's change can take it away
  // and a later one bring it back); markdown() and block_texts() are empty then.
  bool has_layout() const;
  std::string markdown() const;
  // The texts of the Body's blocks in document order.
  std::vector<std::string> block_texts() const;

  automerge::Document& doc() { return doc_; }
  const automerge::Document& doc() const { return doc_; }

 private:
  explicit HostedDocument(automerge::Document doc, automerge::ActorId host)
      : doc_(std::move(doc)), host_(std::move(host)) {}
  automerge::Document doc_;
  automerge::ActorId host_;
};

automerge::ActorId actor_named(std::string_view name);

}  // namespace quen::room
