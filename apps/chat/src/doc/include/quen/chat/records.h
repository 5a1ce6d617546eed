#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The records the chat document stores as JSON text and that travel inside chat actions.
namespace quen::chat {

struct Span {
  enum class Unit { Chars, Bytes };
  uint64_t start = 0;
  uint64_t end = 0;
  Unit unit = Unit::Chars;
  friend bool operator==(const Span&, const Span&) = default;
};

// Something of another application a message points at.
struct ResourceRef {
  std::string kind;
  std::string id;
  std::string label;
  std::optional<Span> span;
  friend bool operator==(const ResourceRef&, const ResourceRef&) = default;
};

// A recognised "@name" in a message text: byte offset and byte length, the "@" included.
struct Mention {
  std::string user;
  uint64_t start = 0;
  uint64_t len = 0;
  bool is_agent = false;
  friend bool operator==(const Mention&, const Mention&) = default;
};

// The three kinds of attachment; declared outside `Attachment` so that its variant is
// default-constructible.
struct ImageAttachment {
  std::string name;
  std::string blob;
  uint32_t w = 0;
  uint32_t h = 0;
  friend bool operator==(const ImageAttachment&, const ImageAttachment&) = default;
};
struct VideoAttachment {
  std::string name;
  std::string blob;
  uint32_t w = 0;
  uint32_t h = 0;
  uint64_t size = 0;
  friend bool operator==(const VideoAttachment&, const VideoAttachment&) = default;
};
struct FileAttachment {
  std::string name;
  std::string blob;
  uint64_t size = 0;
  friend bool operator==(const FileAttachment&, const FileAttachment&) = default;
};

struct Attachment {
  using Image = ImageAttachment;
  using Video = VideoAttachment;
  using File = FileAttachment;
  std::variant<Image, Video, File> value;
  friend bool operator==(const Attachment&, const Attachment&) = default;
};

struct AgentWorkState {
  struct Taken {
    friend bool operator==(const Taken&, const Taken&) = default;
  };
  struct Waiting {
    std::string app;
    friend bool operator==(const Waiting&, const Waiting&) = default;
  };
  struct Doing {
    std::string did;
    std::string about;
    friend bool operator==(const Doing&, const Doing&) = default;
  };
  struct Done {
    std::string did;
    friend bool operator==(const Done&, const Done&) = default;
  };
  struct Refused {
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  std::variant<Taken, Waiting, Doing, Done, Refused> value;
  friend bool operator==(const AgentWorkState&, const AgentWorkState&) = default;
};

struct AgentReasoning {
  enum class Route { Model, Floor };
  Route route = Route::Model;
  std::string why;
  friend bool operator==(const AgentReasoning&, const AgentReasoning&) = default;
};

struct AgentStepOutcome {
  struct Asked {
    friend bool operator==(const Asked&, const Asked&) = default;
  };
  struct Applied {
    friend bool operator==(const Applied&, const Applied&) = default;
  };
  struct NoChange {
    friend bool operator==(const NoChange&, const NoChange&) = default;
  };
  struct Refused {
    std::string why;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  std::variant<Asked, Applied, NoChange, Refused> value;
  friend bool operator==(const AgentStepOutcome&, const AgentStepOutcome&) = default;
};

struct AgentStep {
  std::string id;
  uint64_t sequence = 0;
  std::string resource;
  std::string label;
  AgentStepOutcome outcome;
  friend bool operator==(const AgentStep&, const AgentStep&) = default;
};

// What an agent is doing about a message, and the steps it took.
struct AgentWork {
  AgentWorkState state;
  int64_t since = 0;
  std::optional<AgentReasoning> reasoning;
  std::vector<AgentStep> trace;
  friend bool operator==(const AgentWork&, const AgentWork&) = default;
};

// The state and since of a work record, stored together as one JSON text.
struct StoredAgentTransition {
  AgentWorkState state;
  int64_t since = 0;
  friend bool operator==(const StoredAgentTransition&, const StoredAgentTransition&) = default;
};

}  // namespace quen::chat
