#include "hosted_chat.h"

#include <chrono>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "hosted_document.h"
#include "quen/base/unicode.h"
#include "quen/base/uuid.h"
#include "quen/chat/apply.h"
#include "quen/chat/catalogue.h"
#include "quen/chat/document.h"
#include "quen/chat/listing.h"
#include "quen/chat/messages.h"
#include "quen/qdoc/incoming_merge.h"

namespace quen::room {
namespace {

using automerge::ObjId;
using automerge::ScalarValue;

std::string text_of(const Json& object, const char* key, std::string fallback = {}) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

bool flag_of(const Json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

Status put_all(automerge::Document& doc, const ObjId& map,
               std::vector<std::pair<std::string, ScalarValue>> values) {
  for (auto& [key, value] : values) {
    if (auto st = chat::put(doc, map, key, std::move(value)); !st) return st;
  }
  return {};
}

// Each entry of `list` becomes a map under its "id" in the root map `root_key`.
Status lay_out(
    automerge::Document& doc, const Json& room, const char* list, std::string_view root_key,
    const std::function<std::vector<std::pair<std::string, ScalarValue>>(const Json&, int64_t)>&
        values) {
  auto root = chat::map_at(doc, ObjId::root(), root_key);
  if (!root) return std::unexpected(root.error());
  auto entries = room.find(list);
  if (entries == room.end()) return {};
  if (!entries->is_array()) return fail("\"{}\" must be a list", list);
  int64_t order = 0;
  for (const auto& entry : *entries) {
    const std::string id = text_of(entry, "id");
    if (id.empty()) return fail("every entry of \"{}\" needs an \"id\"", list);
    auto map = chat::map_at(doc, *root, id);
    if (!map) return std::unexpected(map.error());
    if (auto st = put_all(doc, *map, values(entry, order++)); !st) return st;
  }
  return {};
}

int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Result<HostedChat> HostedChat::from_saved(std::string_view host_actor,
                                          std::span<const std::uint8_t> bytes) {
  auto actor = actor_named(host_actor);
  auto doc = automerge::Document::load(bytes, actor);
  if (!doc) return fail("the saved document does not load: {}", doc.error().message);
  if (!chat::is_chat_document(*doc)) return fail("the saved document is not a chat document");
  HostedChat hosted(std::move(*doc), actor);
  (void)hosted.doc_.save_incremental();
  return hosted;
}

Result<HostedChat> HostedChat::from_description(std::string_view host_actor, const Json& room) {
  if (!room.is_object()) return fail("a chat room description is a JSON object");
  auto actor = actor_named(host_actor);
  automerge::Document doc(actor);
  if (auto st = chat::put(doc, ObjId::root(), chat::keys::kSeeded, true); !st) {
    return std::unexpected(st.error());
  }
  using Values = std::vector<std::pair<std::string, ScalarValue>>;
  Status laid =
      lay_out(doc, room, "workspaces", chat::keys::kWorkspaces, [](const Json& w, int64_t order) {
        return Values{{"name", text_of(w, "name")},
                      {"glyph", text_of(w, "glyph")},
                      {"color_idx", order},
                      {"order", order}};
      });
  if (laid) {
    laid = lay_out(doc, room, "users", chat::keys::kUsers, [](const Json& u, int64_t order) {
      const std::string name = text_of(u, "name");
      return Values{{"name", name},
                    {"initials", text_of(u, "initials", name.substr(0, 1))},
                    {"color_idx", order},
                    {"status", text_of(u, "status")},
                    {"agent", flag_of(u, "agent")}};
    });
  }
  if (laid) {
    laid =
        lay_out(doc, room, "categories", chat::keys::kCategories, [](const Json& c, int64_t order) {
          return Values{{"workspace", text_of(c, "workspace")},
                        {"name", text_of(c, "name")},
                        {"order", order},
                        {"collapsed", flag_of(c, "collapsed")}};
        });
  }
  if (laid) {
    laid = lay_out(doc, room, "channels", chat::keys::kChannels, [](const Json& c, int64_t order) {
      return Values{{"workspace", text_of(c, "workspace")},
                    {"category", text_of(c, "category")},
                    {"name", text_of(c, "name")},
                    {"topic", text_of(c, "topic")},
                    {"kind", text_of(c, "kind", "text") == "voice" ? "voice" : "text"},
                    {"order", order},
                    {"archived", flag_of(c, "archived")}};
    });
  }
  if (!laid) return std::unexpected(std::move(laid.error()).context("lay out the chat room"));
  if (auto messages = room.find("messages"); messages != room.end() && messages->is_array()) {
    for (const auto& m : *messages) {
      chat::Message message;
      message.id = text_of(m, "id");
      message.author = text_of(m, "author");
      message.parent = text_of(m, "parent");
      message.text = text_of(m, "text");
      auto ts = m.find("ts");
      message.ts = ts != m.end() && ts->is_number_integer() ? ts->get<int64_t>() : 0;
      if (auto st = chat::append_message(doc, text_of(m, "channel"), message); !st) {
        return std::unexpected(std::move(st.error()));
      }
    }
  }
  doc.commit(automerge::CommitOptions{std::string("lay out the chat room"), std::nullopt});
  HostedChat hosted(std::move(doc), actor);
  (void)hosted.doc_.save_incremental();
  return hosted;
}

Result<HostedChat> HostedChat::from_file(std::string_view host_actor,
                                         const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read {}", path.string());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (path.extension() == ".json") {
    auto room = parse_json(content);
    if (!room) return std::unexpected(std::move(room.error()).context("read " + path.string()));
    return from_description(host_actor, *room);
  }
  std::vector<std::uint8_t> bytes(content.begin(), content.end());
  return from_saved(host_actor, bytes);
}

Status HostedChat::post(std::string_view person, std::string_view line) {
  const auto channels = chat::list_channels(doc_);
  std::string_view text = unicode::trim(line);
  const chat::Channel* target = nullptr;
  if (text.starts_with("#")) {
    const size_t space = text.find(' ');
    const std::string_view name =
        text.substr(1, space == std::string_view::npos ? text.npos : space - 1);
    for (const auto& channel : channels)
      if (channel.name == name || channel.id == name) target = &channel;
    if (!target) return fail("no channel is called #{}", name);
    text = space == std::string_view::npos ? std::string_view() : unicode::trim(text.substr(space));
  } else {
    for (const auto& channel : channels) {
      if (channel.kind == chat::ChannelKind::Text && !channel.archived) {
        target = &channel;
        break;
      }
    }
    if (!target) return fail("the room has no text channel to post into");
  }
  std::string author(person);
  for (const auto& user : chat::list_users(doc_))
    if (user.name == person) author = user.id;
  const chat::ChatView view = chat::agent_view(doc_);
  chat::ChatAction action{chat::ChatAction::SendMessage{
      target->id, "m_" + Uuid::v4().simple(), author, now_seconds(), std::string(text),
      std::nullopt, std::nullopt, chat::recognise_mentions(text, view.members), std::nullopt}};
  doc_.set_actor(actor_named(person));
  auto applied = chat::apply_chat_action(doc_, action);
  if (applied) {
    doc_.commit();
  } else {
    doc_.rollback();
  }
  doc_.set_actor(host_);
  return applied;
}

Result<bool> HostedChat::merge_snapshot(std::span<const std::uint8_t> bytes) {
  auto before = doc_.heads();
  if (auto st = qdoc::merge_incoming(doc_, bytes); !st) {
    return std::unexpected(std::move(st.error()));
  }
  (void)doc_.save_incremental();
  return doc_.heads() != before;
}

Result<bool> HostedChat::merge_changes(std::span<const std::uint8_t> bytes) {
  // Changes of another document (heard on the room-wide route) depend on changes this one
  // never had, and are refused rather than queued.
  auto taken = qdoc::take_incoming_changes(doc_, bytes);
  if (!taken) return std::unexpected(std::move(taken.error()));
  (void)doc_.save_incremental();
  return *taken;
}

std::string HostedChat::conversation() const {
  std::map<std::string, std::string> names;
  for (const auto& user : chat::list_users(doc_)) names[user.id] = user.name;
  auto name_of = [&](const std::string& id) {
    auto found = names.find(id);
    return found == names.end() || found->second.empty() ? (id.empty() ? "(no user)" : id)
                                                         : found->second;
  };
  auto channels = chat::list_channels(doc_);
  // In each workspace, in the order the application shows them.
  std::ranges::stable_sort(channels, {}, &chat::Channel::order);
  std::ranges::stable_sort(channels, {}, &chat::Channel::workspace);
  std::string out;
  for (const auto& channel : channels) {
    out += fmt::format("{}{}{}\n", channel.kind == chat::ChannelKind::Voice ? "🔊 " : "#",
                       channel.name, channel.archived ? " (archived)" : "");
    for (const auto& message : chat::list_messages(doc_, channel.id)) {
      out += fmt::format("  {}{}: {}", message.parent.empty() ? "" : "  ↳ ",
                         name_of(message.author), message.text);
      for (const auto& mention : message.mentions) {
        out += fmt::format(" [@{}]", name_of(mention.user));
      }
      out += "\n";
    }
    for (const auto& participant : chat::list_participants(doc_, channel.id)) {
      out += fmt::format("  in the call: {}{}\n", name_of(participant.user),
                         participant.muted ? " (muted)" : "");
    }
  }
  return out;
}

bool HostedChat::holds_text(std::string_view needle) const {
  for (const auto& channel : chat::list_channels(doc_)) {
    for (const auto& message : chat::list_messages(doc_, channel.id)) {
      if (message.text.find(needle) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace quen::room
