/*
 * Reads and writes ChatAction and ChatOperation as externally tagged JSON: one object member named
 * after the alternative, whose value holds that alternative's fields. Each QUEN_CHAT_FIELDS line
 * gives one struct's fields, in declaration order, for read_fields and write_fields. Reading
 * parses the text, lets read_tag find the member name in the names table, then calls the reader at
 * that index, which reads the body into that alternative. Writing visits the held alternative and
 * wraps its fields under the name at its index. The two names tables are the only source of
 * variant names and must list alternatives in the Variant's order.
 */
#include "quen/chat/action_json.h"

#include <array>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "quen/chat/records_json.h"

namespace quen::chat {

// Field tables, found by argument-dependent lookup.
using A = ChatAction;
using O = ChatOperation;
// Only mentions passes true. The tests read a SendMessage without mentions as an empty list, and
// missing optional members as absent.
QUEN_CHAT_FIELDS(A::SendMessage, f("channel", v.channel, false); f("id", v.id, false);
                 f("author", v.author, false); f("ts", v.ts, false); f("text", v.text, false);
                 f("parent", v.parent, false); f("attachment", v.attachment, false);
                 f("mentions", v.mentions, true); f("reference", v.reference, false);)
QUEN_CHAT_FIELDS(A::EditMessage, f("channel", v.channel, false); f("id", v.id, false);
                 f("text", v.text, false); f("ts", v.ts, false);)
QUEN_CHAT_FIELDS(A::DeleteMessage, f("channel", v.channel, false); f("id", v.id, false);)
QUEN_CHAT_FIELDS(A::AddReaction, f("channel", v.channel, false); f("msg", v.msg, false);
                 f("emoji", v.emoji, false); f("user", v.user, false);)
QUEN_CHAT_FIELDS(A::RemoveReaction, f("channel", v.channel, false); f("msg", v.msg, false);
                 f("emoji", v.emoji, false); f("user", v.user, false);)
QUEN_CHAT_FIELDS(A::PinMessage, f("channel", v.channel, false); f("msg", v.msg, false);
                 f("pinned", v.pinned, false);)
QUEN_CHAT_FIELDS(A::CreateChannel, f("workspace", v.workspace, false);
                 f("category", v.category, false); f("id", v.id, false); f("name", v.name, false);
                 f("kind", v.kind, false);)
QUEN_CHAT_FIELDS(A::CreateCategory, f("workspace", v.workspace, false); f("id", v.id, false);
                 f("name", v.name, false);)
QUEN_CHAT_FIELDS(A::RenameCategory, f("id", v.id, false); f("name", v.name, false);)
QUEN_CHAT_FIELDS(A::DeleteCategory, f("id", v.id, false);)
QUEN_CHAT_FIELDS(A::SetCategoryCollapsed, f("id", v.id, false); f("collapsed", v.collapsed, false);)
QUEN_CHAT_FIELDS(A::ReorderChannel, f("id", v.id, false); f("up", v.up, false);)
QUEN_CHAT_FIELDS(A::RenameChannel, f("id", v.id, false); f("name", v.name, false);)
QUEN_CHAT_FIELDS(A::DeleteChannel, f("id", v.id, false);)
QUEN_CHAT_FIELDS(A::ArchiveChannel, f("id", v.id, false); f("archived", v.archived, false);)
QUEN_CHAT_FIELDS(A::MarkRead, f("channel", v.channel, false); f("user", v.user, false);
                 f("count", v.count, false);)
QUEN_CHAT_FIELDS(A::SetAgentWork, f("channel", v.channel, false); f("msg", v.msg, false);
                 f("work", v.work, false); f("say", v.say, false);)
QUEN_CHAT_FIELDS(A::JoinCall, f("channel", v.channel, false); f("user", v.user, false);)
QUEN_CHAT_FIELDS(A::LeaveCall, f("channel", v.channel, false); f("user", v.user, false);)
QUEN_CHAT_FIELDS(A::SetCallState, f("channel", v.channel, false); f("user", v.user, false);
                 f("talking", v.talking, false); f("muted", v.muted, false);
                 f("deafened", v.deafened, false); f("audio_only", v.audio_only, false);)
QUEN_CHAT_FIELDS(A::SetScreenShare, f("channel", v.channel, false); f("user", v.user, false);
                 f("sharing", v.sharing, false);)
QUEN_CHAT_FIELDS(A::SetCallTicket, f("channel", v.channel, false); f("user", v.user, false);
                 f("ticket", v.ticket, false);)

QUEN_CHAT_FIELDS(O::OpenWorkspace, f("workspace", v.workspace, false);)
QUEN_CHAT_FIELDS(O::OpenChannel, f("workspace", v.workspace, false);
                 f("channel", v.channel, false);)
QUEN_CHAT_FIELDS(O::OpenCategory, f("workspace", v.workspace, false);
                 f("category", v.category, false);)
QUEN_CHAT_FIELDS(O::RevealMessage, f("workspace", v.workspace, false);
                 f("channel", v.channel, false); f("message", v.message, false);
                 f("parent", v.parent, false);)
QUEN_CHAT_FIELDS(O::OpenPerson, f("user", v.user, false);)
QUEN_CHAT_FIELDS(O::ImportAttachment, f("channel", v.channel, false); f("path", v.path, false);)

Json json_value(ChannelKind kind) { return kind == ChannelKind::Voice ? "Voice" : "Text"; }

// Accepts a "Text" or "Voice" tag, and the tag index picks the kind, 0 for Text. expect_unit then
// checks the unit form, and its error text names the variant, e.g. "unit variant
// ChannelKind::Voice".
Status read_value(const Json& v, ChannelKind& out) {
  static constexpr std::array<std::string_view, 2> names = {"Text", "Voice"};
  auto tag = actions::record::read_tag(v, "ChannelKind", names);
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto unit = actions::record::expect_unit(
      *tag, fmt::format("unit variant ChannelKind::{}", names[tag->index]));
  if (!unit) return unit;
  out = tag->index == 0 ? ChannelKind::Text : ChannelKind::Voice;
  return {};
}

namespace {

// Each name's position is the variant index it stands for. Writing looks names up by
// value.index(), and reading builds the alternative at the index read_tag returns.
constexpr std::array<std::string_view, 22> kActionNames = {
    "SendMessage",    "EditMessage",          "DeleteMessage",
    "AddReaction",    "RemoveReaction",       "PinMessage",
    "CreateChannel",  "CreateCategory",       "RenameCategory",
    "DeleteCategory", "SetCategoryCollapsed", "ReorderChannel",
    "RenameChannel",  "DeleteChannel",        "ArchiveChannel",
    "MarkRead",       "SetAgentWork",         "JoinCall",
    "LeaveCall",      "SetCallState",         "SetScreenShare",
    "SetCallTicket"};
constexpr std::array<std::string_view, 6> kOperationNames = {"OpenWorkspace", "OpenChannel",
                                                             "OpenCategory",  "RevealMessage",
                                                             "OpenPerson",    "ImportAttachment"};

// An alternative without a name, or a name without an alternative, fails to compile; the order is
// kept only by listing both alike.
static_assert(kActionNames.size() == std::variant_size_v<ChatAction::Variant>);
static_assert(kOperationNames.size() == std::variant_size_v<ChatOperation::Variant>);

// Builds one reader per alternative from the index pack and calls the one read_tag chose. For
// example, {"ArchiveChannel":["c1",true]} has tag index 14, so readers[14] reads an
// ArchiveChannel.
template <typename Record, size_t... I>
Result<Record> read_tagged(const Json& value, std::string_view enum_name,
                           std::span<const std::string_view> names, std::index_sequence<I...>) {
  using Variant = typename Record::Variant;
  auto tag = actions::record::read_tag(value, enum_name, names);
  if (!tag) return std::unexpected(std::move(tag.error()));
  using Reader = Result<Record> (*)(const Json*, std::string);
  // Captureless lambdas convert to function pointers, so the table is a constant built once per
  // Record type.
  static constexpr Reader readers[] = {[](const Json* body,
                                          std::string expecting) -> Result<Record> {
    // The expecting text, e.g. "struct variant ChatAction::SendMessage", appears in length errors,
    // such as a five-element array for its nine fields.
    auto fields = read_fields<std::variant_alternative_t<I, Variant>>(body, std::move(expecting));
    if (!fields) return std::unexpected(std::move(fields.error()));
    // Constructs by position I, so the result holds exactly the alternative whose name was read.
    return Record{Variant(std::in_place_index<I>, std::move(*fields))};
  }...};
  return readers[tag->index](tag->body,
                             fmt::format("struct variant {}::{}", enum_name, names[tag->index]));
}

// Uses the name at index() as the member name and the alternative's fields as its value, written
// in table order.
template <typename Record, typename Names>
Json write_tagged(const Record& record, const Names& names) {
  return std::visit(
      [&](const auto& body) {
        return actions::record::variant(names[record.value.index()], write_fields(body));
      },
      record.value);
}

}  // namespace

// Views over static tables, valid for the whole program.
std::span<const std::string_view> chat_action_names() { return kActionNames; }
std::span<const std::string_view> chat_operation_names() { return kOperationNames; }

std::string_view ChatAction::name() const { return kActionNames[value.index()]; }
std::string_view ChatOperation::name() const { return kOperationNames[value.index()]; }

std::string ChatAction::debug() const {
  // front() takes the tagged object's only value, so the name appears once, as in DeleteChannel
  // {"id":"c"}.
  return fmt::format("{} {}", name(), to_json_text(to_json(*this).front()));
}

Json to_json(const ChatAction& action) { return write_tagged(action, kActionNames); }
Json to_json(const ChatOperation& operation) { return write_tagged(operation, kOperationNames); }
std::string write_json(const ChatAction& action) { return to_json_text(to_json(action)); }
std::string write_json(const ChatOperation& operation) { return to_json_text(to_json(operation)); }

// "ChatAction" is the name used in error texts, as in "unknown variant `Shout`, expected one of
// ...".
Result<ChatAction> read_chat_action(const Json& value) {
  return read_tagged<ChatAction>(value, "ChatAction", kActionNames,
                                 std::make_index_sequence<kActionNames.size()>());
}
Result<ChatOperation> read_chat_operation(const Json& value) {
  return read_tagged<ChatOperation>(value, "ChatOperation", kOperationNames,
                                    std::make_index_sequence<kOperationNames.size()>());
}

// A parse error is passed on unchanged, so only well-formed JSON reaches the reader.
Result<ChatAction> parse_chat_action(std::string_view text) {
  auto json = actions::record::parse(text);
  if (!json) return std::unexpected(std::move(json.error()));
  return read_chat_action(*json);
}
Result<ChatOperation> parse_chat_operation(std::string_view text) {
  auto json = actions::record::parse(text);
  if (!json) return std::unexpected(std::move(json.error()));
  return read_chat_operation(*json);
}

}  // namespace quen::chat
