#pragma once

#include <string>
#include <variant>

#include "quen/base/json.h"

namespace quen::agent {

// The invocation metadata a step carries to the invocation call.
struct Confirmation {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  // The operation asks for confirmation and the arguments said `confirm: true`.
  struct Confirmed {
    friend bool operator==(const Confirmed&, const Confirmed&) = default;
  };
  // The operation asks for a phrase and the arguments carried exactly that phrase.
  struct Phrase {
    std::string phrase;
    friend bool operator==(const Phrase&, const Phrase&) = default;
  };
  std::variant<None, Confirmed, Phrase> value;

  bool is_none() const { return std::holds_alternative<None>(value); }
  friend bool operator==(const Confirmation&, const Confirmation&) = default;
};

// What one resolved step does.
struct PlannedStep {
  // Invoke a published operation with validated arguments (invocation metadata removed).
  struct Invoke {
    std::string operation;
    Json arguments = Json::object();
    Confirmation confirmation;
    friend bool operator==(const Invoke&, const Invoke&) = default;
  };
  // The built-in recipes.
  struct Table {
    friend bool operator==(const Table&, const Table&) = default;
  };
  struct Caption {
    friend bool operator==(const Caption&, const Caption&) = default;
  };
  struct Heading {
    friend bool operator==(const Heading&, const Heading&) = default;
  };
  // Nothing can be invoked; the text says what was asked or why it failed.
  struct CannotDo {
    std::string text;
    friend bool operator==(const CannotDo&, const CannotDo&) = default;
  };

  std::variant<Invoke, Table, Caption, Heading, CannotDo> value;

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  friend bool operator==(const PlannedStep&, const PlannedStep&) = default;
};

// A resolved step with the flag the executor needs before invoking it: true only for an Invoke
// whose catalogue entry consumes the content the previous step produced.
struct ResolvedStep {
  PlannedStep step;
  bool consumes_content = false;
  friend bool operator==(const ResolvedStep&, const ResolvedStep&) = default;
};

// Why a step cannot be resolved.
struct StepRejection {
  enum class Kind { Unavailable, Unusable };
  Kind kind;
  // Unavailable: the operation id that was asked for. Unusable: the message.
  std::string payload;

  static StepRejection unavailable(std::string operation) {
    return {Kind::Unavailable, std::move(operation)};
  }
  static StepRejection unusable(std::string message) {
    return {Kind::Unusable, std::move(message)};
  }
  friend bool operator==(const StepRejection&, const StepRejection&) = default;
};

// The diagnostic rendering shown verbatim in replies and task failures:
// `Unavailable("broker:1:x#y")`, `Unusable("Delete requires `confirm: true`")`.
std::string render(const StepRejection& rejection);

}  // namespace quen::agent
