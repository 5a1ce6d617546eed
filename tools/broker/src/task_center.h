#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "action_host.h"
#include "participants.h"
#include "quen/collab/events.h"
#include "quen/collab/messages.h"

namespace quen::broker {

// Tasks submitted by participants, leased to the agent they name (in the submitter's room),
// with their reports, cancellation and the actions their runs ask for.
class TaskCenter {
 public:
  explicit TaskCenter(ActionHost& actions) : actions_(actions) {}
  // Leases go only to agents the broker started itself, not to any that introduce themselves.
  void lease_only_to_launched(bool only) { launched_only_ = only; }

  Outbox submit(const Participant& submitter, const ParticipantTable& participants,
                const collab::TaskSubmit& submit);
  // Leases the waiting tasks addressed to an agent that has just introduced itself.
  Outbox agent_arrived(const Participant& agent);
  // Records a run's report and forwards it to the submitter; a refusal text when the sender does
  // not hold the run's lease.
  struct Handled {
    std::optional<std::string> refusal;
    Outbox outbox;
  };
  Handled update(const Participant& agent, const collab::TaskRunUpdate& update);
  Outbox action_request(const Participant& agent, const ParticipantTable& participants,
                        const collab::TaskActionRequest& request);
  Outbox cancellation_status(const Participant& agent,
                             const collab::TaskCancellationStatusRequest& request) const;
  Handled cancel(const Participant& submitter, const collab::TaskCancel& cancel);
  // A participant left: runs leased to it fail, its submissions lose their reader.
  Outbox forget(ParticipantId participant);

  // The reports a run has received, oldest first.
  const std::vector<collab::TaskReport>* reports(uint64_t run_id) const;

 private:
  enum class State { Waiting, Leased, Ended };
  struct Task {
    collab::TaskEnvelope envelope;
    std::string agent;
    Uuid room;
    std::optional<ParticipantId> submitter;
    std::optional<ParticipantId> leased_to;
    State state = State::Waiting;
    bool cancelled = false;
    std::vector<collab::TaskReport> reports;
  };

  bool serves(const Participant& participant, const std::string& agent, const Uuid& room) const;
  Task* leased_task(const Participant& agent, uint64_t run_id, const std::string& lease);
  const Task* leased_task(const Participant& agent, uint64_t run_id,
                          const std::string& lease) const;
  Outbox report_to_submitter(const Task& task, const collab::TaskReport& report) const;

  ActionHost& actions_;
  std::map<uint64_t, Task> tasks_;
  uint64_t next_run_id_ = 1;
  bool launched_only_ = false;
};

}  // namespace quen::broker
