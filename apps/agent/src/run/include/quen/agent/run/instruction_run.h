#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quen/actions/door.h"
#include "quen/agent/agent_session.h"
#include "quen/agent/document/instruction.h"
#include "quen/agent/model/planner_config.h"
#include "quen/agent/replicas/replica.h"
#include "quen/agent/run/primary_reading.h"
#include "quen/base/error.h"
#include "quen/qdoc/history.h"
#include "quen/qdoc/types.h"
#include "quen/wp/word_processor_action.h"

namespace quen::agent {

// The instruction run in progress.
struct RunRecord {
  std::string instruction;
  std::string decision;
  std::string run_key;  // "agent-run:{block id}"
  std::vector<qdoc::history_source::RunStep> steps;
  std::optional<std::string> requester;
};

// What the document mode keeps between ticks besides the session itself.
struct DocumentModeState {
  replicas::ReplicaSet* replicas = nullptr;  // owned by the session's document handler
  PrimaryReading reading;                    // of the primary document
  InstructionMemory memory;
  PlannerConfig planner;
  std::string last_decision = "decision unavailable";
  std::optional<RunRecord> run;
  std::vector<std::string> step_keys;
  std::optional<actions::Outcome> previous_outcome;
};

// How a step of a run ended: go on, or the run is over (a reply was written in place).
enum class StepEnd { Continue, RunOver };

// Carries out one instruction found in the primary document.
Status run_instruction(AgentSession& session, DocumentModeState& state, const std::string& block_id,
                       const std::string& instruction, const std::vector<qdoc::Block>& blocks);

// Applies a word-processor action to the primary document and tells the room what the agent
// is doing: activity record, caret, highlight, the change itself.
Status apply_reported(AgentSession& session, DocumentModeState& state, const std::string& block_id,
                      const wp::WordProcessorAction& action);

// Replaces the instruction paragraph by the agent's reply.
Status reply_in_place(AgentSession& session, DocumentModeState& state,
                      const std::vector<qdoc::Block>& blocks, const std::string& block_id,
                      const std::string& reply);

// Writes the run into the document's history and clears the action contexts.
Status finish_run(AgentSession& session, DocumentModeState& state);

// The primary document as it is now (see PrimaryReading); its Body blocks are in document order.
Result<std::shared_ptr<const PrimaryView>> read_primary(DocumentModeState& state);

// The newest history entry id of a replica that is not the schema genesis.
std::optional<std::string> newest_entry_id(const automerge::Document& doc);

}  // namespace quen::agent
