#pragma once

#include <optional>
#include <string>
#include <variant>

#include "quen/base/json.h"

// What an operation promises about itself: who may run it, how risky it is, whether a person
// must confirm it, how it may be retried, whether it can be undone, how it runs and what it
// returns. The debug renderings below are printed verbatim to the model, so they are fixed.
namespace quen::actions {

enum class Permission { None, Read, Comment, Write, Invite, Admin };
enum class Risk { None, Low, Destructive, Privileged, Sensitive };
enum class Retry { Idempotent, RetryWithInvocationId, AtMostOnce };

// How an operation must be confirmed before it runs.
struct ConfirmationPolicy {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Confirm {
    friend bool operator==(const Confirm&, const Confirm&) = default;
  };
  struct Phrase {
    std::string phrase;
    friend bool operator==(const Phrase&, const Phrase&) = default;
  };
  std::variant<None, Confirm, Phrase> value;

  static ConfirmationPolicy none() { return {None{}}; }
  static ConfirmationPolicy confirm() { return {Confirm{}}; }
  static ConfirmationPolicy phrase(std::string text) { return {Phrase{std::move(text)}}; }
  bool is_none() const { return std::holds_alternative<None>(value); }
  friend bool operator==(const ConfirmationPolicy&, const ConfirmationPolicy&) = default;
};

struct Execution {
  struct Immediate {
    friend bool operator==(const Immediate&, const Immediate&) = default;
  };
  struct Background {
    bool cancellable = false;
    friend bool operator==(const Background&, const Background&) = default;
  };
  struct Streaming {
    Json item_schema;
    friend bool operator==(const Streaming&, const Streaming&) = default;
  };
  std::variant<Immediate, Background, Streaming> value;

  static Execution immediate() { return {Immediate{}}; }
  static Execution background(bool cancellable) { return {Background{cancellable}}; }
  static Execution streaming(Json item_schema) { return {Streaming{std::move(item_schema)}}; }
  friend bool operator==(const Execution&, const Execution&) = default;
};

struct ResultKind {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Resource {
    std::string resource_kind;
    friend bool operator==(const Resource&, const Resource&) = default;
  };
  struct Job {
    friend bool operator==(const Job&, const Job&) = default;
  };
  struct Json {
    quen::Json schema;
    friend bool operator==(const Json&, const Json&) = default;
  };
  std::variant<None, Resource, Job, Json> value;

  static ResultKind none() { return {None{}}; }
  static ResultKind resource(std::string kind) { return {Resource{std::move(kind)}}; }
  static ResultKind job() { return {Job{}}; }
  static ResultKind json(quen::Json schema) { return {Json{std::move(schema)}}; }
  friend bool operator==(const ResultKind&, const ResultKind&) = default;
};

struct Contract {
  Permission permission = Permission::Write;
  Risk risk = Risk::Low;
  ConfirmationPolicy confirmation = ConfirmationPolicy::none();
  Retry retry = Retry::AtMostOnce;
  bool reversible = false;
  Execution execution = Execution::immediate();
  ResultKind result = ResultKind::none();
  friend bool operator==(const Contract&, const Contract&) = default;
};

// Debug renderings: "Write", "Destructive", "Phrase { phrase: \"yes\" }",
// "Background { cancellable: false }", "Streaming { item_schema: {...} }",
// "Resource { resource_kind: \"quen.content\" }", "Json { schema: {...} }" (schemas as compact
// JSON, texts quoted and escaped).
std::string debug(Permission value);
std::string debug(Risk value);
std::string debug(Retry value);
std::string debug(const ConfirmationPolicy& value);
std::string debug(const Execution& value);
std::string debug(const ResultKind& value);

// The permission level an operation needs: None and Read 0, Comment 1, Write 2, Invite 3,
// Admin 4.
int permission_level(Permission value);

}  // namespace quen::actions
