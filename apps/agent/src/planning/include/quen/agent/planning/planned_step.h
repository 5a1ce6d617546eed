#pragma once

#include <string>
#include <variant>

#include "quen/actions/door.h"
#include "quen/base/json.h"

namespace quen::agent {

// The invocation metadata a step carries to the invocation call: none, `confirm: true` for an
// operation whose policy is Confirm, or the exact phrase of a Phrase policy.
using Confirmation = actions::Confirmation;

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
