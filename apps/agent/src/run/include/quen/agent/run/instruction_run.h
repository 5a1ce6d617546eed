#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quen/actions/door.h"
#include "quen/agent/agent_session.h"
#include "quen/agent/document/instruction.h"
#include "quen/agent/model/planner_config.h"
#include "quen/agent/planning/kept_catalogue.h"
#include "quen/agent/replicas/kept_texts.h"
#include "quen/agent/replicas/replica.h"
#include "quen/agent/run/addressed_paragraphs.h"
#include "quen/agent/run/kept_requester.h"
#include "quen/agent/run/primary_reading.h"
#include "quen/agent/run/surveyed_blocks.h"
#include "quen/base/error.h"
#include "quen/qdoc/history.h"
#include "quen/qdoc/types.h"
#include "quen/wp/revision_listing.h"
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
  KeptRequester requester;                   // who asked, in the primary document
  AddressedParagraphs addressed;             // of the primary document's kept reading
  SurveyedBlocks surveyed;                   // of the primary document's kept reading
  // The texts of the other applications' replicas, by namespace, for the authorship comparison.
  std::map<std::string, replicas::KeptTexts> other_texts;
  InstructionMemory memory;
  // Set after a run: the next tick looks for instructions even when nothing arrives.
  bool look_again = false;
  PlannerConfig planner;
  std::string last_decision = "decision unavailable";
  std::optional<RunRecord> run;
  std::vector<std::string> step_keys;
  std::optional<actions::Outcome> previous_outcome;
  // The catalogue of the last decision, kept so that what did not change is not surveyed again.
  KeptCatalogue catalogue;
  // The primary document's history as the catalogue lists it, and the primary reading's count of
  // whole reads it was kept at.
  wp::KeptRevisions revisions;
  std::uint64_t revisions_at_whole_read = 0;
  // The block the current run is about (the paragraph above the instruction): the word
  // processor's operations are listed and invoked with the caret at its end.
  std::optional<std::string> focus;
};

// How a step of a run ended: go on, or the run is over (a reply was written in place).
enum class StepEnd { Continue, RunOver };

// Carries out one instruction found in `reading` of the primary document.
[[nodiscard]] Status run_instruction(AgentSession& session, DocumentModeState& state,
                                     const std::string& block_id, const std::string& instruction,
                                     const PrimaryView& reading);

// How a reported edit ended: applied (also when it changed nothing), or refused by the
// document as it is now, typically because a person removed or shortened what it names while
// the agent waited. A refusal is rolled back and logged; the run goes on or answers.
// Applied; Refused: the document as it is now does not take the edit (someone changed what it
// works on); Failed: the edit passed its checks and still could not be completed. Nothing of a
// refused or failed edit stays in the document.
enum class EditEnd { Applied, Refused, Failed };

// Whose text a reported edit writes: the changed span is marked as the agent's, or, for a text
// the agent writes in full (its reply), every character of the block.
enum class Authorship { ChangedSpan, WholeBlock };

// Applies a word-processor action to the primary document and tells the room what the agent
// is doing: activity record, caret, highlight, the change itself.
[[nodiscard]] Result<EditEnd> apply_reported(AgentSession& session, DocumentModeState& state,
                                             const std::string& block_id,
                                             const wp::WordProcessorAction& action,
                                             Authorship authorship = Authorship::ChangedSpan);

// Replaces the instruction paragraph, as it is now, by the agent's reply. A paragraph that is
// gone gets no reply: that is logged, and the agent goes on.
[[nodiscard]] Status reply_in_place(AgentSession& session, DocumentModeState& state,
                                    const std::string& block_id, const std::string& reply);

// Writes the run into the document's history and clears the action contexts.
[[nodiscard]] Status finish_run(AgentSession& session, DocumentModeState& state);

// The primary document as it is now (see PrimaryReading); its Body blocks are in document order.
Result<std::shared_ptr<const PrimaryView>> read_primary(DocumentModeState& state);
// The primary document's history as the catalogue lists it, read only since the last look.
const wp::RevisionListing& primary_history(DocumentModeState& state);

// The newest history entry id of a replica that is not the schema genesis.
std::optional<std::string> newest_entry_id(const automerge::Document& doc);

}  // namespace quen::agent
