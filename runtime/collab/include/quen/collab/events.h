#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "quen/base/error.h"
#include "quen/collab/messages.h"

namespace quen::collab {

// A room message delivered from another participant, with the route it was sent from.
struct RoomDelivery {
  Route from;
  std::string from_name;
  RoomMessage body;
  friend bool operator==(const RoomDelivery&, const RoomDelivery&) = default;
};

struct CatalogueAnswer {
  uint64_t request_number = 0;
  std::vector<ActionRecord> page;
  bool complete = false;
  std::optional<std::string> continuation;
  bool start_over = false;
  friend bool operator==(const CatalogueAnswer&, const CatalogueAnswer&) = default;
};

struct CatalogueRefusal {
  uint64_t request_number = 0;
  std::string error;
  friend bool operator==(const CatalogueRefusal&, const CatalogueRefusal&) = default;
};

// The action host's answer about one invocation: a refusal or its current status.
struct ActionHostAnswer {
  Uuid invocation;
  std::optional<std::string> refusal;
  InvocationStatus status;
  friend bool operator==(const ActionHostAnswer&, const ActionHostAnswer&) = default;
};

// Addressed to a provider: perform this invocation and report its status.
struct PerformInvocation {
  Uuid invocation;
  std::string resource_id;
  std::string action_name;
  std::string arguments_json;
  std::string requester;
  friend bool operator==(const PerformInvocation&, const PerformInvocation&) = default;
};

// Addressed to a provider: the requester wants this invocation cancelled.
struct CancelInvocation {
  Uuid invocation;
  friend bool operator==(const CancelInvocation&, const CancelInvocation&) = default;
};

struct TaskRunEvent {
  TaskEnvelope envelope;
  friend bool operator==(const TaskRunEvent&, const TaskRunEvent&) = default;
};

struct TaskActionAnswer {
  uint64_t request_number = 0;
  bool admitted = false;
  Uuid invocation;                     // when admitted
  InvocationStatus status;             // when admitted
  std::optional<std::string> message;  // when not admitted
  friend bool operator==(const TaskActionAnswer&, const TaskActionAnswer&) = default;
};

struct TaskCancellationStatusAnswer {
  uint64_t request_number = 0;
  bool cancelled = false;
  std::optional<std::string> error;
  friend bool operator==(const TaskCancellationStatusAnswer&,
                         const TaskCancellationStatusAnswer&) = default;
};

// The task center's answer to a submission: the run id, or why it was refused.
struct TaskSubmitted {
  uint64_t request_number = 0;
  uint64_t run_id = 0;
  std::optional<std::string> refusal;
  friend bool operator==(const TaskSubmitted&, const TaskSubmitted&) = default;
};

// A report of a run, forwarded to the participant that submitted the task.
struct TaskReportEvent {
  uint64_t run_id = 0;
  std::string task_id;
  TaskReport report;
  friend bool operator==(const TaskReportEvent&, const TaskReportEvent&) = default;
};

struct BarrierAck {
  uint64_t token = 0;
  friend bool operator==(const BarrierAck&, const BarrierAck&) = default;
};

// The connection failed or the broker reported a fault; nothing more arrives after it.
struct ErrorEvent {
  std::string message;
  friend bool operator==(const ErrorEvent&, const ErrorEvent&) = default;
};

class CollabEvent {
 public:
  using Body = std::variant<RoomDelivery, CatalogueAnswer, CatalogueRefusal, ActionHostAnswer,
                            PerformInvocation, CancelInvocation, TaskRunEvent, TaskActionAnswer,
                            TaskCancellationStatusAnswer, TaskSubmitted, TaskReportEvent,
                            BarrierAck, ErrorEvent>;

  // Implicit from any event type, so that `CollabEvent e = CatalogueRefusal{...}` reads naturally.
  template <typename T>
  requires(!std::is_same_v<std::decay_t<T>, CollabEvent> && std::is_constructible_v<Body, T&&>)
      CollabEvent(T&& body)
      : body_(std::forward<T>(body)) {}  // NOLINT(google-explicit-constructor)

  const Body& body() const { return body_; }
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&body_);
  }

  // A document request from a peer: the asking route; none for any other event.
  std::optional<Route> document_request() const;
  // Whether the event carries document state (a snapshot or changes) from a peer.
  bool is_document_mutation() const;
  // The snapshot or change bytes of a document-state event, none for other events, or an error
  // for a document-state event that cannot be used.
  Result<std::optional<DocumentState>> document_mutation() const;
  // The route a room message came from.
  std::optional<Route> sender_route() const;
  bool is_error() const { return std::holds_alternative<ErrorEvent>(body_); }

  friend bool operator==(const CollabEvent&, const CollabEvent&) = default;

 private:
  Body body_;
};

// A short name of the event's kind for logs ("document state", "catalogue answer", ...).
std::string_view event_kind_name(const CollabEvent& event);

}  // namespace quen::collab
