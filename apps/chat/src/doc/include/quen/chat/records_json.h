/*
 * Declares a json_value and a read_value overload for each chat record, so the generic vector,
 * optional and field-table templates of record_json.h find them by overload resolution.
 * parse_record and record_text wrap these to turn JSON text into a record and back.
 */
#pragma once

#include <string>
#include <string_view>

#include "quen/base/error.h"
#include "quen/base/json.h"
#include "quen/chat/record_json.h"
#include "quen/chat/records.h"

// The JSON forms of the chat records, members in declaration order when written.
namespace quen::chat {

Json json_value(Span::Unit v);
Json json_value(const Span& v);
Json json_value(const ResourceRef& v);
Json json_value(const Mention& v);
Json json_value(const Attachment& v);
Json json_value(const AgentWorkState& v);
Json json_value(AgentReasoning::Route v);
Json json_value(const AgentReasoning& v);
Json json_value(const AgentStepOutcome& v);
Json json_value(const AgentStep& v);
Json json_value(const AgentWork& v);
Json json_value(const StoredAgentTransition& v);

Status read_value(const Json& v, Span::Unit& out);
Status read_value(const Json& v, Span& out);
Status read_value(const Json& v, ResourceRef& out);
Status read_value(const Json& v, Mention& out);
Status read_value(const Json& v, Attachment& out);
Status read_value(const Json& v, AgentWorkState& out);
Status read_value(const Json& v, AgentReasoning::Route& out);
Status read_value(const Json& v, AgentReasoning& out);
Status read_value(const Json& v, AgentStepOutcome& out);
Status read_value(const Json& v, AgentStep& out);
Status read_value(const Json& v, AgentWork& out);
Status read_value(const Json& v, StoredAgentTransition& out);

// Parses JSON text as one record (duplicate members refused by name).
template <typename T>
Result<T> parse_record(std::string_view text) {
  // A text that fails to parse is returned as that error before any field is read.
  auto json = actions::record::parse(text);
  if (!json) return std::unexpected(std::move(json.error()));
  // The record starts default-constructed and read_value fills it; on a read error the partly
  // filled value is dropped and only the error is returned.
  T out{};
  if (auto read = read_value(*json, out); !read) return std::unexpected(std::move(read.error()));
  return out;
}

template <typename T>
std::string record_text(const T& value) {
  // An empty std::optional goes through json_value(optional) and becomes the text null;
  // write_agent_work stores an absent reasoning that way.
  return to_json_text(json_value(value));
}

}  // namespace quen::chat
