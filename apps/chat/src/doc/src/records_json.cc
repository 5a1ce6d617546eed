/*
 * Converts chat records to and from JSON. Plain structs are described by QUEN_CHAT_FIELDS tables
 * that name each member's JSON key with a boolean flag, and write_fields and read_fields walk
 * those tables. Sum types are handled by hand: an Attachment is written through record::variant
 * under the name of its alternative and read back with record::read_tag. AgentWorkState and
 * AgentStepOutcome are objects whose "state" or "outcome" member names the alternative, next to
 * that alternative's own members. Each name table must list its names in the same order as its
 * variant's alternatives, since writing indexes the table by value.index() and reading switches on
 * the found index.
 */
#include "quen/chat/records_json.h"

#include <array>
#include <limits>
#include <span>

#include <fmt/format.h>

namespace quen::chat {

// The field tables are found by argument-dependent lookup, so they live in the namespace itself.
QUEN_CHAT_FIELDS(Span, f("start", v.start, false); f("end", v.end, false);
                 f("unit", v.unit, false);)
QUEN_CHAT_FIELDS(ResourceRef, f("kind", v.kind, false); f("id", v.id, false);
                 f("label", v.label, false); f("span", v.span, false);)
QUEN_CHAT_FIELDS(Mention, f("user", v.user, false); f("start", v.start, false);
                 f("len", v.len, false); f("is_agent", v.is_agent, false);)
QUEN_CHAT_FIELDS(Attachment::Image, f("name", v.name, false); f("blob", v.blob, false);
                 f("w", v.w, false); f("h", v.h, false);)
QUEN_CHAT_FIELDS(Attachment::Video, f("name", v.name, false); f("blob", v.blob, false);
                 f("w", v.w, false); f("h", v.h, false); f("size", v.size, false);)
QUEN_CHAT_FIELDS(Attachment::File, f("name", v.name, false); f("blob", v.blob, false);
                 f("size", v.size, false);)
QUEN_CHAT_FIELDS(AgentReasoning, f("route", v.route, false); f("why", v.why, true);)
QUEN_CHAT_FIELDS(AgentStep, f("id", v.id, true); f("sequence", v.sequence, true);
                 f("resource", v.resource, false); f("label", v.label, false);
                 f("outcome", v.outcome, false);)
QUEN_CHAT_FIELDS(AgentWork, f("state", v.state, false); f("since", v.since, false);
                 f("reasoning", v.reasoning, false); f("trace", v.trace, true);)
QUEN_CHAT_FIELDS(StoredAgentTransition, f("state", v.state, false); f("since", v.since, false);)

namespace {

namespace record = actions::record;

// Leaves out untouched when the read failed, so a failed read_value never half-assigns its target.
template <typename T>
Status assign(Result<T> read, T& out) {
  if (!read) return std::unexpected(std::move(read.error()));
  out = std::move(*read);
  return {};
}

constexpr std::array<std::string_view, 3> kAttachmentNames = {"Image", "Video", "File"};
// Index 4, "refused", is the default case when reading.
constexpr std::array<std::string_view, 5> kStateNames = {"taken", "waiting", "doing", "done",
                                                         "refused"};
constexpr std::array<std::string_view, 4> kOutcomeNames = {"asked", "applied", "no_change",
                                                           "refused"};

// An internally tagged record: the member `tag` names the variant, its own members follow.
Result<size_t> internal_tag(const Json& v, std::string_view tag, std::string_view enum_name,
                            std::span<const std::string_view> names) {
  // Anything other than a JSON object is a type error naming the enum, raised before the tag is
  // looked up.
  if (!v.is_object())
    return std::unexpected(
        record::invalid_type(v, "internally tagged enum " + std::string(enum_name)));
  auto found = v.find(std::string(tag));
  if (found == v.end()) return fail("missing field `{}`", tag);
  auto name = record::read_string(*found);
  if (!name) return std::unexpected(std::move(name.error()));
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == *name) return i;
  // For an unknown name, read_tag runs only to build its error listing the expected names; if it
  // accepts the name, a plain "unknown variant" error is returned instead.
  auto listed = record::read_tag(Json(*name), enum_name, names);
  return std::unexpected(listed ? Error("unknown variant") : std::move(listed.error()));
}

// A missing member is an error, and a present member that is not a string fails in read_string.
Status required_string(const Json& v, std::string_view name, std::string& out) {
  auto found = v.find(std::string(name));
  if (found == v.end()) return fail("missing field `{}`", name);
  return assign(record::read_string(*found), out);
}

}  // namespace

Status read_value(const Json& v, std::string& out) { return assign(record::read_string(v), out); }
Status read_value(const Json& v, uint64_t& out) { return assign(record::read_u64(v), out); }
Status read_value(const Json& v, int64_t& out) { return assign(record::read_i64(v), out); }
Status read_value(const Json& v, bool& out) { return assign(record::read_bool(v), out); }
// Read as u64 and then range-checked, so 4294967296 fails as an out-of-range value. An integer
// that read_u64 rejects is reported as an invalid value, and a non-integer such as a string as the
// wrong type.
Status read_value(const Json& v, uint32_t& out) {
  auto wide = record::read_u64(v);
  if (!wide) {
    if (v.is_number_integer()) {
      return fail("invalid value: integer `{}`, expected u32", v.dump());
    }
    return std::unexpected(record::invalid_type(v, "u32"));
  }
  if (*wide > std::numeric_limits<uint32_t>::max()) {
    return fail("invalid value: integer `{}`, expected u32", *wide);
  }
  out = static_cast<uint32_t>(*wide);
  return {};
}

// Any unit other than Chars is written as "Bytes".
Json json_value(Span::Unit v) { return v == Span::Unit::Chars ? "Chars" : "Bytes"; }
Json json_value(const Span& v) { return write_fields(v); }
Json json_value(const ResourceRef& v) { return write_fields(v); }
Json json_value(const Mention& v) { return write_fields(v); }
Json json_value(const Attachment& v) {
  return std::visit(
      [&](const auto& body) {
        // The body's index picks the name, so a File body, at index 2, is written under "File".
        return record::variant(kAttachmentNames[v.value.index()], write_fields(body));
      },
      v.value);
}
// Only the active alternative's members follow "state": Doing gives
// {"state":"doing","did":…,"about":…}, while Taken and Refused carry the state alone.
Json json_value(const AgentWorkState& v) {
  Json out = Json::object();
  out["state"] = kStateNames[v.value.index()];
  if (const auto* waiting = std::get_if<AgentWorkState::Waiting>(&v.value)) {
    out["app"] = waiting->app;
  } else if (const auto* doing = std::get_if<AgentWorkState::Doing>(&v.value)) {
    out["did"] = doing->did;
    out["about"] = doing->about;
  } else if (const auto* done = std::get_if<AgentWorkState::Done>(&v.value)) {
    out["did"] = done->did;
  }
  return out;
}
Json json_value(AgentReasoning::Route v) {
  return v == AgentReasoning::Route::Model ? "model" : "floor";
}
Json json_value(const AgentReasoning& v) { return write_fields(v); }
// Only Refused carries a member besides "outcome", its reason under "why".
Json json_value(const AgentStepOutcome& v) {
  Json out = Json::object();
  out["outcome"] = kOutcomeNames[v.value.index()];
  if (const auto* refused = std::get_if<AgentStepOutcome::Refused>(&v.value)) {
    out["why"] = refused->why;
  }
  return out;
}
Json json_value(const AgentStep& v) { return write_fields(v); }
Json json_value(const AgentWork& v) { return write_fields(v); }
Json json_value(const StoredAgentTransition& v) { return write_fields(v); }

// Only "Chars" and "Bytes" are accepted, and expect_unit must also pass for the tag before the
// unit is set; index 0 is Chars and any other index is Bytes.
Status read_value(const Json& v, Span::Unit& out) {
  static constexpr std::array<std::string_view, 2> names = {"Chars", "Bytes"};
  auto tag = record::read_tag(v, "SpanUnit", names);
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto unit =
      record::expect_unit(*tag, fmt::format("unit variant SpanUnit::{}", names[tag->index]));
  if (!unit) return unit;
  out = tag->index == 0 ? Span::Unit::Chars : Span::Unit::Bytes;
  return {};
}
Status read_value(const Json& v, Span& out) {
  // The second argument names the expected type in read_fields errors.
  return assign(read_fields<Span>(&v, "struct Span"), out);
}
Status read_value(const Json& v, ResourceRef& out) {
  return assign(read_fields<ResourceRef>(&v, "struct ResourceRef"), out);
}
Status read_value(const Json& v, Mention& out) {
  return assign(read_fields<Mention>(&v, "struct Mention"), out);
}
Status read_value(const Json& v, Attachment& out) {
  auto tag = record::read_tag(v, "Attachment", kAttachmentNames);
  if (!tag) return std::unexpected(std::move(tag.error()));
  // Names the alternative in error messages, for example "struct variant Attachment::Video".
  const std::string expecting =
      fmt::format("struct variant Attachment::{}", kAttachmentNames[tag->index]);
  switch (tag->index) {
    case 0: {
      auto body = read_fields<Attachment::Image>(tag->body, expecting);
      if (!body) return std::unexpected(std::move(body.error()));
      out.value = std::move(*body);
      return {};
    }
    case 1: {
      auto body = read_fields<Attachment::Video>(tag->body, expecting);
      if (!body) return std::unexpected(std::move(body.error()));
      out.value = std::move(*body);
      return {};
    }
    // Index 2, File, is the only index left after Image and Video.
    default: {
      auto body = read_fields<Attachment::File>(tag->body, expecting);
      if (!body) return std::unexpected(std::move(body.error()));
      out.value = std::move(*body);
      return {};
    }
  }
}
// Taken and Refused read no further members. The other alternatives fail with "missing field" when
// a string member they need is absent, leaving out unchanged.
Status read_value(const Json& v, AgentWorkState& out) {
  auto index = internal_tag(v, "state", "AgentWorkState", kStateNames);
  if (!index) return std::unexpected(std::move(index.error()));
  switch (*index) {
    case 0:
      out.value = AgentWorkState::Taken{};
      return {};
    case 1: {
      AgentWorkState::Waiting waiting;
      if (auto s = required_string(v, "app", waiting.app); !s) return s;
      out.value = std::move(waiting);
      return {};
    }
    case 2: {
      AgentWorkState::Doing doing;
      if (auto s = required_string(v, "did", doing.did); !s) return s;
      if (auto s = required_string(v, "about", doing.about); !s) return s;
      out.value = std::move(doing);
      return {};
    }
    case 3: {
      AgentWorkState::Done done;
      if (auto s = required_string(v, "did", done.did); !s) return s;
      out.value = std::move(done);
      return {};
    }
    default:
      out.value = AgentWorkState::Refused{};
      return {};
  }
}
// Only the exact lowercase names are accepted, so "Model" fails as an unknown variant.
Status read_value(const Json& v, AgentReasoning::Route& out) {
  auto name = record::read_string(v);
  if (!name) return std::unexpected(std::move(name.error()));
  if (*name == "model") {
    out = AgentReasoning::Route::Model;
  } else if (*name == "floor") {
    out = AgentReasoning::Route::Floor;
  } else {
    return fail("unknown variant `{}`, expected `model` or `floor`", *name);
  }
  return {};
}
Status read_value(const Json& v, AgentReasoning& out) {
  return assign(read_fields<AgentReasoning>(&v, "struct AgentReasoning"), out);
}
Status read_value(const Json& v, AgentStepOutcome& out) {
  auto index = internal_tag(v, "outcome", "AgentStepOutcome", kOutcomeNames);
  if (!index) return std::unexpected(std::move(index.error()));
  switch (*index) {
    case 0:
      out.value = AgentStepOutcome::Asked{};
      return {};
    case 1:
      out.value = AgentStepOutcome::Applied{};
      return {};
    case 2:
      out.value = AgentStepOutcome::NoChange{};
      return {};
    // Index 3, refused, needs a string "why" member.
    default: {
      AgentStepOutcome::Refused refused;
      if (auto s = required_string(v, "why", refused.why); !s) return s;
      out.value = std::move(refused);
      return {};
    }
  }
}
Status read_value(const Json& v, AgentStep& out) {
  return assign(read_fields<AgentStep>(&v, "struct AgentStep"), out);
}
Status read_value(const Json& v, AgentWork& out) {
  return assign(read_fields<AgentWork>(&v, "struct AgentWork"), out);
}
Status read_value(const Json& v, StoredAgentTransition& out) {
  return assign(read_fields<StoredAgentTransition>(&v, "struct StoredAgentTransition"), out);
}

}  // namespace quen::chat
