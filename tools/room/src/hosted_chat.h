#pragma once

// The chat document a room host keeps: started from a saved document or from a JSON description
// of workspaces, users, categories, channels and messages; a person posts into it; it is shown as
// a readable conversation.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/base/error.h"
#include "quen/base/json.h"

namespace quen::room {

class HostedChat {
 public:
  // A saved chat document (root "seeded" = true).
  static Result<HostedChat> from_saved(std::string_view host_actor,
                                       std::span<const std::uint8_t> bytes);
  // A new chat document laid out from a description:
  // {"workspaces": [{"id", "name", "glyph"}], "users": [{"id", "name", "initials", "agent"}],
  //  "categories": [{"id", "workspace", "name", "collapsed"}],
  //  "channels": [{"id", "workspace", "category", "name", "topic", "kind", "archived"}],
  //  "messages": [{"channel", "id", "author", "text", "parent", "ts"}]}
  // Orders follow the arrays.
  static Result<HostedChat> from_description(std::string_view host_actor, const Json& room);
  // A ".json" file is a description, anything else a saved document.
  static Result<HostedChat> from_file(std::string_view host_actor,
                                      const std::filesystem::path& path);

  // Posts `text` as the user whose id or name is `person`, into the channel named "#name" at the
  // start of the line, or into the first text channel; mentions are recognised as the chat
  // application does.
  Status post(std::string_view person, std::string_view line);

  Result<bool> merge_snapshot(std::span<const std::uint8_t> bytes);
  Result<bool> merge_changes(std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> snapshot() { return doc_.save(); }
  std::vector<std::uint8_t> take_own_changes() { return doc_.save_incremental(); }

  // Every channel with its messages: "#launch" then "  Ana: text" lines, replies indented,
  // people by name ("(no user)" for an empty user id).
  std::string conversation() const;
  // Whether some message's text holds `needle`.
  bool holds_text(std::string_view needle) const;

  automerge::Document& doc() { return doc_; }
  const automerge::Document& doc() const { return doc_; }

 private:
  HostedChat(automerge::Document doc, automerge::ActorId host)
      : doc_(std::move(doc)), host_(std::move(host)) {}
  automerge::Document doc_;
  automerge::ActorId host_;
};

}  // namespace quen::room
