/*
 * Runs document mode as a loop of ticks. Each tick re-asks for the document when due and serves
 * owed snapshots. It then waits for one event: document requests go to the document handler, and
 * relevant mutations may refresh the live catalogue before the instruction watcher runs.
 * `run_document_mode` repeats ticks until a stop is asked for, until an instruction is carried out
 * with `once` set, or until no primary document has come within `await_document`. Any error ends
 * the loop at once.
 */
#include "quen/agent/document_mode.h"

#include <fmt/format.h>

#include "quen/agent/live_catalogue.h"
#include "quen/base/quoted.h"

namespace quen::agent {

std::string document_give_up_message(const SessionConfig& config) {
  // Truncates to whole seconds, so 999 ms reads as "0s".
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(config.await_document);
  const std::string record = config.record ? "record " + quoted_text(*config.record)
                                           : std::string("no record (an untitled document)");
  return fmt::format(
      "no participant answered with a document in {}s. Announced app={} room={} and {}. The "
      "broker matches all three and drops what does not match, so if the app has a file open "
      "its record is `file:<path>` and this agent must be given the same one with --record.",
      seconds.count(), quoted_text(config.app), config.room.hyphenated(), record);
}

namespace {

Result<TickOutcome> watch(AgentSession& session, bool changed) {
  const auto& watcher = session.instruction_watcher();
  // With no watcher installed, a tick never counts as having carried anything out.
  if (!watcher) return TickOutcome::NothingHappened;
  auto carried_out = watcher(session, changed);
  if (!carried_out) return std::unexpected(std::move(carried_out.error()));
  return *carried_out ? TickOutcome::CarriedOut : TickOutcome::NothingHappened;
}

}  // namespace

Result<TickOutcome> on_relevant_change(AgentSession& session) { return watch(session, true); }

Result<TickOutcome> tick(AgentSession& session, Duration timeout) {
  // Both happen before the wait, so re-requests and deferred answers go out even on ticks with no
  // event.
  session.re_request_document_if_due();
  if (auto owed = session.documents().serve_owed(session); !owed) {
    return std::unexpected(std::move(owed.error()));
  }
  auto event = session.next_event(timeout);
  if (!event) return std::unexpected(std::move(event.error()));
  // A quiet tick still looks at an instruction waiting to settle, so it is acted on once it
  // has settled even when nothing else changes in the room.
  if (!*event) return watch(session, false);
  // Answering a request changes nothing the watcher looks at, so the tick ends here.
  if (auto asking = (*event)->document_request()) {
    const auto& asker = (*event)->get<collab::RoomDelivery>()->from_name;
    if (auto served = session.documents().serve_request(session, *asking, asker); !served) {
      return std::unexpected(std::move(served.error()));
    }
    return TickOutcome::NothingHappened;
  }
  if (!(*event)->is_document_mutation()) return TickOutcome::NothingHappened;
  auto relevant = session.apply_document_event(**event);
  if (!relevant) return std::unexpected(std::move(relevant.error()));
  if (!*relevant) return TickOutcome::NothingHappened;
  // The catalogue is refreshed only when due, and always before the watcher sees the change.
  if (live_catalogue_due(session)) {
    if (auto refreshed = refresh_live_catalogue(session); !refreshed) {
      return std::unexpected(std::move(refreshed.error()));
    }
  }
  return on_relevant_change(session);
}

Status run_document_mode(AgentSession& session) {
  const SessionConfig& config = session.config();
  const Instant started = session.clock().now();
  while (true) {
    if (session.stop_requested()) {
      session.log().info("stopping as asked");
      // The barrier is waited on before returning, and its result is the loop's result.
      auto receipt = session.collab().begin_document_publication_barrier();
      if (!receipt) return std::unexpected(std::move(receipt.error()));
      return receipt->wait();
    }
    auto outcome = tick(session, kTick);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (*outcome == TickOutcome::CarriedOut && config.once) {
      auto receipt = session.collab().begin_document_publication_barrier();
      if (!receipt) return std::unexpected(std::move(receipt.error()));
      return receipt->wait();
    }
    // A zero await time turns off giving up; the time counts from the loop's start and only while
    // no primary document has arrived.
    if (!session.has_primary_document() && config.await_document != Duration::zero() &&
        session.clock().now() - started >= config.await_document) {
      return fail(document_give_up_message(config));
    }
  }
}

}  // namespace quen::agent
