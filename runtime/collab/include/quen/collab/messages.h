#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quen/base/uuid.h"
#include "quen/collab/route.h"

namespace quen::collab {

// ---- Messages between the participants of a room ------------------------------------------

struct DocumentRequest {
  friend bool operator==(const DocumentRequest&, const DocumentRequest&) = default;
};

// A replica's state: a whole saved document or incremental change bytes.
struct DocumentState {
  enum class Kind { Snapshot, Changes };
  Kind kind = Kind::Changes;
  std::vector<uint8_t> bytes;
  friend bool operator==(const DocumentState&, const DocumentState&) = default;
};

// A place in a document, named by a path of segments ("wp_block", block id) and an offset.
struct BlockPosition {
  std::vector<std::string> path;
  uint64_t offset = 0;
  friend bool operator==(const BlockPosition&, const BlockPosition&) = default;
};

// What a participant is doing, for people watching the room.
struct ActivityRecord {
  enum class State { Running, Completed, Failed, Cancelled };
  Uuid invocation;
  std::string agent;
  std::string action;
  std::string label;
  std::string app_label;
  std::string resource_id;
  std::string resource_label;
  std::string action_context_json;
  State state = State::Running;
  std::optional<std::string> code;
  std::optional<std::string> message;
  friend bool operator==(const ActivityRecord&, const ActivityRecord&) = default;
};

struct Presence {
  struct Announcement {
    Uuid room;
    friend bool operator==(const Announcement&, const Announcement&) = default;
  };
  struct Caret {
    BlockPosition at;
    friend bool operator==(const Caret&, const Caret&) = default;
  };
  struct Highlight {
    std::vector<std::string> path;
    uint64_t start = 0;
    uint64_t end = 0;
    friend bool operator==(const Highlight&, const Highlight&) = default;
  };
  std::variant<Announcement, Caret, Highlight, ActivityRecord> what;
  friend bool operator==(const Presence&, const Presence&) = default;
};

using RoomMessage = std::variant<DocumentRequest, DocumentState, Presence>;

// ---- The action host -----------------------------------------------------------------------

// One operation a provider publishes. The contract's parts are texts so that the wire does not
// depend on one version of the action framework's enumerations.
struct ActionRecord {
  std::string provider;  // decimal provider id, or a provider room text
  std::string application;
  std::string resource_id;
  std::string resource_kind;
  std::string resource_label;
  std::string action_name;
  std::string action_label;
  bool available = true;
  std::string unavailable_reason;
  std::string unavailable_detail;
  std::string permission;
  std::string risk;
  std::string confirmation;  // "none", "confirm" or "phrase"
  std::string confirmation_phrase;
  std::string retry;
  bool reversible = false;
  std::string execution;
  std::string result;
  std::string params_json = "[]";
  std::optional<std::string> description;
  std::optional<std::string> input_content;
  bool input_consumes = false;
  friend bool operator==(const ActionRecord&, const ActionRecord&) = default;
};

struct InvocationStatus {
  struct Running {
    friend bool operator==(const Running&, const Running&) = default;
  };
  struct Completed {
    std::string output;
    friend bool operator==(const Completed&, const Completed&) = default;
  };
  struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Cancelled {
    std::optional<std::string> reason;
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  // The action host does not know the invocation.
  struct Unknown {
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  std::variant<Running, Completed, Failed, Cancelled, Unknown> state;

  bool is_terminal() const {
    return !std::holds_alternative<Running>(state) && !std::holds_alternative<Unknown>(state);
  }
  friend bool operator==(const InvocationStatus&, const InvocationStatus&) = default;
};

// ---- Task runs -----------------------------------------------------------------------------

struct TaskReport {
  enum class State { Started, Progress, Completed, Failed, Cancelled };
  State state = State::Started;
  std::string text;
  friend bool operator==(const TaskReport&, const TaskReport&) = default;
};

// A lease on one task of the task center, addressed to one agent.
struct TaskEnvelope {
  std::string id;
  std::string title;
  std::string lease;
  std::string action_context_json;
  uint64_t run_id = 0;
  uint16_t version = 1;
  bool model_planning = false;
  friend bool operator==(const TaskEnvelope&, const TaskEnvelope&) = default;
};

// ---- What a participant sends besides room messages ----------------------------------------

struct CatalogueRequest {
  uint64_t request_number = 0;
  std::optional<std::string> continuation;
  friend bool operator==(const CatalogueRequest&, const CatalogueRequest&) = default;
};

struct PublishActions {
  std::vector<ActionRecord> records;
  friend bool operator==(const PublishActions&, const PublishActions&) = default;
};

struct InvocationRequest {
  Uuid invocation;
  std::string provider;
  std::string resource_id;
  std::string action_name;
  std::string arguments_json;
  friend bool operator==(const InvocationRequest&, const InvocationRequest&) = default;
};

struct InvocationStatusRequest {
  Uuid invocation;
  friend bool operator==(const InvocationStatusRequest&, const InvocationStatusRequest&) = default;
};

struct InvocationCancelRequest {
  Uuid invocation;
  friend bool operator==(const InvocationCancelRequest&, const InvocationCancelRequest&) = default;
};

// A provider's report on an invocation it performs.
struct InvocationReport {
  Uuid invocation;
  InvocationStatus status;
  friend bool operator==(const InvocationReport&, const InvocationReport&) = default;
};

struct TaskSubmit {
  uint64_t request_number = 0;
  std::string task_id;
  std::string title;
  std::string action_context_json;
  std::string agent;  // the name of the agent the task is leased to
  bool model_planning = false;
  friend bool operator==(const TaskSubmit&, const TaskSubmit&) = default;
};

struct TaskCancel {
  uint64_t run_id = 0;
  friend bool operator==(const TaskCancel&, const TaskCancel&) = default;
};

struct TaskRunUpdate {
  uint64_t run_id = 0;
  std::string lease;
  TaskReport report;
  friend bool operator==(const TaskRunUpdate&, const TaskRunUpdate&) = default;
};

struct TaskActionRequest {
  uint64_t request_number = 0;
  Uuid invocation;
  uint64_t run_id = 0;
  std::string lease;
  std::string resource_id;
  std::string action_name;
  std::string arguments_json;
  uint64_t provider_id = 0;
  friend bool operator==(const TaskActionRequest&, const TaskActionRequest&) = default;
};

struct TaskCancellationStatusRequest {
  uint64_t request_number = 0;
  uint64_t run_id = 0;
  std::string lease;
  friend bool operator==(const TaskCancellationStatusRequest&,
                         const TaskCancellationStatusRequest&) = default;
};

// Everything `CollaborationManager::send` accepts. Room messages go to the sender's own route;
// the others are addressed to the broker itself.
using Message = std::variant<DocumentRequest, DocumentState, Presence, CatalogueRequest,
                             PublishActions, InvocationRequest, InvocationStatusRequest,
                             InvocationCancelRequest, InvocationReport, TaskSubmit, TaskCancel,
                             TaskRunUpdate, TaskActionRequest, TaskCancellationStatusRequest>;

}  // namespace quen::collab
