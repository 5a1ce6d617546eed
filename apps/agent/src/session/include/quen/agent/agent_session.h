#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "quen/agent/document_handler.h"
#include "quen/agent/event_queue.h"
#include "quen/agent/live_catalogue.h"
#include "quen/agent/session_config.h"
#include "quen/base/clock.h"
#include "quen/base/error.h"
#include "quen/base/log.h"
#include "quen/collab/collaboration_manager.h"
#include "quen/model/provider_profile.h"

namespace quen::agent {

// Every answer the agent waits for from the broker.
inline constexpr Duration kBrokerAnswerTimeout = std::chrono::seconds(10);

// The model the planner may use, as loaded at connect time.
struct ModelSettings {
  std::optional<model::ProviderProfile> profile;  // none when no provider is configured
  Duration timeout{};
  bool use_model = true;
  bool live = false;
};

// The running agent: its collaboration client, its event queue and everything it keeps
// between events. Built by `connect`, ended by `release`.
class AgentSession {
 public:
  // Opens the collaboration client (inherited descriptor, or the --endpoint socket), joins the
  // room, asks for the document and announces the agent.
  static Result<std::unique_ptr<AgentSession>> connect(const SessionConfig& config);
  // Builds a session over a manager that is already connected (tests, other transports).
  static std::unique_ptr<AgentSession> over(const SessionConfig& config,
                                            std::unique_ptr<collab::CollaborationManager> manager,
                                            Clock& clock = system_clock());

  // Leaves the room and closes the collaboration client.
  void release();

  const SessionConfig& config() const { return config_; }
  collab::CollaborationManager& collab() { return *manager_; }
  EventQueue& events() { return queue_; }
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  const ModelSettings& model() const { return model_; }
  const log::Logger& log() const { return log_; }

  // --- the event pump ---

  // The oldest queued event, polling the client and waiting for its socket to be ready until
  // `timeout` passes; none when nothing came; an error for an error event of the client.
  Result<std::optional<collab::CollabEvent>> next_event(Duration timeout);

  // Waits until `deadline` for the first event that `is_answer` accepts. Document mutations
  // met on the way are applied (their errors end the wait with that error); every other event is
  // put back at the head of the queue, in arrival order, when the wait ends.
  Result<std::optional<collab::CollabEvent>> wait_for_answer(
      Instant deadline, const std::function<bool(const collab::CollabEvent&)>& is_answer);

  // --- the document ---

  // Sends the document request on the agent's own route.
  void request_document();
  // Re-asks for the document when none has arrived and 750 ms passed since the last request.
  void re_request_document_if_due();
  bool has_primary_document() const { return documents_->has_primary_document(); }
  DocumentHandler& documents() { return *documents_; }
  void set_document_handler(std::unique_ptr<DocumentHandler> handler) {
    documents_ = std::move(handler);
  }
  // Applies the mutation of a document-state event; true when it was relevant.
  Result<bool> apply_document_event(const collab::CollabEvent& event);

  // --- the live catalogue of brokered actions ---

  const LiveCatalogue& live_catalogue() const { return live_catalogue_; }
  void set_live_catalogue(std::vector<collab::ActionRecord> actions, Instant fetched) {
    live_catalogue_ = LiveCatalogue{std::move(actions), fetched};
  }

  // --- the instruction watcher ---

  // Looks for an instruction and carries it out; true when one was carried out. `changed` is
  // false on a quiet tick, when it only looks again at instructions waiting to settle. The
  // document loop calls it; the instruction run installs it.
  using InstructionWatcher = std::function<Result<bool>(AgentSession&, bool changed)>;
  void set_instruction_watcher(InstructionWatcher watcher) { watcher_ = std::move(watcher); }
  const InstructionWatcher& instruction_watcher() const { return watcher_; }

  // --- stopping ---

  // A flag a signal handler sets when a person asks the agent to stop (SIGINT, SIGTERM): a run
  // in progress ends after its current step and the agent leaves.
  void set_stop_flag(const std::atomic<bool>* flag) { stop_flag_ = flag; }
  bool stop_requested() const { return stop_flag_ != nullptr && stop_flag_->load(); }

  // --- requests ---

  // The next request number; the counter starts at 1 and saturates instead of wrapping.
  uint64_t next_request_number();

 private:
  AgentSession(const SessionConfig& config, std::unique_ptr<collab::CollaborationManager> manager,
               Clock& clock);

  SessionConfig config_;
  std::unique_ptr<collab::CollaborationManager> manager_;
  Clock& clock_;
  EventQueue queue_;
  std::unique_ptr<DocumentHandler> documents_;
  Instant last_document_request_;
  ModelSettings model_;
  LiveCatalogue live_catalogue_;
  uint64_t request_counter_ = 1;
  InstructionWatcher watcher_;
  const std::atomic<bool>* stop_flag_ = nullptr;
  log::Logger log_{"quen_agent::session"};
};

}  // namespace quen::agent
