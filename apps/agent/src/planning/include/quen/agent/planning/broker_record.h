#pragma once

#include <optional>
#include <string>

#include "quen/actions/door.h"
#include "quen/agent/planning/build_catalogue.h"
#include "quen/collab/messages.h"

// How a published operation travels in the broker's action catalogue, in both directions: a
// provider turns what it surveys into records, and the agent turns the records it fetched back
// into operations for its catalogue.
//
// Contract values are written as snake-case words: permission "write", risk "low", retry
// "at_most_once", confirmation "none" / "confirm" / "phrase" (with the phrase beside it),
// execution "immediate", "background", "background_cancellable" or "streaming:{item schema}",
// result "none", "job", "resource:{kind}" or "json:{schema}". Readers also take the debug
// names in any letter case ("AtMostOnce"). Parameters are a JSON array of objects with `name`,
// `type` (one of the nine type names), `required`, `prompt`, `choices` and `constraints`.
namespace quen::agent {

// The operation a record describes; none when any part of it does not read.
std::optional<actions::SurveyedOperation> operation_from_record(const collab::ActionRecord& record);

// The cached form catalogue assembly takes: provider text, application and the operation.
BrokeredRecord brokered_record(const collab::ActionRecord& record);

// The record a provider publishes for one of its surveyed operations.
collab::ActionRecord action_record(std::string provider, std::string application,
                                   const actions::SurveyedOperation& operation);

}  // namespace quen::agent
